// SPDX-License-Identifier: GPL-3.0-or-later
// The tree keeps the user's place in view: nodes the core goes to are scrolled to, new
// nodes open for typing, and a rebuilt tree shows the same current node.
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <string>

#include "DocumentViewFixture.h"
#include "gui/ScintillaTextView.h"

namespace qn::test {
namespace {

// Adds to the document fixture a long document whose rows mostly lie out of view, a view check and
// a page switch.
class TreePlaceView : public DocumentViewTest {
protected:
    /// 400 members, the last an object {"x":1,"y":2}: most rows lie out of view.
    void OpenLong() {
        // Builds "m0":0 up to "m398":398, then "m399" as the only object, so "$.m399.y" is the
        // very last row.
        std::string text = "{";
        for (int i = 0; i < 399; ++i) {
            text += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        }
        text += R"("m399":{"x":1,"y":2}})";
        Open(text, 600, 300);
    }
    /// The row of `node` lies in the viewport.
    bool InView(TNode node) { return !Tree().CellRect(node, kNameColumn).isEmpty(); }
    void SwitchPage(int page) {
        // processEvents lets the page change's handlers run before the caller checks the tree or
        // the text.
        widget->Pages().setCurrentIndex(page); // as a click on the page's tab
        QApplication::processEvents();
    }
};

TEST_F(TreePlaceView, ClearFiltersAndGoToNodeScrollsTheNodeIntoView) {
    OpenLong();
    QTest::keyClicks(widget->Filter().FilterEdit(), "m3");
    // Runs the filter's timer handler directly, so the filter applies without waiting for the
    // timer.
    Core().tmrUpdateFilterTimer();
    QApplication::processEvents();
    const TNode m30 = Node("$.m30");
    Click(m30, kNameColumn);
    // Scrolls m30 out of view, so that the check after the command shows the command scrolled it
    // back.
    Tree().scrollToBottom();
    ASSERT_FALSE(InView(m30));
    widget->MenuAction("miClearFiltersGoToNode")->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(Core().filter.active);
    EXPECT_EQ(Current(), "$.m30@0");
    EXPECT_TRUE(InView(m30));
}

TEST_F(TreePlaceView, AddedNodesOpenTheirNameOrValueForTyping) {
    struct Case {
        const char* document;
        const char* selected;
        const char* command;
        const char* expected;
    };
    // The array case expects the value, not a name, to be typed, since array items have no name to
    // edit.
    const Case cases[] = {
        {R"({"o":{}})", "$.o", "micAddChild", R"(root{o:{typed:""}})"},
        {R"({"o":{"a":1}})", "$.o.a", "miAddNodeSibling", R"(root{o:{a:1,typed:""}})"},
        {R"({"a":[]})", "$.a", "micAddChild", R"(root{a:["typed"]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Open(c.document);
        Tree().SetCurrentCell(Node(c.selected), kNameColumn);
        // The click selects the current row, so the command acts on it.
        Click(Node(c.selected), kNameColumn);
        widget->MenuAction(c.command)->trigger();
        QApplication::processEvents();
        ASSERT_TRUE(Tree().Editor().Editing());
        // The open editor holds the keyboard, so the keys go to the focused widget.
        QWidget* box = QApplication::focusWidget();
        ASSERT_NE(box, nullptr);
        QTest::keyClicks(box, "typed");
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(Dump(), c.expected);
        EXPECT_FALSE(Tree().Editor().Editing());
    }
}

TEST_F(TreePlaceView, AnEditOnTheTextPageKeepsTheCurrentNodeInView) {
    OpenLong();
    const TNode y = Node("$.m399.y");
    Core().tree.FullExpand();
    QApplication::processEvents();
    Tree().SetCurrentCell(y, kNameColumn);
    ASSERT_TRUE(InView(y));
    SwitchPage(1);
    QTest::keyClick(&widget->Text(), Qt::Key_End, Qt::ControlModifier);
    // A space typed at the end of the text leaves the tree stale, so going back to page 0 rebuilds
    // it.
    QTest::keyClick(&widget->Text(), Qt::Key_Space);
    ASSERT_TRUE(Core().Document().TreeStale());
    SwitchPage(0);
    EXPECT_EQ(Current(), "$.m399.y@0");
    EXPECT_TRUE(InView(Node("$.m399.y")));
    EXPECT_TRUE(RowsAgree());
}

TEST_F(TreePlaceView, ARepeatedNameBringsTheTreeBackToTheMember) {
    OpenLong();
    const TNode y = Node("$.m399.y");
    // Gives y the same name as its sibling x, so the text cannot be generated.
    Core().tree.SetText(y, kNameColumn, "x"); // as a committed rename
    Tree().SetCurrentCell(Core().tree.GetFirst(), kNameColumn);
    // Scrolls to the top, so that the InView check below shows the tree went back to y.
    Tree().scrollToTop();
    SwitchPage(1);
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back().text,
              "Failed to generate JSON. \nDuplicate object member \"x\" at $.m399");
    EXPECT_EQ(widget->Pages().currentIndex(), 0);
    EXPECT_EQ(Core().tree.FocusedNode(), y);
    EXPECT_TRUE(Tree().CurrentNode() == y);
    EXPECT_TRUE(InView(y));
}

} // namespace
} // namespace qn::test
