// SPDX-License-Identifier: GPL-3.0-or-later
// The document's history: every step kind undone and done again, the saved-state mark,
// the budget, the filter, and random edit sequences undone to the byte.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "EditorDump.h"
#include "EditorFixture.h"
#include "editor/JsonDocument.h"

namespace qn::test {
namespace {

class UndoTest : public EditorFixture {
protected:
    UndoTest() { settings.json.generateFormatted = false; }

    void load(std::string_view text) {
        editor.SetJsonText(text);
        editor.ClearModified();
        editor.Document().SetTextViewStale(false);
        ports.dialogs.shown.clear();
    }
    /// The document's compact text.
    std::string text() const { return editor.GetNodeJsonText(editor.tree.GetFirst()); }
    std::string pathOf(TNode n) const { return n == kNoNode ? "(none)" : editor.GetNodePath(n); }
    void select(TNode n) {
        editor.tree.ClearSelection();
        if (n != kNoNode) {
            editor.tree.SetSelected(n, true);
        }
    }
    /// The node the user is on: focused, the one selected, shown and asked into view.
    ::testing::AssertionResult currentIs(std::string_view path) {
        TTreeControl& tree = editor.tree;
        const TNode focused = tree.FocusedNode();
        if (pathOf(focused) != path) {
            return ::testing::AssertionFailure() << "focused " << pathOf(focused);
        }
        if (tree.GetFirstSelected() != focused) {
            return ::testing::AssertionFailure() << "selected " << pathOf(tree.GetFirstSelected());
        }
        if (tree.RowOf(focused) < 0) {
            return ::testing::AssertionFailure() << "no row: an ancestor is collapsed";
        }
        if (tree.TakeScrollRequest() != focused) {
            return ::testing::AssertionFailure() << "not scrolled into view";
        }
        return ::testing::AssertionSuccess();
    }
    /// Node and hidden counters against a walk and the update bracket closed; with
    /// `filtered`, the hidden marks are those of the filter in force (as after a filter
    /// pass, not after an edit, which leaves the marks of the nodes it touches).
    ::testing::AssertionResult consistent(bool filtered = true) const {
        int nodes = 0;
        int hidden = 0;
        for (TNode n = editor.tree.GetFirst(); n != kNoNode; n = editor.tree.GetNext(n)) {
            ++nodes;
            hidden += editor.tree.Hidden(n) ? 1 : 0;
            if (filtered &&
                editor.tree.Hidden(n) != (editor.filter.active && editor.FilterRejects(n))) {
                return ::testing::AssertionFailure() << pathOf(n) << " hidden against the filter";
            }
        }
        if (nodes != editor.tree.TotalCount()) {
            return ::testing::AssertionFailure()
                   << "TotalCount " << editor.tree.TotalCount() << ", walk " << nodes;
        }
        if (hidden != editor.tree.HiddenCount()) {
            return ::testing::AssertionFailure()
                   << "HiddenCount " << editor.tree.HiddenCount() << ", walk " << hidden;
        }
        if (editor.tree.InUpdate()) {
            return ::testing::AssertionFailure() << "update bracket left open";
        }
        return ::testing::AssertionSuccess();
    }
    /// Only names holding `text` pass.
    void filterNamesBy(std::string_view text) {
        ports.filterPanel.controls.edFilter = text;
        ports.filterPanel.controls.cbFilterSearchFor = 1;
        editor.controlFilterChange();
        ports.timers.made[1]->Fire();
    }
    ManualTimer& deletionTimer() { return *ports.timers.made[0]; }
};

// Numbers and texts that a copy through doubles or a re-escaping would change.
constexpr const char* kExact =
    R"({"f":0.1,"max":1.7976931348623157e308,"q":18446744073709551615,"z":-0.0,)"
    R"("s":"a\"b\\c\u0001\u00e9\ud83d\ude00","arr":[1,[2,3],{"k":null}]})";
// How the writer gives them back.
constexpr const char* kExactTail = R"("s":"a\"b\\c\u0001é😀","arr":[1,[2,3],{"k":null}]})";

struct StepCase {
    const char* name; // the step's name in the captions
    const char* document;
    const char* selected;
    std::function<void()> act;
    const char* after;     // the compact text once the step is done
    const char* undoFocus; // the current node once it is undone
    const char* redoFocus; // and once it is done again
};

