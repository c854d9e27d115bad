// SPDX-License-Identifier: GPL-3.0-or-later
// The main window drawn in Qt: menus, tabs and their mouse rules, close and drop.
#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "diagnostics/Log.h"
#include "editor/FormJsonEditor.h"
#include "gui/JsonEditorWidget.h"
#include "gui/JsonTreeView.h"
#include "gui/MainWindow.h"
#include "platform/RecordingPorts.h"
#include "settings/Settings.h"
#include "shell/FormMain.h"

namespace qn::test {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder and silenced logging; Start builds the window only when
// the test asks, so files can be written first.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Held by pointer so that TearDown can end it after the window is gone, keeping the
        // window's shutdown quiet as well.
        m_silencer = std::make_unique<LogSilencer>();
        m_folder = fs::temp_directory_path() / ("qn-mainwindow-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override {
        // The window goes first, since it refers to the settings and the recording dialogs, then
        // the silencer, then the folder.
        window.reset();
        m_silencer.reset();
        fs::remove_all(m_folder);
    }

    /// Shows the main window and waits for its start-up step.
    void Start(std::vector<std::string> commandLine = {}) {
        // Tests load messages.answers and files.answers before an action and read messages.shown
        // after it.
        window = std::make_unique<MainWindow>(settings, std::move(commandLine),
                                              MainWindowDialogs{&messages, &files});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Waits up to 2 seconds until the start-up step has made at least one tab.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Tabs().count() > 0; }, 2000));
    }
    std::string File(const std::string& name, std::string_view bytes = "{\"a\":[1,2]}") {
        const fs::path path = m_folder / name;
        // Writes exactly the given bytes with an explicit size; the default content is
        // {"a":[1,2]}.
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path.string();
    }
    /// A key pressed where the keyboard is, and what it sets off done.
    static void Key(Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(QApplication::focusWidget(), k, mods);
        QApplication::processEvents();
    }
    QTabWidget& Tabs() { return window->Documents(); }
    QTabBar& Bar() { return *Tabs().tabBar(); }
    QString Order() {
        QStringList names;
        for (int i = 0; i < Tabs().count(); ++i) {
            // Tab captions carry trailing spaces and a " *" for a modified document; trimming and
            // removing the mark leaves the bare name, e.g. "New1.json *     " gives "New1.json".
            names << Tabs().tabText(i).trimmed().remove(" *");
        }
        return names.join('|');
    }
    // The centre of a tab's rectangle, in the tab bar's own coordinates, where presses and
    // releases go.
    QPoint TabCentre(int index) { return Bar().tabRect(index).center(); }

    TAppSettings settings;
    RecordingDialogs messages;
    RecordingFileDialogs files;
    std::unique_ptr<MainWindow> window;

private:
    std::unique_ptr<LogSilencer> m_silencer;
    fs::path m_folder;
};

TEST_F(MainWindowTest, MenusCarryTheirCaptionsAndShortcuts) {
    Start();
    QStringList menus;
    for (QAction* action : window->menuBar()->actions()) {
        menus << action->text();
    }
    // The "&" in each caption marks its mnemonic letter.
    EXPECT_EQ(menus.join('|'), "&File|&Edit|&View|&Search|&Configuration|&Tools|&Help");
    struct Command {
        const char* name;
        const char* caption;
        const char* shortcut;
    };
    // Captions and shortcuts as QKeySequence::toString writes them; an empty shortcut means the
    // command has none.
    const Command commands[] = {
        {"actFileNew", "&New", "Ctrl+N"},
        {"actEditUndo", "&Undo", "Ctrl+Z"},
        {"actEditRedo", "&Redo", "Ctrl+Y"},
        {"actFileOpen", "&Open", "Ctrl+O"},
        {"actFileReload", "Reload file", ""},
        {"actFileSave", "Save", "Ctrl+S"},
        {"actFileSaveAs", "Save As...", "Ctrl+Shift+S"},
        {"actFileSaveAll", "Save All", ""},
        {"actFileClose", "&Close", "Ctrl+W"},
        {"actFileCloseAll", "C&lose All", ""},
        {"actFileExit", "E&xit", ""},
        {"miViewLog", "Log", ""},
        {"miFind", "Find...", "Ctrl+F"},
        {"miReplace", "Replace...", "Ctrl+H"},
        {"miFindNext", "Find next", "F3"},
        {"miFindPrevious", "Find previous", "Shift+F3"},
        {"miSettings", "&Settings", ""},
        {"miNodeStatistics", "Tree: node statistics", ""},
        {"actGoToPath", "&Go to path...", "Ctrl+G"},
        {"miAbout", "About", ""},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        QAction* action = window->Command(c.name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), c.caption);
        EXPECT_EQ(action->shortcut().toString(), c.shortcut);
    }
    QMenu* examples = window->menuBar()->findChild<QMenu*>("miHelpExamples");
    ASSERT_NE(examples, nullptr);
    // Ten example entries, the first with the caption shown.
    EXPECT_EQ(examples->actions().size(), 10);
    EXPECT_EQ(examples->actions().front()->text(), "Specto: \"glossary\"");
}

