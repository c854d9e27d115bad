// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include "DocumentViewFixture.h"
#include "editor/LongLines.h"
#include "gui/ScintillaTextView.h"

namespace qn::test {
namespace {

using DocumentWidgetTest = DocumentViewTest;

/// The menu's entries, top to bottom: "name:caption[:shortcut]", submenus in [ ].
std::string menuLayout(const QMenu& menu) {
    // Builds one string that a single comparison can check, so any added, moved or renamed entry,
    // or a changed shortcut, shows up as a mismatch.
    std::string out;
    for (const QAction* action : menu.actions()) {
        // A space separates entries, and none goes before the first one.
        out += out.empty() || out.back() == '[' ? "" : " ";
        // A separator has no name or caption and is written as a lone "-".
        if (action->isSeparator()) {
            out += "-";
            continue;
        }
        // The caption keeps its '&' access-key markers as they are, e.g. "miCopyNode:&Copy node".
        out += action->objectName().toStdString() + ":" + action->text().toStdString();
        // A shortcut is added only when one is set, as in "miUndo:Undo:Ctrl+Z".
        if (!action->shortcut().isEmpty()) {
            out += ":" + action->shortcut().toString().toStdString();
        }
        // A submenu is laid out by the same function and wrapped in brackets right after its own
        // entry, e.g. "miExpand:&Expand[miExpandAll:&All ...]".
        if (action->menu() != nullptr) {
            out += "[" + menuLayout(*action->menu()) + "]";
        }
    }
    return out;
}

TEST_F(DocumentWidgetTest, PagesAndTheTreesContextMenuAsDesigned) {
    Open("{}");
    // The page tabs sit on the left, and the tree page is first and current after opening.
    QTabWidget& pages = widget->Pages();
    EXPECT_EQ(pages.tabPosition(), QTabWidget::West);
    ASSERT_EQ(pages.count(), 2);
    EXPECT_EQ(pages.tabText(0), "Tree");
    EXPECT_EQ(pages.tabText(1), "Text");
    EXPECT_EQ(pages.currentWidget()->objectName(), "tsTree");
    // The expected string covers every entry of the tree's context menu and its submenus, in
    // order.
    EXPECT_EQ(menuLayout(widget->PopupTree()),
              "miUndo:Undo:Ctrl+Z miRedo:Redo:Ctrl+Y - "
              "miAddNodeSibling:Add &sibling micAddChild:Add c&hild - miExpand:&Expand["
              "miExpandAll:&All - miExpand1Level:&1 level miExpand2Levels:&2 levels "
              "miExpand3Levels:&3 levels miExpand4Levels:&4 levels miExpand5Levels:&5 levels - "
              "miNodeExpandCustomUpTo20:up to 20 nodes visible miNodeExpandCustomUpTo50:up to "
              "50 nodes visible miNodeExpandCustomUpTo100:up to 100 nodes visible "
              "miNodeExpandCustomUpTo200:up to 200 nodes visible] miCollapseAll:C&ollapse all - "
              "miCutNode:Cu&t node:Ctrl+X miCopyNode:&Copy node:Ctrl+C miPasteAsChild:&Paste as "
              "child:Ctrl+V miPasteAsSibling:Paste as s&ibling miPasteAsRoot:Paste as &root - "
              "miDuplicateNode:D&uplicate node miCloneNodeNTimes:Clo&ne node N times - "
              "miCopyNodePath:Copy node p&ath - miClearFiltersGoToNode:Clear &filters and go to "
              "node - miDeleteNode:&Delete node:Del miDeleteAllSiblings:Delete all si&blings["
              "miDeleteAllSiblingsBeforeNode:&before node miDeleteAllSiblingsAfterNode:&after "
              "node]");
}

TEST_F(DocumentWidgetTest, TheContextMenusAccessKeysAreUniquePerMenu) {
    Open("{}");
    // Walks the menus depth first with a stack: each submenu is pushed when its action is met and
    // checked separately, so a key only has to be unique within one menu.
    std::vector<const QMenu*> menus{&widget->PopupTree()};
    while (!menus.empty()) {
        const QMenu* menu = menus.back();
        menus.pop_back();
        QString keys;
        for (const QAction* action : menu->actions()) {
            const QString text = action->text();
            // Only the first '&' counts, and a trailing '&' with nothing after it is skipped by
            // the size check.
            const qsizetype at = text.indexOf('&');
            if (at >= 0 && at + 1 < text.size()) {
                // Keys are compared in lower case, so "&a" in one entry and "&A" in another count
                // as a clash.
                const QChar key = text[at + 1].toLower();
                EXPECT_FALSE(keys.contains(key)) << text.toStdString();
                keys += key;
            }
            if (action->menu() != nullptr) {
                menus.push_back(action->menu());
            }
        }
    }
}

TEST_F(DocumentWidgetTest, TabLeadsToTheFilterAndLettersGoToMatchingNames) {
    Open(R"({"alpha":1,"beta":{"bravo":2,"Bx":3},"list":[4],"b2":5})");
    // The search starts from the root's name cell.
    Tree().SetCurrentCell(Node("$"), kNameColumn);
    // Tab moves the focus out of the tree to the filter's edit box rather than to the next cell.
    QTest::keyClick(&Tree(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), widget->Filter().FilterEdit());

    Tree().setFocus();
    // Letters are sent 10 ms apart, well inside the keyboard input interval, so all of them form
    // one search.
    const auto type = [&](const char* letters) {
        QTest::keyClicks(&Tree(), letters, {}, 10);
        return Current();
    };
    // From the root, the first name after it that starts with "b" is beta; b2 comes later.
    EXPECT_EQ(type("b"), "$.beta@0");
    // Typing "b" again, within the interval, moves on from beta to bravo instead of staying.
    EXPECT_EQ(type("b"), "$.beta.bravo@0") << "the same letter goes on to the next";
    // Waiting past the keyboard input interval ends the search, so the next letters begin a new
    // one.
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    EXPECT_EQ(type("bx"), "$.beta.Bx@0") << "case is ignored";
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    // An array item is reached by typing "[", the start of its position.
    EXPECT_EQ(type("["), "$.list[0]@0") << "items by their position";
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    // From list[0], no later name starts with "a", so the search wraps round to alpha.
    EXPECT_EQ(type("a"), "$.alpha@0") << "round the end";
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    // Nothing matches "zz", and the current row stays where it was.
    EXPECT_EQ(type("zz"), "$.alpha@0") << "no match: stays";
}

TEST_F(DocumentWidgetTest, MenuCommandsAndTheTreesKeysActOnTheCurrentRow) {
    Open(R"({"port": 8080, "list": [1]})");
    // Clearing the clipboard first keeps text left by another test from satisfying the checks.
    QApplication::clipboard()->clear();
    Tree().SetCurrentCell(Node("$.port"), kNameColumn);
    // Copying a scalar node puts only its value text, "8080", on the clipboard, while "Copy node
    // path" puts its dot path.
    widget->MenuAction("miCopyNode")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "8080");
    widget->MenuAction("miCopyNodePath")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "$.port");