TEST_F(UndoTest, EveryStepKindUndoesAndRedoesToTheByte) {
    const auto cell = [this](const char* path, int column, const char* typed) {
        return [=, this] { editor.tree.SetText(at(path), column, typed); };
    };
    const auto command = [this](void (TfrmJsonEditor::*handler)()) {
        return [=, this] { (editor.*handler)(); };
    };
    const auto paste = [this](const char* clip, void (TfrmJsonEditor::*handler)()) {
        return [=, this] {
            ports.clipboard.text = clip;
            (editor.*handler)();
        };
    };
    const std::string exactTail = kExactTail;
    const StepCase cases[] = {
        {"Edit name", R"({"a":1,"b":2})", "$.a", cell("$.a", kNameColumn, "x"), R"({"x":1,"b":2})",
         "$.a", "$.x"},
        {"Edit value", kExact, "$.f", cell("$.f", kValueColumn, "7"),
         R"({"f":7.0,"max":1.7976931348623157E308,"q":18446744073709551615,"z":-0.0,)", "$.f",
         "$.f"},
        {"Edit value", kExact, "$.q", cell("$.q", kValueColumn, "1"),
         R"({"f":0.1,"max":1.7976931348623157E308,"q":1,"z":-0.0,)", "$.q", "$.q"},
        {"Change type", R"({"a":1.5,"b":"2"})", "$.b", cell("$.b", kTypeColumn, "Integer"),
         R"({"a":1.5,"b":0})", "$.b", "$.b"},
        {"Change type", kExact, "$.arr",
         [this] {
             editor.tree.SetText(at("$.arr"), kTypeColumn, "Null");
             deletionTimer().Fire(); // the members go with the same step
         },
         R"({"f":0.1,"max":1.7976931348623157E308,"q":18446744073709551615,"z":-0.0,)"
         R"("s":"a\"b\\c\u0001é😀","arr":null})",
         "$.arr", "$.arr"},
        {"Add sibling", "[1,2]", "$[0]", command(&TfrmJsonEditor::miAddNodeSiblingClick),
         R"([1,"",2])", "$[0]", "$[1]"},
        {"Add child", R"({"o":{"x":1}})", "$.o", command(&TfrmJsonEditor::micAddChildClick),
         R"({"o":{"x":1,"<add name>":""}})", "$.o.x", "$.o.<add name>"},
        {"Add child", R"({"o":5})", "$.o",
         [this] {
             ports.editorDialogs.parentKindAnswers = {TParentKindChoice::array};
             editor.micAddChildClick();
         },
         R"({"o":[""]})", "$.o", "$.o[0]"},
        {"Delete node", kExact, "$.arr[1]", command(&TfrmJsonEditor::miDeleteNodeClick),
         R"({"f":0.1,"max":1.7976931348623157E308,"q":18446744073709551615,"z":-0.0,)"
         R"("s":"a\"b\\c\u0001é😀","arr":[1,{"k":null}]})",
         "$.arr[1]", "$.arr[0]"},
        {"Delete node", kExact, "$.f", command(&TfrmJsonEditor::miDeleteNodeClick),
         R"({"max":1.7976931348623157E308,"q":18446744073709551615,"z":-0.0,)", "$.f", "$.max"},
        {"Delete siblings before", "[1,[2],3,4]", "$[2]",
         command(&TfrmJsonEditor::miDeleteAllSiblingsBeforeNodeClick), "[3,4]", "$[0]", "$[0]"},
        {"Delete siblings after", "[1,[2],3,4]", "$[0]",
         command(&TfrmJsonEditor::miDeleteAllSiblingsAfterNodeClick), "[1]", "$[1]", "$[0]"},
        {"Cut node", R"({"a":{"b":[1]},"c":2})", "$.a", command(&TfrmJsonEditor::miCutNodeClick),
         R"({"c":2})", "$.a", "$.c"},
        {"Paste as child", R"({"a":[1]})", "$.a",
         paste(R"({"k":-0.0})", &TfrmJsonEditor::miPasteAsChildClick), R"({"a":[1,{"k":-0.0}]})",
         "$.a[0]", "$.a[1]"},
        {"Paste as child", R"({"a":"s"})", "$.a",
         [this] {
             ports.editorDialogs.parentKindAnswers = {TParentKindChoice::object};
             ports.clipboard.text = "18446744073709551615";
             editor.miPasteAsChildClick();
         },
         R"({"a":{"<add name>":18446744073709551615}})", "$.a", "$.a.<add name>"},
        {"Paste as sibling", "[1,2]", "$[0]", paste("0.1", &TfrmJsonEditor::miPasteAsSiblingClick),
         "[1,0.1,2]", "$[0]", "$[1]"},
        {"Paste as root", kExact, "$.f", paste("[true]", &TfrmJsonEditor::miPasteAsRootClick),
         "[true]", "$", "$"},
        {"Duplicate node", R"({"a":[1,2]})", "$.a[0]",
         command(&TfrmJsonEditor::miDuplicateNodeClick), R"({"a":[1,1,2]})", "$.a[0]", "$.a[1]"},
        {"Clone node", R"({"a":[{"x":0.1},2]})", "$.a[0]",
         [this] {
             ports.editorDialogs.cloneCountAnswers = {"3"};
             editor.miCloneNodeNTimesClick();
         },
         R"({"a":[{"x":0.1},{"x":0.1},{"x":0.1},{"x":0.1},2]})", "$.a[0]", "$.a[1]"},
        {"Edit text", kExact, "$.s", [this] { editOnTextPage(R"({"s":"new"})"); }, R"({"s":"new"})",
         "$", "$"},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " on " + c.document);
        load(c.document);
        const std::string before = text();
        const std::string beforeView = Dump(editor.tree, true);
        const int beforeCount = editor.tree.TotalCount();
        select(at(c.selected));
        c.act();
        ASSERT_TRUE(ports.dialogs.shown.empty()) << ports.dialogs.shown[0].text;
        const std::string after = text();
        const int afterCount = editor.tree.TotalCount();
        // The long document's cases give only its changed head or its changed tail.
        const std::string expected = c.after;
        if (expected.back() == ',') {
            EXPECT_EQ(after, expected + exactTail);
        } else {
            EXPECT_EQ(after, expected);
        }
        ASSERT_TRUE(editor.CanUndo());
        EXPECT_FALSE(editor.CanRedo());
        EXPECT_EQ(editor.UndoCaption(), "Undo " + std::string(c.name));
        EXPECT_EQ(editor.RedoCaption(), "Redo");
        EXPECT_TRUE(editor.GetModified());

        editor.miUndoClick();
        EXPECT_EQ(text(), before);
        EXPECT_EQ(editor.tree.TotalCount(), beforeCount);
        EXPECT_TRUE(currentIs(c.undoFocus));
        // Expansion comes back as it was, and nothing is hidden without a filter.
        EXPECT_EQ(Dump(editor.tree, true), beforeView);
        EXPECT_TRUE(consistent());
        EXPECT_FALSE(editor.CanUndo());
        EXPECT_EQ(editor.UndoCaption(), "Undo");
        EXPECT_EQ(editor.RedoCaption(), "Redo " + std::string(c.name));
        EXPECT_FALSE(editor.GetModified());
        EXPECT_TRUE(editor.Document().TextViewStale());

        editor.miRedoClick();
        EXPECT_EQ(text(), after);
        EXPECT_EQ(editor.tree.TotalCount(), afterCount);
        EXPECT_TRUE(currentIs(c.redoFocus));
        EXPECT_TRUE(consistent());
        EXPECT_EQ(editor.UndoCaption(), "Undo " + std::string(c.name));
        EXPECT_TRUE(editor.GetModified());
        EXPECT_TRUE(ports.dialogs.shown.empty());
    }
}

