// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/FormMain.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "diagnostics/ErrorMessage.h"
#include "diagnostics/Log.h"
#include "editor/EditorErrors.h"
#include "platform/FileBytes.h"
#include "platform/HeapRelease.h"
#include "shell/Examples.h"
#include "json/JsonErrors.h"
#include "json/JsonReader.h"
#include "json/TJSONData.h"

namespace qn {
namespace {

// Delay before tmrStartupTimer opens the startup files; that handler stops the timer at its first
// tick.
constexpr int kStartupInterval = 50;
// Blanks appended to every tab caption, including the provisional one shown while a file loads.
constexpr std::string_view kTabCaptionTail = "     ";

/// What follows the last "/", the whole text when there is none.
std::string_view namePart(std::string_view path) {
    // Example: "/home/a/b.json" gives "b.json", "b.json" gives itself, and "/home/a/" gives an
    // empty name.
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

/// What precedes the last "/", keeping the "/" of the root; empty when there is none.
std::string_view folderPart(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    // Example: "/home/a/b.json" gives "/home/a". "/b.json" has its slash at 0, so one character is
    // kept and the result is "/". "b.json" gives an empty folder.
    return path.substr(0, slash == 0 ? 1 : slash);
}

bool isExistingFile(const std::string& path) {
    std::error_code ignored;
    // An error counts as "not a file", so a list entry that cannot be checked is skipped instead
    // of thrown.
    return std::filesystem::is_regular_file(path, ignored); // follows symbolic links
}

} // namespace

TfrmMain::TfrmMain(TfrmMainPorts ports, TAppSettings& settings,
                   std::vector<std::string> commandLine)
    : m_ports(ports), m_settings(settings), m_commandLine(std::move(commandLine)) {
    // The five ports used without checks are required here. The progress port is optional:
    // beginProgress copes with its absence.
    if (!ports.tabs || !ports.frame || !ports.dialogs || !ports.fileDialogs || !ports.timers) {
        throw std::invalid_argument("Missing main window port");
    }
    RegisterValueClass(JsonValueSlot::Float, &TJSONFloatNumberCustom::ClassType());
    tmrStartup = m_ports.timers->CreateTimer();
    tmrStartup->SetInterval(kStartupInterval);
    // Opening files is put off until the timer fires, so it happens after construction, in the
    // event handling, where errors can be shown.
    tmrStartup->SetOnTimer([this] { tmrStartupTimer(); });
    tmrStartup->Start();
}

// --- error reporting ----------------------------------------------------------------------

template <class Handler> void TfrmMain::guarded(Handler&& handler) noexcept {
    // Event handlers run their work through this, so an exception never leaves a handler; it
    // becomes an error dialog instead.
    try {
        handler();
    } catch (...) {
        reportUnexpectedError(std::current_exception());
    }
}

void TfrmMain::reportUnexpectedError(const std::exception_ptr& error) noexcept {
    const std::string message = ErrorMessageOf(error);
    // If showing the dialog throws too, the message goes to the log, which keeps the function
    // noexcept.
    try {
        m_ports.dialogs->MessageDlg(kProgramName, message, TMsgDlgType::mtError,
                                    {TMsgDlgBtn::mbOK});
    } catch (...) {
        Log("Error not shown: ", message);
    }
}

void TfrmMain::showMessage(std::string_view text, TMsgDlgType icon) {
    // Messages take the window's current caption as their dialog title.
    m_ports.dialogs->MessageDlg(m_ports.frame->Caption(), text, icon, {TMsgDlgBtn::mbOK});
}

// --- title and captions -------------------------------------------------------------------

std::string TfrmMain::TitleText(std::string_view fileName, bool modified, bool jsonLines) {
    // Example: "/home/a/b.json", modified, not JSON Lines, gives "[b.json *] - [/home/a] - "
    // followed by the program name.
    if (fileName.empty()) {
        return "[new file] - " + std::string(kProgramName);
    }
    std::string title = "[";
    title += namePart(fileName);
    if (jsonLines) {
        title += kJsonLinesCaptionTail;
    }
    title += modified ? " *] - [" : "] - [";
    title += folderPart(fileName);
    title += "] - ";
    title += kProgramName;
    return title;
}

std::string TfrmMain::TabCaptionText(std::string_view fileName, bool modified, bool jsonLines) {
    // Example: "/home/a/b.json", modified, gives "b.json *" followed by the five blanks.
    std::string caption(namePart(fileName));
    if (jsonLines) {
        caption += kJsonLinesCaptionTail;
    }
    if (modified) {
        caption += " *";
    }
    caption += kTabCaptionTail;
    return caption;
}

void TfrmMain::SetTitle(std::string_view fileName, bool modified) {
    m_ports.frame->SetTitle(TitleText(fileName, modified));
}

TfrmJsonEditor* TfrmMain::ActiveDocument() {
    // A negative active tab means that no tab is open.
    const int tab = m_ports.tabs->ActiveTab();
    return tab < 0 ? nullptr : &m_ports.tabs->Document(tab);
}

void TfrmMain::RefreshTitle() {
    if (TfrmJsonEditor* view = ActiveDocument()) {
        m_ports.frame->SetTitle(
            TitleText(view->GetFileName(), view->GetModified(), view->Document().JsonLines()));
    } else {
        // Nothing is open: the caption the window had before the first document.
        m_ports.frame->SetTitle(kProgramName);
    }
}

void TfrmMain::UpdateTabCaption(int tab) {
    const TfrmJsonEditor& view = m_ports.tabs->Document(tab);
    const ShownMark mark{view.GetModified(), view.Document().JsonLines()};
    m_ports.tabs->SetTabCaption(tab,
                                TabCaptionText(view.GetFileName(), mark.modified, mark.jsonLines));
    // The shown marks are recorded so that RefreshModifiedMark can skip the caption when neither
    // mark has changed.
    m_shownMarks[&view] = mark;
}

void TfrmMain::activate(int tab) {
    m_ports.tabs->SetActiveTab(tab);
    RefreshTitle();
}

void TfrmMain::removeTab(int tab) {
    // The document is only reachable while its tab exists, so its mark is erased first. An entry
    // left behind could match a later document made at the same address.
    m_shownMarks.erase(&m_ports.tabs->Document(tab));
    m_ports.tabs->RemoveTab(tab);
    // The document's nodes and texts were freed with it; the process gives their memory
    // back rather than keeping it for a document that may never come.
    ReleaseFreeHeap();
    RefreshTitle();
}

int TfrmMain::tabOf(const TfrmJsonEditor& view) {
    // Linear search by address; -1 means the view is in no tab any more, which callers use to skip
    // documents closed meanwhile.
    for (int tab = 0; tab < m_ports.tabs->TabCount(); ++tab) {
        if (&m_ports.tabs->Document(tab) == &view) {
            return tab;
        }
    }
    return -1;
}

std::vector<TfrmJsonEditor*> TfrmMain::documents() {
    // A snapshot of addresses, so loops can go on while a save closes tabs; tabOf then tells which
    // are still open.
    std::vector<TfrmJsonEditor*> views;
    views.reserve(static_cast<std::size_t>(m_ports.tabs->TabCount()));
    for (int tab = 0; tab < m_ports.tabs->TabCount(); ++tab) {
        views.push_back(&m_ports.tabs->Document(tab));
    }
    return views;
}

// --- window events ------------------------------------------------------------------------

void TfrmMain::FormShow() {
    guarded([&] {
        // The show event can come more than once; the bounds are restored and the log window
        // attached only the first time.
        if (startupDone) {
            return;
        }
        startupDone = true;
        const TfrmMainSettings& geometry = m_settings.frmMain;
        m_ports.frame->SetBounds({geometry.x, geometry.y, geometry.width, geometry.height});
        if (geometry.maximized) {
            m_ports.frame->Maximize();
        }
        m_ports.frame->AttachLogWindow();
        Log("Application started");
    });
}

bool TfrmMain::FormCloseQuery() {
    // allowed stays false if anything throws, so an error keeps the window open.
    bool allowed = false;
    guarded([&] {
        TfrmMainSettings& geometry = m_settings.frmMain;
        // For a maximized window only the flag is stored; the last normal bounds stay as they
        // were, for the next start.
        if (m_ports.frame->Maximized()) {
            geometry.maximized = true;
        } else {
            const TRect bounds = m_ports.frame->Bounds();
            geometry.x = bounds.left;
            geometry.y = bounds.top;
            geometry.width = bounds.width;
            geometry.height = bounds.height;
            geometry.maximized = false;
        }
        // A save may close other tabs (one that held the file saved to).
        for (TfrmJsonEditor* view : documents()) {
            const int tab = tabOf(*view);
            if (tab < 0) {
                continue;
            }
            if (view->GetModified()) {
                activate(tab); // the question is about the document in view
            }
            // True means the user cancelled or the save failed: the window stays open and the list
            // of open files is not rewritten.
            if (QueryCloseDocument(tab)) {
                return;
            }
        }
        // The list is built after every question, so tabs closed by a save are left out. Documents
        // without a file on disk have nothing to reopen and are skipped.
        std::vector<std::string>& lastOpenFiles = m_settings.general.lastOpenFiles;
        lastOpenFiles.clear();
        for (const TfrmJsonEditor* view : documents()) {
            if (view->HasFile()) {
                lastOpenFiles.push_back(view->GetFileName());
            }
        }
        allowed = true;
    });
    return allowed;
}

void TfrmMain::FormDropFiles(const std::vector<std::string>& fileNames) {
    for (const std::string& fileName : fileNames) {
        // OpenFile guards each file on its own, so a file that fails does not stop the rest.
        OpenFile(fileName);
    }
}

void TfrmMain::pcDocumentsChange() {
    guarded([&] { RefreshTitle(); });
}

bool TfrmMain::pcDocumentsContextPopup(int tabIndex) {
    // Any negative index becomes -1; the return value tells whether a tab was hit.
    popupTabIndex = tabIndex < 0 ? -1 : tabIndex;
    return popupTabIndex >= 0;
}

void TfrmMain::miDocumentsCloseClick() {
    guarded([&] {
        // The index was taken when the menu opened; tabs may have closed since, so it is checked
        // again.
        if (popupTabIndex < 0 || popupTabIndex >= m_ports.tabs->TabCount()) {
            return;
        }
        activate(popupTabIndex);
        CloseDocument(popupTabIndex);
    });
}

void TfrmMain::actFileCloseExecute() {
    guarded([&] {
        const int tab = m_ports.tabs->ActiveTab();
        if (tab >= 0 && tab < m_ports.tabs->TabCount()) {
            CloseDocument(tab);
        }
    });
}

void TfrmMain::actFileCloseAllExecute() {
    guarded([&] {
        // Always tab 0, as each removal moves the next tab to the front. A cancel or a failed save
        // stops the loop and leaves the remaining tabs open.
        while (m_ports.tabs->TabCount() > 0) {
            activate(0); // the question is about the document in view
            if (QueryCloseDocument(0)) {
                return;
            }
            removeTab(0);
        }
    });
}

void TfrmMain::pcDocumentsCloseTabClicked(int tabIndex) {
    guarded([&] {
        if (tabIndex >= 0 && tabIndex < m_ports.tabs->TabCount()) {
            CloseDocument(tabIndex);
        }
    });
}

void TfrmMain::pcDocumentsMouseDown(TMouseButton button, int tabIndex) {
    // Pressing outside the tabs arms no drag. Any button records the tab, but only the left one
    // shows the drag cursor.
    if (tabIndex < 0) {
        dragTabIndex = -1;
        m_ports.tabs->SetCursor(TTabCursor::crNo);
        return;
    }
    dragTabIndex = tabIndex;
    if (button == TMouseButton::mbLeft) {
        m_ports.tabs->SetCursor(TTabCursor::crDrag);
    }
}

void TfrmMain::pcDocumentsMouseMove(bool leftButtonHeld, int tabIndex) {
    // The cursor follows the drag: normal without the left button, no-drop when no drag is armed
    // or the pointer is off the tabs.
    if (!leftButtonHeld) {
        m_ports.tabs->SetCursor(TTabCursor::crDefault);
    } else if (dragTabIndex == -1 || tabIndex < 0) {
        m_ports.tabs->SetCursor(TTabCursor::crNo);
    } else {
        m_ports.tabs->SetCursor(TTabCursor::crDrag);
    }
}

void TfrmMain::pcDocumentsMouseUp(TMouseButton /*button*/, int tabIndex) {
    m_ports.tabs->SetCursor(TTabCursor::crDefault);
    // The cursor is reset and the drag ended in every case, before any move, so a throwing MoveTab
    // leaves no drag armed.
    if (dragTabIndex == -1) {
        return;
    }
    const int from = dragTabIndex;
    dragTabIndex = -1;
    // Dropping outside the tabs or on the same tab does nothing. The source is checked against the
    // count, as tabs may have closed during the drag.
    if (tabIndex < 0 || tabIndex == from || from >= m_ports.tabs->TabCount()) {
        return;
    }
    guarded([&] { m_ports.tabs->MoveTab(from, tabIndex); });
}

// --- file commands ------------------------------------------------------------------------

void TfrmMain::openGenerated(std::string_view text, std::string name) {
    // The tab exists before its text is set. If setting it throws, the tab is removed again and
    // the error goes to the caller's guard.
    const int tab = createDocumentTab();
    try {
        TfrmJsonEditor& view = m_ports.tabs->Document(tab);
        view.SetJsonText(text);
        // The name is set with false, unlike the name set with true after a save under a chosen
        // name.
        view.SetFileName(std::move(name), false);
    } catch (...) {
        removeTab(tab);
        throw;
    }
    activate(tab);
    UpdateTabCaption(tab);
}

void TfrmMain::NewDocument() {
    // Example: with the counter at 3 the name is "New3.json", and the next new document gets
    // "New4.json".
    std::string name = "New" + std::to_string(newDocumentCounter) + ".json";
    ++newDocumentCounter;
    openGenerated("{\n}", std::move(name));
}

void TfrmMain::OpenExample(int index) {
    guarded([&] {
        const auto examples = Examples();
        // An out-of-range index is ignored. Names count from one: index 0 opens as
        // "Example1.json".
        if (index < 0 || static_cast<std::size_t>(index) >= examples.size()) {
            return;
        }
        openGenerated(examples[static_cast<std::size_t>(index)].json,
                      "Example" + std::to_string(index + 1) + ".json");
    });
}

// Links and dots are resolved in the folder but not in the last part, so a link to a file keeps
// its own name. Example: "../x/./b.json" in /home/a gives "/home/x/b.json". When absolute fails
// the name is returned unchanged; when canonicalising fails the lexically normal form is used.
std::string TfrmMain::DocumentPath(const std::string& fileName) {
    namespace fs = std::filesystem;
    if (fileName.empty()) {
        return fileName;
    }
    std::error_code error;
    const fs::path path = fs::absolute(fileName, error);
    if (error) {
        return fileName;
    }
    const fs::path name = path.filename();
    // A path ending in "/", "." or ".." has no file name to keep apart, so the whole path is
    // resolved.
    if (name.empty() || name == "." || name == "..") {
        const fs::path whole = fs::weakly_canonical(path, error);
        return error ? path.lexically_normal().string() : whole.string();
    }
    const fs::path folder = fs::weakly_canonical(path.parent_path(), error);
    return ((error ? path.parent_path().lexically_normal() : folder) / name).string();
}

void TfrmMain::OpenFile(const std::string& fileName) {
    guarded([&] {
        // The name is normalised first, so the same file under another spelling finds its open
        // tab, which is only brought to the front.
        const std::string path = DocumentPath(fileName);
        for (int tab = 0; tab < m_ports.tabs->TabCount(); ++tab) {
            if (isDocumentFile(m_ports.tabs->Document(tab), path)) {
                activate(tab);
                return;
            }
        }
        const int tab = createDocumentTab();
        const auto readFailed = [&](const std::exception& e) {
            removeTab(tab);
            showMessage("Failed to read file. \n" + std::string(e.what()), TMsgDlgType::mtWarning);
        };
        int result = -1;
        try {
            // The caption is set before loading, so the tab shows the name while a long load runs.
            m_ports.tabs->SetTabCaption(tab,
                                        std::string(namePart(path)) + std::string(kTabCaptionTail));
            const std::unique_ptr<IProgress> progress =
                beginProgress("Opening " + std::string(namePart(path)));
            result = m_ports.tabs->Document(tab).LoadFile(path, progress.get());
        } catch (const EOperationCancelled&) {
            // As before the command: no tab, and the file is not a recent one.
            removeTab(tab);
            return;
        } catch (const EInOutError& e) {
            readFailed(e);
            return;
        } catch (const std::system_error& e) { // input/output errors of the library
            readFailed(e);
            return;
        } catch (...) {
            // A half-loaded document is of no use to anybody.
            removeTab(tab);
            throw;
        }
        // A non-zero result means the file did not load and LoadFile has already reported it.
        if (result != 0) {
            removeTab(tab); // the message was shown; a file that did not open is no recent one
            return;
        }
        m_settings.mruJson.AddRecent(path);
        // The folder feeds dialogFolder for the next open or save dialog.
        m_lastFolder = folderPart(path);
        activate(tab);
        UpdateTabCaption(tab); // the file's text may have made it JSON Lines
        tellRescueCopies(path);
    });
}

void TfrmMain::tellRescueCopies(const std::string& fileName) {
    std::string untold;
    for (const std::string& rescue : FindRescueCopies(fileName)) {
        // Each rescue copy is named once per run: m_toldRescues holds those already named, so
        // opening the file again adds no repeat warning.
        if (m_toldRescues.insert(rescue).second) {
            untold += "\n" + rescue;
        }
    }
    if (!untold.empty()) {
        showMessage("An earlier save of " + fileName +
                        " stopped while it wrote the file in place, so the file may be half "
                        "written. The whole text that save wrote is kept in:" +
                        untold,
                    TMsgDlgType::mtWarning);
    }
}

void TfrmMain::OpenRecent(const std::string& fileName) {
    OpenFile(fileName);
}

void TfrmMain::actFileNewExecute() {
    guarded([&] { NewDocument(); });
}

void TfrmMain::actFileOpenExecute() {
    std::optional<std::string> fileName;
    // Only the dialog runs in this guard; OpenFile guards itself. If the dialog throws, fileName
    // stays empty and nothing opens.
    guarded(
        [&] { fileName = m_ports.fileDialogs->OpenFileName(kFileDialogFilter, dialogFolder()); });
    if (fileName) {
        OpenFile(*fileName);
    }
}

bool TfrmMain::actFileReloadEnabled() const {
    const int tab = m_ports.tabs->ActiveTab();
    return tab >= 0 && m_ports.tabs->Document(tab).HasFile();
}

void TfrmMain::actFileReloadExecute() {
    guarded([&] {
        TfrmJsonEditor* view = ActiveDocument();
        // A generated name is no path: there is nothing on disk to read again.
        if (view == nullptr || !view->HasFile()) {
            return;
        }
        // An unmodified document is reloaded without a question.
        if (view->GetModified() && !ask(kReloadQuestion)) {
            return;
        }
        reload(*view);
    });
}

void TfrmMain::reload(TfrmJsonEditor& view) {
    // The name is copied before the reload, so the recent list gets the name the file was read
    // under.
    const std::string fileName = view.GetFileName();
    try {
        // Only a reload that returns 0 adds the file to the recent list; exceptions other than a
        // cancel go on to the caller's guard.
        if (view.ReloadFile() == 0) {
            m_settings.mruJson.AddRecent(fileName);
        }
    } catch (const EOperationCancelled&) {
        return; // declined at the size question: the document stays as it was
    }
    RefreshTitle();
    // The text read may change the JSON Lines mark, so the view's tab caption is rewritten along
    // with the title.
    for (int tab = 0; tab < m_ports.tabs->TabCount(); ++tab) {
        if (&m_ports.tabs->Document(tab) == &view) {
            UpdateTabCaption(tab);
        }
    }
}

std::unique_ptr<IProgress> TfrmMain::beginProgress(std::string_view caption) {
    // Without a progress port a null pointer is returned, and callers pass progress.get() on as
    // null.
    if (m_ports.progress == nullptr) {
        return nullptr;
    }
    return m_ports.progress->Begin(caption);
}

bool TfrmMain::isDocumentFile(const TfrmJsonEditor& view, const std::string& fileName) {
    if (!view.HasFile()) {
        return false;
    }
    // Equal names match at once. Otherwise the device and inode of both files are compared, so
    // another spelling or a hard link matches too; if either file cannot be stamped, there is no
    // match.
    if (fileName == view.GetFileName()) {
        return true;
    }
    // Another spelling of the same path, or a link to the file.
    const std::optional<TFileStamp> chosen = FileStampOf(fileName);
    const std::optional<TFileStamp> own = FileStampOf(view.GetFileName());
    return chosen && own && chosen->device == own->device && chosen->inode == own->inode;
}

std::string TfrmMain::dialogFolder() const {
    // The order is the active document's folder, then the folder last opened or saved, then the
    // folder of the recent list's last entry. Empty when none gives one.
    const int tab = m_ports.tabs->ActiveTab();
    if (tab >= 0 && m_ports.tabs->Document(tab).HasFile()) {
        return std::string(folderPart(m_ports.tabs->Document(tab).GetFileName()));
    }
    if (!m_lastFolder.empty()) {
        return m_lastFolder;
    }
    const std::vector<std::string>& recent = m_settings.mruJson.Items();
    return recent.empty() ? std::string() : std::string(folderPart(recent.back()));
}

bool TfrmMain::saveUnderChosenName(int tab) {
    TfrmJsonEditor& view = m_ports.tabs->Document(tab);
    const std::optional<std::string> name = AskSaveFileName(view);
    // A cancelled dialog or a failed write returns false and leaves the name and modified flag as
    // they were.
    if (!name) {
        return false;
    }
    // Found before the write: the file may be another one afterwards.
    const std::vector<TfrmJsonEditor*> others = otherTabsOf(view, *name);
    if (!WriteDocumentFile(view, *name)) {
        return false;
    }
    m_settings.mruJson.AddRecent(*name);
    m_lastFolder = folderPart(*name);
    view.SetFileName(*name, true);
    view.ClearModified();
    // The user agreed: the file is this document's now.
    for (const TfrmJsonEditor* other : others) {
        // Each tab is looked up again, because every removal shifts the indexes of the tabs after
        // it.
        if (const int otherTab = tabOf(*other); otherTab >= 0) {
            removeTab(otherTab);
        }
    }
    // Removing the other tabs may have moved this one, so its index is found again.
    const int own = tabOf(view);
    activate(own);
    UpdateTabCaption(own);
    return true;
}

std::optional<std::string> TfrmMain::AskSaveFileName(const TfrmJsonEditor& view) {
    // A full path proposed to the dialog also opens it in that path's folder; a document
    // without a file gets its generated name in the folder last used.
    std::string proposed = view.GetFileName();
    if (!view.HasFile()) {
        const std::string folder = dialogFolder();
        if (!folder.empty()) {
            // Example: "New1.json" with dialog folder "/home/a" is proposed as
            // "/home/a/New1.json"; with folder "/" it becomes "/New1.json".
            proposed = folder + (folder.back() == '/' ? "" : "/") + proposed;
        }
    }
    std::optional<std::string> name =
        m_ports.fileDialogs->SaveFileName(kFileDialogFilter, proposed);
    if (!name) {
        return std::nullopt;
    }
    // The chosen name is normalised like opened names, so the checks below match open tabs under
    // any spelling.
    name = DocumentPath(*name);
    const std::vector<TfrmJsonEditor*> others = otherTabsOf(view, *name);
    // A file open in another tab gets this question only; the overwrite question below is not
    // asked as well.
    if (!others.empty()) {
        const bool unsaved =
            std::any_of(others.begin(), others.end(),
                        [](const TfrmJsonEditor* other) { return other->GetModified(); });
        if (!ask("File: \n" + *name + "\nis open in another tab. Save over it and close that tab?" +
                 (unsaved ? "\nIts unsaved changes will be lost." : ""))) {
            return std::nullopt;
        }
        return name;
    }
    std::error_code ignored;
    // Saving over this document's own file asks nothing.
    if (std::filesystem::exists(*name, ignored) && !isDocumentFile(view, *name)) {
        const std::string question = "File: \n" + *name +
                                     "\nalready exists, file will be overwritten.\r\n"
                                     "Are you sure you want to continue?";
        if (!ask(question)) {
            return std::nullopt;
        }
    }
    return name;
}

std::vector<TfrmJsonEditor*> TfrmMain::otherTabsOf(const TfrmJsonEditor& view,
                                                   const std::string& fileName) {
    std::vector<TfrmJsonEditor*> others;
    for (TfrmJsonEditor* other : documents()) {
        if (other != &view && isDocumentFile(*other, fileName)) {
            others.push_back(other);
        }
    }
    return others;
}

bool TfrmMain::ask(std::string_view text) {
    // Only Yes counts as agreement; any other way of leaving the dialog is taken as No.
    return m_ports.dialogs->MessageDlg(m_ports.frame->Caption(), text, TMsgDlgType::mtWarning,
                                       {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == TMsgDlgBtn::mbYes;
}

bool TfrmMain::WriteDocumentFile(TfrmJsonEditor& view, const std::string& fileName) {
    const TSaveTarget target = ProbeSaveTarget(fileName);
    // The questions come in a fixed order: no access, changed on disk, read-only, text that is not
    // JSON, text after the first value, then the layout. Any refusal returns false before the file
    // is touched.
    if (target.access == TWriteAccess::denied) {
        showMessage("Failed to save file. \nCould not write \"" + fileName + "\": " + target.reason,
                    TMsgDlgType::mtError);
        return false;
    }
    // Another program wrote or replaced the file since this document last read or wrote it.
    if (target.stamp && view.FileStamp() && *target.stamp != *view.FileStamp() &&
        isDocumentFile(view, fileName)) {
        const TMsgDlgBtn answer = m_ports.dialogs->MessageDlg(
            m_ports.frame->Caption(),
            "The file has changed on disk since it was opened. Overwrite it?\n\n"
            "Reload reads it again and drops the changes made here.",
            TMsgDlgType::mtWarning, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbReload, TMsgDlgBtn::mbNo});
        if (answer == TMsgDlgBtn::mbReload) {
            // Reload drops the edits and counts as no save.
            reload(view);
            return false;
        }
        if (answer != TMsgDlgBtn::mbYes) {
            return false;
        }
    }
    TReplaceOptions options;
    if (target.access == TWriteAccess::readOnly) {
        if (!ask("The file is read-only. Save anyway?")) {
            return false;
        }
        options.writeReadOnly = true;
    }
    if (!confirmTextThatIsNotJson(view)) {
        return false;
    }
    if (const std::optional<std::int64_t> line = view.TextDroppedBySave()) {
        if (!ask("The document's text goes on after its first JSON value, from line " +
                 std::to_string(*line) +
                 ". The tree holds only that first value: saving writes it alone and drops "
                 "the rest.\nSave anyway?")) {
            return false;
        }
    }
    const std::optional<TTextWrite> how = chooseSaveLayout(view);
    if (!how) {
        return false;
    }
    // The text goes to the file as it is generated: a huge document's text never stands
    // whole in memory beside its tree.
    try {
        const std::unique_ptr<IProgress> progress =
            beginProgress("Saving " + std::string(namePart(fileName)));
        // The returned stamp is handed to the view, which lets the next save tell whether another
        // program changed the file in between.
        const TFileStamp written = ReplaceFileContent(
            fileName,
            [&view, &progress, &how](const TContentSink& sink) {
                view.WriteJsonText(sink, progress.get(), *how);
            },
            options);
        view.FileWritten(written);
    } catch (const EOperationCancelled&) {
        return false; // the old file stays as it was
    } catch (const EDuplicateMember& e) {
        // The tree is moved to the duplicated member before the message shows.
        view.GoToNode(e.node); // where the user can rename it
        showMessage("Failed to generate JSON. \n" + std::string(e.what()), TMsgDlgType::mtWarning);
        return false;
    } catch (const EJSON& e) {
        showMessage("Failed to generate JSON. \n" + std::string(e.what()), TMsgDlgType::mtWarning);
        return false;
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        showMessage("Failed to save file. \n" + message, TMsgDlgType::mtError);
        // Rescue copies the message already named are marked as told, so tellRescueCopies names
        // only the others.
        for (const std::string& rescue : FindRescueCopies(fileName)) {
            if (message.find(rescue) != std::string::npos) {
                m_toldRescues.insert(rescue); // the message said where it is
            }
        }
        tellRescueCopies(fileName);
        return false;
    }
    // A successful save also reports rescue copies left by earlier saves that stopped.
    tellRescueCopies(fileName);
    return true;
}

bool TfrmMain::confirmTextThatIsNotJson(const TfrmJsonEditor& view) {
    // Only a text the user typed: a file's own text goes back as it was read.
    if (view.WritesTreeText() || !view.GetModified() || view.HoldsUnparsedText()) {
        return true;
    }
    std::string fault;
    try {
        const std::string text = view.GetJsonText();
        TTextAfterValue after;
        if (ParseJsonLines(text, view.Document().LinesMode(), {}, after) == nullptr) {
            fault = "The text holds no JSON value.";
        }
    } catch (const EParserError& e) {
        fault = e.what();
    } catch (const EJSON& e) {
        fault = e.what();
    }
    return fault.empty() ||
           ask("The text on the Text page is not valid JSON:\n" + fault + "\nSave it anyway?");
}

std::optional<TTextWrite> TfrmMain::chooseSaveLayout(const TfrmJsonEditor& view) {
    TTextWrite how;
    if (!view.WritesTreeText()) {
        // Returns nullopt only when the user cancels the size question; otherwise the layout, with
        // the expected size for the progress.
        return how; // the document's own text goes as it is
    }
    // One walk over the nodes, about a fifth of the write's time: it gives the progress its
    // end and tells a huge formatted text before any of it is written.
    const TJsonTextSize size = view.EstimateJsonTextSize();
    const bool formatted = view.WritesMultiLine();
    how.expectedBytes = formatted ? size.formatted : size.compact;
    // Indentation grows with depth on every line: a deeply nested document's formatted
    // text can be thousands of times its compact one.
    constexpr std::uint64_t kHugeRatio = 100;
    // Example: 10 KB compact and 800 KB formatted is a ratio of 80, so nothing is asked. 2 MB
    // formatted is more than 100 times the compact text, so the question comes.
    if (!formatted || size.formatted <= kHugeRatio * size.compact) {
        return how;
    }
    // Rounded up: a text of a few bytes is not shown as none.
    const auto sizeText = [](std::uint64_t bytes) {
        constexpr std::uint64_t kKiB = 1024;
        constexpr std::uint64_t kMiB = kKiB * kKiB;
        // Example: 1 byte gives (1 + 1023) / 1024 = 1 KB; 1,048,577 bytes gives 2 MB.
        return bytes < kMiB ? std::to_string((bytes + kKiB - 1) / kKiB) + " KB"
                            : std::to_string((bytes + kMiB - 1) / kMiB) + " MB";
    };
    const TMsgDlgBtn answer = m_ports.dialogs->MessageDlg(
        m_ports.frame->Caption(),
        "The formatted text of this document takes about " + sizeText(size.formatted) + ", " +
            std::to_string(size.formatted / size.compact) + " times its compact text (" +
            sizeText(size.compact) + "): it is nested very deeply.\nSave it compact instead?",
        TMsgDlgType::mtWarning, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel});
    if (answer == TMsgDlgBtn::mbYes) {
        how.formatted = false;
        how.expectedBytes = size.compact;
    } else if (answer != TMsgDlgBtn::mbNo) {
        return std::nullopt;
    }
    return how;
}

bool TfrmMain::SaveDocument(int tab) {
    TfrmJsonEditor& view = m_ports.tabs->Document(tab);
    // A document without a file goes through the dialog. A failed write leaves it marked modified
    // and its caption unchanged.
    if (!view.HasFile()) {
        return saveUnderChosenName(tab);
    }
    if (!WriteDocumentFile(view, view.GetFileName())) {
        return false;
    }
    view.ClearModified();
    UpdateTabCaption(tab);
    return true;
}

void TfrmMain::actFileSaveExecute() {
    guarded([&] {
        const int tab = m_ports.tabs->ActiveTab();
        if (tab >= 0) {
            SaveDocument(tab);
        }
    });
}

void TfrmMain::actFileSaveAsExecute() {
    guarded([&] {
        const int tab = m_ports.tabs->ActiveTab();
        if (tab < 0) {
            return;
        }
        saveUnderChosenName(tab);
    });
}

void TfrmMain::actFileSaveAllExecute() {
    guarded([&] {
        // A save may close other tabs (one that held the file saved to).
        for (const TfrmJsonEditor* view : documents()) {
            const int tab = tabOf(*view);
            // An unchanged document is left alone: its file keeps the user's own layout,
            // and one deleted outside the program is not brought back.
            if (tab >= 0 && view->GetModified()) {
                SaveDocument(tab); // a failure was shown; the next document is still saved
            }
        }
    });
}

void TfrmMain::actFileExitExecute() {
    guarded([&] { m_ports.frame->Close(); });
}

bool TfrmMain::QueryCloseDocument(int tab) {
    TfrmJsonEditor& view = m_ports.tabs->Document(tab);
    // True means keep the tab: after Cancel or any answer other than Yes or No, or when the
    // requested save failed. An unmodified document closes without a question.
    if (!view.GetModified()) {
        return false;
    }
    const TMsgDlgBtn answer = m_ports.dialogs->MessageDlg(
        "Save file?", "Save " + view.GetFileName() + "?", TMsgDlgType::mtConfirmation,
        {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel});
    if (answer == TMsgDlgBtn::mbNo) {
        return false;
    }
    if (answer != TMsgDlgBtn::mbYes) {
        return true;
    }
    // The user asked for the work to be kept: without a save it stays open.
    return !SaveDocument(tab);
}

void TfrmMain::CloseDocument(int tab) {
    const TfrmJsonEditor& view = m_ports.tabs->Document(tab);
    if (!QueryCloseDocument(tab)) {
        removeTab(tabOf(view)); // the save may have closed other tabs
    }
}

// --- other commands -----------------------------------------------------------------------

void TfrmMain::miSettingsClick() {
    guarded([&] {
        // Settings are applied to every open tab and written only when the dialog returns true.
        if (!m_ports.frame->ShowSettings()) {
            return;
        }
        for (int tab = 0; tab < m_ports.tabs->TabCount(); ++tab) {
            m_ports.tabs->ApplySettings(tab);
        }
        m_settings.Write();
    });
}

void TfrmMain::miViewLogClick() {
    guarded([&] { m_ports.frame->ShowLogWindow(); });
}

void TfrmMain::miAboutClick() {
    guarded([&] { m_ports.frame->ShowAbout(); });
}

void TfrmMain::miNodeStatisticsClick() {
    guarded([&] {
        if (TfrmJsonEditor* view = ActiveDocument()) {
            view->ShowNodeStatistics();
        }
    });
}

std::vector<TRecentMenuItem> TfrmMain::RecentFilesMenu() const {
    using Kind = TRecentMenuItem::Kind;
    std::vector<TRecentMenuItem> items;
    const std::vector<std::string>& paths = m_settings.mruJson.Items();
    // The placeholder is the only item created with false. The separator and the two commands are
    // always appended.
    if (paths.empty()) {
        items.push_back({Kind::empty, "- empty -", false});
    }
    // The list is walked from its back, so its last entry comes first in the menu.
    for (auto path = paths.rbegin(); path != paths.rend(); ++path) {
        items.push_back({Kind::path, *path, true});
    }
    items.push_back({Kind::separator, "-", true});
    items.push_back({Kind::removeObsolete, "Remove obsolete files", true});
    items.push_back({Kind::clearList, "Clear list", true});
    return items;
}

void TfrmMain::miRemoveObsoleteClick() {
    guarded([&] { m_settings.mruJson.RemoveObsolete(); });
}

void TfrmMain::miClearListClick() {
    m_settings.mruJson.Clear();
}

// --- timers -------------------------------------------------------------------------------

void TfrmMain::tmrStartupTimer() {
    // The timer is stopped first, so the startup work runs once, even if it throws.
    tmrStartup->Stop();
    guarded([&] {
        if (m_settings.general.loadLastFilesOnStart) {
            // A copy: opening files does not change the list, but nothing here relies on it.
            const std::vector<std::string> lastOpenFiles = m_settings.general.lastOpenFiles;
            for (const std::string& fileName : lastOpenFiles) {
                // Files deleted since the last run are skipped without a message.
                if (isExistingFile(fileName)) {
                    OpenFile(fileName);
                }
            }
        }
        // Only the first argument is opened. It comes after the last files, so its tab is the one
        // left active.
        if (!m_commandLine.empty()) {
            Log("Opening [", m_commandLine.front(), "] passed from command line");
            OpenFile(m_commandLine.front());
        }
        // A new document is made only when nothing opened, so the window never starts without a
        // tab.
        if (m_ports.tabs->TabCount() == 0) {
            NewDocument();
        }
    });
}

int TfrmMain::createDocumentTab() {
    const int tab = m_ports.tabs->CreateDocumentTab();
    // The title's mark follows each change as it happens.
    const TfrmJsonEditor* view = &m_ports.tabs->Document(tab);
    // The callback holds the view's address, not its index: RefreshModifiedMark finds the tab each
    // time, so closing or moving tabs does not mislead it.
    m_ports.tabs->Document(tab).Document().onModifiedChange = [this, view] {
        RefreshModifiedMark(*view);
    };
    return tab;
}

void TfrmMain::miUndoClick() {
    guarded([&] {
        if (TfrmJsonEditor* view = ActiveDocument()) {
            view->miUndoClick();
        }
    });
}

void TfrmMain::miRedoClick() {
    guarded([&] {
        if (TfrmJsonEditor* view = ActiveDocument()) {
            view->miRedoClick();
        }
    });
}

std::string TfrmMain::UndoCaption() {
    const TfrmJsonEditor* view = ActiveDocument();
    // Without an open document the plain captions "Undo" and "Redo" are shown.
    return view != nullptr ? view->UndoCaption() : "Undo";
}

std::string TfrmMain::RedoCaption() {
    const TfrmJsonEditor* view = ActiveDocument();
    return view != nullptr ? view->RedoCaption() : "Redo";
}

bool TfrmMain::CanUndo() {
    const TfrmJsonEditor* view = ActiveDocument();
    return view != nullptr && view->CanUndo();
}

bool TfrmMain::CanRedo() {
    const TfrmJsonEditor* view = ActiveDocument();
    return view != nullptr && view->CanRedo();
}

void TfrmMain::RefreshModifiedMark() {
    // Every open document is compared with its recorded mark; only the changed ones are redrawn.
    for (const TfrmJsonEditor* view : documents()) {
        RefreshModifiedMark(*view);
    }
}

void TfrmMain::RefreshModifiedMark(const TfrmJsonEditor& view) {
    guarded([&] {
        const int tab = tabOf(view);
        const auto shown = m_shownMarks.find(&view);
        // The caption is rewritten only when the view still has a tab and its modified or JSON
        // Lines mark differs from the last one shown. The title changes only for the active tab.
        if (tab < 0 ||
            (shown != m_shownMarks.end() &&
             shown->second == ShownMark{view.GetModified(), view.Document().JsonLines()})) {
            return;
        }
        UpdateTabCaption(tab);
        if (tab == m_ports.tabs->ActiveTab()) {
            RefreshTitle();
        }
    });
}

} // namespace qn
