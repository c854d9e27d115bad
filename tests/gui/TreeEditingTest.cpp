// SPDX-License-Identifier: GPL-3.0-or-later
#include <QBrush>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include "gui/LongTextBox.h"

#include <algorithm>

#include "DocumentViewFixture.h"

namespace qn::test {
namespace {

class TreeEditingTest : public DocumentViewTest {
protected:
    /// `box` spans the cell's width exactly and at least its height.
    ::testing::AssertionResult Covers(const QRect& box, TNode node, int column) {
        const QRect cell = Tree().visualRect(Model().IndexOf(node, column));
        if (box.right() == cell.right() && box.top() <= cell.top() &&
            box.bottom() >= cell.bottom() && box.left() >= cell.left()) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "box " << box.x() << "," << box.y() << " " << box.width() << "x" << box.height()
               << ", cell " << cell.x() << "," << cell.y() << " " << cell.width() << "x"
               << cell.height();
    }
    /// Opens the editor of `path`'s `column` with F2.
    InPlaceEditor& Edit(std::string_view path, int column) {
        Tree().SetCurrentCell(Node(path), column);
        QTest::keyClick(&Tree(), Qt::Key_F2);
        return Tree().Editor();
    }
    QLabel* Refusal() { return Tree().viewport()->findChild<QLabel*>("editRefusal"); }
};

/// Equal texts; otherwise where they part, with a little of both: long texts print short.
::testing::AssertionResult SameText(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    const auto at = static_cast<std::size_t>(
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first -
        actual.begin());
    const std::size_t from = at < 10 ? 0 : at - 10;
    return ::testing::AssertionFailure()
           << "sizes " << actual.size() << " and " << expected.size() << ", parting at " << at
           << ": \"" << actual.substr(from, 30) << "\" against \"" << expected.substr(from, 30)
           << "\"";
}

constexpr std::string_view kDocument = R"({"a": 1, "s": "text", "b": true, "o": {"x": 1}})";

// Keys go where the user's keyboard would send them: the editor, or its open list.
QWidget* keyTarget(InPlaceEditor& editor) {
    if (auto* list = qobject_cast<QComboBox*>(editor.Control())) {
        return list->view()->isVisible() ? static_cast<QWidget*>(list->view()) : list;
    }
    return editor.Control();
}

TEST_F(TreeEditingTest, TypeListValueBoxAndEscapeWithTheKeyboard) {
    Open(kDocument);
    InPlaceEditor& editor = Tree().Editor();

    // The type list opens at once; Down and Enter pick the next type and move down a row.
    Tree().SetCurrentCell(Node("$.a"), kTypeColumn);
    QTest::keyClick(&Tree(), Qt::Key_F2);
    ASSERT_TRUE(editor.Editing());
    auto* list = qobject_cast<QComboBox*>(editor.Control());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentText(), "Integer");
    EXPECT_TRUE(list->view()->isVisible());
    QTest::keyClick(keyTarget(editor), Qt::Key_Down);
    QTest::keyClick(keyTarget(editor), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(editor.Editing());
    EXPECT_EQ(Dump(), R"(root{a:1,s:"text",b:true,o:{x:1}})");
    EXPECT_TRUE(Core().tree.Data(Node("$.a")).isFloat);
    EXPECT_EQ(Current(), "$.s@1");

    // A value in the multi-line box: Enter commits and moves on.
    Tree().SetCurrentCell(Node("$.s"), kValueColumn);
    QTest::keyClick(&Tree(), Qt::Key_F2);
    ASSERT_NE(qobject_cast<QPlainTextEdit*>(editor.Control()), nullptr);
    QTest::keyClick(editor.Control(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor.Control(), "new ");
    // QTest types ASCII only; the rest of the text arrives as an input method would.
    qobject_cast<QPlainTextEdit*>(editor.Control())->insertPlainText(QString::fromUtf8("\xC3\xA9"));
    QTest::keyClick(editor.Control(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(Dump(), "root{a:1,s:\"new \xC3\xA9\",b:true,o:{x:1}}");
    EXPECT_EQ(Current(), "$.b@2");
    EXPECT_TRUE(Core().GetModified());

    // Escape leaves the Boolean as it was.
    Core().ClearModified();
    QTest::keyClick(&Tree(), Qt::Key_F2);
    ASSERT_TRUE(editor.Editing());
    QTest::keyClick(keyTarget(editor), Qt::Key_Down);
    QTest::keyClick(keyTarget(editor), Qt::Key_Escape);
    EXPECT_FALSE(editor.Editing());
    EXPECT_FALSE(Core().GetModified());
    EXPECT_EQ(Current(), "$.b@2");
    EXPECT_TRUE(Tree().hasFocus());
}

TEST_F(TreeEditingTest, EnterHandlingSettingAndCellsWithoutEditor) {
    settings.tree.multilineStringEnterHandling = 1; // Enter for a new line, Ctrl+Enter ends
    Open(R"({"s": "x", "arr": [null], "n": 5})");
    InPlaceEditor& editor = Tree().Editor();
    Tree().SetCurrentCell(Node("$.s"), kValueColumn);
    QTest::keyClick(&Tree(), Qt::Key_F2);
    QTest::keyClick(editor.Control(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(editor.Control(), Qt::Key_Return);
    QTest::keyClicks(editor.Control(), "y");
    ASSERT_TRUE(editor.Editing());
    QTest::keyClick(editor.Control(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(Dump(), "root{s:\"x\ny\",arr:[null],n:5}");

    // Names of root and array items and values of containers and nulls open nothing.
    for (const auto& [path, column] :
         {std::pair{"$", 0}, {"$.arr[0]", 0}, {"$.arr[0]", 2}, {"$.arr", 2}}) {
        SCOPED_TRACE(path);
        Tree().SetCurrentCell(Node(path), column);
        EXPECT_FALSE(Tree().EditCurrent());
    }
    // A number gets the single-line box with its display text.
    Tree().SetCurrentCell(Node("$.n"), kValueColumn);
    ASSERT_TRUE(Tree().EditCurrent());
    auto* line = qobject_cast<QLineEdit*>(editor.Control());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), "5");
    // The box covers its cell up to the column's right edge.
    EXPECT_TRUE(Covers(editor.Control()->geometry(), Node("$.n"), kValueColumn));
    editor.Cancel();
}

TEST_F(TreeEditingTest, ClickOnTheFocusedCellEditsAfterTheDelayDoubleClickAtOnce) {
    Open(kDocument);
    InPlaceEditor& editor = Tree().Editor();
    const TNode s = Node("$.s");
    Click(s, kNameColumn); // focuses the cell
    EXPECT_EQ(Current(), "$.s@0");
    QTest::qWait(settings.tree.editDelay + 50);
    EXPECT_FALSE(editor.Editing());

    Click(s, kNameColumn); // the focused cell: editing starts after the delay
    EXPECT_FALSE(editor.Editing());
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor.Editing(); }, 2000));
    EXPECT_EQ(editor.Node(), s);
    EXPECT_EQ(editor.Column(), kNameColumn);
    // A click elsewhere ends the edit with the typed text.
    QTest::keyClicks(editor.Control(), "t2");
    Click(Node("$.a"), kValueColumn);
    EXPECT_FALSE(editor.Editing());
    EXPECT_EQ(Dump(), R"(root{a:1,t2:"text",b:true,o:{x:1}})");

    // A double click, here on the focused cell, toggles the node and edits at once.
    const TNode o = Node("$.o");
    ASSERT_TRUE(Core().tree.Expanded(o));
    Tree().SetCurrentCell(o, kTypeColumn);
    QTest::mouseDClick(Tree().viewport(), Qt::LeftButton, {}, CellCentre(o, kTypeColumn));
    EXPECT_FALSE(Core().tree.Expanded(o));
    EXPECT_TRUE(editor.Editing());
    EXPECT_EQ(editor.Node(), o);
    editor.Cancel();
    QTest::qWait(settings.tree.editDelay + 50); // nothing reopens it
    EXPECT_FALSE(editor.Editing());
}

// The node under an edit-delay click is deleted and its slot reused before the timer
// runs: the new node in the old slot must not be edited by mistake.
TEST_F(TreeEditingTest, AReusedSlotIsNeverEditedForADeletedNode) {
    Open(kDocument);
    InPlaceEditor& editor = Tree().Editor();
    const TNode s = Node("$.s");
    Click(s, kValueColumn);
    Click(s, kValueColumn); // timer armed
    Core().miDeleteNodeClick();
    Tree().SetCurrentCell(Node("$.o"), kValueColumn);
    Core().micAddChildClick();
    const TNode added = Node("$.o.<add name>");
    Tree().SetCurrentCell(added, kValueColumn);
    QTest::qWait(settings.tree.editDelay + 100);
    EXPECT_FALSE(editor.Editing());

    // An open editor whose node goes the same way writes nowhere.
    Tree().SetCurrentCell(Node("$.b"), kNameColumn);
    ASSERT_TRUE(Tree().EditCurrent());
    QTest::keyClicks(editor.Control(), "renamed");
    const TNode b = Node("$.b");
    Core().tree.DeleteNode(b);
    const TNode again = Core().tree.AddChild(Node("$"));
    ASSERT_EQ(again, b);
    editor.Commit();
    EXPECT_EQ(Core().tree.Data(again).name, "");
}

TEST_F(TreeEditingTest, CurrentRowScrollAndEditorSurviveAnExpandAbove) {
    std::string items;
    for (int i = 0; i < 300; ++i) {
        items += (i == 0 ? "" : ",") + std::string(R"({"k":)") + std::to_string(i) + R"(,"s":"v"})";
    }
    settings.tree.autoExpandNodesCount = 400; // the items show, collapsed
    Open("[" + items + "]", 600, 300);
    Tree().SetCurrentCell(Node("$[150]"), kTypeColumn);
    Tree().scrollTo(Model().IndexOf(Node("$[140]"), 0), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    const TNode top = Model().NodeAt(Tree().indexAt(QPoint(0, 0)).row());
    ASSERT_EQ(Core().GetNodePath(top), "$[140]");
    ASSERT_TRUE(Tree().EditCurrent());
    const int value = Tree().verticalScrollBar()->value();

    Core().tree.SetExpanded(Node("$[10]"), true);  // two rows more, above the screen
    Core().tree.SetExpanded(Node("$[145]"), true); // and two on it
    QApplication::processEvents();
    EXPECT_TRUE(RowsAgree());
    EXPECT_EQ(Current(), "$[150]@1");
    EXPECT_EQ(Model().NodeAt(Tree().indexAt(QPoint(0, 0)).row()), top);
    EXPECT_EQ(Tree().verticalScrollBar()->value(), value + 2);
    EXPECT_TRUE(Tree().Editor().Editing());
    EXPECT_EQ(Tree().Editor().Node(), Node("$[150]"));
    EXPECT_TRUE(Covers(Tree().Editor().Control()->geometry(), Node("$[150]"), kTypeColumn));
}

TEST_F(TreeEditingTest, LeftAndRightWalkTheHierarchy) {
    Open(R"({"o": {"p": {"q": 1}}, "z": 2})");
    Core().tree.FullCollapse(Node("$.o"));
    Tree().SetCurrentCell(Node("$.o"), kNameColumn);
    QTest::keyClick(&Tree(), Qt::Key_Right);
    EXPECT_TRUE(Core().tree.Expanded(Node("$.o")));
    QTest::keyClick(&Tree(), Qt::Key_Right);
    EXPECT_EQ(Current(), "$.o.p@0");
    QTest::keyClick(&Tree(), Qt::Key_Left); // a collapsed node: to its parent
    EXPECT_EQ(Current(), "$.o@0");
    QTest::keyClick(&Tree(), Qt::Key_Left);
    EXPECT_FALSE(Core().tree.Expanded(Node("$.o")));
    QTest::keyClick(&Tree(), Qt::Key_End);
    EXPECT_EQ(Current(), "$.z@0");
    QTest::keyClick(&Tree(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(Current(), "$.z@1");
    // The core follows the view's focus, and the commands act on it.
    EXPECT_EQ(Core().tree.FocusedNode(), Node("$.z"));
    EXPECT_EQ(Core().tree.GetFirstSelected(), Node("$.z"));
}

TEST_F(TreeEditingTest, AClickOnTheCurrentRowSelectsItForTheCommands) {
    Open(R"({"a": 1})");
    // A document opens with its root current and selected: a command needs no click.
    EXPECT_EQ(Current(), "$@0");
    EXPECT_EQ(Core().tree.GetFirstSelected(), Node("$"));
    widget->MenuAction("micAddChild")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(Dump(), R"(root{a:1,<add name>:""})");
    // The new member is current with its name open for typing; back to the root.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, Qt::NoModifier,
                      CellCentre(Node("$"), kNameColumn));
    QApplication::processEvents();

    // With the selection gone, a left or a right click on the row that is already current
    // selects it again, as a Ctrl+click does not take it away.
    const std::pair<Qt::MouseButton, Qt::KeyboardModifiers> clicks[] = {
        {Qt::LeftButton, Qt::NoModifier},
        {Qt::RightButton, Qt::NoModifier},
        {Qt::LeftButton, Qt::ControlModifier},
    };
    for (const auto& [button, modifiers] : clicks) {
        SCOPED_TRACE(button);
        Core().tree.ClearSelection();
        QApplication::processEvents();
        ASSERT_EQ(Current(), "$@0");
        QTest::mouseClick(Tree().viewport(), button, modifiers, CellCentre(Node("$"), kNameColumn));
        QApplication::processEvents();
        EXPECT_EQ(Core().tree.GetFirstSelected(), Node("$"));
        EXPECT_EQ(Core().tree.FocusedNode(), Node("$"));
        EXPECT_TRUE(Tree().selectionModel()->isRowSelected(0, {}));
    }
}

TEST_F(TreeEditingTest, ARefusedNumberStaysInTheEditorWithTheReason) {
    Open(R"({"n": 5, "m": 1})");
    InPlaceEditor& editor = Edit("$.n", kValueColumn);
    ASSERT_TRUE(editor.Editing());
    QTest::keyClick(editor.Control(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor.Control(), "12abc");
    QTest::keyClick(editor.Control(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(editor.Editing());
    EXPECT_EQ(qobject_cast<QLineEdit*>(editor.Control())->text(), "12abc");
    ASSERT_NE(Refusal(), nullptr);
    EXPECT_TRUE(Refusal()->isVisible());
    EXPECT_EQ(Refusal()->text(), R"("12abc" is not a number. Escape keeps the value.)");
    EXPECT_EQ(Current(), "$.n@2");

    // A click on another cell keeps the editor and gives it the keyboard back.
    Click(Node("$.m"), kNameColumn);
    QApplication::processEvents();
    ASSERT_TRUE(editor.Editing());
    EXPECT_TRUE(editor.Control()->hasFocus());
    EXPECT_EQ(Dump(), "root{n:5,m:1}");
    EXPECT_FALSE(Core().GetModified());

    // Numbers the reader keeps exactly are taken, and the reason goes.
    QTest::keyClick(editor.Control(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor.Control(), "18446744073709551615");
    QTest::keyClick(editor.Control(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(editor.Editing());
    EXPECT_FALSE(Refusal()->isVisible());
    EXPECT_EQ(Dump(), "root{n:18446744073709551615,m:1}");
    EXPECT_TRUE(Core().GetModified());

    // Escape leaves a refused text and the value as it was.
    Edit("$.m", kValueColumn);
    QTest::keyClick(editor.Control(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor.Control(), "x");
    QTest::keyClick(editor.Control(), Qt::Key_Return);
    ASSERT_TRUE(editor.Editing());
    QTest::keyClick(editor.Control(), Qt::Key_Escape);
    EXPECT_FALSE(editor.Editing());
    EXPECT_EQ(Dump(), "root{n:18446744073709551615,m:1}");
}

TEST_F(TreeEditingTest, ARenameToASiblingsNameStaysInTheEditorWithTheReason) {
    Open(R"({"a": 1, "b": 2})");
    InPlaceEditor& editor = Edit("$.a", kNameColumn);
    ASSERT_TRUE(editor.Editing());
    QTest::keyClick(editor.Control(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor.Control(), "b");
    QTest::keyClick(editor.Control(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(editor.Editing());
    ASSERT_NE(Refusal(), nullptr);
    EXPECT_EQ(Refusal()->text(), R"(Duplicate object member: "b")");
    EXPECT_EQ(Dump(), "root{a:1,b:2}");
    EXPECT_FALSE(Core().GetModified());

    QTest::keyClicks(editor.Control(), "2");
    QTest::keyClick(editor.Control(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(editor.Editing());
    EXPECT_EQ(Dump(), "root{b2:1,b:2}");
}

TEST_F(TreeEditingTest, AddChildAndTheNameTypedIntoItAreOneUndoStep) {
    Open(R"({"o": {"x": 1}})");
    Tree().SetCurrentCell(Node("$.o"), kNameColumn);
    widget->MenuAction("micAddChild")->trigger();
    QApplication::processEvents();
    InPlaceEditor& editor = Tree().Editor();
    ASSERT_TRUE(editor.Editing());
    QTest::keyClick(editor.Control(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor.Control(), "port");
    QTest::keyClick(editor.Control(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(Dump(), R"(root{o:{x:1,port:""}})");
    EXPECT_EQ(Core().UndoCaption(), "Undo Add child");
    widget->MenuAction("miUndo")->trigger();
    EXPECT_EQ(Dump(), "root{o:{x:1}}");
    EXPECT_FALSE(Core().CanUndo());
    EXPECT_FALSE(Core().GetModified());
}

TEST_F(TreeEditingTest, AnEmptyNameShowsAsThePathWritesItDimmed) {
    Open(R"({"": 1, "a": {"": [2]}, "l": [3]})");
    const TTreeControl& tree = Core().tree;
    const TNode top = tree.FirstChild(tree.GetFirst());
    for (const TNode n : {top, tree.FirstChild(Node("$.a"))}) {
        const QModelIndex name = Model().IndexOf(n, kNameColumn);
        EXPECT_EQ(name.data().toString(), R"("")");
        EXPECT_EQ(name.data(Qt::ForegroundRole).value<QBrush>().color(),
                  QGuiApplication::palette().color(QPalette::PlaceholderText));
    }
    // Other names and positions show as they are; the data keeps its empty name.
    EXPECT_EQ(Model().IndexOf(Node("$.a"), kNameColumn).data().toString().trimmed(), "a");
    EXPECT_FALSE(Model().IndexOf(Node("$.a"), kNameColumn).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(Model().IndexOf(Node("$.l[0]"), kNameColumn).data().toString().trimmed(), "[0]");
    EXPECT_EQ(Dump(), R"(root{:1,a:{:[2]},l:[3]})");
    // Its editor starts from the real name.
    Tree().SetCurrentCell(top, kNameColumn);
    QTest::keyClick(&Tree(), Qt::Key_F2);
    InPlaceEditor& editor = Tree().Editor();
    ASSERT_TRUE(editor.Editing());
    EXPECT_EQ(qobject_cast<QLineEdit*>(editor.Control())->text(), "");
}

TEST_F(TreeEditingTest, EnterCtrlEnterAndShiftEnterInEveryEditorForBothSettings) {
    constexpr std::string_view kStart = R"({"s": "x", "n": 5, "b": true})";
    enum Outcome { Commits, BreaksTheLine };
    struct Case {
        const char* path;
        int column;
        const char* typed;  // typed at the end of the text before the key
        const char* result; // the document after a commit
        Outcome enter[2], ctrlEnter[2], shiftEnter[2]; // for settings 0 and 1
    };
    const Case cases[] = {
        {"$.n",
         kTypeColumn,
         "",
         R"(root{s:"x",n:5,b:true})",
         {Commits, Commits},
         {Commits, Commits},
         {Commits, Commits}},
        {"$.b",
         kValueColumn,
         "",
         R"(root{s:"x",n:5,b:true})",
         {Commits, Commits},
         {Commits, Commits},
         {Commits, Commits}},
        {"$.s",
         kNameColumn,
         "2",
         R"(root{s2:"x",n:5,b:true})",
         {Commits, Commits},
         {Commits, Commits},
         {Commits, Commits}},
        {"$.n",
         kValueColumn,
         "1",
         R"(root{s:"x",n:51,b:true})",
         {Commits, Commits},
         {Commits, Commits},
         {Commits, Commits}},
        {"$.s",
         kValueColumn,
         "y",
         R"(root{s:"xy",n:5,b:true})",
         {Commits, BreaksTheLine},
         {BreaksTheLine, Commits},
         {BreaksTheLine, BreaksTheLine}},
    };
    const std::pair<const char*, Qt::KeyboardModifiers> keys[] = {
        {"Enter", Qt::NoModifier},
        {"Ctrl+Enter", Qt::ControlModifier},
        {"Shift+Enter", Qt::ShiftModifier}};
    Open(kStart);
    InPlaceEditor& editor = Tree().Editor();
    for (const int handling : {0, 1}) {
        settings.tree.multilineStringEnterHandling = handling;
        for (const Case& c : cases) {
            for (std::size_t k = 0; k < std::size(keys); ++k) {
                SCOPED_TRACE(testing::Message() << "setting " << handling << ", " << c.path << "@"
                                                << c.column << ", " << keys[k].first);
                Core().SetJsonText(kStart);
                Edit(c.path, c.column);
                ASSERT_TRUE(editor.Editing());
                if (*c.typed != '\0') {
                    const bool oneLine = qobject_cast<QLineEdit*>(editor.Control()) != nullptr;
                    QTest::keyClick(editor.Control(), Qt::Key_End,
                                    oneLine ? Qt::NoModifier : Qt::ControlModifier);
                    QTest::keyClicks(editor.Control(), c.typed);
                }
                QTest::keyClick(keyTarget(editor), Qt::Key_Return, keys[k].second);
                QApplication::processEvents();
                const Outcome expected = (k == 0   ? c.enter
                                          : k == 1 ? c.ctrlEnter
                                                   : c.shiftEnter)[handling];
                if (expected == Commits) {
                    EXPECT_FALSE(editor.Editing());
                    EXPECT_EQ(Dump(), c.result);
                } else {
                    ASSERT_TRUE(editor.Editing());
                    auto* box = qobject_cast<QPlainTextEdit*>(editor.Control());
                    ASSERT_NE(box, nullptr);
                    EXPECT_EQ(box->toPlainText(), QString("x") + c.typed + "\n");
                    editor.Cancel();
                }
            }
        }
    }
}

TEST_F(TreeEditingTest, EditorsAreFramedAndTheMultiLineBoxGrowsToALimit) {
    Open(R"({"s": "one\ntwo", "n": 5, "b": true})");
    // The one-line editors keep their frames whole, over their cells.
    for (const auto& [path, column] : {std::pair{"$.s", kNameColumn},
                                       {"$.n", kValueColumn},
                                       {"$.b", kValueColumn},
                                       {"$.n", kTypeColumn}}) {
        SCOPED_TRACE(testing::Message() << path << "@" << column);
        InPlaceEditor& editor = Edit(path, column);
        ASSERT_TRUE(editor.Editing());
        QWidget* control = editor.Control();
        if (auto* line = qobject_cast<QLineEdit*>(control)) {
            EXPECT_TRUE(line->hasFrame());
        } else {
            EXPECT_TRUE(qobject_cast<QComboBox*>(control)->hasFrame());
        }
        EXPECT_GE(control->height(), control->sizeHint().height());
        EXPECT_TRUE(Covers(control->geometry(), Node(path), column));
        editor.Cancel();
    }

    InPlaceEditor& editor = Edit("$.s", kValueColumn);
    auto* box = qobject_cast<QPlainTextEdit*>(editor.Control());
    ASSERT_NE(box, nullptr);
    EXPECT_GT(box->frameWidth(), 0);
    EXPECT_TRUE(Covers(box->geometry(), Node("$.s"), kValueColumn));
    // Both lines show, with room for a third.
    const int line = box->fontMetrics().lineSpacing();
    const int start = box->height();
    EXPECT_GE(box->viewport()->height(), 3 * line);
    const auto lastLineBottom = [box] {
        QTextCursor end(box->document());
        end.movePosition(QTextCursor::End);
        return box->cursorRect(end).bottom();
    };
    EXPECT_LE(lastLineBottom(), box->viewport()->height());
    // Lines typed make it grow, up to a limit; then it scrolls.
    QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    }
    EXPECT_GT(box->height(), start);
    EXPECT_LE(lastLineBottom(), box->viewport()->height());
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    }
    const int most = box->height();
    EXPECT_LT(most, 20 * line);
    EXPECT_LE(box->geometry().bottom(), Tree().viewport()->rect().bottom());
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(box->height(), most);
    editor.Cancel();
}

// A value with a line of megabytes must open at once and type quickly: the box holds the
// line as pieces that are laid out one by one, and the pieces' breaks are no part of it.
TEST_F(TreeEditingTest, ALongLineIsEditedInPiecesAndCommittedWhole) {
    std::string line;
    for (int i = 0; i < 25'000; ++i) {
        line += static_cast<char>('a' + i % 26);
    }
    Open(R"({"s": ")" + line + R"(\nend", "n": 1})");
    std::string value = line + "\nend";

    InPlaceEditor& editor = Edit("$.s", kValueColumn);
    auto* box = qobject_cast<LongTextBox*>(editor.Control());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->objectName(), "nodeValueStringEditor");
    EXPECT_GE(box->document()->blockCount(), 25'000 / LongTextBox::kPiece);
    EXPECT_TRUE(SameText(ToStdString(box->Text()), value));
    // Untouched, Enter changes nothing and moves on as in any editor.
    QTest::keyClick(box, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(editor.Editing());
    EXPECT_TRUE(SameText(Core().tree.Data(Node("$.s")).stringValue.str(), value));
    EXPECT_FALSE(Core().GetModified());

    box = qobject_cast<LongTextBox*>(Edit("$.s", kValueColumn).Control());
    ASSERT_NE(box, nullptr);
    const auto caretAt = [box](int block, int offset) {
        QTextCursor cursor = box->textCursor();
        cursor.setPosition(box->document()->findBlockByNumber(block).position() + offset);
        box->setTextCursor(cursor);
    };
    const auto piece = static_cast<std::size_t>(LongTextBox::kPiece);
    // From the end backwards, so that each step finds the pieces before it as they were.
    // A line break typed (Shift+Enter) is one, in the middle of a piece.
    caretAt(6, 10);
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    value.insert(6 * piece + 10, "\n");
    // One step of the caret over a break is one character.
    caretAt(4, 0);
    QTest::keyClick(box, Qt::Key_Left);
    QTest::keyClicks(box, "XY");
    value.insert(4 * piece - 1, "XY");
    // Backspace and Delete at a piece's edge take a character, not the break.
    caretAt(2, box->document()->findBlockByNumber(2).length() - 1);
    QTest::keyClick(box, Qt::Key_Delete);
    value.erase(3 * piece, 1);
    caretAt(1, 0);
    QTest::keyClick(box, Qt::Key_Backspace);
    value.erase(piece - 1, 1);
    ASSERT_TRUE(SameText(ToStdString(box->Text()), value));

    // Copying across a break leaves it out; a long paste is cut into pieces too.
    QTextCursor range = box->textCursor();
    range.setPosition(box->document()->findBlockByNumber(8).position() - 5);
    range.setPosition(box->document()->findBlockByNumber(8).position() + 5,
                      QTextCursor::KeepAnchor);
    box->setTextCursor(range);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    const std::string copied = ToStdString(QApplication::clipboard()->text());
    EXPECT_EQ(copied.size(), 9U); // ten places, one of them the break
    EXPECT_NE(value.find(copied), std::string::npos);
    QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
    QApplication::clipboard()->setText(QString::fromStdString(line));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    value += line;
    for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) {
        ASSERT_LE(block.length(), 2 * LongTextBox::kPiece + 1);
    }

    QTest::keyClick(box, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(Tree().Editor().Editing());
    EXPECT_TRUE(SameText(Core().tree.Data(Node("$.s")).stringValue.str(), value));
    EXPECT_TRUE(Core().GetModified());
}

// A long name gets the one-line kind of the box: a pasted line break becomes a blank.
TEST_F(TreeEditingTest, ALongNameKeepsToOneLine) {
    const std::string name(12'000, 'n');
    Open(R"({")" + name + R"(": 1})");
    const TNode node = Core().tree.GetNext(Core().tree.GetFirst());
    Tree().SetCurrentCell(node, kNameColumn);
    QTest::keyClick(&Tree(), Qt::Key_F2);
    auto* box = qobject_cast<LongTextBox*>(Tree().Editor().Control());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->objectName(), "nodeValueStringSingleLineEditor");
    QApplication::clipboard()->setText("a\nb");
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier); // ends the edit, as Enter does
    QApplication::processEvents();
    EXPECT_FALSE(Tree().Editor().Editing());
    EXPECT_TRUE(SameText(Core().tree.Data(node).name.str(), "a b" + name));
}

// Invisible characters are drawn as marks, while the model and the editors keep the text:
// an edit committed untouched changes nothing.
TEST_F(TreeEditingTest, HiddenCharactersShowAsMarksAndAreEditedAsTheyAre) {
    Open(R"({"id": 1, "i\u200bd": 2, "s": "a\u00a0b\u2028c\u202e"})");
    const TNode plain = Core().tree.GetNext(Core().tree.GetFirst());
    const TNode marked = Core().tree.NextSibling(plain);
    const TNode text = Core().tree.NextSibling(marked);
    const QImage view = Tree().viewport()->grab().toImage();
    const auto cell = [&](TNode node) { return view.copy(Tree().CellRect(node, kNameColumn)); };
    ASSERT_EQ(Tree().CellRect(plain, kNameColumn).size(),
              Tree().CellRect(marked, kNameColumn).size());
    EXPECT_NE(cell(plain), cell(marked));
    EXPECT_TRUE(Model()
                    .data(Model().IndexOf(marked, kNameColumn))
                    .toString()
                    .startsWith(QString::fromUtf8("i\u200Bd")));

    for (const auto& [node, column] : {std::pair{marked, kNameColumn}, {text, kValueColumn}}) {
        Tree().SetCurrentCell(node, column);
        QTest::keyClick(&Tree(), Qt::Key_F2);
        ASSERT_TRUE(Tree().Editor().Editing());
        QTest::keyClick(Tree().Editor().Control(), Qt::Key_Return);
        QApplication::processEvents();
    }
    EXPECT_EQ(Core().tree.Data(marked).name.str(), "i\u200Bd");
    EXPECT_EQ(Core().tree.Data(text).stringValue.str(), "a\u00A0b\u2028c\u202E");
    EXPECT_FALSE(Core().GetModified());
}

} // namespace
} // namespace qn::test
