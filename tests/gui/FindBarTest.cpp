// SPDX-License-Identifier: GPL-3.0-or-later
// The find bar in the main window, driven by keys: Ctrl+F, Ctrl+H, typing, Enter, F3,
// Escape.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "diagnostics/Log.h"
#include "editor/FormJsonEditor.h"
#include "gui/FindBar.h"
#include "gui/JsonEditorWidget.h"
#include "gui/JsonTreeView.h"
#include "gui/MainWindow.h"
#include "gui/ScintillaTextView.h"
#include "platform/RecordingPorts.h"
#include "settings/Settings.h"

namespace qn::test {
namespace {

// Each test builds its own main window around a fresh settings object and recording dialogs, so no
// state carries over between tests.
class FindBarTest : public ::testing::Test {
protected:
    // The window is destroyed here, while the settings and the dialogs passed to it by address are
    // still alive.
    void TearDown() override { window.reset(); }

    /// The main window with one document holding `json`, the tree focused.
    void Open(std::string_view json) {
        // No file names are passed; the test waits up to two seconds for the window's first
        // document to exist, then loads the JSON through the editor core.
        window = std::make_unique<MainWindow>(settings, std::vector<std::string>{},
                                              MainWindowDialogs{&messages, &files});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->Documents().count() > 0; }, 2000));
        View().Editor().SetJsonText(json);
        View().Tree().setFocus();
        QApplication::processEvents();
    }
    // Always the document on the current tab, so the helpers follow whichever document is shown.
    JsonEditorWidget& View() { return *window->DocumentWidget(window->Documents().currentIndex()); }
    FindBar& Bar() { return View().Find(); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Keys go to whichever widget has focus, as real typing would, so the focus checks in the
        // tests matter; processing events lets the key's effects complete.
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        QApplication::processEvents();
    }
    void Type(const char* text) {
        QTest::keyClicks(QApplication::focusWidget(), text);
        QApplication::processEvents();
    }
    /// The path of the tree's current node.
    std::string Current() {
        TfrmJsonEditor& core = View().Editor();
        const TNode focused = core.tree.FocusedNode();
        // Gives "none" when no node is focused, otherwise a path such as "$.b.d".
        return focused == kNoNode ? "none" : core.GetNodePath(focused);
    }
    /// The document's text, written compactly from the tree.
    std::string Json() {
        TfrmJsonEditor& core = View().Editor();
        return core.GetNodeJsonText(core.tree.GetFirst());
    }
    void Click(const char* button) {
        QTest::mouseClick(Bar().findChild<QPushButton*>(button), Qt::LeftButton);
        QApplication::processEvents();
    }
    bool CountShows(const QString& text) {
        // Polls for up to three seconds with events processed and returns false on timeout, so the
        // count may be updated after the key press.
        return QTest::qWaitFor([&] { return Bar().CountText() == text; }, 3000);
    }

    LogSilencer silencer;
    TAppSettings settings;
    RecordingDialogs messages;
    RecordingFileDialogs files;
    std::unique_ptr<MainWindow> window;
};

