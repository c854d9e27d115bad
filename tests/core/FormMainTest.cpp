// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's logic: start-up, tabs, title, file commands and their questions.
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ShellFixture.h"
#include "shell/Examples.h"

namespace qn::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Kind = TRecentMenuItem::Kind;

// TitleText puts the file name in brackets with " *" when modified, then its folder in brackets.
// An empty name gives only "[new file]", and a name with no folder gives empty brackets, as for
// "New1.json". The tab caption is the same name and mark followed by five spaces; for the empty
// name that leaves only the spaces.
TEST(FormMainText, TitleAndTabCaption) {
    struct Case {
        std::string_view fileName;
        bool modified;
        std::string_view title;
        std::string_view caption;
    };
    // "/a.json" shows that the root folder stays "/" rather than becoming empty. "/x/y z/b c.json"
    // shows that spaces in folder and file names are written as they are, without quotes.
    const Case cases[] = {
        {"/data/a.json", false, "[a.json] - [/data] - Quillnode", "a.json     "},
        {"/a.json", true, "[a.json *] - [/] - Quillnode", "a.json *     "},
        {"New1.json", false, "[New1.json] - [] - Quillnode", "New1.json     "},
        {"", false, "[new file] - Quillnode", "     "},
        {"/x/y z/b c.json", true, "[b c.json *] - [/x/y z] - Quillnode", "b c.json *     "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        EXPECT_EQ(TfrmMain::TitleText(c.fileName, c.modified), c.title);
        EXPECT_EQ(TfrmMain::TabCaptionText(c.fileName, c.modified), c.caption);
    }
    // The third argument marks a JSON Lines document. " (JSON Lines)" goes after the name and
    // before the modified mark, in both the title and the caption.
    EXPECT_EQ(TfrmMain::TitleText("/d/a.jsonl", true, true),
              "[a.jsonl (JSON Lines) *] - [/d] - Quillnode");
    EXPECT_EQ(TfrmMain::TabCaptionText("/d/a.jsonl", true, true), "a.jsonl (JSON Lines) *     ");
}

// An empty subclass, so these tests form their own suite on ShellFixture's setup. The tabs, frame,
// dialogs, fileDialogs, timers, progress, settings and log objects used below are its members.
class FormMain : public ShellFixture {};

// Sets out the full start-up order: the constructor, then showing the window, then the start-up
// timer firing.
TEST_F(FormMain, FirstStartShowsOneNewDocument) {
    // The fields are x, y, width, height and maximized. The checks below read left 10 and height
    // 500 back from the frame.
    settings.frmMain = {10, 20, 700, 500, true};
    // The window is built here directly rather than through start(), so the start-up timer can be
    // inspected before it has fired.
    main = std::make_unique<TfrmMain>(TfrmMainPorts{&tabs, &frame, &dialogs, &fileDialogs, &timers},
                                      settings, std::vector<std::string>{});
    // The first timer the constructor makes is the start-up timer. It is already enabled with
    // interval 50 before the window is shown.
    ManualTimer& startup = *timers.made.at(0);
    EXPECT_EQ(startup.interval, 50);
    EXPECT_TRUE(startup.enabled);
    EXPECT_EQ(frame.title, "Quillnode");

    main->FormShow();
    // The second FormShow must neither reapply the bounds nor attach the log again. logAttached
    // stays 1 and the log holds a single line.
    main->FormShow(); // a second showing repeats nothing
    EXPECT_EQ(frame.bounds.left, 10);
    EXPECT_EQ(frame.bounds.height, 500);
    EXPECT_TRUE(frame.maximized);
    EXPECT_EQ(frame.logAttached, 1);
    EXPECT_THAT(log, ElementsAre("Application started"));

    // Firing the timer disables it, so start-up runs once. With no files given it opens one new
    // document whose text is "{\n}", and it shows no message.
    startup.Fire();
    EXPECT_FALSE(startup.enabled);
    EXPECT_EQ(tabs.Names(), "New1.json");
    EXPECT_EQ(tabs.active, 0);
    EXPECT_EQ(frame.title, "[New1.json] - [] - Quillnode");
    EXPECT_EQ(tabs.tabs[0]->caption, "New1.json     ");
    EXPECT_EQ(tabs.Document(0).GetJsonText(), "{\n}");
    EXPECT_TRUE(dialogs.shown.empty());
}

// The stored list holds an existing file, a missing one, a second existing file, a repeat of the
// first, and the test folder itself. Only a and b open, once each and in stored order.
TEST_F(FormMain, StartUpReopensExistingLastFilesThenTheCommandLineFile) {
    const std::string a = file("a.json");
    const std::string b = file("b.json");
    settings.general.loadLastFilesOnStart = true;
    settings.general.lastOpenFiles = {a, path("gone.json"), b, a, path("")};
    // The first command-line name, a, is already open from the list, so its tab becomes active
    // instead of opening twice. The second name is not opened, and the log shows only the first.
    start({a, "ignored.json"});
    EXPECT_EQ(tabs.Names(), a + "|" + b);
    EXPECT_EQ(tabs.active, 0) << "the command-line file is active";
    EXPECT_TRUE(dialogs.shown.empty()) << "missing reopened files are skipped silently";
    EXPECT_EQ(log.front(), "Application started");
    EXPECT_EQ(log.back(), "Opening [" + a + "] passed from command line");
}

// lastOpenFiles is set but ignored, because loadLastFilesOnStart is left at its default.
TEST_F(FormMain, MissingCommandLineFileIsReportedAndANewDocumentOpens) {
    settings.general.lastOpenFiles = {file("a.json")}; // not reopened: the option is off
    start({path("missing.json")});
    ASSERT_EQ(dialogs.shown.size(), 1U);
    EXPECT_EQ(dialogs.shown[0].caption, "Cannot read file");
    EXPECT_EQ(dialogs.shown[0].text,
              "Failed to read " + path("missing.json") + "\nThe file does not exist.");
    // The opening's progress display went off the screen before the message.
    ASSERT_EQ(progress.displays.size(), 1U);
    // There is exactly one progress display, and it is already hidden when the error shows. The
    // failed open then falls back to a new document and adds nothing to the recent files.
    EXPECT_TRUE(progress.displays[0].hidden);
    EXPECT_EQ(tabs.Names(), "New1.json");
    EXPECT_TRUE(settings.mruJson.Items().empty()) << "a file that did not open";
}

// Closing New1 and New2 does not reset the counter, so the next new document is New3. With no tab
// left the title falls back to the bare program name.
TEST_F(FormMain, NewDocumentNamesCountOnAfterClosing) {
    start();
    main->actFileNewExecute();
    main->CloseDocument(1);
    main->CloseDocument(0);
    EXPECT_EQ(tabs.TabCount(), 0);
    EXPECT_EQ(frame.title, "Quillnode");
    main->actFileNewExecute();
    EXPECT_EQ(tabs.Names(), "New3.json");
}

TEST_F(FormMain, OpeningAnOpenFileActivatesItsTabAndLeavesTheRecentList) {
    const std::string a = file("a.json");
    const std::string b = file("b.json");
    start();
    // The file dialog's answers are used in order, one per open command: a, then b, then a again.
    fileDialogs.answers = {a, b, a};
    main->actFileOpenExecute();
    main->actFileOpenExecute();
    // After two opens the tabs are New1, a and b, and the newest tab, b, is active. Its folder
    // appears in the title.
    EXPECT_EQ(tabs.active, 2);
    EXPECT_EQ(tabs.tabs[2]->caption, "b.json     ");
    EXPECT_EQ(frame.title, "[b.json] - [" + fs::path(b).parent_path().string() + "] - Quillnode");
    settings.mruJson.AddRecent(path("other.json"));
    // Reopening a only activates tab 1 and opens no new tab. Items() lists the oldest entry first,
    // so a staying ahead of "other.json" shows that reopening an open file does not move it to the
    // newest place.
    main->actFileOpenExecute();
    EXPECT_EQ(tabs.Names(), "New1.json|" + a + "|" + b);
    EXPECT_EQ(tabs.active, 1);
    EXPECT_THAT(settings.mruJson.Items(), ElementsAre(a, b, path("other.json")));
}

// A path given relative to where the program started names the same file from anywhere:
// it is stored absolute, and every name of an open file finds its tab.
TEST_F(FormMain, EveryDocumentPathIsAbsoluteAndOneFileIsOneTab) {
    // Builds three other names for work/t.json: a symbolic link to its folder, a relative symbolic
    // link beside it, and a hard link.
    fs::create_directories(path("work/sub"));
    const std::string t = file("work/t.json");
    fs::create_symlink(path("work"), path("linked-folder"));
    fs::create_symlink("t.json", path("work/t-link.json"));
    fs::create_hard_link(t, path("work/t-hard.json"));
    const fs::path started = fs::current_path();
    // Relative names resolve against the current folder, so the test moves there only while
    // start() opens "work/t.json". It restores the old folder at once, and the stored name is
    // still absolute.
    fs::current_path(path(""));
    start({"work/t.json"});
    fs::current_path(started);
    EXPECT_EQ(tabs.Names(), t);
    EXPECT_THAT(settings.mruJson.Items(), ElementsAre(t));
    EXPECT_EQ(frame.title, "[t.json] - [" + path("work") + "] - Quillnode");

    // Each name, whether it differs by "..", by "./", by a linked folder, by a linked file or by a
    // hard link, reaches the same file. So opening it activates tab 0, and the new document made
    // that round (tab 1) is closed again.
    for (const std::string& name :
         {t, path("work/sub/../t.json"), path("./work/t.json"), path("linked-folder/t.json"),
          path("work/t-link.json"), path("work/t-hard.json")}) {
        SCOPED_TRACE(name);
        main->actFileNewExecute();
        main->OpenFile(name);
        EXPECT_EQ(tabs.active, 0);
        main->CloseDocument(1);
    }
    EXPECT_EQ(tabs.Names(), t);
    EXPECT_THAT(settings.mruJson.Items(), ElementsAre(t));
    EXPECT_TRUE(dialogs.shown.empty());
    // DocumentPath resolves a linked folder even for a file that does not exist yet. A symbolic
    // link to a file keeps its own name, yet the loop above shows it still finds t's tab, so a tab
    // is matched by file rather than by name text.
    EXPECT_EQ(TfrmMain::DocumentPath(path("linked-folder/new.json")), path("work/new.json"));
    EXPECT_EQ(TfrmMain::DocumentPath(path("work/t-link.json")), path("work/t-link.json"))
        << "a linked file keeps its own name";
}

// Save As onto a file open in another tab replaces it only when the user agrees that the
// other tab closes; the file is then one tab again.
TEST_F(FormMain, SaveAsOntoAFileOpenInAnotherTabClosesThatTabWhenTheUserAgrees) {
    const std::string a = file("a.json", "[1]");
    start({a});
    main->actFileNewExecute();
    tabs.Document(1).SetJsonText("[\"new\"]");
    const std::string question =
        "File: \n" + a + "\nis open in another tab. Save over it and close that tab?";
    // "./a.json" names the same file as the open tab 0, so the question about the other tab is
    // asked. The answer No leaves the file and both tabs untouched, and the new document keeps its
    // mark.
    fileDialogs.answers = {path("./a.json")};
    dialogs.answers = {TMsgDlgBtn::mbNo};
    main->actFileSaveAsExecute();
    EXPECT_EQ(lastMessage(), question);
    EXPECT_EQ(read(a), "[1]");
    EXPECT_EQ(tabs.Names(), a + "|New1.json*");

    // With unsaved changes in the other tab, the question says they go.
    tabs.Document(0).Document().SetModified();
    fileDialogs.answers = {a};
    dialogs.answers = {TMsgDlgBtn::mbYes};
    main->actFileSaveAsExecute();
    EXPECT_EQ(lastMessage(), question + "\nIts unsaved changes will be lost.");
    // Agreeing closes tab 0 and writes the new text. No separate overwrite question is asked,
    // which is why only two dialogs appear in all. The saved document, now named a, is the only
    // tab and shows no mark.
    EXPECT_EQ(dialogs.shown.size(), 2u) << "no second question about replacing the file";
    EXPECT_EQ(read(a), "[\"new\"]");
    EXPECT_EQ(tabs.Names(), a);
    EXPECT_EQ(tabs.active, 0);
    EXPECT_EQ(tabs.tabs[0]->caption, "a.json     ");
}

// A file with no bytes counts as a failed read: the error is shown, no tab opens and the recent
// list stays empty.
TEST_F(FormMain, EmptyFileOpensNoTabAndIsNoRecentFile) {
    const std::string empty = file("empty.json", "");
    start();
    main->OpenFile(empty);
    EXPECT_EQ(tabs.Names(), "New1.json");
    EXPECT_EQ(dialogs.shown.back().caption, "Cannot read file");
    EXPECT_TRUE(settings.mruJson.Items().empty()); // it did not open
}

TEST_F(FormMain, DroppedFilesOpenInOrderTheLastActive) {
    const std::string a = file("a.json");
    const std::string c = file("c.json");
    start();
    // A name that cannot be opened produces one message, and the files after it still open. The
    // files open in the dropped order, and the last one opened ends up active.
    main->FormDropFiles({a, path("folder-or-missing"), c});
    EXPECT_EQ(tabs.Names(), "New1.json|" + a + "|" + c);
    EXPECT_EQ(tabs.active, 2);
    EXPECT_EQ(dialogs.shown.size(), 1U);
}

TEST_F(FormMain, SaveWritesTheDocumentBytesAndClearsTheMarks) {
    const std::string a = file("a.json", "{\"a\": 1}");
    start({a});
    // SetModified alone changes the stored state. RefreshModifiedMark is what brings the title's "
    // *" up to date.
    tabs.Document(0).Document().SetModified();
    main->RefreshModifiedMark();
    EXPECT_EQ(frame.title, "[a.json *] - [" + fs::path(a).parent_path().string() + "] - Quillnode");
    EXPECT_EQ(tabs.tabs[0]->caption, "a.json *     ");
    // The save writes the loaded bytes unchanged, without reformatting. It clears the tab's mark
    // itself, while the title needs one more RefreshModifiedMark.
    main->actFileSaveExecute();
    EXPECT_EQ(read(a), "{\"a\": 1}") << "the document's text, byte for byte";
    EXPECT_EQ(tabs.tabs[0]->caption, "a.json     ");
    main->RefreshModifiedMark();
    EXPECT_EQ(frame.title, "[a.json] - [" + fs::path(a).parent_path().string() + "] - Quillnode");
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(FormMain, OpenAndSaveReportProgressAndACancelLeavesEverythingAsItWas) {
    std::string items = "[0";
    // "[0" followed by 399,999 items of ",12345", six bytes each, makes 400,000 numbers and about
    // 2.4 MB, which is enough for several progress reports.
    for (int i = 1; i < 400'000; ++i) {
        items += ",12345";
    }
    const std::string big = file("big.json", items + "]"); // 2.4 MB, 400,000 nodes
    start();
    const int tabsBefore = tabs.TabCount();

    // The progress display cancels when it receives its third report. The cancelled open leaves no
    // tab, no recent entry and no message, and its display is closed.
    progress.cancelAtReport = 3;
    main->OpenFile(big);
    EXPECT_EQ(tabs.TabCount(), tabsBefore) << "no tab";
    EXPECT_TRUE(settings.mruJson.Items().empty()) << "not a recent file";
    EXPECT_TRUE(dialogs.shown.empty()) << "a cancel is no error";
    ASSERT_EQ(progress.displays.size(), 1u);
    EXPECT_EQ(progress.displays[0].caption, "Opening big.json");
    EXPECT_TRUE(progress.displays[0].closed);

    progress.cancelAtReport = 0;
    main->OpenFile(big);
    ASSERT_EQ(tabs.TabCount(), tabsBefore + 1);
    const auto& reports = progress.displays.back().reports;
    ASSERT_GE(reports.size(), 4u) << "the read, then every MiB read into nodes";
    EXPECT_LE(reports.front().first, 100u) << "the read comes first";
    // Each report is a pair of done and total, with the total fixed at 1000. The done values never
    // decrease, start at 100 or below with the read and end above 900.
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_LE(reports[i - 1].first, reports[i].first);
        EXPECT_EQ(reports[i].second, 1000u);
    }
    EXPECT_GT(reports.back().first, 900u);

    // Saving from the tree reports the nodes written; a cancel keeps the old file.
    TfrmJsonEditor& view = tabs.Document(tabs.TabCount() - 1);
    view.Document().SetTextViewStale(true);
    view.Document().SetModified();
    // Writing "old" to the file makes it differ from what was loaded, so the save first asks
    // whether to overwrite. The answer Yes lets it go on.
    WriteFileText(big, "old");
    // The count is set past the reports the two openings made (three, then reports.size()), so the
    // cancel comes with the save's first report.
    progress.cancelAtReport = static_cast<int>(reports.size()) + 3 + 1;
    dialogs.answers = {TMsgDlgBtn::mbYes}; // the file changed on disk: overwrite it
    main->actFileSaveExecute();
    // The cancelled save leaves the file on disk as "old" and the document still modified. It
    // shows no message besides the overwrite question.
    EXPECT_EQ(read(big), "old");
    EXPECT_TRUE(view.GetModified());
    ASSERT_EQ(dialogs.shown.size(), 1u) << "nothing but the question";
    EXPECT_THAT(dialogs.shown[0].text, StartsWith("The file has changed on disk"));
    EXPECT_EQ(progress.displays.back().caption, "Saving big.json");
    EXPECT_TRUE(progress.displays.back().closed);
}

TEST_F(FormMain, SaveOfANewDocumentAsksForANameAndACancelKeepsItModified) {
    start();
    tabs.Document(0).Document().SetModified();
    // The file dialog has no answer, which stands for a cancel. The proposed name is the
    // document's own, and the document stays modified.
    main->actFileSaveExecute(); // no answer: cancelled
    EXPECT_THAT(fileDialogs.proposedNames, ElementsAre("New1.json"));
    EXPECT_EQ(tabs.Names(), "New1.json*");
    fileDialogs.answers = {path("saved.json")};
    // Once a name is chosen, the tab takes the absolute name, the document is tied to that file
    // and its text "{\n}" is written.
    main->actFileSaveExecute();
    EXPECT_EQ(tabs.Names(), path("saved.json"));
    EXPECT_TRUE(tabs.Document(0).HasFile());
    EXPECT_EQ(read(path("saved.json")), "{\n}");
    EXPECT_THAT(settings.mruJson.Items(), ElementsAre(path("saved.json")))
        << "a name chosen in the save dialog joins the recent files";
}

// "/elsewhere/old.json" is made recent before start-up, so it is the only source of a folder for
// the first open dialog.
TEST_F(FormMain, FileDialogsStartInTheDocumentsFolderElseTheLastOneUsed) {
    const std::string a = file("a.json");
    const std::string folder = fs::path(a).parent_path().string();
    fs::create_directory(path("sub"));
    settings.mruJson.AddRecent("/elsewhere/old.json");
    start();
    main->actFileOpenExecute(); // a new document: the folder of the most recent file
    main->OpenFile(a);
    main->actFileOpenExecute(); // the active document's folder
    main->actFileNewExecute();
    main->actFileOpenExecute(); // a new document again: the folder last opened from
    // Three open dialogs give three folders. Choosing a file in the dialog and opening one by
    // OpenFile both count as "last opened from".
    EXPECT_THAT(fileDialogs.openFolders, ElementsAre("/elsewhere", folder, folder));

    // Save As proposes a new document's name in that folder; the name chosen becomes recent
    // and its folder the last one used.
    const std::string newName = tabs.Document(tabs.active).GetFileName();
    fileDialogs.answers = {path("sub/b.json")};
    main->actFileSaveAsExecute();
    EXPECT_EQ(fileDialogs.proposedNames.back(), folder + "/" + newName);
    // Items() keeps the newest entry last, so the name just saved is at its back.
    EXPECT_EQ(settings.mruJson.Items().back(), path("sub/b.json"));
    main->actFileNewExecute();
    // A cancelled Save As still proposes a name, now in "sub", the folder of the last save. Save
    // dialogs do not add to openFolders, which stays at the three open dialogs.
    main->actFileSaveAsExecute(); // cancelled
    EXPECT_EQ(fileDialogs.openFolders.size(), 3U);
    EXPECT_THAT(fileDialogs.proposedNames.back(), StartsWith(path("sub") + "/New"));
    // Both dialogs offer JSON files first, then all files.
    EXPECT_THAT(fileDialogs.filters, Each(Eq(kFileDialogFilter)));
    // All five dialogs, three open and two save, used the same filter.
    EXPECT_EQ(fileDialogs.filters.size(), 5U);
}

TEST_F(FormMain, FailedSaveKeepsTheDocumentAsItWasAndSaveAllGoesOn) {
    start();
    main->actFileNewExecute();
    main->actFileNewExecute();
    for (int tab = 0; tab < 3; ++tab) {
        tabs.Document(tab).Document().SetModified();
    }
    // The three documents meet three outcomes in tab order: a folder that does not exist, a
    // cancelled dialog and a good name. Save All goes on past the first two.
    fileDialogs.answers = {path("no-such-folder/a.json"), std::nullopt, path("c.json")};
    main->actFileSaveAllExecute();
    EXPECT_THAT(fileDialogs.proposedNames, ElementsAre("New1.json", "New2.json", "New3.json"));
    EXPECT_EQ(tabs.Names(), "New1.json*|New2.json*|" + path("c.json"));
    // Only the failed write gives a message, an error naming the path. The cancel gives none. The
    // failed save does not create the missing folder and leaves New1 modified.
    ASSERT_EQ(dialogs.shown.size(), 1U);
    EXPECT_EQ(dialogs.shown[0].icon, TMsgDlgType::mtError);
    EXPECT_THAT(dialogs.shown[0].text, StartsWith("Failed to save file. \n"));
    EXPECT_THAT(dialogs.shown[0].text, HasSubstr("no-such-folder/a.json"));
    EXPECT_FALSE(fs::exists(path("no-such-folder")));
}

TEST_F(FormMain, SaveAllWritesOnlyModifiedDocuments) {
    // Unchanged: a file in the user's own layout, one deleted outside the program, and a
    // new document; only the modified file is written, and no file dialog opens.
    const std::string kept = file("kept.json", "{ \"k\" :1 }");
    const std::string gone = file("gone.json", "[]");
    const std::string changed = file("changed.json", "[1]");
    start({kept});
    main->OpenFile(gone);
    main->OpenFile(changed);
    main->actFileNewExecute();
    // A file deleted outside the program, in a tab with no changes, is not recreated by Save All.
    fs::remove(gone);
    ASSERT_EQ(tabs.Names(), kept + "|" + gone + "|" + changed + "|New1.json");
    tabs.Document(2).SetJsonText("[2]");
    ASSERT_TRUE(tabs.Document(2).GetModified());
    main->actFileSaveAllExecute();
    EXPECT_EQ(read(kept), "{ \"k\" :1 }");
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_EQ(read(changed), "[2]");
    // The unmodified new document is skipped without a save dialog. The only written file is the
    // one changed through SetJsonText.
    EXPECT_TRUE(fileDialogs.proposedNames.empty());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(tabs.Names(), kept + "|" + gone + "|" + changed + "|New1.json");
}

TEST_F(FormMain, SaveAsAsksBeforeOverwritingAnExistingFile) {
    const std::string existing = file("existing.json", "old");
    start();
    tabs.Document(0).Document().SetModified();
    // Both Save As runs pick the same existing file. The first is answered No, the second Yes.
    fileDialogs.answers = {existing, existing};
    dialogs.answers = {TMsgDlgBtn::mbNo, TMsgDlgBtn::mbYes};
    main->actFileSaveAsExecute();
    // Declining keeps the old bytes and leaves the document unnamed and modified. The question's
    // caption is the current window title.
    EXPECT_EQ(read(existing), "old");
    EXPECT_EQ(tabs.Names(), "New1.json*");
    EXPECT_EQ(dialogs.shown[0].text, "File: \n" + existing +
                                         "\nalready exists, file will be overwritten.\r\n"
                                         "Are you sure you want to continue?");
    EXPECT_EQ(dialogs.shown[0].caption, frame.title);
    main->actFileSaveAsExecute();
    // Agreeing writes the new document's text and gives the tab and title the chosen file's name.
    EXPECT_EQ(read(existing), "{\n}");
    EXPECT_EQ(tabs.Names(), existing);
    EXPECT_EQ(frame.title,
              "[existing.json] - [" + fs::path(existing).parent_path().string() + "] - Quillnode");
}

TEST_F(FormMain, SaveOfAnInvalidDocumentWritesNothing) {
    const std::string a = file("a.json", "{\"a\":1,\"b\":2}");
    start({a});
    TfrmJsonEditor& view = tabs.Document(0);
    const TNode b = view.tree.NextSibling(view.tree.FirstChild(view.tree.GetFirst()));
    // Renaming the second member to "a" gives the object two members with the same name. The text
    // view is then marked stale, so the save must write from the tree and fails.
    view.tree.SetText(b, kNameColumn, "a"); // the tree holds what no JSON text can
    view.Document().SetTextViewStale(true);
    view.Document().SetModified();
    main->actFileSaveExecute();
    // The failed generation writes nothing and shows a warning, not an error. The tab keeps its
    // mark.
    EXPECT_EQ(read(a), "{\"a\":1,\"b\":2}");
    ASSERT_EQ(dialogs.shown.size(), 1U);
    EXPECT_THAT(dialogs.shown[0].text, StartsWith("Failed to generate JSON. \n"));
    EXPECT_EQ(dialogs.shown[0].icon, TMsgDlgType::mtWarning);
    EXPECT_EQ(tabs.Names(), a + "*");
}

TEST_F(FormMain, ProgramCloseAsksInTabOrderAndCancelKeepsEverything) {
    const std::string a = file("a.json");
    start();
    main->OpenFile(a);
    main->actFileNewExecute();
    for (int tab = 0; tab < 3; ++tab) {
        tabs.Document(tab).Document().SetModified();
    }
    frame.bounds = {5, 6, 640, 480};
    // The three questions come in tab order: New1 is answered Yes and saved through the file
    // dialog to first.json, a is answered No, and New2 is answered Cancel, which stops the close.
    dialogs.answers = {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel};
    fileDialogs.answers = {path("first.json")};
    // The cancelled close keeps every tab, but the earlier Yes has already saved New1 as
    // first.json. The window geometry is stored while lastOpenFiles stays empty.
    EXPECT_FALSE(main->FormCloseQuery());
    EXPECT_EQ(tabs.Names(), path("first.json") + "|" + a + "*|New2.json*");
    EXPECT_EQ(read(path("first.json")), "{\n}");
    EXPECT_EQ(dialogs.shown[0].caption, "Save file?");
    EXPECT_EQ(dialogs.shown[0].text, "Save New1.json?");
    EXPECT_EQ(dialogs.shown[1].text, "Save " + a + "?");
    EXPECT_EQ(tabs.active, 2) << "each question brings its document to the front";
    EXPECT_TRUE(settings.general.lastOpenFiles.empty()) << "a cancelled close stores nothing";
    EXPECT_EQ(settings.frmMain.x, 5);
    EXPECT_EQ(settings.frmMain.width, 640);

    // first.json no longer has changes, so only a and New2 are asked about. With both answered No
    // the close goes ahead. lastOpenFiles keeps the two documents that have files, in tab order,
    // and leaves out New2.
    dialogs.answers = {TMsgDlgBtn::mbNo, TMsgDlgBtn::mbNo};
    EXPECT_TRUE(main->FormCloseQuery());
    EXPECT_THAT(settings.general.lastOpenFiles, ElementsAre(path("first.json"), a));
}

TEST_F(FormMain, CloseQuestionKeepsTheDocumentWhenTheSaveDidNotHappen) {
    start();
    tabs.Document(0).Document().SetModified();
    // Yes, then the save dialog cancelled; Yes, then a save that fails.
    dialogs.answers = {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbYes};
    fileDialogs.answers = {std::nullopt, path("missing/x.json")};
    main->pcDocumentsCloseTabClicked(0);
    EXPECT_EQ(tabs.Names(), "New1.json*");
    main->pcDocumentsCloseTabClicked(0);
    EXPECT_EQ(tabs.Names(), "New1.json*");
    dialogs.answers = {TMsgDlgBtn::mbYes};
    fileDialogs.answers = {path("missing/x.json")};
    // A failed save also stops the program from closing. Only the answer No then closes the tab
    // without saving, which leaves no tabs.
    EXPECT_FALSE(main->FormCloseQuery()) << "a failed save cancels the program close";
    dialogs.answers = {TMsgDlgBtn::mbNo};
    main->pcDocumentsCloseTabClicked(0);
    EXPECT_EQ(tabs.TabCount(), 0);
}

TEST_F(FormMain, ReloadAsksBeforeItDropsChangesAndIsOffForDocumentsWithoutFile) {
    const std::string a = file("a.json", "[1]");
    start({a});
    main->actFileNewExecute();
    // A new document has no file, so reload is disabled and running it anyway changes nothing.
    EXPECT_FALSE(main->actFileReloadEnabled());
    main->actFileReloadExecute();
    EXPECT_EQ(tabs.Names(), a + "|New1.json");
    EXPECT_FALSE(tabs.Document(1).HasFile());

    tabs.SetActiveTab(0);
    EXPECT_TRUE(main->actFileReloadEnabled());
    TfrmJsonEditor& view = tabs.Document(0);
    // A value edit in the tree makes the document modified, so reload must ask before dropping it.
    // The answer No keeps "[2]".
    view.tree.SetText(view.tree.FirstChild(view.tree.GetFirst()), kValueColumn, "2");
    dialogs.answers = {TMsgDlgBtn::mbNo};
    main->actFileReloadExecute();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, kReloadQuestion);
    EXPECT_EQ(view.GetJsonText(), "[2]");

    dialogs.answers = {TMsgDlgBtn::mbYes};
    // The answer Yes reads the file again as a single undoable step. The reloaded "[1]" is
    // unmodified, and undo brings back "[2]" with its modified state.
    main->actFileReloadExecute();
    EXPECT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(tabs.Names(), a + "|New1.json");
    EXPECT_EQ(view.GetJsonText(), "[1]");
    EXPECT_FALSE(view.GetModified());
    view.miUndoClick(); // the reload is a step
    EXPECT_EQ(view.GetJsonText(), "[2]");
    EXPECT_TRUE(view.GetModified());

    // Without changes it reads the file at once.
    view.miRedoClick();
    main->actFileReloadExecute();
    EXPECT_EQ(dialogs.shown.size(), 2u);
}