TEST_F(MainWindowTest, StartsWithANewDocumentAndCountsOn) {
    Start();
    EXPECT_EQ(Order(), "New1.json");
    // The caption ends in five spaces; the title's middle brackets are empty for this new
    // document.
    EXPECT_EQ(Tabs().tabText(0), "New1.json     ");
    EXPECT_EQ(window->windowTitle(), "[New1.json] - [] - Quillnode");
    // Ctrl+N adds New2.json and makes it the current tab.
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(Order(), "New1.json|New2.json");
    EXPECT_EQ(Tabs().currentIndex(), 1);
    EXPECT_EQ(window->windowTitle(), "[New2.json] - [] - Quillnode");
}

TEST_F(MainWindowTest, AnEditShowsInTitleAndCaptionWithinAWatchTick) {
    Start({File("a.json")});
    // The mark is set on the document model directly, not through the window, so the tab and title
    // have to pick it up on their own; the wait allows up to 2 seconds.
    window->DocumentWidget(0)->Editor().Document().SetModified();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tabs().tabText(0) == "a.json *     "; }, 2000));
    EXPECT_TRUE(window->windowTitle().startsWith("[a.json *] - ["));
}

TEST_F(MainWindowTest, TabsMoveFromPressToReleaseAndCloseByTheirButtons) {
    Start();
    // Three more new documents make New1.json to New4.json.
    for (int i = 0; i < 3; ++i) {
        window->Core().actFileNewExecute();
    }
    // A press on tab 0 and a release on tab 2 move New1.json to position 2, after New3.json.
    QTest::mousePress(&Bar(), Qt::LeftButton, {}, TabCentre(0));
    QTest::mouseRelease(&Bar(), Qt::LeftButton, {}, TabCentre(2));
    EXPECT_EQ(Order(), "New2.json|New3.json|New1.json|New4.json");
    // The right button moves tabs too: New4.json goes from position 3 to the front.
    QTest::mousePress(&Bar(), Qt::RightButton, {}, TabCentre(3));
    QTest::mouseRelease(&Bar(), Qt::RightButton, {}, TabCentre(0));
    EXPECT_EQ(Order(), "New4.json|New2.json|New3.json|New1.json");
    // A press and a release on the same tab leave the order as it is.
    QTest::mousePress(&Bar(), Qt::LeftButton, {}, TabCentre(1));
    QTest::mouseRelease(&Bar(), Qt::LeftButton, {}, TabCentre(1));
    EXPECT_EQ(Order(), "New4.json|New2.json|New3.json|New1.json");

    auto* closeButton = qobject_cast<QAbstractButton*>(Bar().tabButton(1, QTabBar::RightSide));
    ASSERT_NE(closeButton, nullptr);
    window->DocumentWidget(1)->Editor().Document().SetModified();
    // Answers are used in order. Cancel keeps the tab, so the same button still belongs to
    // New2.json for the second click, where No closes it without saving.
    messages.answers = {TMsgDlgBtn::mbCancel};
    closeButton->click();
    EXPECT_EQ(Order(), "New4.json|New2.json|New3.json|New1.json");
    EXPECT_EQ(messages.shown.back().text, "Save New2.json?");
    messages.answers = {TMsgDlgBtn::mbNo};
    closeButton->click();
    EXPECT_EQ(Order(), "New4.json|New3.json|New1.json");
}