TEST_F(FindBarTest, KeysFindTheNextAndPreviousNodeWrappingAndEscapeGoesBackToTheTree) {
    // Case-insensitively "hit" is found at $.a, $.b.d and $.e; the names and the numbers under "f"
    // do not contain it.
    Open(R"({"a":"hit","b":{"c":"no","d":"HIT"},"e":"hit","f":[1,2]})");
    ASSERT_TRUE(Bar().isHidden());
    Key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Bar().isVisible());
    EXPECT_EQ(QApplication::focusWidget(), Bar().FindEdit());
    Type("hit");
    EXPECT_TRUE(CountShows("3 matches"));

    Key(Qt::Key_Return);
    EXPECT_EQ(Current(), "$.a");
    EXPECT_TRUE(CountShows("1 of 3"));
    Key(Qt::Key_Return);
    EXPECT_EQ(Current(), "$.b.d");
    EXPECT_TRUE(View().Editor().tree.Selected(View().Editor().tree.FocusedNode()));
    // F3 steps forward like Enter; reaching the last match without wrapping leaves the status
    // empty.
    Key(Qt::Key_F3);
    EXPECT_EQ(Current(), "$.e");
    EXPECT_EQ(Bar().StatusText(), "");
    QApplication::processEvents();
    // The box width is taken before the wrap message appears, to prove that showing the message
    // does not resize the box.
    const int boxWidth = Bar().FindEdit()->width();
    Key(Qt::Key_Enter);
    EXPECT_EQ(Current(), "$.a");
    EXPECT_EQ(Bar().StatusText(), "Wrapped to the top");
    QApplication::processEvents();
    EXPECT_EQ(Bar().FindEdit()->width(), boxWidth) << "the status has its room already";
    // Shift+F3 from the first match wraps backwards to the last, $.e.
    Key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(Current(), "$.e");
    EXPECT_EQ(Bar().StatusText(), "Wrapped to the bottom");
    Key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(Current(), "$.b.d");
    EXPECT_TRUE(CountShows("2 of 3"));
    // The view's current row must follow the core tree's focused node.
    EXPECT_EQ(View().Tree().currentIndex().row(),
              View().Editor().tree.RowOf(View().Editor().tree.FocusedNode()));

    // Match case narrows it down; the found node's collapsed parent opens.
    View().Editor().tree.FullCollapse();
    QTest::mouseClick(Bar().findChild<QCheckBox*>("chbFindMatchCase"), Qt::LeftButton);
    // With case matched, "hit" only fits $.a and $.e, hence two matches.
    EXPECT_TRUE(CountShows("2 matches")) << Bar().CountText().toStdString();
    Bar().FindEdit()->setFocus();
    // Ctrl+A selects the whole find text so typing replaces it.
    Key(Qt::Key_A, Qt::ControlModifier);
    Type("HIT");
    Key(Qt::Key_Return);
    EXPECT_EQ(Current(), "$.b.d");
    // A row of at least 0 means the node is visible after the full collapse, so its parent was
    // opened.
    EXPECT_GE(View().Editor().tree.RowOf(View().Editor().tree.FocusedNode()), 0);

    Key(Qt::Key_Escape);
    EXPECT_TRUE(Bar().isHidden());
    EXPECT_EQ(QApplication::focusWidget(), &View().Tree());
    // F3 with the bar closed goes on with the same text and leaves the keyboard in the tree.
    Key(Qt::Key_F3);
    EXPECT_TRUE(Bar().isVisible());
    EXPECT_EQ(QApplication::focusWidget(), &View().Tree());
    EXPECT_EQ(Current(), "$.b.d");
    // "HIT" with case matched has one match, $.b.d itself, so the search wraps back to it.
    EXPECT_EQ(Bar().StatusText(), "Wrapped to the top");
}

TEST_F(FindBarTest, BadPatternShowsRe2sErrorAndAMissSaysNoMatch) {
    Open(R"({"name":"value"})");
    Key(Qt::Key_F, Qt::ControlModifier);
    QTest::mouseClick(Bar().findChild<QCheckBox*>("chbFindRegex"), Qt::LeftButton);
    Bar().FindEdit()->setFocus();
    Type("(val");
    // The count line shows the pattern's parse error while the regex option is on.
    EXPECT_TRUE(CountShows("missing ): (val"));
    Key(Qt::Key_Return);
    EXPECT_EQ(Bar().CountText(), "missing ): (val");
    // Four backspaces delete all four characters of "(val", leaving an empty box.
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    Type("v.l");
    // "v.l" matches the value "value" but not the name "name".
    EXPECT_TRUE(CountShows("1 match"));
    Key(Qt::Key_Return);
    EXPECT_EQ(Current(), "$.name");
    EXPECT_TRUE(CountShows("1 of 1"));
    Type("zz");
    Key(Qt::Key_Return);
    EXPECT_EQ(Bar().CountText(), "No match");
    // A miss leaves the current node where it was.
    EXPECT_EQ(Current(), "$.name");
}