TEST_F(FormMain, TabDragMovesThePressedTabToTheReleaseTab) {
    struct Case {
        TMouseButton button;
        int down;
        int up;
        std::string_view order;
    };
    // A left drag from tab 0 onto tab 3 moves tab 0 to index 3, giving "1|2|3|0|4". A right-button
    // drag also moves tabs. Pressing and releasing on the same tab, or pressing or releasing off
    // any tab (-1), moves nothing.
    const Case cases[] = {
        {TMouseButton::mbLeft, 0, 3, "1|2|3|0|4"},  {TMouseButton::mbLeft, 3, 0, "3|0|1|2|4"},
        {TMouseButton::mbRight, 1, 2, "0|2|1|3|4"}, {TMouseButton::mbLeft, 2, 2, "0|1|2|3|4"},
        {TMouseButton::mbLeft, 2, -1, "0|1|2|3|4"}, {TMouseButton::mbLeft, -1, 2, "0|1|2|3|4"},
    };
    start();
    for (int i = 1; i < 5; ++i) {
        main->NewDocument();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.down) + " onto " + std::to_string(c.up));
        // Before each case the tabs are renamed by position, so every case starts from "0|1|2|3|4"
        // whatever the previous one did.
        for (int i = 0; i < 5; ++i) {
            tabs.Document(i).SetFileName(std::to_string(i), false);
        }
        main->pcDocumentsMouseDown(c.button, c.down);
        // Pressing off any tab shows the no-drop cursor. A left press on a tab shows the drag
        // cursor, and a right press keeps the default cursor.
        EXPECT_EQ(tabs.cursor, c.down < 0                         ? TTabCursor::crNo
                               : c.button == TMouseButton::mbLeft ? TTabCursor::crDrag
                                                                  : TTabCursor::crDefault);
        // With the button held, the pointer leaving all tabs (-1) always shows the no-drop cursor.
        main->pcDocumentsMouseMove(true, -1);
        EXPECT_EQ(tabs.cursor, TTabCursor::crNo);
        main->pcDocumentsMouseUp(c.button, c.up);
        EXPECT_EQ(tabs.Names(), c.order);
        // Every release restores the default cursor and clears dragTabIndex to -1, whether or not
        // a tab moved.
        EXPECT_EQ(tabs.cursor, TTabCursor::crDefault);
        EXPECT_EQ(main->dragTabIndex, -1);
    }
}