// A number's record goes back whole, not through its text.
TEST_F(UndoTest, NumbersComeBackBitForBit) {
    load(R"([0.1,1.7976931348623157e308,-0.0,18446744073709551615,-9223372036854775808])");
    std::vector<TTreeData> records;
    for (TNode n = editor.tree.FirstChild(at("$")); n != kNoNode; n = editor.tree.NextSibling(n)) {
        records.push_back(editor.tree.Record(n));
    }
    for (int i = 0; i < 5; ++i) {
        editor.tree.SetText(at("$[" + std::to_string(i) + "]"), kValueColumn, "3");
    }
    select(at("$[0]"));
    editor.miDeleteAllSiblingsAfterNodeClick();
    for (int i = 0; i < 6; ++i) {
        editor.miUndoClick();
    }
    ASSERT_FALSE(editor.CanUndo());
    std::size_t i = 0;
    for (TNode n = editor.tree.FirstChild(at("$")); n != kNoNode; n = editor.tree.NextSibling(n)) {
        const TNodeView data = editor.tree.Data(n);
        ASSERT_LT(i, records.size());
        EXPECT_EQ(std::bit_cast<std::uint64_t>(data.floatValue),
                  std::bit_cast<std::uint64_t>(records[i].floatValue))
            << i;
        EXPECT_EQ(data.intValue, records[i].intValue) << i;
        EXPECT_EQ(data.isFloat, records[i].isFloat) << i;
        EXPECT_EQ(data.isQWord, records[i].isQWord) << i;
        ++i;
    }
    EXPECT_EQ(i, records.size());
}

// The restored node is the same node (a handle the view kept resolves again), its
// collapsed descendants stay collapsed, and its collapsed ancestors open to show it.
TEST_F(UndoTest, RestoredNodesKeepTheirIdentityAndExpansion) {
    load(R"({"a":{"b":{"c":1},"d":[1,[2]]},"e":1})");
    editor.tree.FullExpand();
    editor.tree.SetExpanded(at("$.a.b"), false);
    const TNode a = at("$.a");
    const TNodeHandle handle = editor.tree.Handle(a);
    select(a);
    editor.miDeleteNodeClick();
    EXPECT_EQ(editor.tree.Resolve(handle), kNoNode);
    editor.miUndoClick();
    EXPECT_EQ(editor.tree.Resolve(handle), a);
    EXPECT_TRUE(currentIs("$.a"));
    EXPECT_EQ(Dump(editor.tree, true), R"(root+{a:+{b:{c:1},d:+[1,+[2]]},e:1})");

    // A node deep in a collapsed subtree: its ancestors open when it comes back.
    select(at("$.a.d[1][0]"));
    editor.miDeleteNodeClick();
    editor.tree.FullCollapse();
    editor.miUndoClick();
    EXPECT_TRUE(currentIs("$.a.d[1][0]"));
    EXPECT_EQ(Dump(editor.tree, true), R"(root+{a:+{b:{c:1},d:+[1,+[2]]},e:1})");
}

