// SPDX-License-Identifier: GPL-3.0-or-later
// Node insertion and deletion, clipboard transfer, duplicate and clone.
#include <string>

#include <gtest/gtest.h>

#include "EditorDump.h"
#include "EditorFixture.h"
#include "editor/EditorDialogLogic.h"

namespace qn::test {
namespace {

// Fixture helpers that reset state between the cases of one test, so every loop iteration starts
// from an unmodified document, a fresh text view and an empty record of shown dialogs.
class EditorCommandsTest : public EditorFixture {
protected:
    // Makes the loaded text the clean baseline: after SetJsonText, the modified flag and the stale
    // text view are reset, so later checks of GetModified and TextViewStale see only the command
    // under test. Clearing the recorded dialogs lets onlyMessage count from this point.
    void load(std::string_view text) {
        editor.SetJsonText(text);
        editor.ClearModified();
        editor.Document().SetTextViewStale(false);
        ports.dialogs.shown.clear();
    }
    // The selection is cleared first, so exactly one node is selected, or none for kNoNode. The
    // commands act on this selected node.
    void select(TNode n) {
        editor.tree.ClearSelection();
        if (n != kNoNode) {
            editor.tree.SetSelected(n, true);
        }
    }
    /// The only message shown since the last load, as "caption|text".
    std::string onlyMessage() const {
        // Returns the count instead of failing, so a wrong number of dialogs shows in the
        // EXPECT_EQ difference as "shown: N" rather than as an out-of-range access.
        if (ports.dialogs.shown.size() != 1) {
            return "shown: " + std::to_string(ports.dialogs.shown.size());
        }
        return ports.dialogs.shown[0].caption + "|" + ports.dialogs.shown[0].text;
    }
    // Recounts all nodes and hidden nodes by walking the tree with GetFirst/GetNext. The cached
    // TotalCount and HiddenCount must agree with the walk after every command, whether it ran, was
    // refused or was cancelled. InUpdate must be false, which means no update bracket was left
    // open.
    void expectCountersMatchTree() const {
        int nodes = 0;
        int hidden = 0;
        for (TNode n = editor.tree.GetFirst(); n != kNoNode; n = editor.tree.GetNext(n)) {
            ++nodes;
            hidden += editor.tree.Hidden(n) ? 1 : 0;
        }
        EXPECT_EQ(editor.tree.TotalCount(), nodes);
        EXPECT_EQ(editor.tree.HiddenCount(), hidden);
        EXPECT_FALSE(editor.tree.InUpdate());
    }
    /// Activates a filter that only names containing "keep" pass.
    void filterNamesBy(std::string_view text) {
        // The panel change itself only starts a timer; the filter is applied when the second timer
        // made by the ports fires. The first timer belongs to the deferred child deletion.
        ports.filterPanel.controls.edFilter = text;
        ports.filterPanel.controls.cbFilterSearchFor = 1;
        editor.controlFilterChange();
        ports.timers.made[1]->Fire();
    }
};

// --- insertion --------------------------------------------------------------------------

TEST_F(EditorCommandsTest, AddSiblingAndChildPlaceEmptyStringNodes) {
    // One case per insertion. An empty selected path selects the root; sibling picks add sibling
    // over add child.
    struct Case {
        const char* document;
        std::initializer_list<int> selected;
        bool sibling;
        const char* expected;
    };
    // For example, with "a" selected in {"a":1,"b":2}, the sibling lands right after "a" and
    // before "b". In an array it lands after the selected item, with no name. A child of an empty
    // array or object is its first entry.
    const Case cases[] = {
        {R"({"a":1,"b":2})", {0}, true, R"(root{a:1,<add name>:"",b:2})"},
        {R"({"a":1})", {}, false, R"(root{a:1,<add name>:""})"},
        {R"([10,11,12])", {0}, true, R"(root[10,"",11,12])"},
        {R"({"a":[]})", {0}, false, R"(root{a:[""]})"},
        {R"({"a":{}})", {0}, false, R"(root{a:{<add name>:""}})"},
    };
    for (const Case& c : cases) {
        load(c.document);
        select(node(c.selected));
        // The conditional is used only for its call; both commands return void.
        c.sibling ? editor.miAddNodeSiblingClick() : editor.micAddChildClick();
        EXPECT_EQ(Dump(editor.tree), c.expected) << c.document;
        // Each add marks the document modified and the text pane stale, because the tree no longer
        // matches the shown text.
        EXPECT_TRUE(editor.GetModified() && editor.Document().TextViewStale()) << c.document;
        // The parent here is always a container, so the dialog asking for the parent's kind must
        // not open.
        EXPECT_EQ(ports.editorDialogs.changeParentShown, 0);
        expectCountersMatchTree();
    }
    // Positions follow the insertion: the former [1] is now [2].
    load("[10,11,12]");
    select(node({0}));
    editor.miAddNodeSiblingClick();
    EXPECT_EQ(cell(node({2}), 0), "[2]");
    EXPECT_EQ(cell(node({1}), 1), "String");
}

// A node a command adds becomes the current node and shows, its parent expanded; the two
// add commands ask the view to open the new node's name (a member) or value (an item).
TEST_F(EditorCommandsTest, NewNodesBecomeCurrentAndShow) {
    // command points to a member function of TfrmJsonEditor, so one loop drives five different
    // commands. editColumn is the column the view is asked to open for typing.
    struct Case {
        const char* what;
        void (TfrmJsonEditor::*command)();
        std::initializer_list<int> selected;
        const char* current;
        int editColumn; // -1: no editing
    };
    // For example, add sibling on $.o.x gives $.o.<add name> and opens column 0 (the name). Add
    // child on the array $.a appends index 2 and opens column 2. Duplicate of $.a[0] puts the copy
    // at $.a[1].
    const Case cases[] = {
        {"add sibling", &TfrmJsonEditor::miAddNodeSiblingClick, {0, 0}, "$.o.<add name>", 0},
        {"add child", &TfrmJsonEditor::micAddChildClick, {1}, "$.a[2]", 2},
        {"paste as child", &TfrmJsonEditor::miPasteAsChildClick, {1}, "$.a[2]", -1},
        // A value without a name of its own asks for one.
        {"paste as sibling", &TfrmJsonEditor::miPasteAsSiblingClick, {0, 0}, "$.o.<add name>", 0},
        {"duplicate", &TfrmJsonEditor::miDuplicateNodeClick, {1, 0}, "$.a[1]", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(R"({"o":{"x":1},"a":[10,[20]]})");
        // Only the two paste cases read this clipboard text.
        ports.clipboard.text = "true";
        select(node(c.selected));
        // Everything is collapsed first, so the Expanded check proves the command expanded the new
        // node's parent itself.
        editor.tree.FullCollapse();
        (editor.*c.command)();
        // The new node must be focused, selected, in a visible row and the target of the single
        // pending scroll request.
        const TNode current = editor.tree.FocusedNode();
        EXPECT_EQ(editor.GetNodePath(current), c.current);
        EXPECT_EQ(editor.tree.GetFirstSelected(), current);
        EXPECT_TRUE(editor.tree.Expanded(editor.tree.Parent(current)));
        EXPECT_GE(editor.tree.RowOf(current), 0);
        // TakeScrollRequest consumes the pending request, so it reports the command's own request
        // only.
        EXPECT_EQ(editor.tree.TakeScrollRequest(), current);
        // TakeEditRequest is also consumed here. The case's -1 stands for no request.
        const std::optional<TTreeCell> edit = editor.TakeEditRequest();
        EXPECT_EQ(edit ? edit->column : -1, c.editColumn);
        // Without a request the node check compares current with itself and passes, so only the
        // column check applies.
        EXPECT_EQ(edit ? edit->node : current, current);
    }
}

// Adding a sibling to the root is refused with an error box. The tree and the modified flag stay
// as loaded.
TEST_F(EditorCommandsTest, AddSiblingToRootIsRefused) {
    load(R"({"a":1})");
    select(node());
    editor.miAddNodeSiblingClick();
    EXPECT_EQ(onlyMessage(), "Cannot add sibling to root node|Root node must be single");
    EXPECT_EQ(ports.dialogs.shown[0].icon, TMsgDlgType::mtError);
    EXPECT_EQ(Dump(editor.tree), "root{a:1}");
    EXPECT_FALSE(editor.GetModified());
}

// Adding below the scalar "s" first asks which container it becomes. The queued answer decides:
// array gives [""], object gives {<add name>:""}, and nullopt (cancel) leaves the scalar and the
// modified flag untouched.
TEST_F(EditorCommandsTest, AddingBelowAScalarAsksForTheContainerKind) {
    struct Case {
        std::optional<TParentKindChoice> answer;
        const char* expected;
        bool modified;
    };
    const Case cases[] = {
        {TParentKindChoice::array, R"(root{s:[""]})", true},
        {TParentKindChoice::object, R"(root{s:{<add name>:""}})", true},
        {std::nullopt, R"(root{s:"x"})", false},
    };
    for (const Case& c : cases) {
        load(R"({"s":"x"})");
        // One answer is queued for each opening of the kind dialog.
        ports.editorDialogs.parentKindAnswers = {c.answer};
        select(node({0}));
        editor.micAddChildClick();
        EXPECT_EQ(Dump(editor.tree), c.expected);
        EXPECT_EQ(editor.GetModified(), c.modified);
    }
    // The new array item has no name; a sibling of it lands after it.
    load(R"({"s":"x"})");
    ports.editorDialogs.parentKindAnswers = {TParentKindChoice::array};
    select(node({0}));
    editor.micAddChildClick();
    select(node({0, 0}));
    editor.miAddNodeSiblingClick();
    EXPECT_EQ(Dump(editor.tree), R"(root{s:["",""]})");
    EXPECT_EQ(cell(node({0, 1}), 0), "[1]");
}

// Exercises the dialog logic alone. Every FormShow clears the choice, so OK stays disabled until a
// radio item is picked. Per this test, index 1 yields array and index 0 yields object.
TEST(ChangeParentDialogLogic, EveryOpeningStartsWithoutAChoice) {
    TChangeParentDialogLogic dialog;
    dialog.FormShow();
    EXPECT_FALSE(dialog.okEnabled);
    dialog.rgroupSelectionChanged(1);
    EXPECT_TRUE(dialog.okEnabled);
    EXPECT_EQ(dialog.Choice(), TParentKindChoice::array);
    dialog.FormShow();
    EXPECT_FALSE(dialog.okEnabled);
    EXPECT_EQ(dialog.Choice(), std::nullopt);
    dialog.rgroupSelectionChanged(0);
    EXPECT_EQ(dialog.Choice(), TParentKindChoice::object);
}

// With the filter on names containing "keep", the new sibling named "<add name>" fails and is
// hidden, and HiddenCount grows by exactly one. The insertion at index 1 moves "keep2" to index 2.
TEST_F(EditorCommandsTest, ANewNodeThatTheFilterRejectsIsHiddenAndCounted) {
    load(R"({"keep":1,"keep2":[]})");
    filterNamesBy("keep");
    ASSERT_TRUE(editor.filter.active);
    // The count is taken after the filter ran, so only the insertion's effect is measured.
    const std::int64_t hiddenBefore = editor.tree.HiddenCount();
    select(node({0}));
    editor.miAddNodeSiblingClick();
    EXPECT_TRUE(editor.tree.Hidden(node({1})));
    EXPECT_EQ(editor.tree.HiddenCount(), hiddenBefore + 1);
    select(node({2}));
    editor.micAddChildClick(); // an array item has no name: rejected as well
    EXPECT_TRUE(editor.tree.Hidden(node({2, 0})));
    // The new array item is hidden, so the selection stays on its parent and no edit request is
    // made.
    EXPECT_EQ(editor.tree.GetFirstSelected(), node({2})) << "a hidden node cannot be current";
    EXPECT_FALSE(editor.TakeEditRequest());
    expectCountersMatchTree();
}

// --- deletion --------------------------------------------------------------------------

TEST_F(EditorCommandsTest, DeleteCommandsRefuseTheRootNode) {
    // The braced list holds three pointers of the same member-function type, so the loop variable
    // deduces to that pointer type.
    for (auto command :
         {&TfrmJsonEditor::miDeleteNodeClick, &TfrmJsonEditor::miDeleteAllSiblingsBeforeNodeClick,
          &TfrmJsonEditor::miDeleteAllSiblingsAfterNodeClick}) {
        load(R"({"a":1})");
        select(node());
        (editor.*command)();
        // All three delete commands share this refusal, with a warning icon; adding a sibling to
        // the root uses an error icon instead.
        EXPECT_EQ(onlyMessage(), "Root node cannot be deleted|Deleting root node is not allowed");
        EXPECT_EQ(ports.dialogs.shown[0].icon, TMsgDlgType::mtWarning);
        EXPECT_EQ(Dump(editor.tree), "root{a:1}");
        EXPECT_FALSE(editor.GetModified());
    }
}

// Deleting item 1 removes the object together with its nested array and numbers. The former item 2
// then sits at index 1 and its cell is renumbered to "[1]". No confirmation dialog is shown.
TEST_F(EditorCommandsTest, DeleteNodeTakesTheSubtreeAndRenumbers) {
    load(R"([0,{"x":[1,2]},2,3])");
    select(node({1}));
    editor.miDeleteNodeClick();
    EXPECT_EQ(Dump(editor.tree), "root[0,2,3]");
    EXPECT_EQ(cell(node({1}), 0), "[1]");
    EXPECT_TRUE(editor.GetModified() && editor.Document().TextViewStale());
    EXPECT_TRUE(ports.dialogs.shown.empty());
    expectCountersMatchTree();
}

// Case: selected is the index in [0,1,2,3,4], before picks which side is deleted, and modified
// says whether anything changed.
TEST_F(EditorCommandsTest, DeleteAllSiblingsBeforeAndAfter) {
    struct Case {
        int selected;
        bool before;
        const char* expected;
        bool modified;
    };
    // For example, "before" at 3 leaves [3,4]. "before" at 0 and "after" at 4 have nothing to
    // remove, so the tree and the modified flag stay as loaded.
    const Case cases[] = {
        {3, true, "root[3,4]", true},        {3, false, "root[0,1,2,3]", true},
        {0, true, "root[0,1,2,3,4]", false}, {4, false, "root[0,1,2,3,4]", false},
        {0, false, "root[0]", true},         {4, true, "root[4]", true},
    };
    for (const Case& c : cases) {
        load("[0,1,2,3,4]");
        select(node({c.selected}));
        c.before ? editor.miDeleteAllSiblingsBeforeNodeClick()
                 : editor.miDeleteAllSiblingsAfterNodeClick();
        EXPECT_EQ(Dump(editor.tree), c.expected) << c.selected << c.before;
        EXPECT_EQ(editor.GetModified(), c.modified) << c.selected << c.before;
        // Every remaining item's name cell and path must follow its new index. For example, after
        // deleting before 3, the value 3 shows "[0]" with path "$[0]".
        for (TNode n = editor.tree.FirstChild(node()); n != kNoNode;
             n = editor.tree.NextSibling(n)) {
            EXPECT_EQ(cell(n, 0), "[" + std::to_string(editor.tree.Index(n)) + "]");
            EXPECT_EQ(editor.GetNodePath(n), "$[" + std::to_string(editor.tree.Index(n)) + "]");
        }
        expectCountersMatchTree();
    }
    // The selected node is the first item afterwards, shown as [0].
    load("[0,1,2,3,4]");
    select(node({3}));
    editor.miDeleteAllSiblingsBeforeNodeClick();
    EXPECT_EQ(editor.tree.GetFirstSelected(), node({0}));
    EXPECT_EQ(cell(node({0}), 0), "[0]");
}

// The deferred deletion of the children of "a" is armed by hand, then "a" itself is deleted before
// the timer fires. When the timer fires, it must leave "b"'s children, including the newly added
// member, in place and stop itself.
TEST_F(EditorCommandsTest, DeferredChildDeletionForgetsANodeDeletedMeanwhile) {
    load(R"({"a":{"x":1},"b":{"y":2}})");
    editor.pendingChildDeletionNode = node({0});
    editor.tmrDeleteNodeChildren->Start();
    select(node({0}));
    editor.miDeleteNodeClick();
    select(node({0}));
    editor.micAddChildClick(); // may reuse the freed slots
    ports.timers.made[0]->Fire();
    EXPECT_EQ(Dump(editor.tree), R"(root{b:{y:2,<add name>:""}})");
    EXPECT_FALSE(editor.tmrDeleteNodeChildren->Enabled());
    expectCountersMatchTree();
}

// A text read over a document with a history clears the tree at once; the node armed
// for the deferred deletion goes with it, and its slot's new node keeps its children.
TEST_F(EditorCommandsTest, DeferredChildDeletionForgetsANodeOfAClearedTree) {
    // Deleting "b" records an undo step; the armed node is "a".
    load(R"({"a":{"x":1},"b":{"y":2}})");
    editor.pendingChildDeletionNode = node({0});
    editor.tmrDeleteNodeChildren->Start();
    select(node({1}));
    editor.miDeleteNodeClick(); // a step, so that the next read clears the tree
    editor.SetJsonText(R"({"c":{"z":3}})");
    // The timer fires after the tree was rebuilt from new text. It must leave the new "c" and its
    // child "z" alone.
    ports.timers.made[0]->Fire();
    EXPECT_EQ(Dump(editor.tree), R"(root{c:{z:3}})");
    expectCountersMatchTree();
}

TEST_F(EditorCommandsTest, DeferredChildDeletionRemovesEveryChildInOneEvent) {
    // Builds {"o":{"m0":0,"m1":1,...}} with 100000 members, enough to check that one timer event
    // removes them all.
    std::string text = R"({"o":{)";
    for (int i = 0; i < 100000; ++i) {
        text += (i == 0 ? "\"m" : ",\"m") + std::to_string(i) + "\":" + std::to_string(i);
    }
    text += "}}";
    load(text);
    editor.pendingChildDeletionNode = node({0});
    editor.tmrDeleteNodeChildren->Start();
    // Arming the timer removes nothing yet.
    EXPECT_EQ(editor.tree.ChildCount(node({0})), 100000); // still there until the event
    ports.timers.made[0]->Fire();
    EXPECT_EQ(editor.tree.ChildCount(node({0})), 0);
    // Only the root and "o" remain after the single event, and the deletion counts as a
    // modification.
    EXPECT_EQ(editor.tree.TotalCount(), 2);
    EXPECT_TRUE(editor.GetModified());
    expectCountersMatchTree();
}

// --- clipboard -------------------------------------------------------------------------

TEST_F(EditorCommandsTest, CopyPutsTheNodesJsonOrTheNamedWrapper) {
    // named switches the named-object copy setting and formatted switches formatted JSON output.
    struct Case {
        bool named;
        bool formatted;
        std::initializer_list<int> selected;
        const char* expected;
    };
    // A named member is wrapped in an object whose first member is the marker string and whose
    // second is the member under its own name, escaped: the name q"\n becomes "q\"\n". Scalars
    // copy as plain JSON, and so do array items and the root, here compact.
    const Case cases[] = {
        {false, true, {0}, "8080"},
        {true, false, {0}, "{\"magic\": \"Marrowbox named object\",\n\"port\": 8080\n}"},
        {true, false, {1}, "{\"magic\": \"Marrowbox named object\",\n\"q\\\"\\n\": [1,2]\n}"},
        {true, false, {1, 0}, "1"},                              // array items are never wrapped
        {true, false, {}, "{\"port\":8080,\"q\\\"\\n\":[1,2]}"}, // nor the root node
    };
    for (const Case& c : cases) {
        settings.tree.namedObjectCopy = c.named;
        settings.json.generateFormatted = c.formatted;
        load(R"({"port":8080,"q\"\n":[1,2]})");
        select(node(c.selected));
        editor.miCopyNodeClick();
        EXPECT_EQ(ports.clipboard.text, c.expected);
        // Copying never marks the document modified.
        EXPECT_FALSE(editor.GetModified());
    }
}

// Renaming "b" to "a" through SetText leaves the object with two members named "a", which the JSON
// generator rejects.
TEST_F(EditorCommandsTest, CopyAndCutOfADuplicateMemberWarnAndChangeNothing) {
    load(R"({"o":{"a":1,"b":2}})");
    select(node({0, 1}));
    editor.tree.SetText(node({0, 1}), 0, "a"); // renaming has no check of its own
    editor.ClearModified();
    ports.clipboard.text = "before";
    // Copy and cut must both report the failure, leave the clipboard and the tree unchanged, and
    // move the current node to the repeated member.
    for (auto command : {&TfrmJsonEditor::miCopyNodeClick, &TfrmJsonEditor::miCutNodeClick}) {
        ports.dialogs.shown.clear();
        select(node({0}));
        (editor.*command)();
        ASSERT_EQ(ports.dialogs.shown.size(), 1u);
        EXPECT_EQ(ports.dialogs.shown[0].caption, "JSON editor");
        EXPECT_EQ(ports.dialogs.shown[0].text,
                  "Failed to generate JSON. \nDuplicate object member \"a\" at $.o");
        EXPECT_EQ(ports.clipboard.text, "before");
        // The root still has its one child, so the cut did not delete "o".
        EXPECT_EQ(editor.tree.ChildCount(node()), 1);
        // The repeated member becomes the current node, where the user can rename it.
        EXPECT_EQ(editor.tree.GetFirstSelected(), node({0, 1}));
        EXPECT_EQ(editor.tree.FocusedNode(), node({0, 1}));
        EXPECT_EQ(editor.tree.TakeScrollRequest(), node({0, 1}));
    }
}

// Cutting the only member of "o" copies its JSON to the clipboard first, then leaves the object
// empty.
TEST_F(EditorCommandsTest, CutDeletesAfterCopyingAndRefusesTheRoot) {
    load(R"({"o":{"only":true}})");
    select(node({0, 0}));
    editor.miCutNodeClick();
    EXPECT_EQ(ports.clipboard.text, "true");
    EXPECT_EQ(Dump(editor.tree), "root{o:{}}");
    EXPECT_TRUE(editor.GetModified() && editor.Document().TextViewStale());
    expectCountersMatchTree();

    // Cutting the root is refused with its own message, before anything reaches the clipboard.
    load(R"({"o":1})");
    select(node());
    ports.clipboard.text = "x";
    editor.miCutNodeClick();
    EXPECT_EQ(onlyMessage(),
              "Root node cannot be cut/deleted|Cutting out root node is not allowed");
    EXPECT_EQ(ports.clipboard.text, "x");
    EXPECT_EQ(Dump(editor.tree), "root{o:1}");
}

TEST_F(EditorCommandsTest, PasteRecognisesTheNamedWrapper) {
    // The same text that copy produced for "port" in the copy test above.
    const std::string wrapper = "{\"magic\": \"Marrowbox named object\",\n\"port\": 8080\n}";
    struct Case {
        bool named;
        const char* document;
        std::string clipboard;
        const char* expected;
    };
    // With the setting on, the wrapper unwraps to its member. With the setting off, or when the
    // marker differs in case, is not a string or has no member after it, the whole object is
    // pasted under "<add name>". The case with members "a" and "b" after the marker expects only
    // b:[2]. Pasted into an array, only the value 8080 is kept.
    const Case cases[] = {
        {true, R"({"o":{}})", wrapper, "root{o:{port:8080}}"},
        {false, R"({"o":{}})", wrapper,
         R"(root{o:{<add name>:{magic:"Marrowbox named object",port:8080}}})"},
        {true, R"({"o":{}})", R"({"magic":"Marrowbox named object","a":1,"b":[2]})",
         "root{o:{b:[2]}}"},
        {true, R"({"o":{}})", R"({"magic":"Marrowbox named object"})",
         R"(root{o:{<add name>:{magic:"Marrowbox named object"}}})"},
        {true, R"({"o":{}})", R"({"magic":"marrowbox named object","a":1})",
         R"(root{o:{<add name>:{magic:"marrowbox named object",a:1}}})"},
        {true, R"({"o":{}})", R"({"magic":["Marrowbox named object"],"a":1})",
         R"(root{o:{<add name>:{magic:["Marrowbox named object"],a:1}}})"},
        {true, R"({"o":[]})", wrapper, "root{o:[8080]}"},
    };
    for (const Case& c : cases) {
        settings.tree.namedObjectCopy = c.named;
        load(c.document);
        ports.clipboard.text = c.clipboard;
        select(node({0}));
        editor.miPasteAsChildClick();
        EXPECT_EQ(Dump(editor.tree), c.expected) << c.clipboard;
        EXPECT_TRUE(editor.GetModified() && editor.Document().TextViewStale());
        expectCountersMatchTree();
    }
    // The array item keeps the member name in its record; its cell shows the position.
    EXPECT_EQ(editor.tree.Data(node({0, 0})).name.view(), "port");
    EXPECT_EQ(cell(node({0, 0}), 0), "[0]");
}

// The copy of "z" carries its name in the wrapper, so pasting it as a sibling of "a" at the root
// adds a member named "z" with the same value.
TEST_F(EditorCommandsTest, CopyThenPasteAsSiblingRoundTripsANamedMember) {
    settings.tree.namedObjectCopy = true;
    load(R"({"a":{"port":8080,"z":[true,null]}})");
    select(node({0, 1}));
    editor.miCopyNodeClick();
    select(node({0}));
    editor.miPasteAsSiblingClick();
    EXPECT_EQ(Dump(editor.tree), "root{a:{port:8080,z:[true,null]},z:[true,null]}");
    EXPECT_TRUE(editor.GetModified());
}

// The pasted object goes to index 1 after the selected item 1, and the former last item moves to
// index 3.
TEST_F(EditorCommandsTest, PasteAsSiblingPlacesTheValueAfterTheNode) {
    load("[1,2,3]");
    ports.clipboard.text = R"({"k":"v"})";
    select(node({0}));
    editor.miPasteAsSiblingClick();
    EXPECT_EQ(Dump(editor.tree), R"(root[1,{k:"v"},2,3])");
    EXPECT_EQ(cell(node({3}), 0), "[3]");
    expectCountersMatchTree();
}

// With no selection, both pastes refuse with an information box. Pasting as the root's sibling is
// refused too.
TEST_F(EditorCommandsTest, PasteRefusalsAndUnreadableText) {
    load(R"({"s":"x"})");
    ports.clipboard.text = "1";
    select(kNoNode);
    editor.miPasteAsChildClick();
    EXPECT_EQ(onlyMessage(), "Node must be selected|Node to paste into must be selected first");
    ports.dialogs.shown.clear();
    editor.miPasteAsSiblingClick();
    EXPECT_EQ(onlyMessage(), "Node must be selected|Node to paste after must be selected first");
    EXPECT_EQ(ports.dialogs.shown[0].icon, TMsgDlgType::mtInformation);

    ports.dialogs.shown.clear();
    select(node());
    editor.miPasteAsSiblingClick();
    EXPECT_EQ(onlyMessage(),
              "Root node cannot have a sibling|Pasting as a sibling of root node is not allowed");
    EXPECT_EQ(Dump(editor.tree), R"(root{s:"x"})");

    // Text that is not JSON is told at once, before the question about a scalar's kind,
    // by either paste; nothing changes.
    select(node({0}));
    // An unfinished array, a bare word, an empty text and whitespace-only text each fail to parse.
    // Each gives exactly one "Clipboard text parsing failed" box for either command.
    for (const char* text : {"[1,", "hello", "", "  \n "}) {
        for (auto command :
             {&TfrmJsonEditor::miPasteAsChildClick, &TfrmJsonEditor::miPasteAsSiblingClick}) {
            SCOPED_TRACE(text);
            ports.dialogs.shown.clear();
            ports.clipboard.text = text;
            (editor.*command)();
            ASSERT_EQ(ports.dialogs.shown.size(), 1u);
            EXPECT_EQ(ports.dialogs.shown[0].caption, "Clipboard text parsing failed");
            EXPECT_TRUE(ports.dialogs.shown[0].text.starts_with(
                "Could not parse clipboard text as JSON.\n"));
        }
    }
    // None of the eight failures reached the question about turning the scalar "s" into a
    // container.
    EXPECT_EQ(ports.editorDialogs.changeParentShown, 0);
    EXPECT_EQ(Dump(editor.tree), R"(root{s:"x"})");
    EXPECT_FALSE(editor.GetModified());

    // JSON text: declining the change of kind leaves everything, accepting it pastes.
    ports.dialogs.shown.clear();
    // No answer is queued here, and the kind dialog opens once with the tree left unchanged. With
    // array queued, the second paste turns "s" into [1] without any message box.
    ports.clipboard.text = "1";
    editor.miPasteAsChildClick();
    EXPECT_EQ(ports.editorDialogs.changeParentShown, 1);
    EXPECT_EQ(Dump(editor.tree), R"(root{s:"x"})");
    EXPECT_FALSE(editor.GetModified());
    ports.editorDialogs.parentKindAnswers = {TParentKindChoice::array};
    editor.miPasteAsChildClick();
    EXPECT_EQ(Dump(editor.tree), "root{s:[1]}");
    EXPECT_TRUE(editor.GetModified() && editor.Document().TextViewStale());
    EXPECT_TRUE(ports.dialogs.shown.empty());
}

// Paste as root replaces the whole document and refreshes the text pane with the clipboard text.
TEST_F(EditorCommandsTest, PasteAsRootReplacesTheDocument) {
    load(R"({"a":1})");
    select(node({0}));
    ports.clipboard.text = "[true]";
    editor.miPasteAsRootClick();
    EXPECT_EQ(Dump(editor.tree), "root[true]");
    EXPECT_EQ(ports.textView.text, "[true]");

    // Text that does not parse leaves the previous tree, reports "Text parsing failed" and
    // switches to the text page.
    ports.clipboard.text = "[tru";
    editor.miPasteAsRootClick();
    EXPECT_EQ(Dump(editor.tree), "root[true]");
    EXPECT_EQ(ports.dialogs.shown.back().caption, "Text parsing failed");
    EXPECT_EQ(ports.pages.page, TEditorPage::tsText);
}

// --- duplicate and clone ---------------------------------------------------------------

TEST_F(EditorCommandsTest, DuplicatePlacesOneCopyAfterTheNode) {
    // Duplicating member "a" puts one copy right after it, named "a (2)". Duplicating the array
    // item at index 1 puts its copy at index 2, so the former item 2 becomes index 3 with cell
    // "[3]".
    load(R"({"a":1,"b":[0,{"x":[1]},2]})");
    select(node({0}));
    editor.miDuplicateNodeClick();
    EXPECT_EQ(Dump(editor.tree), R"(root{a:1,a (2):1,b:[0,{x:[1]},2]})");
    select(node({2, 1}));
    editor.miDuplicateNodeClick();
    EXPECT_EQ(Dump(editor.tree), R"(root{a:1,a (2):1,b:[0,{x:[1]},{x:[1]},2]})");
    EXPECT_EQ(cell(node({2, 3}), 0), "[3]");
    EXPECT_TRUE(editor.GetModified() && editor.Document().TextViewStale());
    EXPECT_TRUE(ports.dialogs.shown.empty());
    expectCountersMatchTree();
}

// "a (3)" already exists, so copies skip it. Duplicating "a" gives "a (2)", and duplicating that
// copy gives the next free name, "a (4)". Copies are placed after their source, ahead of "a (3)".
TEST_F(EditorCommandsTest, CopiesInAnObjectGetFreeNamesThatShowTheyAreCopies) {
    settings.tree.namedObjectCopy = true;
    load(R"j({"a":1,"a (3)":2,"o":{},"l":[0]})j");
    select(node({0}));
    editor.miDuplicateNodeClick();
    editor.miDuplicateNodeClick(); // from the copy: its number counts on
    EXPECT_EQ(Dump(editor.tree), R"(root{a:1,a (2):1,a (4):1,a (3):2,o:{},l:[0]})");

    // Cloning "a (4)" twice yields "a (5)" and "a (6)", both placed after it.
    ports.editorDialogs.cloneCountAnswers = {"2"};
    editor.miCloneNodeNTimesClick(); // of the copy made last, the current node
    EXPECT_EQ(Dump(editor.tree), R"(root{a:1,a (2):1,a (4):1,a (5):1,a (6):1,a (3):2,o:{},l:[0]})");

    // Pasted into another object a member keeps its name while it is free.
    select(node({0}));
    editor.miCopyNodeClick();
    for (int i = 0; i < 2; ++i) {
        select(node({6}));
        editor.miPasteAsChildClick();
        EXPECT_FALSE(editor.TakeEditRequest()); // named already
    }
    // A value without a name is named for the user to type over, and that name opens.
    ports.clipboard.text = "true";
    for (int i = 0; i < 2; ++i) {
        select(node({6}));
        editor.miPasteAsChildClick();
        const std::optional<TTreeCell> edit = editor.TakeEditRequest();
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->column, kNameColumn);
        EXPECT_EQ(edit->node, editor.tree.LastChild(node({6})));
    }
    // The added child takes the next free name, "<add name> (3)".
    select(node({6}));
    editor.micAddChildClick();
    // Items of an array have no names to give.
    select(node({7, 0}));
    ports.editorDialogs.cloneCountAnswers = {"2"};
    editor.miCloneNodeNTimesClick();
    const std::string all = Dump(editor.tree);
    EXPECT_EQ(all.substr(all.find("o:")),
              R"(o:{a:1,a (2):1,<add name>:true,<add name> (2):true,<add name> (3):""},)"
              "l:[0,0,0]}");
    // Every name is a member's own: the document can be saved.
    EXPECT_NO_THROW((void)editor.GetNodeJsonText(editor.tree.GetFirst()));
    EXPECT_TRUE(ports.dialogs.shown.empty());
    expectCountersMatchTree();
}

// Text typed into the node an add command just made joins the add's undo step. One undo restores
// the loaded tree with nothing left to undo, and redo brings back the node with the typed text.
TEST_F(EditorCommandsTest, TheTextTypedIntoAnAddedNodeIsPartOfTheAdd) {
    load(R"({"o":{"x":1},"l":[]})");
    struct Case {
        std::initializer_list<int> selected;
        void (TfrmJsonEditor::*command)();
        int column;
        const char* added;
    };
    const Case cases[] = {
        {{0}, &TfrmJsonEditor::micAddChildClick, kNameColumn, R"(root{o:{x:1,y:""},l:[]})"},
        {{0, 0}, &TfrmJsonEditor::miAddNodeSiblingClick, kNameColumn, R"(root{o:{x:1,y:""},l:[]})"},
        {{1}, &TfrmJsonEditor::micAddChildClick, kValueColumn, R"(root{o:{x:1},l:["y"]})"},
    };
    for (const Case& c : cases) {
        load(R"({"o":{"x":1},"l":[]})");
        select(node(c.selected));
        (editor.*c.command)();
        // The edit request names the new node, and the text goes into the case's column, as a user
        // typing there would.
        editor.tree.SetText(editor.TakeEditRequest()->node, c.column, "y");
        EXPECT_EQ(Dump(editor.tree), c.added);
        editor.miUndoClick();
        EXPECT_EQ(Dump(editor.tree), R"(root{o:{x:1},l:[]})");
        EXPECT_FALSE(editor.CanUndo());
        editor.miRedoClick();
        EXPECT_EQ(Dump(editor.tree), c.added);
    }
    // A later edit of the node is a step of its own.
    editor.tree.SetText(node({1, 0}), kValueColumn, "z");
    editor.miUndoClick();
    EXPECT_EQ(Dump(editor.tree), R"(root{o:{x:1},l:["y"]})");
}

// Duplicate and clone share the same two refusals, for no selection and for the root. The clone
// count dialog is never opened.
TEST_F(EditorCommandsTest, DuplicateAndCloneRefuseNoSelectionAndTheRoot) {
    for (auto command :
         {&TfrmJsonEditor::miDuplicateNodeClick, &TfrmJsonEditor::miCloneNodeNTimesClick}) {
        load(R"({"a":1})");
        select(kNoNode);
        (editor.*command)();
        EXPECT_EQ(onlyMessage(), "Node must be selected|Node to duplicate must be selected first");
        EXPECT_EQ(ports.dialogs.shown[0].icon, TMsgDlgType::mtInformation);
        ports.dialogs.shown.clear();
        select(node());
        (editor.*command)();
        EXPECT_EQ(onlyMessage(),
                  "Root node cannot be duplicated|Duplicating root node is not allowed");
        EXPECT_EQ(Dump(editor.tree), "root{a:1}");
        EXPECT_FALSE(editor.GetModified());
    }
    EXPECT_EQ(ports.editorDialogs.cloneCountShown, 0);
}

// Each answer stands for the text typed into the clone count dialog. For example, " 2 " is
// accepted and gives two copies after {a:2}, while nullopt is a cancel and shows no message.
TEST_F(EditorCommandsTest, CloneMakesAsManyCopiesAsTheCountSays) {
    struct Case {
        std::optional<std::string> answer;
        const char* expected;
        bool refused; // said so: not a count of copies
    };
    // Expected results count copies plus the original: "3" gives four {a:2} objects and "7" gives
    // eight.
    const Case cases[] = {
        {"3", "root[1,{a:2},{a:2},{a:2},{a:2},3]", false},
        {"7", "root[1,{a:2},{a:2},{a:2},{a:2},{a:2},{a:2},{a:2},{a:2},3]", false},
        {" 2 ", "root[1,{a:2},{a:2},{a:2},3]", false},
        {"abc", "root[1,{a:2},3]", true},
        {"", "root[1,{a:2},3]", true},
        {"0", "root[1,{a:2},3]", true},
        {"-5", "root[1,{a:2},3]", true},
        {"2.5", "root[1,{a:2},3]", true},
        {std::nullopt, "root[1,{a:2},3]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.value_or("cancel"));
        load(R"([1,{"a":2},3])");
        ports.dialogs.shown.clear();
        ports.editorDialogs.cloneCountAnswers = {c.answer};
        select(node({1}));
        editor.miCloneNodeNTimesClick();
        EXPECT_EQ(Dump(editor.tree), c.expected);
        // The document counts as modified exactly when the tree differs from the loaded one.
        EXPECT_EQ(editor.GetModified(), std::string(c.expected) != "root[1,{a:2},3]");
        if (c.refused) {
            // Refused answers are quoted back in the message, e.g. "\"-5\" is not a number of
            // copies."
            EXPECT_EQ(onlyMessage(), "Clone node|\"" + *c.answer +
                                         "\" is not a number of copies.\nType a whole number, "
                                         "1 or more.");
        } else {
            EXPECT_TRUE(ports.dialogs.shown.empty());
        }
        expectCountersMatchTree();
    }
}

// 10000 copies run without a question, giving the original plus 10000 children.
TEST_F(EditorCommandsTest, HugeCloneCountsAreConfirmedFirst) {
    load(R"({"a":1})");
    select(node({0}));
    ports.editorDialogs.cloneCountAnswers = {"10000"};
    editor.miCloneNodeNTimesClick();
    EXPECT_TRUE(ports.dialogs.shown.empty());
    EXPECT_EQ(editor.tree.ChildCount(node()), 10001);

    load(R"({"a":1})");
    select(node({0}));
    // 100000000 copies ask for confirmation with the count in the text. The answer No leaves the
    // tree and the modified flag as loaded.
    ports.editorDialogs.cloneCountAnswers = {"100000000"};
    ports.dialogs.answers = {TMsgDlgBtn::mbNo};
    editor.miCloneNodeNTimesClick();
    ASSERT_EQ(ports.dialogs.shown.size(), 1u);
    EXPECT_EQ(ports.dialogs.shown[0].icon, TMsgDlgType::mtConfirmation);
    EXPECT_NE(ports.dialogs.shown[0].text.find("100000000"), std::string::npos);
    EXPECT_EQ(Dump(editor.tree), "root{a:1}");
    EXPECT_FALSE(editor.GetModified());

    // Yes is queued for the dialog, and cloning the lone member 10001 times gives 10002 children.
    ports.editorDialogs.cloneCountAnswers = {"10001"};
    ports.dialogs.answers = {TMsgDlgBtn::mbYes};
    editor.miCloneNodeNTimesClick();
    EXPECT_EQ(editor.tree.ChildCount(node()), 10002);
    expectCountersMatchTree();
}

TEST_F(EditorCommandsTest, CloneCountText) {
    // Per these checks, a leading plus is accepted, while an empty text, an exponent and a number
    // too long for the count all give 0.
    EXPECT_EQ(CloneCountFromText("1000"), 1000);
    EXPECT_EQ(CloneCountFromText("+4"), 4);
    EXPECT_EQ(CloneCountFromText(""), 0);
    EXPECT_EQ(CloneCountFromText("1e3"), 0);
    EXPECT_EQ(CloneCountFromText("99999999999999999999"), 0);
    // The first entry in the count list offered by the dialog is "1".
    EXPECT_EQ(kCloneCountItems[0], "1");
}

// The same two-"a" object as in the copy test. Duplicating it fails with an error box that names
// the member, and nothing is added.
TEST_F(EditorCommandsTest, DuplicateOfADuplicateMemberIsReportedAndAddsNothing) {
    load(R"({"o":{"a":1,"b":2}})");
    editor.tree.SetText(node({0, 1}), 0, "a");
    editor.ClearModified();
    select(node({0}));
    editor.miDuplicateNodeClick();
    ASSERT_EQ(ports.dialogs.shown.size(), 1u);
    EXPECT_EQ(ports.dialogs.shown[0].caption, "JSON editor");
    EXPECT_EQ(ports.dialogs.shown[0].icon, TMsgDlgType::mtError);
    EXPECT_NE(ports.dialogs.shown[0].text.find('a'), std::string::npos);
    EXPECT_EQ(Dump(editor.tree), "root{o:{a:1,a:2}}");
    EXPECT_FALSE(editor.GetModified());
    // The failure leaves the counters consistent and InUpdate false.
    expectCountersMatchTree(); // the update bracket is closed again
}

TEST_F(EditorCommandsTest, CopiesOfANodeAreTestedAgainstTheFilter) {
    // With the "keep" filter, duplicating and cloning the object "keep" makes "keep (2)" to "keep
    // (4)". These names still contain "keep", so the copies pass.
    load(R"({"keep":{"keep":1},"other":2})");
    filterNamesBy("keep");
    select(node({0}));
    editor.miDuplicateNodeClick();
    ports.editorDialogs.cloneCountAnswers = {"2"};
    editor.miCloneNodeNTimesClick();
    // The copies are named after the node and pass as it does; their children keep their
    // own state.
    EXPECT_EQ(Dump(editor.tree, true), "~root+{keep:+{keep:1},keep (2):{keep:1},keep (3):{keep:1},"
                                       "keep (4):{keep:1},~other:2}");
    expectCountersMatchTree();
}

// --- long commands: progress and Cancel ---------------------------------------------------

TEST_F(EditorCommandsTest, LongClonesAndPastesReportProgressAndCancelPutsTheDocumentBack) {
    // Every cell, so positions renumbered wrongly after a Cancel show, too.
    const auto cells = [this] {
        // Concatenates columns 0 and 1 of every node, so positions left wrongly numbered after a
        // Cancel would show as a difference.
        std::string all;
        for (TNode n = editor.tree.GetFirst(); n != kNoNode; n = editor.tree.GetNext(n)) {
            all += cell(n, 0) + "=" + cell(n, 1) + ";";
        }
        return all;
    };
    // [0,0,...] with 100000 items, used as the clipboard text for the paste cases.
    std::string bigArray = "[0";
    for (int i = 1; i < 100000; ++i) {
        bigArray += ",0";
    }
    bigArray += "]";
    enum Command { kClone, kPasteChild, kPasteSibling };
    struct Case {
        const char* what;
        Command command;
        std::initializer_list<int> selected;
        int cancelAt;        // 0: runs to its end
        std::uint64_t total; // nodes to make
    };
    // total is the number of nodes the command makes. Cloning {a:2} 100000 times makes 200000
    // nodes (each object and its member), cloning the scalar 3 makes 100000, and pasting the array
    // makes one array node plus its 100000 items, 100001.
    const Case cases[] = {
        {"clone the middle item", kClone, {1}, 2, 200000},
        {"clone the last item", kClone, {2}, 1, 100000},
        {"paste into a number", kPasteChild, {2}, 1, 100001},
        {"paste after the first item", kPasteSibling, {0}, 1, 100001},
        {"clone to the end", kClone, {1}, 0, 200000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(R"([1,{"a":2},3])");
        select(node(c.selected));
        editor.tree.SetFocusedNode(node(c.selected));
        const std::string before = cells();
        // A fresh recording factory per case, so each case sees only its own display and reports.
        ports.progress = RecordingProgressFactory{};
        ports.progress.cancelAtReport = c.cancelAt;
        ports.clipboard.text = bigArray;
        ports.editorDialogs.cloneCountAnswers = {"100000"};
        // The array answer is used only by the paste into the number 3.
        ports.editorDialogs.parentKindAnswers = {TParentKindChoice::array};
        ports.dialogs.answers = {TMsgDlgBtn::mbYes}; // to the question about so many copies
        switch (c.command) {
        case kClone:
            editor.miCloneNodeNTimesClick();
            break;
        case kPasteChild:
            editor.miPasteAsChildClick();
            break;
        case kPasteSibling:
            editor.miPasteAsSiblingClick();
            break;
        }
        ASSERT_EQ(ports.progress.displays.size(), 1u);
        const RecordingProgressFactory::Display& display = ports.progress.displays[0];
        EXPECT_TRUE(display.closed);
        ASSERT_FALSE(display.reports.empty());
        // The first report comes after 65536 nodes, against the case's total.
        EXPECT_EQ(display.reports[0], std::make_pair(std::uint64_t{65536}, c.total));
        for (const auto& shown : ports.dialogs.shown) {
            EXPECT_EQ(shown.icon, TMsgDlgType::mtConfirmation) << shown.text; // no error box
        }
        expectCountersMatchTree();
        if (c.cancelAt == 0) {
            // The three loaded items plus 100000 clones. The last report is at 196608, which is 3
            // × 65536, the last multiple below 200000.
            EXPECT_EQ(editor.tree.ChildCount(node()), 100003);
            EXPECT_TRUE(editor.GetModified());
            EXPECT_EQ(display.reports.back().first, 196608u);
            continue;
        }
        // The command stops at the report where Cancel came, so it made exactly that many reports.
        EXPECT_EQ(display.reports.size(), static_cast<std::size_t>(c.cancelAt));
        // Cancel puts back every cell, the tree, the modified flag, the text pane state, the
        // selection and the focus.
        EXPECT_EQ(cells(), before);
        EXPECT_EQ(Dump(editor.tree), "root[1,{a:2},3]");
        EXPECT_FALSE(editor.GetModified());
        EXPECT_FALSE(editor.Document().TextViewStale());
        EXPECT_EQ(editor.tree.GetFirstSelected(), node(c.selected));
        EXPECT_EQ(editor.tree.FocusedNode(), node(c.selected));
    }

    // A short command shows no display.
    load(R"([1,{"a":2},3])");
    select(node({1}));
    ports.progress = RecordingProgressFactory{};
    ports.editorDialogs.cloneCountAnswers = {"3"};
    editor.miCloneNodeNTimesClick();
    EXPECT_TRUE(ports.progress.displays.empty());
    EXPECT_EQ(editor.tree.ChildCount(node()), 6);
}

TEST_F(EditorCommandsTest, LongDeletionOfSiblingsCancelsOnlyBeforeItFreesANode) {
    // 70,000 items on each side of the selected one, with nested ones among them.
    std::string text = "[";
    // 140001 items. Every item i with i % 1000 == 1 is the nested [1,[2]], and all others are the
    // number i, so item 70000 is the number 70000.
    for (int i = 0; i < 140001; ++i) {
        text += i == 0 ? "" : ",";
        text += i % 1000 == 1 ? "[1,[2]]" : std::to_string(i);
    }
    text += "]";
    struct Case {
        const char* what;
        bool before;
        int cancelAt;  // 0: never
        bool finished; // Cancel came too late to stop it
    };
    // Cancel at the first report comes while counting and undoes nothing. Cancel at the second
    // report comes while nodes are being freed, so the deletion runs to its end and the display
    // shows Cancel as forbidden.
    const Case cases[] = {
        {"after, Cancel while counting", false, 1, false},
        {"before, Cancel while counting", true, 1, false},
        {"after, Cancel while freeing", false, 2, true},
        {"before, to the end", true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(text);
        select(node({70000}));
        const std::string before = Dump(editor.tree);
        ports.progress = RecordingProgressFactory{};
        ports.progress.cancelAtReport = c.cancelAt;
        c.before ? editor.miDeleteAllSiblingsBeforeNodeClick()
                 : editor.miDeleteAllSiblingsAfterNodeClick();
        ASSERT_EQ(ports.progress.displays.size(), 1u);
        const RecordingProgressFactory::Display& display = ports.progress.displays[0];
        EXPECT_TRUE(display.closed);
        EXPECT_TRUE(ports.dialogs.shown.empty());
        expectCountersMatchTree();
        if (!c.finished) {
            EXPECT_EQ(display.reports.size(), 1u);
            EXPECT_FALSE(display.cancelForbidden);
            EXPECT_EQ(Dump(editor.tree), before);
            EXPECT_FALSE(editor.GetModified());
            EXPECT_EQ(editor.tree.GetFirstSelected(), node({70000}));
            continue;
        }
        EXPECT_TRUE(display.cancelForbidden);
        EXPECT_GE(display.reports.size(), 1u);
        EXPECT_TRUE(editor.GetModified());
        // 70000 items on one side are gone, leaving the selected one and 70000 others.
        EXPECT_EQ(editor.tree.ChildCount(node()), 70001);
        const TNode kept = node({c.before ? 0 : 70000});
        EXPECT_EQ(editor.tree.GetFirstSelected(), kept);
        // The kept node is the selected item, identified by its value 70000. Its cell shows "[0]"
        // when everything before it went.
        EXPECT_EQ(editor.tree.Data(kept).intValue, 70000);
        EXPECT_EQ(cell(kept, 0), c.before ? "[0]" : "[70000]");
    }
}

TEST_F(EditorCommandsTest, PasteOfALargeTextShowsOneDisplayFromTheParseOn) {
    // About 2.4 MB: the parse reports twice.
    std::string bigArray = "[";
    for (int i = 0; i < 300000; ++i) {
        bigArray += i == 0 ? "\"item\"" : ",\"item\"";
    }
    bigArray += "]";
    // Cancel at the first report, during the read, leaves the document as loaded. Cancel 0 runs
    // the paste to its end.
    for (const int cancelAt : {1, 0}) {
        SCOPED_TRACE(cancelAt);
        load(R"([1,{"a":2},3])");
        select(node({1}));
        ports.progress = RecordingProgressFactory{};
        ports.progress.cancelAtReport = cancelAt;
        ports.clipboard.text = bigArray;
        editor.miPasteAsSiblingClick();
        ASSERT_EQ(ports.progress.displays.size(), 1u);
        const RecordingProgressFactory::Display& display = ports.progress.displays[0];
        EXPECT_TRUE(display.closed);
        EXPECT_TRUE(ports.dialogs.shown.empty());
        expectCountersMatchTree();
        if (cancelAt != 0) {
            EXPECT_EQ(display.reports.size(), 1u);
            EXPECT_EQ(Dump(editor.tree), R"(root[1,{a:2},3])");
            EXPECT_FALSE(editor.GetModified());
            continue;
        }
        // One bar from the first byte read to the last node made, never going back.
        ASSERT_GE(display.reports.size(), 6u);
        for (std::size_t i = 1; i < display.reports.size(); ++i) {
            EXPECT_LE(display.reports[i - 1].first, display.reports[i].first);
            EXPECT_EQ(display.reports[i].second, display.reports[0].second);
        }
        EXPECT_LE(display.reports.back().first, display.reports.back().second);
        // The pasted array lands after item 1 at index 2, with all 300000 items, and becomes the
        // selected node.
        EXPECT_EQ(editor.tree.ChildCount(node({2})), 300000);
        EXPECT_EQ(editor.tree.GetFirstSelected(), node({2}));
    }
}

} // namespace
} // namespace qn::test
