// SPDX-License-Identifier: GPL-3.0-or-later
// Go to path: Ctrl+G in the main window, the go-to box above the tree, real keys.
#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "diagnostics/Log.h"
#include "gui/GoToPathBar.h"
#include "gui/JsonEditorWidget.h"
#include "gui/JsonTreeView.h"
#include "gui/MainWindow.h"
#include "gui/TreeRowModel.h"
#include "platform/RecordingPorts.h"
#include "settings/Settings.h"

namespace qn::test {
namespace {

namespace fs = std::filesystem;

// Opens the main window on a temporary JSON file and exposes its first document, with helpers that
// press keys on whichever widget has the keyboard focus.
class GoToPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test runs started at the same time from sharing one
        // file.
        m_file = fs::temp_directory_path() / ("qn-goto-" + std::to_string(::getpid()) + ".json");
        // Far more rows than the window shows, so that going there has to scroll.
        std::string json = R"({"a.b":{"c":[1,2,3]},"items":[)";
        for (int i = 0; i < 500; ++i) {
            // Item i is {"name":"ni"}, with a comma before every item except the first: i = 0
            // gives {"name":"n0"}.
            json += (i > 0 ? "," : "") + std::string(R"({"name":"n)") + std::to_string(i) + "\"}";
        }
        json += "]}";
        // The temporary stream is flushed and closed at the end of this statement, before the
        // window reads the file.
        std::ofstream(m_file, std::ios::binary) << json;
        window = std::make_unique<MainWindow>(settings, std::vector<std::string>{m_file.string()},
                                              MainWindowDialogs{&messages, &files});
        window->resize(700, 400);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The file opens after the window is shown, so this waits up to 2 seconds for its tab.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->Documents().count() > 0; }, 2000));
        document = window->DocumentWidget(0);
        ASSERT_NE(document, nullptr);
    }
    void TearDown() override {
        // The window goes first, before its file is removed.
        window.reset();
        fs::remove(m_file);
    }

    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Sends the key to the current focus widget, which can change from one key to the next,
        // and processes events so the key's effects are done before the next check.
        QTest::keyClick(QApplication::focusWidget(), k, mods);
        QApplication::processEvents();
    }
    void type(const QString& text) {
        QTest::keyClicks(QApplication::focusWidget(), text);
        QApplication::processEvents();
    }
    GoToPathBar& Bar() { return document->GoToBar(); }
    // Returns the editor's path of the tree's current row, or "none" when no row is current.
    std::string CurrentPath() {
        const QModelIndex current = document->Tree().currentIndex();
        if (!current.isValid()) {
            return "none";
        }
        TfrmJsonEditor& core = document->Editor();
        return core.GetNodePath(document->Tree().RowModel().NodeAt(current.row()));
    }

    // Members are destroyed in reverse order, so the window, declared after the settings and the
    // recorders, is destroyed before them.
    LogSilencer silencer;
    TAppSettings settings;
    RecordingDialogs messages;
    RecordingFileDialogs files;
    std::unique_ptr<MainWindow> window;
    JsonEditorWidget* document = nullptr;

private:
    fs::path m_file;
};

TEST_F(GoToPathTest, CtrlGFindsTheNodeShowsErrorsInTheBoxAndEscapeCloses) {
    // Ctrl+2 shows the Text page, index 1, so Ctrl+G has to bring the Tree page back.
    key(Qt::Key_2, Qt::ControlModifier);
    ASSERT_EQ(document->Pages().currentIndex(), 1);

    // From the Text page: the Tree page comes, with the box and the keyboard in it.
    key(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(document->Pages().currentIndex(), 0);
    ASSERT_TRUE(Bar().isVisible());
    EXPECT_EQ(QApplication::focusWidget(), &Bar().PathEdit());

    // The item exists but has no "nme" member, so the error names that member and its parent's
    // path.
    type("$.items[480].nme");
    key(Qt::Key_Return);
    EXPECT_TRUE(Bar().isVisible());
    EXPECT_EQ(Bar().Error(), "No member 'nme' in $.items[480]");
    EXPECT_EQ(Bar().PathEdit().text(), "$.items[480].nme") << "the typed text stays";
    EXPECT_TRUE(messages.shown.empty()) << "no message box";

    // Two backspaces take off "me", leaving "$.items[480].n", and typing "ame" makes it
    // "$.items[480].name".
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    type("ame");
    EXPECT_EQ(Bar().Error(), "") << "an edit clears the error";
    // The keypad's Enter is taken like Return.
    key(Qt::Key_Enter);
    EXPECT_FALSE(Bar().isVisible());
    EXPECT_EQ(QApplication::focusWidget(), &document->Tree());
    EXPECT_EQ(CurrentPath(), "$.items[480].name");
    const QRect cell = document->Tree().visualRect(document->Tree().currentIndex());
    EXPECT_TRUE(document->Tree().viewport()->rect().contains(cell.center())) << "scrolled to it";

    // The box opens with the last path selected: typing replaces it. Escape closes it
    // and leaves the current node where it was.
    key(Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(Bar().isVisible());
    EXPECT_EQ(Bar().PathEdit().selectedText(), "$.items[480].name");
    // The "root" form with quoted names is accepted; the error gives the parent in its normal
    // form, $['a.b'].c, and the count of 3 items.
    type("root[\"a.b\"][\"c\"][7]");
    key(Qt::Key_Return);
    EXPECT_EQ(Bar().Error(), R"(No item [7] in $['a.b'].c (it has 3 items))");
    key(Qt::Key_Escape);
    EXPECT_FALSE(Bar().isVisible());
    EXPECT_EQ(QApplication::focusWidget(), &document->Tree());
    EXPECT_EQ(CurrentPath(), "$.items[480].name");

    key(Qt::Key_G, Qt::ControlModifier);
    type("$['a.b']['c'][2]");
    key(Qt::Key_Return);
    EXPECT_FALSE(Bar().isVisible());
    // In the path given back, brackets appear only where a name contains a dot: $['a.b'].c[2].
    EXPECT_EQ(CurrentPath(), "$['a.b'].c[2]");
}

} // namespace
} // namespace qn::test