// Undo and redo by their keys from the tree, with the step's name in the Edit menu and the
// title's mark following the history; on an edited Text page the keys are the text's own.
TEST_F(MainWindowTest, EditMenuUndoesAndRedoesByKeys) {
    const std::string path = File("u.json", "{\"a\":[1,2],\"b\":true}");
    Start({path});
    JsonEditorWidget& view = *window->DocumentWidget(0);
    TfrmJsonEditor& editor = view.Editor();
    // The JSON text of the root node, used to compare states of the document.
    const auto text = [&] { return editor.GetNodeJsonText(editor.tree.GetFirst()); };
    const std::string original = text();
    QMenu* edit = window->menuBar()->findChild<QMenu*>("miEdit");
    ASSERT_NE(edit, nullptr);
    // aboutToShow and aboutToHide are emitted by hand because the Undo and Redo captions and
    // enabled states are set as the menu opens; the result reads
    // "caption|enabled|caption|enabled", with 1 for enabled.
    const auto captions = [&] {
        emit edit->aboutToShow();
        const QString shown = window->Command("actEditUndo")->text() + "|" +
                              QString::number(int(window->Command("actEditUndo")->isEnabled())) +
                              "|" + window->Command("actEditRedo")->text() + "|" +
                              QString::number(int(window->Command("actEditRedo")->isEnabled()));
        emit edit->aboutToHide();
        return shown;
    };
    EXPECT_EQ(captions(), "&Undo|0|&Redo|0");

    view.Tree().setFocus();
    // The root's first child is "a", which Delete removes.
    const TNode a = editor.tree.FirstChild(editor.tree.GetFirst());
    editor.GoToNode(a);
    Key(Qt::Key_Delete);
    ASSERT_NE(text(), original);
    EXPECT_TRUE(window->windowTitle().startsWith("[u.json *]"));
    EXPECT_EQ(captions(), "&Undo Delete node|1|&Redo|0");

    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), original);
    EXPECT_EQ(editor.tree.FocusedNode(), a) << "the restored node is the current one";
    EXPECT_TRUE(window->windowTitle().startsWith("[u.json]")) << "back at the saved state";
    EXPECT_EQ(captions(), "&Undo|0|&Redo Delete node|1");
    // Ctrl+Y redoes; after the next Ctrl+Z, Ctrl+Shift+Z redoes as well.
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_NE(text(), original);
    Key(Qt::Key_Z, Qt::ControlModifier);
    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NE(text(), original);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), original);

    // The Text page's own undo takes back typing, not the tree's steps.
    Key(Qt::Key_2, Qt::ControlModifier);
    QWidget* typing = QApplication::focusWidget();
    ASSERT_NE(typing, nullptr);
    QTest::keyClicks(typing, " ");
    const std::string typed = editor.GetJsonText();
    // The Text page's Ctrl+Z takes back the typed space; the tree's redo step from the last Ctrl+Z
    // must still be there.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(editor.GetJsonText(), typed);
    EXPECT_TRUE(editor.Document().CanRedo()) << "the tree's history is untouched";
}

// Typing undone with Ctrl+Z back to the text leaves no mark and no step; Reload asks
// over unsaved changes, and Ctrl+Z takes it back.
TEST_F(MainWindowTest, TypingUndoneLeavesNoMarkAndReloadAsksAndUndoes) {
    const std::string path = File("r.json", "{\"a\":[1,2]}");
    Start({path});
    JsonEditorWidget& view = *window->DocumentWidget(0);
    TfrmJsonEditor& editor = view.Editor();
    // The title can change after the key is handled, so this polls for up to 2 seconds for the
    // prefix.
    const auto titled = [&](const char* start) {
        return QTest::qWaitFor([&] { return window->windowTitle().startsWith(start); }, 2000);
    };
    view.Tree().setFocus();
    Key(Qt::Key_2, Qt::ControlModifier);
    // Typing "x" on the Text page marks the document modified.
    QTest::keyClicks(QApplication::focusWidget(), "x");
    EXPECT_TRUE(titled("[r.json *]"));
    // Ctrl+Z brings the text back to the saved one, so the modified flag and the title's mark go
    // away.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(editor.GetModified());
    EXPECT_TRUE(titled("[r.json]"));
    Key(Qt::Key_1, Qt::ControlModifier);
    // Back on the Tree page, the round trip has left no undo step.
    EXPECT_FALSE(editor.CanUndo()) << "no step for the text as it was";

    view.Tree().setFocus();
    // Renaming "a" to "b" makes an unsaved change, so Reload asks kReloadQuestion, and Yes reloads
    // the text from disk.
    editor.tree.SetText(editor.tree.FirstChild(editor.tree.GetFirst()), kNameColumn, "b");
    messages.answers = {TMsgDlgBtn::mbYes};
    window->Command("actFileReload")->trigger();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, kReloadQuestion);
    EXPECT_EQ(editor.GetJsonText(), "{\"a\":[1,2]}");
    EXPECT_TRUE(titled("[r.json]"));
    view.Tree().setFocus();
    // Ctrl+Z after the reload brings back the renamed document, with the title's mark.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.GetJsonText(), "{\"b\":[1,2]}");
    EXPECT_TRUE(titled("[r.json *]"));
}

