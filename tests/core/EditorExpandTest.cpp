// SPDX-License-Identifier: GPL-3.0-or-later
#include <string>

#include <gtest/gtest.h>

#include "EditorDump.h"
#include "EditorFixture.h"

namespace qn::test {
namespace {

using EditorExpand = EditorFixture;

/// An object of `members` members, each an array of `items` numbers.
std::string membersWithItems(int members, int items) {
    // For example, (2, 2) gives {"m0":[0,0],"m1":[0,0]}.
    std::string text = "{";
    for (int m = 0; m < members; ++m) {
        text += (m == 0 ? "\"m" : ",\"m") + std::to_string(m) + "\":[";
        for (int i = 0; i < items; ++i) {
            text += i == 0 ? "0" : ",0";
        }
        text += "]";
    }
    return text + "}";
}

/// An array of `count` one-item arrays.
std::string arrayOfPairs(int count) {
    // For example, 2 gives [[1],[1]].
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        text += i == 0 ? "[1]" : ",[1]";
    }
    return text + "]";
}

// Automatic expansion on load, limited by a level count and a node budget. A level opens only if
// all of it fits within the budget.
TEST_F(EditorExpand, AutomaticExpansionOpensWholeLevelsWithinTheBudget) {
    struct Case {
        int levels, nodes;
        bool rootOpen, membersOpen;
    };
    const Case cases[] = {
        {10, 100, true, false}, // 2 + 5 = 7 fits, 7 + 150 does not
        {10, 200, true, true},  // 7 + 150 = 157 fits
        {10, 157, true, true},  // an exact fit opens
        {10, 156, true, false}, // one short: the whole level stays closed
        {10, 1, false, false},  // not even the invisible root's level
        {1, 100, false, false}, // "1 level (root)": the root shows, closed
        {2, 200, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.levels) + " levels, " + std::to_string(c.nodes));
        settings.tree.autoExpandLevelsCount = c.levels;
        settings.tree.autoExpandNodesCount = c.nodes;
        // Each case loads again, so the expansion follows that case's settings.
        editor.SetJsonText(membersWithItems(5, 30));
        EXPECT_EQ(editor.tree.Expanded(node()), c.rootOpen);
        for (int m = 0; m < 5; ++m) {
            EXPECT_EQ(editor.tree.Expanded(node({m})), c.membersOpen) << m;
        }
    }
}

// Custom expand-up-to on the selected node. Hidden children still count against the budget.
TEST_F(EditorExpand, UpToBudgetCountsHiddenChildrenAndNeverOpensPartOfALevel) {
    settings.tree.autoExpandNodesCount = 1;
    // A budget of 1 keeps the load from opening anything, so only the expand calls below do.
    editor.SetJsonText(arrayOfPairs(25));
    editor.tree.SetSelected(node(), true);
    editor.miNodeExpandCustomUpToClick(20); // 1 + 25 > 20
    EXPECT_FALSE(editor.tree.Expanded(node()));

    editor.SetJsonText(arrayOfPairs(19));
    editor.ClearModified();
    for (int i = 0; i < 19; ++i) {
        // Every other child is hidden; all 19 still count.
        editor.tree.SetHidden(node({i}), i % 2 == 0);
    }
    editor.tree.SetSelected(node(), true);
    editor.miNodeExpandCustomUpToClick(20); // 1 + 19 fits, + 19 grandchildren does not
    EXPECT_TRUE(editor.tree.Expanded(node()));
    EXPECT_FALSE(editor.tree.Expanded(node({0})));
    EXPECT_FALSE(editor.tree.Expanded(node({18})));

    // The 39 nodes are exactly 1 + 19 children + 19 grandchildren, so the grandchild level opens
    // too.
    editor.ExpandUpTo(node(), 100, 39);
    EXPECT_TRUE(editor.tree.Expanded(node({0})) && editor.tree.Expanded(node({18})));
    // Expanding does not mark the document or make the text stale.
    EXPECT_FALSE(editor.GetModified() || editor.Document().TextViewStale());
}