// Undo and redo on the Text page: the text editor's own while its text is edited, the
// document's otherwise, and the page shows the document as it is after either.
TEST_F(UndoTest, TheTextPageUndoesItsOwnEditsUntilTheTreeTakesThem) {
    load(R"({"a":1})");
    select(at("$.a"));
    editor.miDeleteNodeClick();
    ports.pages.page = TEditorPage::tsText;
    editor.pageControlChange();
    EXPECT_EQ(ports.textView.text, "{}");
    EXPECT_EQ(editor.UndoCaption(), "Undo Delete node");
    editor.miUndoClick(); // the document's step: the text is unedited
    EXPECT_EQ(ports.textView.text, R"({"a":1})");
    EXPECT_EQ(ports.textView.undoCalls, 0);

    ports.textView.TypeText(R"({"a":2})");
    EXPECT_TRUE(editor.CanUndo() && editor.CanRedo());
    EXPECT_EQ(editor.UndoCaption(), "Undo");
    EXPECT_EQ(editor.RedoCaption(), "Redo");
    editor.miUndoClick();
    editor.miRedoClick();
    EXPECT_EQ(ports.textView.undoCalls, 1);
    EXPECT_EQ(ports.textView.redoCalls, 1);
    EXPECT_EQ(text(), R"({"a":1})"); // the tree has not taken the text yet

    ports.pages.page = TEditorPage::tsTree;
    editor.pageControlChange();
    EXPECT_EQ(text(), R"({"a":2})");
    EXPECT_EQ(editor.UndoCaption(), "Undo Edit text");
    EXPECT_EQ(editor.RedoCaption(), "Redo"); // the new step dropped "Delete node"
    editor.miUndoClick();
    EXPECT_EQ(text(), R"({"a":1})");
    EXPECT_FALSE(editor.GetModified());
}

// A text that does not parse leaves no step; one that names the same content still
// takes the place of the old nodes as one step.
TEST_F(UndoTest, ATextPageEditThatDoesNotParseLeavesNoStep) {
    load(R"({"a":1})");
    editOnTextPage(R"({"a":)");
    EXPECT_EQ(ports.dialogs.shown.size(), 1u);
    EXPECT_FALSE(editor.Document().CanUndo());
    EXPECT_EQ(text(), R"({"a":1})");
    EXPECT_TRUE(consistent());
}

// --- the saved-state mark ---------------------------------------------------------------

TEST_F(UndoTest, TheModifiedMarkFollowsTheHistory) {
    const std::string path = writeFile("doc.json", R"({"a":1,"b":2})");
    ASSERT_EQ(editor.LoadFile(path), 0);
    int notices = 0;
    editor.Document().onModifiedChange = [&] { ++notices; };
    EXPECT_FALSE(editor.GetModified());
    editor.tree.SetText(at("$.a"), kValueColumn, "5");
    EXPECT_TRUE(editor.GetModified());
    editor.miUndoClick();
    EXPECT_FALSE(editor.GetModified());
    editor.miRedoClick();
    EXPECT_TRUE(editor.GetModified());
    EXPECT_GE(notices, 3);

    // Saved with the edit: the state before it is now the changed one.
    editor.ClearModified();
    editor.miUndoClick();
    EXPECT_TRUE(editor.GetModified());
    editor.miRedoClick();
    EXPECT_FALSE(editor.GetModified());

    // A new edit after an undo drops the redo steps, and with them the saved state.
    editor.miUndoClick();
    select(at("$.b"));
    editor.miDeleteNodeClick();
    EXPECT_FALSE(editor.CanRedo());
    EXPECT_TRUE(editor.GetModified());
    editor.miUndoClick();
    EXPECT_TRUE(editor.GetModified()); // {"a":1,"b":2} was loaded, {"a":5,...} saved
    EXPECT_EQ(text(), R"({"a":1,"b":2})");

    // Reload empties the history and the document is as on disk.
    select(at("$.a"));
    editor.miDeleteNodeClick();
    ASSERT_EQ(editor.LoadFile(path), 0);
    EXPECT_FALSE(editor.CanUndo());
    EXPECT_FALSE(editor.CanRedo());
    EXPECT_EQ(editor.Document().StepCount(), 0u);
    EXPECT_EQ(editor.Document().HistoryBytes(), 0u);
    EXPECT_FALSE(editor.GetModified());
    EXPECT_TRUE(consistent());
}

// A reload whose text no longer parses shows the text and leaves the old tree stale: the
// old tree's steps must not stay undoable over it.
TEST_F(UndoTest, AReloadThatDoesNotParseEmptiesTheHistoryToo) {
    const std::string path = writeFile("doc.json", R"({"a":1,"b":2})");
    ASSERT_EQ(editor.LoadFile(path), 0);
    select(at("$.a"));
    editor.miDeleteNodeClick();
    writeFile("doc.json", R"({"a":)");
    editor.LoadFile(path);
    EXPECT_EQ(ports.textView.text, R"({"a":)");
    EXPECT_FALSE(editor.Document().CanUndo());
    EXPECT_FALSE(editor.GetModified());
}

// An edit that changes nothing is no step and leaves the mark alone.
TEST_F(UndoTest, NoStepWithoutAChange) {
    load(R"({"a":0.1,"b":"x"})");
    editor.tree.SetText(at("$.a"), kValueColumn, "0.1");
    editor.tree.SetText(at("$.b"), kNameColumn, "b");
    editor.tree.SetText(at("$.b"), kTypeColumn, "String");
    select(at("$.b"));
    editor.miDeleteAllSiblingsAfterNodeClick(); // none after
    ports.editorDialogs.parentKindAnswers = {std::nullopt};
    editor.micAddChildClick(); // declined: "b" stays a string
    EXPECT_FALSE(editor.CanUndo());
    EXPECT_FALSE(editor.GetModified());
    EXPECT_EQ(editor.Document().StepCount(), 0u);
}