TEST_F(FormMain, TabContextMenuClosesTheTabUnderThePointer) {
    start();
    main->NewDocument();
    // A popup off any tab returns false. The close command then has no tab to act on and leaves
    // both tabs.
    EXPECT_FALSE(main->pcDocumentsContextPopup(-1));
    main->miDocumentsCloseClick();
    EXPECT_EQ(tabs.TabCount(), 2);
    // A popup over tab 0 remembers that tab, so the close removes New1 rather than the active
    // New2.
    EXPECT_TRUE(main->pcDocumentsContextPopup(0));
    main->miDocumentsCloseClick();
    EXPECT_EQ(tabs.Names(), "New2.json");
}

// Every document's tab shows its own mark as it changes, whichever is active and
// whatever the others' state; the title follows the active one.
TEST_F(FormMain, EveryTabShowsItsOwnModifiedMark) {
    const std::string a = file("a.json", "[1]");
    const std::string b = file("b.json", "[2]");
    start({a});
    // SetJsonText marks the document modified just as a user edit would, and its caption shows the
    // mark at once.
    tabs.Document(0).SetJsonText("[5]"); // modified, as the user's edit would make it
    ASSERT_EQ(tabs.tabs[0]->caption, "a.json *     ");
    main->OpenFile(b);
    for (int i = 0; i < 3; ++i) {
        main->actFileNewExecute();
    }
    EXPECT_EQ(frame.title, "[New3.json] - [] - Quillnode");
    // Marking a tab that is not active updates that tab's caption right away. The title keeps
    // showing the active New3.
    tabs.Document(1).Document().SetModified(); // an edit in a tab that is not active
    EXPECT_EQ(tabs.tabs[1]->caption, "b.json *     ");
    EXPECT_EQ(frame.title, "[New3.json] - [] - Quillnode");
    tabs.Document(3).SetJsonText("[3]");
    tabs.Document(4).SetJsonText("[4]");
    std::string captions;
    for (const auto& tab : tabs.tabs) {
        captions += tab->caption + "|";
    }
    EXPECT_EQ(captions, "a.json *     |b.json *     |New1.json     |New2.json *     |"
                        "New3.json *     |");
    EXPECT_EQ(frame.title, "[New3.json *] - [] - Quillnode");

    // Back to unmodified in a tab behind: its mark goes, the title stays.
    tabs.Document(1).ClearModified();
    EXPECT_EQ(tabs.tabs[1]->caption, "b.json     ");
    EXPECT_EQ(frame.title, "[New3.json *] - [] - Quillnode");
    // A caption is only set when its mark changes.
    tabs.tabs[0]->caption = "marker";
    main->RefreshModifiedMark();
    EXPECT_EQ(tabs.tabs[0]->caption, "marker");
}