// ExpandUpTo counts levels and nodes from its starting node only.
TEST_F(EditorExpand, UpToCountsOnlyTheLevelsBelowTheStartingNode) {
    settings.tree.autoExpandNodesCount = 1;
    editor.SetJsonText(R"({"a":[[1,2,3]],"b":[1,2,3,4,5,6,7,8,9]})");
    editor.tree.SetExpanded(node({1}), true); // rows elsewhere do not count
    // Level limit 1 and budget 2: "a" and its one child fit, so only "a" opens.
    editor.ExpandUpTo(node({0}), 1, 2);       // one level at most
    EXPECT_EQ(Dump(editor.tree, true), "root{a:+[[1,2,3]],b:+[1,2,3,4,5,6,7,8,9]}");
    // With room to spare, the inner array opens as well.
    editor.ExpandUpTo(node({0}), 100, 5);
    EXPECT_EQ(Dump(editor.tree, true), "root{a:+[+[1,2,3]],b:+[1,2,3,4,5,6,7,8,9]}");
}

// Expand-levels on the selection. Nothing opens with no selection, a scalar selected or zero
// levels.
TEST_F(EditorExpand, LevelHandlers) {
    settings.tree.autoExpandNodesCount = 1;
    editor.SetJsonText(R"({"a":{"b":{"c":{"d":1}}},"e":[{"f":[]}],"g":2})");
    editor.tree.ClearSelection();  // a load selects the root
    editor.miExpandLevelsClick(2); // no selection: nothing
    EXPECT_EQ(Dump(editor.tree, true), "root{a:{b:{c:{d:1}}},e:[{f:[]}],g:2}");

    editor.tree.SetSelected(node({2}), true);
    editor.miExpandLevelsClick(3); // a scalar has nothing to open
    editor.tree.SetSelected(node({2}), false);
    editor.tree.SetSelected(node(), true);
    editor.miExpandLevelsClick(0);
    EXPECT_EQ(Dump(editor.tree, true), "root{a:{b:{c:{d:1}}},e:[{f:[]}],g:2}");
    // Three levels from the root open the root, "a", "b", "e" and its object. "c" is a fourth
    // level, and the empty "f" has no children to open.
    editor.miExpandLevelsClick(3);
    EXPECT_EQ(Dump(editor.tree, true), "root+{a:+{b:+{c:{d:1}}},e:+[+{f:[]}],g:2}");
    EXPECT_FALSE(editor.GetModified() || editor.Document().TextViewStale() ||
                 editor.Document().TreeStale());
}

// Expand all and collapse all act on the selected subtree, or on the whole tree when nothing is
// selected.
TEST_F(EditorExpand, AllAndCollapseAllActOnTheSelectionOrTheWholeTree) {
    settings.tree.autoExpandNodesCount = 1;
    editor.SetJsonText(R"({"a":{"b":[1]},"c":[{"d":2}]})");
    editor.tree.ClearSelection(); // a load selects the root
    editor.tree.SetSelected(node({0}), true);
    editor.miExpandAllClick();
    EXPECT_EQ(Dump(editor.tree, true), "root{a:+{b:+[1]},c:[{d:2}]}");
    editor.tree.ClearSelection();
    editor.miExpandAllClick();
    EXPECT_EQ(Dump(editor.tree, true), "root+{a:+{b:+[1]},c:+[+{d:2}]}");

    editor.tree.SetSelected(node({1}), true);
    // Only "c" and the object below it close; "a" stays as it was.
    editor.miCollapseAllClick();
    EXPECT_EQ(Dump(editor.tree, true), "root+{a:+{b:+[1]},c:[{d:2}]}");
    editor.tree.ClearSelection();
    editor.miCollapseAllClick();
    EXPECT_EQ(Dump(editor.tree, true), "root{a:{b:[1]},c:[{d:2}]}");
    EXPECT_FALSE(editor.GetModified() || editor.Document().TextViewStale());
}

// Without a sender value, the custom expand shows one error dialog and opens nothing.
TEST_F(EditorExpand, CustomUpToWithoutSenderOnlyComplains) {
    settings.tree.autoExpandNodesCount = 1;
    editor.SetJsonText("[1,2]");
    editor.tree.SetSelected(node(), true);
    editor.miNodeExpandCustomUpToClick(std::nullopt);
    ASSERT_EQ(ports.dialogs.shown.size(), 1u);
    EXPECT_EQ(ports.dialogs.shown[0].text, "Error: invalid sender!");
    EXPECT_FALSE(editor.tree.Expanded(node()));

    editor.tree.ClearSelection();
    // A valid value with nothing selected also leaves the tree closed.
    editor.miNodeExpandCustomUpToClick(200); // no selection: nothing
    EXPECT_FALSE(editor.tree.Expanded(node()));
}

} // namespace
} // namespace qn::test