    // Ctrl+V pastes as child, or as sibling once the setting says so, in an open view.
    QApplication::clipboard()->setText("[true]");
    Tree().SetCurrentCell(Node("$.list"), kNameColumn);
    // By default Ctrl+V adds the pasted value as the last child of the current array, so list
    // becomes [1,[true]].
    QTest::keyClick(&Tree(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Dump(), "root{port:8080,list:[1,[true]]}");
    EXPECT_EQ(Current(), "$.list[1]@0"); // the pasted node is current
    // Setting ctrlVAction to 1 changes nothing in the open widget until ApplySettings; after that
    // the paste goes next to list in the root.
    settings.tree.ctrlVAction = 1;
    widget->ApplySettings();
    Tree().SetCurrentCell(Node("$.list"), kNameColumn);
    QTest::keyClick(&Tree(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Dump(), "root{port:8080,list:[1,[true]],<add name>:[true]}");
    // A value pasted into an object without a name of its own opens its name for typing.
    ASSERT_TRUE(Tree().Editor().Editing());
    EXPECT_EQ(Current(), "$.<add name>@0");
    // Escape goes to whichever inline editor has the focus; the member keeps the name "<add
    // name>", as the dump further down shows.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(Tree().Editor().Editing());

    // Ctrl+X and Delete; on the root, Delete shows the warning and changes nothing.
    Tree().SetCurrentCell(Node("$.port"), kNameColumn);
    // Cut puts the value on the clipboard and removes port; list, the next sibling, becomes
    // current.
    QTest::keyClick(&Tree(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "8080");
    EXPECT_EQ(Current(), "$.list@0"); // the next sibling takes the focus
    // Delete removes list, now current, so only the pasted member is left.
    QTest::keyClick(&Tree(), Qt::Key_Delete);
    EXPECT_EQ(Dump(), "root{<add name>:[true]}");
    Tree().SetCurrentCell(Node("$"), kNameColumn);
    // On the root, Delete records exactly one message and leaves the tree as it was.
    QTest::keyClick(&Tree(), Qt::Key_Delete);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Root node cannot be deleted");
    EXPECT_EQ(Dump(), "root{<add name>:[true]}");
}

TEST_F(DocumentWidgetTest, TypedFilterHidesRowsAfterTheDelayAndTheCountFollows) {
    // Six nodes in all: root, id, deep, x, the inner id and other.
    Open(R"({"id": 1, "deep": {"x": {"id": 2}}, "other": "y"})");
    auto* count = widget->findChild<QLabel*>("lblNodesCount");
    ASSERT_NE(count, nullptr);
    // The count label is updated later, not at once, so the test polls it for up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return count->text() == "Nodes: 6"; }, 2000));
    const int rows = Model().rowCount();
    QTest::keyClicks(widget->Filter().FilterEdit(), "id");
    // The filter waits for the 100 ms editDelay set in SetUp, so right after typing the rows are
    // unchanged.
    EXPECT_EQ(Model().rowCount(), rows); // not before the delay
    // "id" leaves just the two id nodes; filtered rows show the full path in the name column, as
    // the next check reads.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Model().rowCount() == 2; }, 2000));
    EXPECT_TRUE(RowsAgree());
    EXPECT_EQ(Model().index(1, 0).data().toString(), "$.deep.x.id");
    // The label then shows the shown count against the total, "2 of 6".
    EXPECT_TRUE(QTest::qWaitFor([&] { return count->text() == "Nodes: 2 of 6"; }, 2000));

    // "Clear filters and go to node" brings the node back among its ancestors.
    Tree().SetCurrentCell(Node("$.deep.x.id"), kValueColumn);
    // The command empties the filter, restores all six rows and keeps the node current in the
    // value column (2).
    widget->MenuAction("miClearFiltersGoToNode")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(widget->Filter().FilterEdit()->text(), "");
    EXPECT_EQ(Model().rowCount(), 6);
    EXPECT_EQ(Current(), "$.deep.x.id@2");
}

TEST_F(DocumentWidgetTest, InvalidTextStaysOnTheTextPageWithTheWarning) {
    Open(R"({"a": 1})");
    QTabWidget& pages = widget->Pages();
    QTabBar* tabs = pages.tabBar();
    // Clicking the centre of the second tab switches to the text page as a user would.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_EQ(pages.currentIndex(), 1);
    ScintillaTextView& text = widget->Text();
    text.setFocus();
    // Ctrl+Home then "," puts a comma before the opening brace, making the text invalid and the
    // tree stale.
    QTest::keyClick(&text, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(&text, ",");
    EXPECT_TRUE(Core().Document().TreeStale());

    // Switching back fails to parse: one message is recorded, the text page stays current and the
    // tree keeps {a:1}.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Text parsing failed");
    EXPECT_EQ(pages.currentIndex(), 1);
    EXPECT_EQ(Dump(), "root{a:1}");

    // Fixed, the switch rebuilds the tree.
    QTest::keyClick(&text, Qt::Key_Backspace);
    QTest::keyClicks(&text, "[1,");
    QTest::keyClick(&text, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&text, "]");
    // This time the parse succeeds, the tree page opens and the tree is rebuilt from the text.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    EXPECT_EQ(pages.currentIndex(), 0);
    EXPECT_EQ(Dump(), "root[1,{a:1}]");
    EXPECT_TRUE(RowsAgree());
}

// The reader counts bytes; the caret lands on the faulty byte past a two-byte letter.
TEST_F(DocumentWidgetTest, AParseErrorPutsTheCaretOnItsPlaceInView) {
    std::string json = "[\n";
    for (int i = 0; i < 300; ++i) {
        json += i == 200 ? "\"\xC3\xA9\", 1x,\n" : "1,\n";
    }
    json += "1]";
    Open(json, 600, 300);
    QTabWidget& pages = widget->Pages();
    QTabBar* tabs = pages.tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ScintillaTextView& text = widget->Text();
    text.setFocus();
    QTest::keyClick(&text, Qt::Key_Home, Qt::ControlModifier);
    // One space at the start leaves the bad "1x" in place but marks the tree stale, so the next
    // switch parses the text again.
    QTest::keyClicks(&text, " ");
    ASSERT_TRUE(Core().Document().TreeStale());
    // Drops whatever Open recorded, so only the switch's message is counted.
    messages.shown.clear();

    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].text.find("line 202, pos 7"), std::string::npos)
        << messages.shown[0].text;
    EXPECT_EQ(pages.currentIndex(), 1);
    EXPECT_TRUE(text.hasFocus());
    // Scintilla positions count bytes, so the caret's offset from its line start is 7, as in the
    // message.
    const long caret = text.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const long line = text.SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                         static_cast<unsigned long>(caret));
    EXPECT_EQ(line, 201);
    EXPECT_EQ(caret - text.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, 201UL), 7);
    // The error line must lie within the visible lines: first visible line ≤ line < first + lines
    // on screen.
    const long first = text.SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    EXPECT_LE(first, line);
    EXPECT_LT(line, first + text.SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN));
}