// --- the deferred deletion of members --------------------------------------------------

// A type change undone before its deferred deletion ran: the node is a container again
// and must keep its members when the timer fires.
TEST_F(UndoTest, UndoingATypeChangeBeforeItsMembersGoKeepsThem) {
    load(R"({"o":{"x":1,"y":[2]}})");
    editor.tree.SetText(at("$.o"), kTypeColumn, "String");
    editor.miUndoClick();
    deletionTimer().Fire();
    EXPECT_EQ(text(), R"({"o":{"x":1,"y":[2]}})");
    EXPECT_FALSE(editor.CanUndo());
    EXPECT_TRUE(editor.CanRedo());
}

// --- the budget -------------------------------------------------------------------------

/// Records each node's events: a node freed twice or never made is a fault.
class NodeLedger : public ITreeEvents {
public:
    void treeInitNode(TNode node) override { ++live[node]; }
    void treeFreeNode(TNode node) override {
        const auto it = live.find(node);
        if (it == live.end() || it->second != 1) {
            ++faults;
        } else {
            live.erase(it);
        }
        ++freed;
    }
    void treeFreeAll() override {
        freed += static_cast<int>(live.size());
        live.clear();
    }
    std::map<TNode, int> live;
    int faults = 0;
    int freed = 0;
};

/// A document without a view, its log lines kept.
class UndoHistory : public ::testing::Test {
protected:
    UndoHistory() {
        TLogger::Instance().SetLineHandler([this](const std::string& line, bool& handled) {
            log.push_back(line);
            handled = true;
        });
    }
    ~UndoHistory() override { TLogger::Instance().SetLineHandler({}); }
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    std::vector<std::string> log;
};

/// `count` new children of `parent`, each with `depth` levels below it.
std::pair<TNode, TNode> addRun(TTreeControl& tree, TNode parent, int count, int depth) {
    TNode first = kNoNode;
    TNode last = kNoNode;
    for (int i = 0; i < count; ++i) {
        last = tree.AddChild(parent);
        first = first == kNoNode ? last : first;
        TNode n = last;
        for (int d = 0; d < depth; ++d) {
            n = tree.AddChild(n);
        }
    }
    return {first, last};
}

// Steps beyond the budget go oldest first, but the last stays; their nodes are freed
// once each, whether the history drops them, a new step drops the redo side or the
// document ends.
TEST_F(UndoHistory, TheBudgetDropsTheOldestStepsAndFreesTheirNodesOnce) {
    NodeLedger ledger;
    {
        JsonDocument document(&ledger);
        TTreeControl& tree = document.Tree();
        const TNode root = tree.AddChild(kNoNode);
        addRun(tree, root, 100, 2); // 300 nodes below the root
        ASSERT_EQ(tree.TotalCount(), 301);
        const std::uint64_t nodeBytes = TTreeControl::NodeBytes();
        document.SetHistoryBudget(100 * nodeBytes);

        // Three removals of 60 nodes each: the budget holds one of them.
        for (int i = 0; i < 3; ++i) {
            document.BeginStep("Delete " + std::to_string(i));
            TNode first = tree.FirstChild(root);
            TNode last = first;
            for (int k = 1; k < 20; ++k) {
                last = tree.NextSibling(last);
            }
            document.Remove(first, last);
            document.EndStep();
            EXPECT_EQ(tree.TotalCount(), 301 - 60 * (i + 1));
        }
        EXPECT_EQ(document.StepCount(), 1u);
        EXPECT_EQ(document.UndoName(), "Delete 2");
        // Its nodes, and its own lists, which take less than a removal of 60 nodes.
        const std::uint64_t held = document.HistoryBytes();
        EXPECT_GE(held, 60 * nodeBytes);
        EXPECT_LT(held, 100 * nodeBytes);
        EXPECT_EQ(ledger.freed, 120);
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& line) {
                                    return line.find("Undo history: the oldest step") !=
                                           std::string::npos;
                                }),
                  2);

        // A single step beyond the budget stays: the last one always can be undone.
        document.SetHistoryBudget(0);
        EXPECT_EQ(document.StepCount(), 1u);
        const TNode restored = document.Undo();
        EXPECT_EQ(restored, tree.FirstChild(root));
        EXPECT_EQ(tree.TotalCount(), 181);
        EXPECT_EQ(document.HistoryBytes(), held - 60 * nodeBytes); // the lists alone
        EXPECT_FALSE(document.CanUndo());

        // Redo side dropped by a new step: the undone insertion's nodes are freed.
        document.SetHistoryBudget(kDefaultHistoryBudget);
        document.Redo();
        document.Undo();
        document.BeginStep("Insert");
        const auto [first, last] = addRun(tree, root, 5, 1);
        document.Inserted(first, last);
        document.EndStep();
        document.Undo();
        EXPECT_GE(document.HistoryBytes(), 10 * nodeBytes);
        EXPECT_LT(document.HistoryBytes(), 10 * nodeBytes + held - 60 * nodeBytes);
        EXPECT_EQ(tree.TotalCount(), 181);
        const int freedBefore = ledger.freed;
        document.BeginStep("Edit");
        document.SetData(root, TTreeData{});
        document.EndStep();
        EXPECT_EQ(ledger.freed - freedBefore, 10);
        EXPECT_FALSE(document.CanRedo());
        EXPECT_LT(document.HistoryBytes(), 60 * nodeBytes); // one record and the lists
        EXPECT_EQ(ledger.faults, 0);
        EXPECT_EQ(static_cast<int>(ledger.live.size()), tree.TotalCount());
        // What the history still holds goes with the document.
        document.BeginStep("Delete all");
        document.Remove(tree.GetFirst(), tree.LastChild(tree.RootNode()));
        document.EndStep();
        EXPECT_EQ(tree.TotalCount(), 0);
    }
    EXPECT_EQ(ledger.faults, 0);
    EXPECT_TRUE(ledger.live.empty());
}