TEST_F(FormMain, GeometryOfAMaximizedWindowKeepsTheNormalBounds) {
    start();
    // The stored normal bounds are 1,2 600x400. The frame is maximized at 1280x800 when the close
    // is queried.
    settings.frmMain = {1, 2, 600, 400, false};
    frame.bounds = {0, 0, 1280, 800};
    frame.maximized = true;
    // The close keeps the earlier normal bounds instead of the maximized frame's size, and it
    // stores the maximized flag.
    EXPECT_TRUE(main->FormCloseQuery());
    EXPECT_EQ(settings.frmMain.x, 1);
    EXPECT_EQ(settings.frmMain.height, 400);
    EXPECT_TRUE(settings.frmMain.maximized);
}

TEST_F(FormMain, ExamplesOpenUnderTheirNumbersWithoutFile) {
    start();
    // Example index 0 opens as Example1.json and index 9 as Example10.json. The same example
    // opened twice gives two tabs. Examples have no file, so none becomes recent.
    main->OpenExample(0);
    main->OpenExample(0);
    main->OpenExample(9);
    EXPECT_EQ(tabs.Names(), "New1.json|Example1.json|Example1.json|Example10.json");
    EXPECT_EQ(tabs.active, 3);
    EXPECT_EQ(tabs.Document(1).GetJsonText(), Examples()[0].json);
    EXPECT_TRUE(settings.mruJson.Items().empty());
    tabs.Document(3).Document().SetModified();
    // Saving a modified example proposes its example name, since it has no file to save to.
    main->actFileSaveExecute();
    EXPECT_EQ(fileDialogs.proposedNames.back(), "Example10.json");
}