TEST_F(FindBarTest, OnTheTextPageTheBarSearchesTheText) {
    Open(R"({"a":"hit","b":"HIT"})");
    // Ctrl+2 switches to the text page and puts the keyboard in the text view.
    Key(Qt::Key_2, Qt::ControlModifier);
    ScintillaTextView& text = View().Text();
    ASSERT_EQ(QApplication::focusWidget(), &text);
    // Starting at the top makes the first match found the first "hit".
    text.setCursorPosition(0, 0);
    Key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Bar().isVisible());
    EXPECT_EQ(QApplication::focusWidget(), Bar().FindEdit());
    Type("hit");
    const auto selectedAt = [&] {
        int lineFrom = 0;
        int indexFrom = 0;
        int lineTo = 0;
        int indexTo = 0;
        text.getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
        // The selection start is turned into an absolute position; the text is ASCII, so it equals
        // the QString index found below.
        return text.positionFromLineIndex(lineFrom, indexFrom);
    };
    const int first = static_cast<int>(text.text().indexOf("hit"));
    const int second = static_cast<int>(text.text().indexOf("HIT"));
    Key(Qt::Key_Return);
    EXPECT_EQ(text.selectedText(), "hit");
    EXPECT_EQ(selectedAt(), first);
    Key(Qt::Key_Return);
    EXPECT_EQ(selectedAt(), second);
    Key(Qt::Key_F3);
    // F3 from the last match wraps to the first.
    EXPECT_EQ(selectedAt(), first);
    EXPECT_EQ(Bar().StatusText(), "Wrapped to the top");
    Key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(selectedAt(), second);
    EXPECT_EQ(Bar().StatusText(), "Wrapped to the bottom");
    QTest::mouseClick(Bar().findChild<QCheckBox*>("chbFindMatchCase"), Qt::LeftButton);
    Bar().FindEdit()->setFocus();
    Key(Qt::Key_Return);
    EXPECT_EQ(text.selectedText(), "hit");
    // The text has no names and values: the choice between them is not offered.
    EXPECT_TRUE(Bar().findChild<QComboBox*>("cbFindIn")->isHidden());
    Key(Qt::Key_Escape);
    EXPECT_TRUE(Bar().isHidden());
    EXPECT_EQ(QApplication::focusWidget(), &text);
    Key(Qt::Key_1, Qt::ControlModifier);
    Key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(Bar().isVisible());
    EXPECT_FALSE(Bar().findChild<QComboBox*>("cbFindIn")->isHidden());
}

TEST_F(FindBarTest, CtrlHReplacesNodeByNodeOrAllAtOnceAndCtrlZUndoesReplaceAll) {
    // Set before the document is opened.
    settings.json.generateFormatted = false;
    Open(R"({"a":"cat","b":{"cat":"x"},"c":12,"d":"concat"})");
    // Marks the loaded document unmodified, so the title check and the last undo can prove the
    // state returns to saved.
    View().Editor().ClearModified(); // as if just saved
    ASSERT_FALSE(window->windowTitle().contains('*'));
    Key(Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(Bar().isVisible());
    EXPECT_TRUE(Bar().ReplaceShown());
    EXPECT_EQ(QApplication::focusWidget(), Bar().FindEdit());
    Type("cat");
    // A second Ctrl+H, with a text to find, goes on to the replacement.
    Key(Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), Bar().ReplaceEdit());
    Type("dog");
    // "cat" is the value of "a", the name under "b", and part of "concat": three matches.
    EXPECT_TRUE(CountShows("3 matches"));

    // Enter in the replacement: the first press goes to a match, the next replaces it.
    Key(Qt::Key_Return);
    EXPECT_EQ(Current(), "$.a");
    EXPECT_EQ(Json(), R"({"a":"cat","b":{"cat":"x"},"c":12,"d":"concat"})");
    // The second Enter replaces at $.a and moves on, leaving two matches.
    Key(Qt::Key_Return);
    EXPECT_EQ(Json(), R"({"a":"dog","b":{"cat":"x"},"c":12,"d":"concat"})");
    EXPECT_EQ(Current(), "$.b.cat");
    EXPECT_TRUE(CountShows("1 of 2"));

    Click("btnReplaceAll");
    EXPECT_EQ(Json(), R"({"a":"dog","b":{"dog":"x"},"c":12,"d":"condog"})");
    // Replace all counts what it changed: the remaining value "concat" and the name "cat".
    EXPECT_EQ(Bar().ReplaceStatusText(), "Replaced 1 value and 1 name");
    EXPECT_TRUE(CountShows("No match"));
    EXPECT_TRUE(window->windowTitle().contains('*'));
    // What Replace all did is told until its step is undone, and only on its page.
    View().Tree().setFocus();
    // Undo and redo are sent from the tree, where the document's undo keys act.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Bar().ReplaceStatusText(), "");
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Json(), R"({"a":"dog","b":{"dog":"x"},"c":12,"d":"condog"})");

    // A number that would stop being one is refused, in words that fit the bar.
    Bar().FindEdit()->setFocus();
    Key(Qt::Key_A, Qt::ControlModifier);
    Type("2");
    Click("btnReplaceAll");
    // "2" only matches inside the number 12; replacing it would give "1dog", so the value is
    // refused and nothing changes.
    EXPECT_EQ(Bar().ReplaceStatusText(), "Replaced 0 values and 0 names, refused 1 value");
    Click("btnReplace");
    // The first press goes to the match at $.c, and the second tries to replace it and is refused.
    Click("btnReplace");
    EXPECT_EQ(Current(), "$.c");
    EXPECT_EQ(Bar().ReplaceStatusText(), "\"1dog\" is not a number.");
    EXPECT_EQ(Json(), R"({"a":"dog","b":{"dog":"x"},"c":12,"d":"condog"})");

    Key(Qt::Key_Escape);
    ASSERT_EQ(QApplication::focusWidget(), &View().Tree());
    // Replace all undoes as one step, then the single replace at $.a, returning to the saved text
    // with no '*' in the title.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Json(), R"({"a":"dog","b":{"cat":"x"},"c":12,"d":"concat"})");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Json(), R"({"a":"cat","b":{"cat":"x"},"c":12,"d":"concat"})");
    EXPECT_FALSE(window->windowTitle().contains('*'));

    // Ctrl+F brings the bar back without the replace row.
    Key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(Bar().isVisible());
    // The replace row is hidden again though the bar kept its text.
    EXPECT_FALSE(Bar().ReplaceShown());
}