// A line of megabytes is shown cut, read-only, under a bar whose buttons lead to an
// editable text.
TEST_F(DocumentWidgetTest, TheLongLineBarsButtonsMakeTheTextEditable) {
    std::string json = "[0";
    // Numbers are added until the text is longer than kLongLineLimit, all on one line.
    for (int i = 1; json.size() <= kLongLineLimit; ++i) {
        json += "," + std::to_string(i);
    }
    json += "]";
    // Each button gets a fresh widget, since Open replaces the previous one.
    for (const char* button : {"btnFormatLongLines", "btnEditLongLines"}) {
        SCOPED_TRACE(button);
        Open(json);
        QTabWidget& pages = widget->Pages();
        QTabBar* tabs = pages.tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        ScintillaTextView& text = widget->Text();
        auto* bar = widget->findChild<QWidget*>("longLineBar");
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_TRUE(text.isReadOnly());
        // The line is shown cut into pieces of kCutPieceBytes, so a text 2.5 pieces long shows as
        // 2 + 1 = 3 lines.
        EXPECT_EQ(text.SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT),
                  static_cast<long>(json.size() / kCutPieceBytes + 1));
        EXPECT_TRUE(widget->findChild<QLabel*>("lblLongLine")->text().startsWith("Line 1 is "));

        auto* push = widget->findChild<QPushButton*>(button);
        ASSERT_NE(push, nullptr);
        QTest::mouseClick(push, Qt::LeftButton);
        EXPECT_FALSE(bar->isVisible());
        EXPECT_FALSE(text.isReadOnly());
        EXPECT_TRUE(text.hasFocus());
        const bool formatted = std::string_view(button) == "btnFormatLongLines";
        // The format button changes the text shown; the edit button shows the same text as the
        // file.
        EXPECT_EQ(text.GetText() == json, !formatted);
        // Neither button marks the document modified or leaves a step to undo.
        EXPECT_FALSE(Core().GetModified()) << "a layout for reading changes nothing";
        EXPECT_FALSE(Core().CanUndo());
        // A space typed at the end makes the tree stale, showing the text is now editable and tied
        // to the document.
        QTest::keyClick(&text, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(&text, " ");
        EXPECT_TRUE(Core().Document().TreeStale());
    }
}