// A step opened inside another belongs to it; a cancelled step puts back what it changed
// and frees what it made; a continued step takes further changes only while it is last.
TEST_F(UndoHistory, StepsNestCancelAndContinueWhole) {
    NodeLedger ledger;
    JsonDocument document(&ledger);
    TTreeControl& tree = document.Tree();
    const TNode root = tree.AddChild(kNoNode);
    const auto [a, b] = addRun(tree, root, 3, 1);
    document.MarkUnmodified();
    const std::string loaded = Dump(tree);
    TTreeData changed;
    changed.jsonType = JsonType::Null;

    document.BeginStep("Outer");
    document.SetData(a, changed);
    document.BeginStep("Inner");
    const auto [x, y] = addRun(tree, root, 2, 0);
    document.Inserted(x, y);
    document.EndStep();
    EXPECT_EQ(document.StepCount(), 0u);
    EXPECT_EQ(document.Undo(), kNoNode); // refused while a step is open
    document.Remove(b, b);
    document.EndStep();
    const std::string edited = Dump(tree);
    EXPECT_EQ(document.StepCount(), 1u);
    EXPECT_EQ(document.UndoName(), "Outer");
    EXPECT_EQ(document.Undo(), a);
    EXPECT_EQ(Dump(tree), loaded);
    EXPECT_FALSE(document.Modified());
    document.Redo();
    EXPECT_EQ(Dump(tree), edited);

    const int freed = ledger.freed;
    document.BeginStep("Cancelled");
    document.SetData(root, changed);
    document.Remove(x, x);
    const auto [p, q] = addRun(tree, root, 4, 0);
    document.Inserted(p, q);
    document.CancelStep();
    EXPECT_EQ(Dump(tree), edited);
    EXPECT_EQ(ledger.freed - freed, 4);
    EXPECT_EQ(document.StepCount(), 1u);
    EXPECT_TRUE(document.Modified());

    const std::uint64_t serial = document.LastStepSerial();
    document.ContinueStep(serial, "Continued");
    document.Remove(y, y);
    document.EndStep();
    EXPECT_EQ(document.StepCount(), 1u);
    EXPECT_EQ(document.UndoName(), "Outer");
    document.BeginStep("Other");
    document.SetData(root, changed);
    document.EndStep();
    document.ContinueStep(serial, "Continued");
    document.Remove(x, x);
    document.EndStep();
    EXPECT_EQ(document.StepCount(), 3u);
    EXPECT_EQ(document.UndoName(), "Continued");
    while (document.CanUndo()) {
        document.Undo();
    }
    EXPECT_EQ(Dump(tree), loaded);
    EXPECT_FALSE(document.Modified());
    EXPECT_EQ(ledger.faults, 0);
}

// The saved state survives the budget's dropping of steps before it.
TEST_F(UndoHistory, TheSavedStateMovesWithTheDroppedSteps) {
    JsonDocument document;
    TTreeControl& tree = document.Tree();
    const TNode root = tree.AddChild(kNoNode);
    addRun(tree, root, 10, 0);
    for (int i = 0; i < 4; ++i) {
        document.BeginStep("Delete");
        document.Remove(tree.FirstChild(root), tree.FirstChild(root));
        document.EndStep();
        if (i == 0) {
            // Room for two steps like this one.
            document.SetHistoryBudget(document.HistoryBytes() * 5 / 2);
        }
        if (i == 2) {
            document.MarkUnmodified();
        }
    }
    EXPECT_EQ(document.StepCount(), 2u);
    document.Undo();
    EXPECT_FALSE(document.Modified());
    document.Undo();
    EXPECT_TRUE(document.Modified());
    EXPECT_FALSE(document.CanUndo());
    document.Redo();
    EXPECT_FALSE(document.Modified());
}