TEST_F(FindBarTest, OnTheTextPageReplaceAllIsOneUndoOfTheTextEditor) {
    Open(R"({"a":"hit","b":"HIT","c":"miss"})");
    Key(Qt::Key_2, Qt::ControlModifier);
    ScintillaTextView& text = View().Text();
    ASSERT_EQ(QApplication::focusWidget(), &text);
    const QString original = text.text();
    text.setCursorPosition(0, 0);
    Key(Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(Bar().ReplaceShown());
    Type("hit");
    Key(Qt::Key_H, Qt::ControlModifier);
    Type("ok");
    Key(Qt::Key_Return);
    EXPECT_EQ(text.selectedText(), "hit");
    // The first Enter only selects the match; the text is unchanged until the second.
    EXPECT_EQ(text.text(), original);
    Key(Qt::Key_Return);
    QString once = original;
    once.replace(once.indexOf("hit"), 3, "ok");
    EXPECT_EQ(text.text(), once);
    // Matching is case-insensitive here, so after replacing the first "hit" the next match is
    // "HIT".
    EXPECT_EQ(text.selectedText(), "HIT");

    Click("btnReplaceAll");
    // Only one match was left after the single replace.
    EXPECT_EQ(Bar().ReplaceStatusText(), "Replaced 1 match");
    QString all = original;
    all.replace("hit", "ok", Qt::CaseInsensitive);
    EXPECT_EQ(text.text(), all);

    text.setFocus();
    // One undo restores the text as it was before Replace all, so Replace all is a single step of
    // the text editor.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text.text(), once);
    // The tree takes the edited text when the page is left.
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Bar().ReplaceStatusText(), "Replaced 1 match");
    Key(Qt::Key_1, Qt::ControlModifier);
    // The status belongs to the text page; the tree page shows none.
    EXPECT_EQ(Bar().ReplaceStatusText(), "") << "the Tree page replaced nothing";
    settings.json.generateFormatted = false;
    EXPECT_EQ(Json(), R"({"a":"ok","b":"ok","c":"miss"})");
}

// Replace all undone back to the page's text leaves nothing for the tree to take.
TEST_F(FindBarTest, OnTheTextPageReplaceAllUndoneIsNoChange) {
    Open(R"({"a":"hit"})");
    View().Editor().ClearModified();
    Key(Qt::Key_2, Qt::ControlModifier);
    Key(Qt::Key_H, Qt::ControlModifier);
    Type("hit");
    Key(Qt::Key_H, Qt::ControlModifier);
    Type("ok");
    Click("btnReplaceAll");
    // The edit on the text page already marks the document modified.
    EXPECT_TRUE(View().Editor().GetModified());
    View().Text().setFocus();
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(View().Editor().GetModified());
    Key(Qt::Key_1, Qt::ControlModifier);
    // Undoing back to the loaded text leaves the tree nothing to take, so the tree has no step to
    // undo and stays unmodified.
    EXPECT_FALSE(View().Editor().CanUndo());
    EXPECT_FALSE(View().Editor().GetModified());
}

} // namespace
} // namespace qn::test