TEST_F(FormMain, RecentFilesMenuShowsTheNewestFirst) {
    start();
    const auto kinds = [&] {
        std::string text;
        for (const TRecentMenuItem& item : main->RecentFilesMenu()) {
            text += item.caption + (item.enabled ? "" : "(off)") + "|";
        }
        return text;
    };
    // An empty list shows a disabled "- empty -" entry, then a separator and the two list
    // commands.
    EXPECT_EQ(kinds(), "- empty -(off)|-|Remove obsolete files|Clear list|");
    for (int i = 1; i <= 25; ++i) {
        main->OpenFile(file("f" + std::to_string(i) + ".json"));
    }
    // Of 25 opened files the menu shows 21, newest first, from f25 down to f5, followed by the
    // separator and the two commands.
    const std::vector<TRecentMenuItem> menu = main->RecentFilesMenu();
    ASSERT_EQ(menu.size(), 21U + 3U);
    EXPECT_EQ(menu.front().caption, path("f25.json"));
    EXPECT_EQ(menu[20].caption, path("f5.json"));
    EXPECT_EQ(menu[21].kind, Kind::separator);
    fs::remove(path("f25.json"));
    fs::remove(path("f7.json"));
    // Removing obsolete entries drops f25 and f7, which were deleted from disk. That leaves 19
    // entries, with f24 now the newest.
    main->miRemoveObsoleteClick();
    EXPECT_EQ(main->RecentFilesMenu().front().caption, path("f24.json"));
    EXPECT_EQ(main->RecentFilesMenu().size(), 19U + 3U);
    main->miClearListClick();
    EXPECT_EQ(kinds(), "- empty -(off)|-|Remove obsolete files|Clear list|");
}