// Every byte a step keeps counts towards the budget: the records it swapped out with
// their texts, and the nodes it holds detached with theirs.
TEST_F(UndoHistory, TheBudgetCountsTheRecordsAndTextsStepsKeep) {
    JsonDocument document;
    TTreeControl& tree = document.Tree();
    const TNode root = tree.AddChild(kNoNode);
    const auto [first, last] = addRun(tree, root, 100, 0);
    const auto text = [](char fill) {
        TTreeData data;
        data.jsonType = JsonType::String;
        data.stringValue = std::string(200, fill);
        return data;
    };
    for (TNode n = first; n != kNoNode; n = tree.NextSibling(n)) {
        tree.SetData(n, text('a'));
    }
    for (const char fill : {'b', 'a', 'b'}) { // Replace all, back and forth
        document.BeginStep("Replace all");
        for (TNode n = first; n != kNoNode; n = tree.NextSibling(n)) {
            document.SetData(n, text(fill));
        }
        document.EndStep();
    }
    EXPECT_EQ(document.StepCount(), 3u);
    EXPECT_GE(document.HistoryBytes(), 3 * 100 * 200u);
    document.SetHistoryBudget(0);
    EXPECT_EQ(document.StepCount(), 1u);
    const std::uint64_t replaced = document.HistoryBytes();
    EXPECT_GE(replaced, 100 * 200u);
    document.Undo();
    EXPECT_EQ(document.HistoryBytes(), replaced) << "the other texts, as long";
    document.Redo();

    document.SetHistoryBudget(kDefaultHistoryBudget);
    document.BeginStep("Delete");
    document.Remove(first, last);
    document.EndStep();
    EXPECT_GE(document.HistoryBytes() - replaced, 100 * (TTreeControl::NodeBytes() + 200));
    document.Undo();
    EXPECT_LT(document.HistoryBytes() - replaced, 100 * TTreeControl::NodeBytes());
}

// The budget setting reaches the document: with 0 MiB every step but the last goes,
// and what remains still undoes.
TEST_F(UndoTest, TheBudgetSettingKeepsOnlyTheLastStep) {
    settings.tree.undoHistoryMiB = 0;
    editor.ApplySettings();
    load(R"({"a":[1,2],"b":{"c":3},"d":4})");
    for (const char* path : {"$.a", "$.b", "$.d"}) {
        select(at(path));
        editor.miDeleteNodeClick();
    }
    EXPECT_EQ(editor.Document().StepCount(), 1u);
    EXPECT_EQ(editor.tree.TotalCount(), 1);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.find("\"Delete node\", is forgotten to keep the history within 0 MiB") !=
               std::string::npos;
    }));
    editor.miUndoClick();
    EXPECT_EQ(text(), R"({"d":4})");
    EXPECT_FALSE(editor.CanUndo());
    EXPECT_TRUE(editor.GetModified()); // the loaded state is out of reach
    EXPECT_TRUE(consistent());
}

// --- the filter -------------------------------------------------------------------------

