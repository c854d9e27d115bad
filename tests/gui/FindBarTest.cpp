// SPDX-License-Identifier: GPL-3.0-or-later
// The find bar in the main window, driven by keys: Ctrl+F, typing, Enter, F3, Escape.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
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

class FindBarTest : public ::testing::Test {
protected:
    void TearDown() override { window.reset(); }

    /// The main window with one document holding `json`, the tree focused.
    void Open(std::string_view json) {
        window = std::make_unique<MainWindow>(settings, std::vector<std::string>{},
                                              MainWindowDialogs{&messages, &files});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->Documents().count() > 0; }, 2000));
        View().Editor().SetJsonText(json);
        View().Tree().setFocus();
        QApplication::processEvents();
    }
    JsonEditorWidget& View() { return *window->DocumentWidget(window->Documents().currentIndex()); }
    FindBar& Bar() { return View().Find(); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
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
        return focused == kNoNode ? "none" : core.GetNodePath(focused);
    }
    bool CountShows(const QString& text) {
        return QTest::qWaitFor([&] { return Bar().CountText() == text; }, 3000);
    }

    LogSilencer silencer;
    TAppSettings settings;
    RecordingDialogs messages;
    RecordingFileDialogs files;
    std::unique_ptr<MainWindow> window;
};

TEST_F(FindBarTest, KeysFindTheNextAndPreviousNodeWrappingAndEscapeGoesBackToTheTree) {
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
    Key(Qt::Key_F3);
    EXPECT_EQ(Current(), "$.e");
    EXPECT_EQ(Bar().StatusText(), "");
    Key(Qt::Key_Enter);
    EXPECT_EQ(Current(), "$.a");
    EXPECT_EQ(Bar().StatusText(), "Wrapped to the top");
    Key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(Current(), "$.e");
    EXPECT_EQ(Bar().StatusText(), "Wrapped to the bottom");
    Key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(Current(), "$.b.d");
    EXPECT_TRUE(CountShows("2 of 3"));
    EXPECT_EQ(View().Tree().currentIndex().row(),
              View().Editor().tree.RowOf(View().Editor().tree.FocusedNode()));

    // Match case narrows it down; the found node's collapsed parent opens.
    View().Editor().tree.FullCollapse();
    QTest::mouseClick(Bar().findChild<QCheckBox*>("chbFindMatchCase"), Qt::LeftButton);
    EXPECT_TRUE(CountShows("2 matches")) << Bar().CountText().toStdString();
    Bar().FindEdit()->setFocus();
    Key(Qt::Key_A, Qt::ControlModifier);
    Type("HIT");
    Key(Qt::Key_Return);
    EXPECT_EQ(Current(), "$.b.d");
    EXPECT_GE(View().Editor().tree.RowOf(View().Editor().tree.FocusedNode()), 0);

    Key(Qt::Key_Escape);
    EXPECT_TRUE(Bar().isHidden());
    EXPECT_EQ(QApplication::focusWidget(), &View().Tree());
    // F3 with the bar closed goes on with the same text and leaves the keyboard in the tree.
    Key(Qt::Key_F3);
    EXPECT_TRUE(Bar().isVisible());
    EXPECT_EQ(QApplication::focusWidget(), &View().Tree());
    EXPECT_EQ(Current(), "$.b.d");
    EXPECT_EQ(Bar().StatusText(), "Wrapped to the top");
}

TEST_F(FindBarTest, BadPatternShowsRe2sErrorAndAMissSaysNoMatch) {
    Open(R"({"name":"value"})");
    Key(Qt::Key_F, Qt::ControlModifier);
    QTest::mouseClick(Bar().findChild<QCheckBox*>("chbFindRegex"), Qt::LeftButton);
    Bar().FindEdit()->setFocus();
    Type("(val");
    EXPECT_TRUE(CountShows("missing ): (val"));
    Key(Qt::Key_Return);
    EXPECT_EQ(Bar().CountText(), "missing ): (val");
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    Type("v.l");
    EXPECT_TRUE(CountShows("1 match"));
    Key(Qt::Key_Return);
    EXPECT_EQ(Current(), "$.name");
    EXPECT_TRUE(CountShows("1 of 1"));
    Type("zz");
    Key(Qt::Key_Return);
    EXPECT_EQ(Bar().CountText(), "No match");
    EXPECT_EQ(Current(), "$.name");
}

TEST_F(FindBarTest, OnTheTextPageTheBarSearchesTheText) {
    Open(R"({"a":"hit","b":"HIT"})");
    Key(Qt::Key_2, Qt::ControlModifier);
    ScintillaTextView& text = View().Text();
    ASSERT_EQ(QApplication::focusWidget(), &text);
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

} // namespace
} // namespace qn::test
