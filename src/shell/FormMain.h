// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Ports.h"
#include "settings/Settings.h"
#include "shell/ShellPorts.h"

namespace qn {

/// The program's name, the main window's caption before the first document sets it.
inline constexpr std::string_view kProgramName = "Quillnode";
/// The open and save dialogs' filter: JSON files (JSON Lines included) first, so that they
/// are what a dialog shows.
inline constexpr std::string_view kFileDialogFilter =
    "JSON files (*.json *.jsonl *.ndjson)|*.json *.jsonl *.ndjson|"
    "JSON Lines (*.jsonl *.ndjson)|*.jsonl *.ndjson|All files (*)|*";
/// What Reload file asks before it reads the file over unsaved changes.
inline constexpr std::string_view kReloadQuestion =
    "The document has unsaved changes. Reload it from the file?";

/// Everything the main window's logic talks through, borrowed from its owner.
struct TfrmMainPorts {
    IDocumentTabs* tabs = nullptr;
    IMainFrame* frame = nullptr;
    IMessageDialogs* dialogs = nullptr;
    IFileDialogs* fileDialogs = nullptr;
    ITimerFactory* timers = nullptr;
    /// Progress of opening and saving documents; none shows no progress.
    IProgressFactory* progress = nullptr;
};

/// One entry of the "Open recent" submenu, top to bottom.
struct TRecentMenuItem {
    enum class Kind { path, empty, separator, removeObsolete, clearList };
    Kind kind;
    /// The caption as it reads; for `path` the stored path itself.
    std::string caption;
    bool enabled = true;
};

/// The main window: the document tabs, the title, the file commands and their questions,
/// start-up, the modified-state watch, recent files and examples. The toolkit draws it
/// and calls the handlers below; no handler throws: an unexpected error is shown in an
/// error box ("Out of memory" for an allocation failure) and the program goes on.
class TfrmMain {
public:
    /// FormCreate: the fields' initial values, the float class registration and both
    /// timers (the start-up timer armed). `commandLine` holds the program's arguments
    /// without the program name. Throws std::invalid_argument for a null port.
    TfrmMain(TfrmMainPorts ports, TAppSettings& settings, std::vector<std::string> commandLine);
    ~TfrmMain() = default;
    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;

    // --- window events ----------------------------------------------------------------
    /// First showing: the stored geometry, the log window, "Application started".
    void FormShow();
    /// Stores the geometry, then asks about each modified document, each brought to the
    /// front first; true allows the close.
    [[nodiscard]] bool FormCloseQuery();
    void FormDropFiles(const std::vector<std::string>& fileNames);
    void pcDocumentsChange();
    /// `tabIndex` is the tab under the pointer or -1; true when popupDocuments is to show.
    [[nodiscard]] bool pcDocumentsContextPopup(int tabIndex);
    void miDocumentsCloseClick();
    void pcDocumentsCloseTabClicked(int tabIndex);
    /// Tab drag: `tabIndex` is the tab under the pointer or -1.
    void pcDocumentsMouseDown(TMouseButton button, int tabIndex);
    void pcDocumentsMouseMove(bool leftButtonHeld, int tabIndex);
    void pcDocumentsMouseUp(TMouseButton button, int tabIndex);

    // --- menu commands ----------------------------------------------------------------
    void actFileNewExecute();
    void actFileOpenExecute();
    void actFileReloadExecute();
    void actFileSaveExecute();
    void actFileSaveAsExecute();
    void actFileSaveAllExecute();
    /// Closes the active document, asking first when it has unsaved changes.
    void actFileCloseExecute();
    /// Closes every document from the first, each asked about as Close does; a Cancel
    /// stops there.
    void actFileCloseAllExecute();
    void actFileExitExecute();
    /// Reload needs an active document that has a file.
    [[nodiscard]] bool actFileReloadEnabled() const;
    void miSettingsClick();
    void miViewLogClick();
    void miAboutClick();
    void miNodeStatisticsClick();
    /// An example of the "Examples" submenu, by its index.
    void OpenExample(int index);
    /// An entry of the "Open recent" submenu: the stored path.
    void OpenRecent(const std::string& fileName);
    /// The "Open recent" submenu as it reads now, top to bottom.
    [[nodiscard]] std::vector<TRecentMenuItem> RecentFilesMenu() const;
    void miRemoveObsoleteClick();
    void miClearListClick();

    // --- timers -------------------------------------------------------------------------
    void tmrStartupTimer();
    /// Brings every tab's caption, and the title, to its document's modified and JSON Lines
    /// state where it differs from the one last shown.
    void RefreshModifiedMark();
    /// The same for one document; each document calls it on a change.
    void RefreshModifiedMark(const TfrmJsonEditor& view);

    // --- undo and redo ------------------------------------------------------------------
    /// The Edit menu's commands on the active document, their captions and whether they
    /// can run.
    void miUndoClick();
    void miRedoClick();
    [[nodiscard]] std::string UndoCaption();
    [[nodiscard]] std::string RedoCaption();
    [[nodiscard]] bool CanUndo();
    [[nodiscard]] bool CanRedo();