TEST_F(FormMain, SettingsCommandAppliesAndWritesOnlyAfterOk) {
    settings.SetFileName(path("settings.cfg"));
    start();
    main->NewDocument();
    // The first dialog is answered by settingsAnswer's initial value, which does not accept. So
    // nothing is applied to either document and no settings file is written.
    main->miSettingsClick();
    EXPECT_EQ(tabs.applied, 0);
    EXPECT_FALSE(fs::exists(path("settings.cfg")));
    frame.settingsAnswer = true;
    // An accepted dialog applies the settings once to each of the two open documents and then
    // writes the settings file.
    main->miSettingsClick();
    EXPECT_EQ(tabs.applied, 2);
    EXPECT_TRUE(fs::exists(path("settings.cfg")));

    // The new settings path lies under a file rather than a folder, so writing it must fail. The
    // failure is shown as an error message and the call returns normally.
    settings.SetFileName(path("settings.cfg/is-a-file-not-a-folder.cfg"));
    main->miSettingsClick(); // the failure is reported, not thrown
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back().icon, TMsgDlgType::mtError);
}

TEST_F(FormMain, CommandsWithoutADocumentDoNothing) {
    start();
    // After the only tab is closed, every command below must return quietly. That includes a
    // tab-close click on index 3, where no tab exists.
    main->CloseDocument(0);
    main->actFileSaveExecute();
    main->actFileSaveAsExecute();
    main->actFileReloadExecute();
    main->miNodeStatisticsClick();
    main->RefreshModifiedMark();
    main->pcDocumentsCloseTabClicked(3);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(fileDialogs.proposedNames.empty());
    EXPECT_EQ(frame.title, "Quillnode");
}

TEST_F(FormMain, AnUnexpectedErrorIsShownAndTheProgramGoesOn) {
    start();
    // The About command is made to fail with an out-of-memory error. The error is shown under the
    // program's name as an error message, and the next command still opens New2.
    frame.aboutFailsForMemory = true;
    main->miAboutClick();
    ASSERT_EQ(dialogs.shown.size(), 1U);
    EXPECT_EQ(dialogs.shown[0].caption, "Quillnode");
    EXPECT_EQ(dialogs.shown[0].text, "Out of memory");
    EXPECT_EQ(dialogs.shown[0].icon, TMsgDlgType::mtError);
    main->actFileNewExecute();
    EXPECT_EQ(tabs.Names(), "New1.json|New2.json");
}

} // namespace
} // namespace qn::test
