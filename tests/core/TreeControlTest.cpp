// SPDX-License-Identifier: GPL-3.0-or-later
#include "ResidentMemory.h"
#include "TreeRecords.h"
#include "platform/HeapRelease.h"
#include "platform/TTreeControl.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qn {
namespace {

// Records the node events; with `tree` set, names are read at free time, so a test also
// sees that the record is still intact then. Declared before the tree it listens to, as
// the tree's destructor still calls it.
class RecordingTreeEvents : public ITreeEvents {
public:
    // Counts each initialisation and keeps the node, so a test can see that a reused slot was
    // initialised again and which slot it was.
    void treeInitNode(TNode node) override {
        ++inits;
        initNodes.push_back(node);
    }
    // With `tree` set, the name is read through the tree while the freed record is still there;
    // the joined names show the order of the frees, such as "c e d b" for a subtree freed children
    // first.
    void treeFreeNode(TNode node) override {
        ++frees;
        if (tree != nullptr) {
            freed += (freed.empty() ? "" : " ") + tree->Data(node).name.str();
        }
    }
    // A clear reports here, once, instead of one treeFreeNode call per node, as the tests on Clear
    // and the destructor expect.
    void treeFreeAll() override { ++freeAlls; }
    // Each entry reads "node:column:text", so a test can compare whole lists of texts that were
    // set.
    void treeNewText(TNode node, int column, std::string_view text) override {
        newTexts.push_back(std::to_string(node) + ":" + std::to_string(column) + ":" +
                           std::string(text));
    }
    int inits = 0;
    int frees = 0;
    int freeAlls = 0;
    std::vector<TNode> initNodes;
    std::string freed;
    std::vector<std::string> newTexts;
    // Left null, frees are only counted and no names are read.
    const TTreeControl* tree = nullptr;
};

// Counts whole row changes and lists every node reported as changed, in order, so a test can see
// how many reports a bracket of updates folds into one.
class CountingObserver : public ITreeObserver {
public:
    void treeRowsChanged() override { ++rowsChanged; }
    void treeNodeChanged(TNode node) override { changedNodes.push_back(node); }
    int rowsChanged = 0;
    std::vector<TNode> changedNodes;
};

// Builds nodes from "a(b,c(d)),e" under the top level and returns them by name.
std::map<std::string, TNode> Build(TTreeControl& tree, std::string_view shape) {
    // Keyed by name, so the names in a shape must differ; a repeated name would overwrite the
    // earlier entry.
    std::map<std::string, TNode> nodes;
    // The stack of parents starts at the root node above the top level; '(' pushes and ')' pops.
    std::vector<TNode> parents{tree.RootNode()};
    TNode last = kNoNode;
    std::string name;
    // Adds the pending name under the current parent; an empty name adds nothing, so ")," or "))"
    // create no node.
    auto flush = [&] {
        if (!name.empty()) {
            last = tree.AddChild(parents.back());
            SetName(tree, last, name);
            nodes[name] = last;
            name.clear();
        }
    };
    for (const char c : shape) {
        if (c == '(') {
            flush();
            // The node just added becomes the parent: in "a(b,c(d)),e", b and c go under a, d
            // under c, and the two ')' bring e back to the top level.
            parents.push_back(last);
        } else if (c == ')') {
            flush();
            parents.pop_back();
        } else if (c == ',') {
            flush();
        } else {
            name += c;
        }
    }
    // A trailing name such as "e" has no separator after it to trigger the add.
    flush();
    return nodes;
}

// The tree as "a(b,c(d)),e", walked through the links.
std::string Dump(const TTreeControl& tree) {
    // Walks depth-first through the links alone, writing '(' on the way down, ')' on the way up
    // and ',' between siblings; an empty tree gives "".
    std::string out;
    for (TNode n = tree.GetFirst(); n != kNoNode;) {
        out += tree.Data(n).name.str();
        if (tree.FirstChild(n) != kNoNode) {
            out += '(';
            n = tree.FirstChild(n);
            continue;
        }
        // Climbs while a node is the last of its list, stopping at the top level so the walk never
        // reaches the root node: after d in "a(b,c(d)),e" it writes "))" and continues at e.
        while (tree.NextSibling(n) == kNoNode && tree.Parent(n) != tree.RootNode()) {
            out += ')';
            n = tree.Parent(n);
        }
        n = tree.NextSibling(n);
        if (n != kNoNode) {
            out += ',';
        }
    }
    return out;
}

// Every link pair, child count, index and level must agree; returns the first mismatch.
std::string CheckLinks(const TTreeControl& tree) {
    // Visits each node in GetNext order and checks its child list against it, so a node missed by
    // the walk shows up only in the total checked at the end.
    int total = 0;
    for (TNode n = tree.GetFirst(); n != kNoNode; n = tree.GetNext(n)) {
        ++total;
        const std::string name = tree.Data(n).name.str();
        const TNode parent = tree.Parent(n);
        int count = 0;
        TNode previous = kNoNode;
        for (TNode c = tree.FirstChild(n); c != kNoNode; c = tree.NextSibling(c), ++count) {
            if (tree.Parent(c) != n || tree.PrevSibling(c) != previous) {
                return "bad links below " + name;
            }
            if (tree.Index(c) != count) {
                return "bad index of " + tree.Data(c).name.str();
            }
            previous = c;
        }
        if (tree.ChildCount(n) != count || tree.LastChild(n) != previous) {
            return "bad child count or last child of " + name;
        }
        // The root node counts as level -1, so top-level nodes must be at level 0.
        const int parentLevel = parent == tree.RootNode() ? -1 : tree.Level(parent);
        if (tree.Level(n) != parentLevel + 1) {
            return "bad level of " + name;
        }
    }
    return total == tree.TotalCount() ? "" : "bad total count";
}

// Lists each visible row as "name:level", separated by spaces; unnamed nodes give just ":level".
std::string Rows(TTreeControl& tree) {
    std::string out;
    for (const TTreeRow& row : tree.VisibleRows()) {
        out += (out.empty() ? "" : " ") + tree.Data(row.node).name.str() + ":" +
               std::to_string(tree.Level(row.node));
    }
    return out;
}

TEST(TreeControl, LinksAndWalksFollowTheShape) {
    TTreeControl tree;
    auto n = Build(tree, "a(b,c(d)),e");
    EXPECT_EQ(Dump(tree), "a(b,c(d)),e");
    EXPECT_EQ(CheckLinks(tree), "");
    // The count covers the five added nodes, not the root node.
    EXPECT_EQ(tree.TotalCount(), 5);
    EXPECT_EQ(tree.Parent(n["a"]), tree.RootNode());
    EXPECT_EQ(tree.Parent(tree.RootNode()), kNoNode);
    EXPECT_EQ(tree.Level(n["d"]), 2);
    EXPECT_EQ(tree.Index(n["e"]), 1);
    EXPECT_EQ(tree.GetNext(n["d"]), n["e"]);
    // Skips the whole subtree of a and lands on its next sibling e.
    EXPECT_EQ(tree.GetNextSkippingChildren(n["a"]), n["e"]);
    EXPECT_EQ(tree.GetNext(n["e"]), kNoNode);
    EXPECT_TRUE(tree.IsAncestorOf(n["a"], n["d"]));
    // A node counts as its own ancestor.
    EXPECT_TRUE(tree.IsAncestorOf(n["d"], n["d"]));
    EXPECT_FALSE(tree.IsAncestorOf(n["b"], n["d"]));
    EXPECT_FALSE(tree.IsValid(tree.RootNode()));
    EXPECT_FALSE(tree.IsValid(kNoNode));

    const TNode x = tree.InsertNodeAfter(n["b"]);
    SetName(tree, x, "x");
    EXPECT_EQ(Dump(tree), "a(b,x,c(d)),e");
    EXPECT_EQ(CheckLinks(tree), "");
    // Nothing can be placed beside the root node, so this throws instead of adding a second top.
    EXPECT_THROW(tree.InsertNodeAfter(tree.RootNode()), std::invalid_argument);
}

TEST(TreeControl, MoveToRelinksAndRenumbersBothLists) {
    struct Case {
        const char* node;
        const char* after;
        bool moved;
        const char* shape;
    };
    // The last case moves a into f, which is in its own subtree, so it is refused like the one
    // before it.
    const Case cases[] = {
        {"b", "d", true, "a(c,d,b,e(f,g))"},  // forward among siblings
        {"e", "b", true, "a(b,e(f,g),c,d)"},  // backward among siblings
        {"c", "f", true, "a(b,d,e(f,c,g))"},  // down into a cousin list
        {"g", "a", true, "a(b,c,d,e(f)),g"},  // up to the top level
        {"b", "b", false, "a(b,c,d,e(f,g))"}, // after itself
        {"e", "g", false, "a(b,c,d,e(f,g))"}, // below itself
        {"a", "f", false, "a(b,c,d,e(f,g))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.node) + " after " + c.after);
        TTreeControl tree;
        auto n = Build(tree, "a(b,c,d,e(f,g))");
        EXPECT_EQ(tree.MoveTo(n[c.node], n[c.after]), c.moved);
        EXPECT_EQ(Dump(tree), c.shape);
        EXPECT_EQ(CheckLinks(tree), "");
    }
}

TEST(TreeControl, DeleteFreesChildrenFirstAndRenumbersOnRequest) {
    RecordingTreeEvents events;
    TTreeControl tree(&events);
    events.tree = &tree;
    auto n = Build(tree, "r(a,b(c,d(e)),f,g)");
    // Eight nodes: r, a, b, c, d, e, f and g.
    EXPECT_EQ(events.inits, 8);
    SetStringValue(tree, n["d"], std::string(100, 'v')); // a text the slot must release

    // The subtree is freed after its children, deepest first: c, then e before its parent d, then
    // b.
    tree.DeleteNode(n["b"]);
    EXPECT_EQ(events.freed, "c e d b");
    EXPECT_EQ(Dump(tree), "r(a,f,g)");
    EXPECT_EQ(CheckLinks(tree), "");
    // Left are r, a, f and g.
    EXPECT_EQ(tree.TotalCount(), 4);

    // Without renumbering the later siblings keep their old positions until Reindex.
    tree.DeleteNode(n["a"], false);
    // Their positions before the delete were 1 and 2; now they are 0 and 1, but they stay 1 and 2
    // until Reindex.
    EXPECT_EQ(tree.Index(n["f"]), 1);
    EXPECT_EQ(tree.Index(n["g"]), 2);
    tree.Reindex(n["r"]);
    EXPECT_EQ(CheckLinks(tree), "");

    // A reused slot comes back with an empty record and is initialised again.
    const TNode fresh = tree.AddChild(n["r"]);
    EXPECT_EQ(tree.Data(fresh).name, "");
    EXPECT_EQ(events.initNodes.back(), fresh);
    EXPECT_EQ(events.inits, 9);
    // Five frees: c, e, d, b and then a.
    EXPECT_EQ(events.frees, 5);

    // Neither the root node nor a slot that is already free can be deleted, as the unchanged count
    // below shows.
    tree.DeleteNode(tree.RootNode());
    tree.DeleteNode(n["c"]); // deleted before, slot still free: nothing happens
    EXPECT_EQ(events.frees, 5);
}

TEST(TreeControl, HandlesTellAReusedSlotFromTheNodeTheyWereTakenOn) {
    TTreeControl tree;
    auto n = Build(tree, "r(a,b,c)");
    const TNodeHandle a = tree.Handle(n["a"]);
    const TNodeHandle c = tree.Handle(n["c"]);
    EXPECT_EQ(tree.Resolve(a), n["a"]);

    tree.DeleteNode(n["a"]);
    const TNode reused = tree.AddChild(n["r"]); // takes the freed slot
    // The test relies on the freed slot being the first one handed out again.
    ASSERT_EQ(reused, n["a"]);
    // The old handle no longer matches the slot, so it resolves to no node instead of the new one.
    EXPECT_EQ(tree.Resolve(a), kNoNode);
    EXPECT_EQ(tree.Resolve(c), n["c"]); // untouched nodes keep their handles
    EXPECT_EQ(tree.Resolve(tree.Handle(reused)), reused);
    // No node gives the empty handle, and the empty handle resolves to no node.
    EXPECT_EQ(tree.Handle(kNoNode), TNodeHandle{});
    EXPECT_EQ(tree.Resolve(TNodeHandle{}), kNoNode);

    // A rebuild frees every slot at once, and the new tree takes the same slots again.
    const TNodeHandle fresh = tree.Handle(reused);
    tree.Clear();
    Build(tree, "r(a,b,c,d,e)");
    // Handles taken before the clear resolve to nothing, even where the rebuilt tree reuses their
    // slots.
    EXPECT_EQ(tree.Resolve(c), kNoNode);
    EXPECT_EQ(tree.Resolve(fresh), kNoNode);
}

TEST(TreeControl, ACancelledGrowthGivesTheArenaBackAndKeepsHandlesTrue) {
    TTreeControl tree;
    auto n = Build(tree, "r(a,b)");
    const TNodeHandle a = tree.Handle(n["a"]);
    constexpr int kMade = 2'000'000; // 72 MB of nodes
    TNode last = kNoNode;
    for (int i = 0; i < kMade; ++i) {
        last = tree.AddChild(n["b"]);
    }
    const TNodeHandle gone = tree.Handle(last);
    // Deleting b frees its two million children, which leaves a long run of free slots after the
    // nodes still in use.
    tree.DeleteNode(n["b"]);
    const std::size_t held = ResidentBytes();
    // The tree gives back its free tail first; ReleaseFreeHeap then asks the heap to return freed
    // memory to the system.
    tree.ReleaseFreeTail();
    ReleaseFreeHeap();
    if (kHeapGivesBack) {
        // Where the heap does return memory, the resident size must fall by more than 40 MiB (40
        // << 20 bytes).
        EXPECT_LT(ResidentBytes() + (std::size_t{40} << 20), held);
    }
    // The nodes that stay are whole; a node made where a freed one was is new.
    EXPECT_EQ(tree.Resolve(a), n["a"]);
    // Only r and a remain.
    EXPECT_EQ(tree.TotalCount(), 2);
    TNode again = kNoNode;
    for (int i = 0; i < 4; ++i) {
        again = tree.AddChild(n["a"]);
    }
    // New nodes may take slots the freed ones had, yet the handle taken on the old node resolves
    // to nothing.
    EXPECT_EQ(tree.Resolve(gone), kNoNode);
    EXPECT_EQ(tree.Parent(again), n["a"]);
    // r is at level 0 and a at 1, so its new child is at level 2.
    EXPECT_EQ(tree.Level(again), 2);
}

TEST(TreeControl, DetachedRunsComeBackWholeAndAreFreedOnce) {
    RecordingTreeEvents events;
    TTreeControl tree(&events);
    events.tree = &tree;
    auto n = Build(tree, "r(a,b(c,d(e)),f,g)");
    tree.SetExpanded(n["b"], true);
    tree.SetHidden(n["e"], true);
    tree.SetSelected(n["c"], true);
    tree.SetFocusedNode(n["d"]);
    const TNodeHandle d = tree.Handle(n["d"]);

    struct Case {
        const char* first;
        const char* last;
        const char* rest;
    };
    for (const Case& c : {Case{"a", "a", "r(b(c,d(e)),f,g)"}, Case{"b", "f", "r(a,g)"},
                          Case{"g", "g", "r(a,b(c,d(e)),f)"}, Case{"a", "g", "r"}}) {
        SCOPED_TRACE(c.first);
        // The neighbour is read before the detach so that Attach puts the run back where it was;
        // for a it is no node, which puts the run first.
        const TNode before = tree.PrevSibling(n[c.first]);
        const TDetachedRun run = tree.Detach(n[c.first], n[c.last]);
        EXPECT_EQ(Dump(tree), c.rest);
        EXPECT_EQ(CheckLinks(tree), "");
        // The count falls by the run's size; for b to f the run holds b, c, d, e and f, leaving r,
        // a and g.
        EXPECT_EQ(tree.TotalCount(), 8 - static_cast<int>(run.nodes));
        // Detaching frees nothing; the nodes wait, whole, to be attached or freed.
        EXPECT_EQ(events.frees, 0);
        tree.Attach(run, n["r"], before);
        EXPECT_EQ(Dump(tree), "r(a,b(c,d(e)),f,g)");
        EXPECT_EQ(CheckLinks(tree), "");
        // e is hidden, so after each round trip the tree again counts one hidden node.
        EXPECT_EQ(tree.HiddenCount(), 1);
    }
    // The run kept its states; the selection and the focus in it were handed on.
    EXPECT_TRUE(tree.Expanded(n["b"]));
    EXPECT_FALSE(tree.Selected(n["c"]));
    EXPECT_EQ(tree.Resolve(d), n["d"]);

    const TDetachedRun run = tree.Detach(n["b"], n["b"]);
    // b with c, d and e; e is the hidden one.
    EXPECT_EQ(run.nodes, 4);
    EXPECT_EQ(run.hidden, 1);
    EXPECT_EQ(tree.HiddenCount(), 0);
    // While detached, d cannot be reached through its handle.
    EXPECT_EQ(tree.Resolve(d), kNoNode); // not in the tree, so not for the view
    EXPECT_FALSE(tree.IsAttached(n["e"]));
    tree.FullCollapse();
    tree.FullExpand();
    // Expanding all reaches only attached nodes, so the detached run adds no rows.
    EXPECT_EQ(Rows(tree), "r:0 a:1 f:1 g:1");
    tree.FreeDetached(run);
    // The run is freed in the same order a delete uses.
    EXPECT_EQ(events.freed, "c e d b");
    EXPECT_EQ(tree.TotalCount(), 4);
    EXPECT_EQ(tree.Resolve(d), kNoNode);

    // A clear frees the detached nodes as well, without visiting any.
    tree.Detach(n["a"], n["f"]);
    events.freed.clear();
    tree.Clear();
    // The clear reports through treeFreeAll only: the count of four is still the one from
    // FreeDetached.
    EXPECT_EQ(events.freed, "");
    EXPECT_EQ(events.frees, 4);
    EXPECT_EQ(events.freeAlls, 1);
    EXPECT_EQ(tree.TotalCount(), 0);
}

TEST(TreeControl, BulkDeletionThenOneReindex) {
    TTreeControl tree;
    // Adding under no node makes a top-level node.
    const TNode parent = tree.AddChild(kNoNode);
    std::vector<TNode> items;
    for (int i = 0; i < 10; ++i) {
        items.push_back(tree.AddChild(parent));
        SetName(tree, items.back(), std::to_string(i));
    }
    // Siblings before item 6, nearest first, as the "before node" command deletes them.
    for (TNode s = tree.PrevSibling(items[6]); s != kNoNode;) {
        const TNode previous = tree.PrevSibling(s);
        // Without renumbering each delete stays cheap; the one Reindex below puts all positions
        // right.
        tree.DeleteNode(s, false);
        s = previous;
    }
    tree.Reindex(parent);
    SetName(tree, parent, "p");
    // The name is set after the deletes, so Dump shows the four siblings left, 6 to 9.
    EXPECT_EQ(Dump(tree), "p(6,7,8,9)");
    EXPECT_EQ(CheckLinks(tree), "");
}

TEST(TreeControl, ClearAndDestructorFreeEveryNodeAtOnce) {
    // This listener outlives the tree, so it hears the destructor at the end of the block.
    RecordingTreeEvents events;
    {
        RecordingTreeEvents named;
        TTreeControl tree(&named);
        named.tree = &tree;
        auto n = Build(tree, "x,y(z)");
        // z is y's child, so x becomes y's second child.
        ASSERT_TRUE(tree.MoveTo(n["x"], n["z"]));
        SetStringValue(tree, n["y"], std::string(100, 'v')); // a block the clear gives back
        tree.SetSelected(n["x"], true);
        tree.SetFocusedNode(n["z"]);
        // The clear also drops the selection and the focus, as the checks below show.
        tree.Clear();
        EXPECT_EQ(named.freed, "");
        EXPECT_EQ(named.freeAlls, 1);
        EXPECT_EQ(tree.TotalCount(), 0);
        EXPECT_EQ(tree.GetFirst(), kNoNode);
        EXPECT_EQ(tree.GetFirstSelected(), kNoNode);
        EXPECT_EQ(tree.FocusedNode(), kNoNode);
        EXPECT_TRUE(tree.VisibleRows().empty());

        // Later events go to the outer listener, including those of the destructor.
        tree.SetEvents(&events);
        Build(tree, "a(b(c),d)");
        EXPECT_EQ(CheckLinks(tree), "");
    }
    // Four nodes were built; the destructor reports through treeFreeAll once and calls
    // treeFreeNode for none.
    EXPECT_EQ(events.inits, 4);
    EXPECT_EQ(events.frees, 0);
    EXPECT_EQ(events.freeAlls, 1);
}

TEST(TreeControl, VisibleRowsFollowExpansionAndHiding) {
    TTreeControl tree;
    auto n = Build(tree, "r(a(a1,a2),b(b1),c)");
    // Only r shows, since nothing is expanded yet.
    EXPECT_EQ(Rows(tree), "r:0");
    tree.SetExpanded(n["r"], true);
    tree.SetExpanded(n["b"], true);
    EXPECT_EQ(Rows(tree), "r:0 a:1 b:1 b1:2 c:1");

    // A hidden node loses its own row; its shown children keep their depth.
    tree.SetHidden(n["b"], true);
    tree.SetHidden(n["c"], true);
    // b and c lose their rows, but b is expanded, so b1 still shows at level 2.
    EXPECT_EQ(Rows(tree), "r:0 a:1 b1:2");
    tree.SetHidden(n["r"], true);
    tree.SetExpanded(n["a"], true);
    tree.SetHidden(n["a1"], true);
    EXPECT_EQ(Rows(tree), "a:1 a2:2 b1:2");
    // Row numbers count visible rows only; a hidden node has -1.
    EXPECT_EQ(tree.RowOf(n["a2"]), 1);
    EXPECT_EQ(tree.RowOf(n["a1"]), -1);
    EXPECT_EQ(tree.RowOf(n["b1"]), 2);

    // Hidden and collapsed: the children go with it.
    tree.SetExpanded(n["b"], false);
    EXPECT_EQ(Rows(tree), "a:1 a2:2");
    EXPECT_EQ(tree.RowOf(n["b1"]), -1);

    tree.DeleteNode(n["a2"]);
    EXPECT_EQ(Rows(tree), "a:1");
    EXPECT_EQ(tree.RowOf(n["a"]), 0);
}

TEST(TreeControl, FullExpandAndCollapseOneSubtreeOrAll) {
    TTreeControl tree;
    auto n = Build(tree, "r(a(a1(x)),b(b1))");
    tree.FullExpand(n["a"]);
    // a's subtree is expanded, but r is still collapsed, so only r shows.
    EXPECT_EQ(Rows(tree), "r:0");
    tree.SetExpanded(n["r"], true);
    EXPECT_EQ(Rows(tree), "r:0 a:1 a1:2 x:3 b:1");
    tree.FullExpand();
    EXPECT_EQ(Rows(tree), "r:0 a:1 a1:2 x:3 b:1 b1:2");
    // Collapses a and everything below it, so a1 is no longer expanded either.
    tree.FullCollapse(n["a"]);
    EXPECT_EQ(Rows(tree), "r:0 a:1 b:1 b1:2");
    EXPECT_FALSE(tree.Expanded(n["a1"]));
    tree.FullCollapse();
    EXPECT_EQ(Rows(tree), "r:0");
}

TEST(TreeControl, ObserversHearOnceWhenTheOutermostBracketCloses) {
    RecordingTreeEvents events;
    TTreeControl tree(&events);
    CountingObserver observer;
    tree.AddObserver(&observer);

    const TNode a = tree.AddChild(kNoNode);
    // Outside a bracket each change reports at once.
    EXPECT_EQ(observer.rowsChanged, 1);

    tree.BeginUpdate();
    tree.BeginUpdate();
    const TNode b = tree.AddChild(a);
    tree.SetExpanded(a, true);
    tree.SetText(b, 2, "v");
    tree.EndUpdate();
    // Closing the inner bracket reports nothing; the tree is still inside the outer one.
    EXPECT_EQ(observer.rowsChanged, 1);
    EXPECT_TRUE(tree.InUpdate());
    tree.EndUpdate();
    EXPECT_EQ(observer.rowsChanged, 2);
    // The three changes make one rows report, and the text set inside the bracket is not reported
    // as a node change.
    EXPECT_TRUE(observer.changedNodes.empty());
    // The nodes have no names, so the rows read only their levels.
    EXPECT_EQ(Rows(tree), ":0 :1");

    tree.BeginUpdate(); // nothing changed: nothing to report
    tree.EndUpdate();
    tree.EndUpdate(); // unbalanced close is ignored
    EXPECT_EQ(observer.rowsChanged, 2);

    tree.SetText(b, 1, "t");
    tree.SetSelected(b, true);
    // The text events reach the listener whether or not the tree is inside a bracket.
    EXPECT_EQ(events.newTexts,
              (std::vector<std::string>{std::to_string(b) + ":2:v", std::to_string(b) + ":1:t"}));
    // Outside a bracket the text change and the selection each report node b.
    EXPECT_EQ(observer.changedNodes, (std::vector<TNode>{b, b}));
    tree.SetHidden(b, true);
    EXPECT_EQ(observer.rowsChanged, 3);

    tree.RemoveObserver(&observer);
    tree.AddChild(kNoNode);
    EXPECT_EQ(observer.rowsChanged, 3);
}

TEST(TreeControl, FocusExpandsAncestorsAndMovesToANeighbourOnDeletion) {
    TTreeControl tree;
    auto n = Build(tree, "r(a(a1(x)),b,c)");
    tree.SetFocusedNode(n["x"]);
    EXPECT_EQ(Rows(tree), "r:0 a:1 a1:2 x:3 b:1 c:1");
    // Focusing x expands r, a and a1 so x has a row, but x itself stays collapsed.
    EXPECT_FALSE(tree.Expanded(n["x"]));

    // The next sibling takes over, then the previous one, then the parent; the
    // selection follows only a selected focus.
    tree.SetFocusedNode(n["b"]);
    tree.SetSelected(n["b"], true);
    tree.DeleteNode(n["b"]);
    // b was both focused and selected, so its next sibling c takes both.
    EXPECT_EQ(tree.FocusedNode(), n["c"]);
    EXPECT_EQ(tree.GetFirstSelected(), n["c"]);
    tree.DeleteNode(n["c"]);
    // c has no next sibling, so the previous one, a, takes the focus.
    EXPECT_EQ(tree.FocusedNode(), n["a"]);
    tree.SetFocusedNode(n["x"]);
    tree.SetSelected(n["r"], true);
    tree.DeleteNode(n["a1"]); // focus inside the deleted subtree
    // a1 has no siblings, so its parent takes the focus; x was not selected, so the selection
    // stays on r.
    EXPECT_EQ(tree.FocusedNode(), n["a"]);
    EXPECT_EQ(tree.GetFirstSelected(), n["r"]);
    tree.DeleteNode(n["r"]);
    EXPECT_EQ(tree.FocusedNode(), kNoNode);
}

TEST(TreeControl, FirstSelectedIsInDocumentOrder) {
    TTreeControl tree;
    auto n = Build(tree, "r(a(a1,a2),b(b1),c)");
    EXPECT_EQ(tree.GetFirstSelected(), kNoNode);
    tree.SetSelected(n["c"], true);
    tree.SetSelected(n["b1"], true);
    tree.SetSelected(n["a2"], true);
    EXPECT_EQ(tree.GetFirstSelected(), n["a2"]);
    ASSERT_TRUE(tree.MoveTo(n["a2"], n["c"]));
    // a2 now comes after b1 in document order, so b1 comes first.
    EXPECT_EQ(tree.GetFirstSelected(), n["b1"]);
    tree.SetSelected(n["r"], true);
    EXPECT_EQ(tree.GetFirstSelected(), n["r"]);
    tree.SetSelected(n["r"], false);
    tree.DeleteNode(n["b"]);
    // Deleting b takes its selected child b1 with it.
    EXPECT_EQ(tree.GetFirstSelected(), n["c"]);
    tree.ClearSelection();
    EXPECT_EQ(tree.GetFirstSelected(), kNoNode);
    EXPECT_FALSE(tree.Selected(n["c"]));

    // Many selections and deselections: only the selected remain visible to the query.
    std::vector<TNode> extra;
    for (int i = 0; i < 100; ++i) {
        extra.push_back(tree.AddChild(n["r"]));
        tree.SetSelected(extra.back(), true);
    }
    for (std::size_t i = 0; i < 99; ++i) {
        tree.SetSelected(extra[i], false);
    }
    EXPECT_EQ(tree.GetFirstSelected(), extra[99]);
}

TEST(TreeControl, MillionDeepChainWorksWithoutRecursion) {
    constexpr int kDepth = 1'000'000;
    RecordingTreeEvents events;
    TTreeControl tree(&events);
    TNode deepest = kNoNode;
    for (int i = 0; i < kDepth; ++i) {
        // Each new node goes under the one before, building a chain a million levels deep.
        deepest = tree.AddChild(deepest);
    }
    EXPECT_EQ(tree.Level(deepest), kDepth - 1);

    tree.SetFocusedNode(deepest);
    // Focusing the deepest node expands all its ancestors, so every node of the chain has a row.
    EXPECT_EQ(tree.VisibleRows().size(), static_cast<std::size_t>(kDepth));
    EXPECT_EQ(tree.RowOf(deepest), kDepth - 1);
    tree.FullCollapse();
    EXPECT_EQ(tree.VisibleRows().size(), 1u);
    tree.FullExpand(tree.GetFirst());
    EXPECT_EQ(tree.Level(tree.VisibleRows().back().node), kDepth - 1);

    const TNode top = tree.GetFirst();
    const TNode second = tree.FirstChild(top);
    const TNode sibling = tree.AddChild(kNoNode);
    tree.SetSelected(deepest, true);
    tree.SetSelected(sibling, true);
    // The deepest node comes before the top-level sibling in document order.
    EXPECT_EQ(tree.GetFirstSelected(), deepest);
    EXPECT_TRUE(tree.MoveTo(second, sibling));
    // Moving second to the top level lifts the whole chain below it by one level.
    EXPECT_EQ(tree.Level(deepest), kDepth - 2);

    TNode middle = second;
    for (int level = 0; level < kDepth / 2; ++level) {
        middle = tree.FirstChild(middle);
    }
    tree.DeleteNode(middle);
    // middle sits at level 500,000 and the chain ends at 999,998, so the delete frees 499,999
    // nodes, kDepth / 2 - 1.
    EXPECT_EQ(events.frees, kDepth / 2 - 1);
    // The deepest node went with the deleted chain, so the sibling is now the first selected.
    EXPECT_EQ(tree.GetFirstSelected(), sibling);
    tree.Clear();
    EXPECT_EQ(events.freeAlls, 1);
}

} // namespace
} // namespace qn