// Restored nodes are hidden or shown by the filter in force when they come back, not by
// the one of their deletion.
TEST_F(UndoTest, RestoredNodesFollowTheFilterInForce) {
    struct Case {
        const char* what;
        const char* filterAtDelete; // "" no filter
        const char* filterAtUndo;
    };
    const Case cases[] = {
        {"filter cleared", "keep", ""},
        {"filter set", "", "keep"},
        {"filter changed", "keep", "z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(R"({"a":{"keepA":1,"z":[2,{"keepB":3}]},"keepC":[4],"y":5})");
        const auto applyFilter = [&](std::string_view filterText) {
            if (filterText.empty()) {
                editor.ClearFilter();
            } else {
                filterNamesBy(filterText);
            }
        };
        applyFilter(c.filterAtDelete);
        select(at("$.a"));
        editor.miDeleteNodeClick();
        ASSERT_TRUE(consistent());
        applyFilter(c.filterAtUndo);
        ASSERT_TRUE(consistent());
        editor.miUndoClick();
        EXPECT_TRUE(consistent());
        EXPECT_EQ(editor.tree.TotalCount(), 10);
        editor.miRedoClick();
        EXPECT_TRUE(consistent());
        applyFilter(c.filterAtDelete);
        editor.miUndoClick();
        EXPECT_TRUE(consistent());
        editor.ClearFilter();
        EXPECT_EQ(editor.tree.HiddenCount(), 0);
    }
}

// --- random sequences -------------------------------------------------------------------

class UndoProperty : public UndoTest, public ::testing::WithParamInterface<int> {
protected:
    TNode randomNode(std::mt19937& random) const { return RandomNode(editor.tree, random); }
    /// The document as text, or as a dump when repeated names keep it from being JSON.
    std::string snapshot() const {
        try {
            return text();
        } catch (const EJSON&) {
            return "(repeated names) " + Dump(editor.tree);
        }
    }
};

// Random commands, cell edits, text edits, filter passes and undos in between: undoing
// everything gives back the loaded text byte for byte, and redoing everything the text
// the sequence ended with.
TEST_P(UndoProperty, UndoAllAndRedoAllGiveBackEachEndToTheByte) {
    std::mt19937 random(static_cast<unsigned>(GetParam()));
    auto chance = [&](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random) < percent;
    };
    auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    auto pickFrom = [&](const auto& items) {
        return items[static_cast<std::size_t>(pick(static_cast<int>(items.size())))];
    };
    constexpr std::array<const char*, 8> kTypes = {"Object", "Array", "String", "Integer",
                                                   "Float",  "Bool",  "Null",   "Nonsense"};
    constexpr std::array<const char*, 6> kValues = {"0.1",  "-0",   "18446744073709551615",
                                                    "a\\u", "true", "1e308"};
    constexpr std::array<const char*, 4> kFilterTexts = {"", "a", "1", "<add"};
    constexpr std::array<const char*, 4> kClipboard = {"[1,{\"a\":2}]", "oops[", "-0.0",
                                                       "{\"x\":[0.1,{}]}"};
    constexpr std::array<const char*, 3> kTexts = {"[1,2,{\"a\":0.1}]", "{\"t\":\"\\u00e9\"}",
                                                   "{\"a\":[[],{\"b\":1.7976931348623157e308}]}"};

    load(R"({"a":[1,2,{"b":true,"c":null}],"d":{"e":"a\u0001","f":[[],{}]},"g":0.1,)"
         R"("q":18446744073709551615})");
    const std::string original = snapshot();
    const int originalCount = editor.tree.TotalCount();
    std::string trail;
    for (int step = 0; step < 300; ++step) {
        editor.tree.ClearSelection();
        if (const TNode n = randomNode(random); n != kNoNode && chance(95)) {
            editor.tree.SetSelected(n, true);
        }
        ports.editorDialogs.parentKindAnswers = {
            chance(30)
                ? std::nullopt
                : std::optional(chance(50) ? TParentKindChoice::object : TParentKindChoice::array)};
        ports.editorDialogs.cloneCountAnswers = {std::to_string(pick(4))};
        ports.clipboard.text = pickFrom(kClipboard);
        const int command = pick(19);
        trail += std::to_string(command) + ' ';
        // Only a filter pass puts every node's hidden state right: an edit leaves it, and
        // an undo or redo sets it for what it brings back (RestoredNodesFollowTheFilterInForce
        // checks).
        const bool filterPass = command == 11;
        switch (command) {
        case 0:
            editor.miAddNodeSiblingClick();
            break;
        case 1:
            editor.micAddChildClick();
            break;
        case 2:
            editor.miDeleteNodeClick();
            break;
        case 3:
            chance(50) ? editor.miDeleteAllSiblingsBeforeNodeClick()
                       : editor.miDeleteAllSiblingsAfterNodeClick();
            break;
        case 4:
            editor.miCutNodeClick();
            break;
        case 5:
            chance(50) ? editor.miPasteAsChildClick() : editor.miPasteAsSiblingClick();
            break;
        case 6:
            chance(50) ? editor.miDuplicateNodeClick() : editor.miCloneNodeNTimesClick();
            break;
        case 7:
        case 8:
            if (const TNode n = randomNode(random); n != kNoNode) {
                editor.tree.SetText(n, kTypeColumn, pickFrom(kTypes));
            }
            break;
        case 9:
            if (const TNode n = randomNode(random); n != kNoNode) {
                editor.tree.SetText(n, kValueColumn, pickFrom(kValues));
            }
            break;
        case 10:
            if (const TNode n = randomNode(random); n != kNoNode) {
                editor.tree.SetText(n, kNameColumn, chance(50) ? "a" : "n" + std::to_string(step));
            }
            break;
        case 11:
            filterNamesBy(pickFrom(kFilterTexts));
            break;
        case 12:
            deletionTimer().Fire();
            break;
        case 13:
            if (chance(20)) {
                ports.clipboard.text = pickFrom(kTexts);
                editor.miPasteAsRootClick();
            } else {
                editor.miClearFiltersGoToNodeClick();
            }
            break;
        case 14:
            if (chance(30)) {
                editOnTextPage(pickFrom(kTexts));
            }
            break;
        case 15:
        case 16:
            editor.miUndoClick();
            break;
        case 17:
            editor.miRedoClick();
            break;
        case 18:
            chance(50) ? editor.tree.FullCollapse() : editor.tree.FullExpand();
            break;
        }
        ASSERT_TRUE(consistent(filterPass)) << "seed " << GetParam() << ", commands " << trail;
    }
    deletionTimer().Fire();
    while (editor.CanRedo()) {
        editor.miRedoClick();
    }
    const std::string edited = snapshot();
    const int editedCount = editor.tree.TotalCount();
    // Runs come back with the states they left with; the counters must stay right.
    while (editor.CanUndo()) {
        editor.miUndoClick();
        ASSERT_TRUE(consistent(false)) << "seed " << GetParam() << ", commands " << trail;
    }
    EXPECT_EQ(snapshot(), original) << "seed " << GetParam() << ", commands " << trail;
    EXPECT_EQ(editor.tree.TotalCount(), originalCount);
    EXPECT_FALSE(editor.GetModified());
    while (editor.CanRedo()) {
        editor.miRedoClick();
        ASSERT_TRUE(consistent(false)) << "seed " << GetParam() << ", commands " << trail;
    }
    EXPECT_EQ(snapshot(), edited) << "seed " << GetParam() << ", commands " << trail;
    EXPECT_EQ(editor.tree.TotalCount(), editedCount);
    EXPECT_TRUE(std::none_of(ports.dialogs.shown.begin(), ports.dialogs.shown.end(),
                             [](const TShownMessage& m) { return m.text == "Out of memory"; }));
}

INSTANTIATE_TEST_SUITE_P(Seeds, UndoProperty, ::testing::Range(1, 13));

} // namespace
} // namespace qn::test