// The document keys reach the main window from the tree and from the text page, where the
// page control used to take Ctrl+Tab and Ctrl+Page Down for its own two pages.
TEST_F(MainWindowTest, KeysSwitchAndCloseDocumentsAndPages) {
    Start();
    window->Core().actFileNewExecute();
    window->Core().actFileNewExecute();
    ASSERT_EQ(Order(), "New1.json|New2.json|New3.json");
    // The page of the current document: 0 for the tree, 1 for the text.
    const auto page = [&] {
        return window->DocumentWidget(Tabs().currentIndex())->Pages().currentIndex();
    };
    ASSERT_EQ(Tabs().currentIndex(), 2);
    // From the last of three tabs Ctrl+Tab goes round to the first; Ctrl+Page Down goes forward,
    // Ctrl+Shift+Backtab back, and Ctrl+Page Up from the first goes round to the last.
    Key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(Tabs().currentIndex(), 0) << "round the end";
    Key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(Tabs().currentIndex(), 1);
    Key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Tabs().currentIndex(), 0);
    Key(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(Tabs().currentIndex(), 2);
    EXPECT_EQ(page(), 0);

    Key(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(page(), 1);
    Key(Qt::Key_Tab, Qt::ControlModifier); // from the text page as well
    EXPECT_EQ(Tabs().currentIndex(), 0);
    Key(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(Tabs().currentIndex(), 2);
    EXPECT_EQ(page(), 1);
    // Ctrl+1 brings the Tree page back.
    Key(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(page(), 0);

    // Ctrl+W closes the current tab, New3.json, which is unmodified, so nothing is asked.
    Key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(Order(), "New1.json|New2.json");
    window->DocumentWidget(0)->Editor().Document().SetModified();
    window->DocumentWidget(1)->Editor().Document().SetModified();
    // No answers for New1.json, which closes unsaved; Cancel answers for New2.json and stops Close
    // All, so New2.json stays.
    messages.answers = {TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel};
    window->Command("actFileCloseAll")->trigger();
    EXPECT_EQ(Order(), "New2.json") << "a Cancel stops Close All";
    messages.answers = {TMsgDlgBtn::mbNo};
    window->Command("actFileCloseAll")->trigger();
    EXPECT_EQ(Tabs().count(), 0);
}

TEST_F(MainWindowTest, TabContextMenuClosesTheTabUnderThePointer) {
    Start();
    window->Core().actFileNewExecute();
    // A point 50 pixels past the bar's right edge is on no tab, so no menu opens.
    emit Bar().customContextMenuRequested(QPoint(Bar().width() + 50, 1));
    EXPECT_FALSE(window->PopupDocuments().isVisible());
    emit Bar().customContextMenuRequested(TabCentre(0));
    EXPECT_TRUE(window->PopupDocuments().isVisible());
    // The Close item acts on the tab under the pointer, tab 0 with New1.json, though New2.json is
    // the current one.
    window->PopupDocuments().findChild<QAction*>("miDocumentsClose")->trigger();
    window->PopupDocuments().hide();
    EXPECT_EQ(Order(), "New2.json");
}

TEST_F(MainWindowTest, RecentFilesSubmenuIsRebuiltWhenTheFileMenuOpens) {
    // The "&" in the file name checks how menu and tab captions treat it.
    const std::string a = File("a&b.json");
    Start();
    // Opening the file in tab 1 and closing it again puts it in the recent-files list.
    window->Core().OpenFile(a);
    window->Core().CloseDocument(1);
    QMenu* file = window->menuBar()->findChild<QMenu*>("miFile");
    emit file->aboutToShow();
    const QList<QAction*> items = window->RecentFilesMenu().actions();
    // Four entries, the first the file and the second a separator.
    ASSERT_EQ(items.size(), 4);
    // The "&" is doubled so the menu shows it as a character, not as a mnemonic mark.
    EXPECT_EQ(items[0]->text(), QString::fromStdString(a).replace("&", "&&"));
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_FALSE(window->Command("actFileReload")->isEnabled()) << "New1.json has no file";
    items[0]->trigger();
    // The tab caption also shows the name with the "&" doubled.
    EXPECT_EQ(Order(), "New1.json|a&&b.json");
    window->RecentFilesMenu().findChild<QAction*>("miClearList")->trigger();
    // After Clear list, the submenu shows a placeholder entry.
    EXPECT_EQ(window->RecentFilesMenu().actions().front()->text(), "- empty -");
}

// With one document modified, an edit in another marks that one's tab and the title at
// once; Exit's question comes with its document in front.
TEST_F(MainWindowTest, EveryModifiedTabIsMarkedAndExitShowsTheDocumentItAsksAbout) {
    Start();
    window->DocumentWidget(0)->Editor().Document().SetModified();
    // A document modified before any other edits shows its mark right away, without a wait.
    ASSERT_EQ(Tabs().tabText(0), "New1.json *     ");
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
    }
    // A click on tab 3 makes New4.json current.
    QTest::mouseClick(&Bar(), Qt::LeftButton, {}, TabCentre(3));
    ASSERT_EQ(Tabs().currentIndex(), 3);
    JsonEditorWidget& fourth = *window->DocumentWidget(3);
    fourth.Editor().GoToNode(fourth.Editor().tree.GetFirst());
    // Adding a child to the root through the document's own menu is an edit; after processEvents,
    // tab 3 and the title carry the mark while New5.json does not.
    fourth.MenuAction("micAddChild")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(Tabs().tabText(3), "New4.json *     ");
    EXPECT_EQ(window->windowTitle(), "[New4.json *] - [] - Quillnode");
    EXPECT_EQ(Tabs().tabText(4), "New5.json     ");

    QTest::mouseClick(&Bar(), Qt::LeftButton, {}, TabCentre(4));
    // Close asks about each modified document in turn: No for New1.json, then Cancel for
    // New4.json, so close returns false.
    messages.answers = {TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel};
    EXPECT_FALSE(window->close());
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].text, "Save New4.json?");
    // The question about New4.json brought its tab to the front, though New5.json was current
    // before the close.
    EXPECT_EQ(Tabs().currentIndex(), 3) << "the document asked about last is in front";
}