    // --- operations ---------------------------------------------------------------------
    /// The active tab's document view, or null.
    [[nodiscard]] TfrmJsonEditor* ActiveDocument();
    void SetTitle(std::string_view fileName, bool modified);
    void RefreshTitle();
    void UpdateTabCaption(int tab);
    void NewDocument();
    /// Opens `fileName` (made absolute, see DocumentPath) in a new tab, or activates the
    /// tab that holds the same file under any name. Says where rescue files of the file
    /// are (see FindRescueCopies).
    void OpenFile(const std::string& fileName);
    /// The path a document keeps for `fileName`: absolute, its folder's symbolic links,
    /// "." and ".." resolved (the file's own name is kept, even when it is a link), so that
    /// the path means the same file wherever the program runs.
    [[nodiscard]] static std::string DocumentPath(const std::string& fileName);
    /// Save for the document of `tab`: true when its text reached its file. A document that
    /// has a file is written there; one without asks for a name (see AskSaveFileName).
    bool SaveDocument(int tab);
    /// The save dialog, proposing the document's name, for every command that lets the
    /// user choose a file to write: a chosen file that exists (other than the document's
    /// own) is replaced only when the user says so; one open in another tab only when the
    /// user agrees that the save closes that tab. The name as DocumentPath gives it; none
    /// when the user cancelled or declined.
    std::optional<std::string> AskSaveFileName(const TfrmJsonEditor& view);
    /// Writes the document's text to `fileName` without ever destroying the old file, after
    /// the questions a save may need: a file changed on disk since the document read or
    /// wrote it (overwrite, reload or leave it), a read-only file of the user's own, and
    /// text after the first JSON value that the save would drop. A file the user may not
    /// write is refused, and a text typed on the Text page that is not JSON is written only
    /// after the user has seen the reader's message. Reports a failure itself and returns
    /// false; false also when the user declined. Tells of rescue files of earlier saves of
    /// the file that did not finish.
    bool WriteDocumentFile(TfrmJsonEditor& view, const std::string& fileName);
    /// The save question for a modified document: true when the document must stay open
    /// (the user cancelled, or the save that was asked for did not happen). Yes saves as
    /// Save does. The save may close other tabs (see AskSaveFileName).
    bool QueryCloseDocument(int tab);
    void CloseDocument(int tab);

    /// "[name *] - [folder] - Quillnode" and its other forms; a JSON Lines document is
    /// "[name (JSON Lines) *] - ...".
    [[nodiscard]] static std::string TitleText(std::string_view fileName, bool modified,
                                               bool jsonLines = false);
    /// The file name part, " (JSON Lines)" for a JSON Lines document, " *" when modified,
    /// five blanks.
    [[nodiscard]] static std::string TabCaptionText(std::string_view fileName, bool modified,
                                                    bool jsonLines = false);

    // --- state ----------------------------------------------------------------------
    bool startupDone = false;
    std::int32_t newDocumentCounter = 1;
    std::int32_t popupTabIndex = -1;
    std::int32_t dragTabIndex = -1;
    std::unique_ptr<ITimer> tmrStartup;

private:
    /// A new tab whose document tells its changes to RefreshModifiedMark.
    int createDocumentTab();
    /// Runs one handler; an error that escapes it goes to ReportUnexpectedError.
    template <class Handler> void guarded(Handler&& handler) noexcept;
    /// A progress display for a long file operation, or none without the port.
    std::unique_ptr<IProgress> beginProgress(std::string_view caption);
    void reportUnexpectedError(const std::exception_ptr& error) noexcept;
    void showMessage(std::string_view text, TMsgDlgType icon);
    /// Closes nothing; makes `tab` active and brings the title to its document.
    void activate(int tab);
    /// The document's file read again, its unsaved changes dropped.
    void reload(TfrmJsonEditor& view);
    /// Whether `fileName` names the file the document was read from or saved to.
    [[nodiscard]] static bool isDocumentFile(const TfrmJsonEditor& view,
                                             const std::string& fileName);
    /// How the save writes the tree's text: compact instead of formatted when the user
    /// chooses so because the formatted text would be huge; none when the user cancels.
    [[nodiscard]] std::optional<TTextWrite> chooseSaveLayout(const TfrmJsonEditor& view);
    /// A question with Yes and No under the main window's caption: true for Yes.
    bool ask(std::string_view text);
    /// CreateDocumentTab with `text` loaded under the generated `name`.
    void openGenerated(std::string_view text, std::string name);
    void removeTab(int tab);
    /// Where a file dialog starts: the active document's folder, else the folder last used
    /// to open or save a file (this run's, else that of the most recent file); empty when
    /// there is none.
    [[nodiscard]] std::string dialogFolder() const;
    /// Save under a name the user chooses, for the document of `tab`: true when its text
    /// reached that file. The file joins the recent files, its folder is the last one used,
    /// and the other tabs that held the file are closed.
    bool saveUnderChosenName(int tab);
    /// The tab of `view`, -1 when it has none.
    [[nodiscard]] int tabOf(const TfrmJsonEditor& view);
    /// The documents of the tabs in order.
    [[nodiscard]] std::vector<TfrmJsonEditor*> documents();
    /// The other tabs whose document has `fileName` as its file.
    [[nodiscard]] std::vector<TfrmJsonEditor*> otherTabsOf(const TfrmJsonEditor& view,
                                                           const std::string& fileName);
    /// Tells where the rescue files of `fileName` are that this run has not told of yet.
    void tellRescueCopies(const std::string& fileName);
    /// When the save writes the Text page's typed text and it is not JSON: true when the
    /// user says to save it anyway; true also when there is nothing to ask.
    bool confirmTextThatIsNotJson(const TfrmJsonEditor& view);

    /// What a tab's caption shows of its document: modified, JSON Lines.
    struct ShownMark {
        bool modified = false;
        bool jsonLines = false;
        friend bool operator==(const ShownMark&, const ShownMark&) = default;
    };
    /// The mark each document's caption was last given.
    std::map<const TfrmJsonEditor*, ShownMark> m_shownMarks;
    /// The rescue files this run has told of.
    std::set<std::string> m_toldRescues;

    TfrmMainPorts m_ports;
    TAppSettings& m_settings;
    std::vector<std::string> m_commandLine;
    std::string m_lastFolder;
};

} // namespace qn