TEST_F(DocumentWidgetTest, TheDefaultTypeColumnFitsItsTextsAndNewDefaultsReachOpenViews) {
    const QFont normal = QApplication::font();
    // At 9 and 20 points the default type column must be wider than the bold header "Node type"
    // and each listed type name in that font.
    for (const int points : {9, 20}) { // a large font stands for high scaling
        SCOPED_TRACE(points);
        QFont font = normal;
        font.setPointSize(points);
        QApplication::setFont(font);
        Open(R"({"a": 1})");
        QFont bold = font;
        bold.setBold(true);
        const int width = Tree().columnWidth(kTypeColumn);
        EXPECT_GT(width, QFontMetrics(bold).horizontalAdvance("Node type"));
        for (const char* name : {"Object", "String", "Integer", "Unknown"}) {
            EXPECT_GT(width, QFontMetrics(font).horizontalAdvance(name)) << name;
        }
        // The core's column record holds the same width as the view.
        EXPECT_EQ(Core().tree.columns[kTypeColumn].width, width);
    }
    // The font is restored before the checks below, which still use the last widget opened at 20
    // points.
    QApplication::setFont(normal);

    // Columns the user resized take the defaults changed in the settings on OK.
    Tree().horizontalHeader()->resizeSection(kNameColumn, 123);
    Tree().horizontalHeader()->resizeSection(kTypeColumn, 55);
    settings.tree.defaultTypeColumnWidth = 140;
    widget->ApplySettings();
    EXPECT_EQ(Tree().columnWidth(kTypeColumn), 140);
    EXPECT_EQ(Tree().columnWidth(kNameColumn), 123);
}