TEST_F(MainWindowTest, CloseAsksAndACancelKeepsTheWindow) {
    Start();
    window->DocumentWidget(0)->Editor().Document().SetModified();
    messages.answers = {TMsgDlgBtn::mbCancel};
    // close returns false when the question gets Cancel, and the window stays visible.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    messages.answers = {TMsgDlgBtn::mbNo};
    bool closed = false;
    // Closed is emitted only when the close goes through; answering No lets it.
    QObject::connect(window.get(), &MainWindow::Closed, [&] { closed = true; });
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(closed);
}

TEST_F(MainWindowTest, DroppedFilesOpenInOrder) {
    const std::string a = File("a.json");
    const std::string b = File("b.json");
    Start();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)),
                  QUrl::fromLocalFile(QString::fromStdString(b))});
    // The drag-enter event has to be accepted for a drop to be taken.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(window.get(), &drop);
    // Dropped files open in the order of their URLs after New1.json, and the last one opened
    // becomes current.
    EXPECT_EQ(Order(), "New1.json|a.json|b.json");
    EXPECT_EQ(Tabs().currentIndex(), 2);
}

// Ctrl+S on a file too large for the text view that did not parse used to write an empty
// file; at the limit and one byte over, the file's bytes come back as they were.
TEST_F(MainWindowTest, CtrlSWritesAnUnparsableFileBackAsItWas) {
    // 10485760 is 10 × 1024 × 1024 bytes.
    for (const std::size_t size : {std::size_t{10485760}, std::size_t{10485761}}) {
        SCOPED_TRACE(size);
        std::string text = "[\n";
        // Each record is 30 bytes, so the loop stops less than 30 bytes past size - 40; with the
        // 6-byte tail the text is still a few bytes short of size.
        while (text.size() < size - 40) {
            text += " {\"id\": 1, \"name\": \"abcdef\"},\n";
        }
        // The comma after the last record, just before the closing bracket, is what makes the
        // parse fail.
        text += " {},\n]"; // a trailing comma near the end
        // Spaces inserted after "[\n" make up the rest, bringing the text to exactly size bytes.
        text.insert(2, size - text.size(), ' ');
        ASSERT_EQ(text.size(), size);
        const std::string big = File("big.json", text);
        Start({big});
        ASSERT_FALSE(messages.shown.empty());
        EXPECT_EQ(messages.shown[0].caption, "Text parsing failed");
        QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
        std::ifstream in(big, std::ios::binary);
        const std::string saved{std::istreambuf_iterator<char>(in), {}};
        // Comparing with == in EXPECT_TRUE means a failure prints only the written size, not two
        // texts of ten megabytes.
        EXPECT_TRUE(saved == text) << saved.size() << " bytes written";
        // Reset between sizes so the next Start builds a fresh window, and the shown list cleared
        // so messages.shown[0] refers to the next opening.
        window.reset();
        messages.shown.clear();
    }
}

TEST_F(MainWindowTest, CtrlSAsksBeforeItDropsTextAfterTheFirstValue) {
    // Not JSON Lines: the second value starts on the line where the first one ends.
    const std::string lines = File("lines.json", "{\"a\":\n 1} {\"b\": 2}\n");
    Start({lines});
    ASSERT_EQ(messages.shown.size(), 1u);
    // The message at the opening names the line where the extra text begins.
    EXPECT_THAT(messages.shown[0].text, ::testing::HasSubstr("from line 2."));
    TfrmJsonEditor& editor = window->DocumentWidget(0)->Editor();
    // A new value for the first child makes the document modified; No to the question about
    // dropping the rest keeps the file's bytes and leaves the document modified.
    editor.tree.SetText(editor.tree.FirstChild(editor.tree.GetFirst()), kValueColumn, "5");
    messages.answers = {TMsgDlgBtn::mbNo};
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_THAT(messages.shown.back().text,
                ::testing::StartsWith("The document's text goes on after its first JSON value"));
    std::ifstream in(lines, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"a\":\n 1} {\"b\": 2}\n");
    EXPECT_TRUE(editor.GetModified());
}

// A JSON Lines file says so in the title and on its tab; its records hang under the
// "lines" node.
TEST_F(MainWindowTest, AJsonLinesFileSaysSoInTheTitleAndTheTab) {
    const std::string log = File("log.jsonl", "{\"a\":1}\n{\"a\":2}\n");
    Start({log});
    // No message is shown: the file is read as JSON Lines.
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(Tabs().tabText(0), "log.jsonl (JSON Lines)     ");
    EXPECT_TRUE(window->windowTitle().startsWith("[log.jsonl (JSON Lines)] - ["));
    JsonTreeView& tree = window->DocumentWidget(0)->Tree();
    const QAbstractItemModel& rows = *tree.model();
    // Row 0's type column shows "lines", and the fourth row is named "[1]".
    EXPECT_EQ(rows.data(rows.index(0, kTypeColumn)).toString().trimmed(), "lines");
    EXPECT_EQ(rows.data(rows.index(3, kNameColumn)).toString().trimmed(), "[1]");
}

// A new document's first save, and the close question's save, onto a file that exists.
TEST_F(MainWindowTest, ChoosingAnExistingFileForANewDocumentAsksFirst) {
    // The existing file has the new document's name, and the save dialog's answer points at it.
    const std::string existing = File("New1.json", "[\"keep me\"]");
    Start();
    files.answers = {existing};
    messages.answers = {TMsgDlgBtn::mbNo};
    // Ctrl+S on the new document asks for a file, and choosing the existing one asks before
    // overwriting; No refuses.
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_THAT(messages.shown.back().text, ::testing::HasSubstr("already exists"));
    window->DocumentWidget(0)->Editor().Document().SetModified();
    files.answers = {existing};
    // On close, Yes to saving New1.json, then No to overwriting the existing file, so close
    // returns false, the window stays and the file keeps its bytes.
    messages.answers = {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo};
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    std::ifstream in(existing, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[\"keep me\"]");
}

} // namespace
} // namespace qn::test