TEST_F(DocumentWidgetTest, TypeChangeOfABigObjectRemovesItsMembersOnTheTimer) {
    std::string members;
    // Builds 5000 members, m0 to m4999.
    for (int i = 0; i < 5000; ++i) {
        members += (i == 0 ? "\"m" : ",\"m") + std::to_string(i) + "\":" + std::to_string(i);
    }
    // With a limit of 10000 the object opens fully: root, o, its 5000 members and z make 5003
    // rows.
    settings.tree.autoExpandNodesCount = 10000;
    Open("{\"o\": {" + members + "}, \"z\": 0}");
    ASSERT_EQ(Model().rowCount(), 5003);
    Tree().SetCurrentCell(Node("$.o"), kTypeColumn);
    // F2 on the type column opens a list editor; End then picks its last entry.
    QTest::keyClick(&Tree(), Qt::Key_F2);
    auto* list = Tree().Editor().Control();
    ASSERT_NE(list, nullptr);
    QTest::keyClick(list, Qt::Key_End);
    QTest::keyClick(list, Qt::Key_Return); // "Null"
    EXPECT_EQ(Model().rowCount(), 5003);   // the members stay until the timer runs
    // Once the timer has run, only the root, o and z are left, three rows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Model().rowCount() == 3; }, 2000));
    EXPECT_EQ(Dump(), "root{o:null,z:0}");
    EXPECT_TRUE(RowsAgree());
}

} // namespace
} // namespace qn::test
