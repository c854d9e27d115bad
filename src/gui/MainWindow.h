// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

#include "gui/QtPorts.h"
#include "shell/FormMain.h"

class QAction;
class QMenu;
class QMenuBar;
class QTabWidget;

namespace qn {

class JsonEditorWidget;
class QtEditorDialogs;
class TfrmAbout;
class TfrmJsonEditorChangeParentDialog;
class TfrmJsonEditorCloneCount;
class TfrmLog;
class TfrmSettings;

/// Message boxes and file dialogs for the main window to use instead of Qt's own (tests).
struct MainWindowDialogs {
    IMessageDialogs* messages = nullptr;
    IFileDialogs* files = nullptr;
};

/// frmMain: the menus, the document tabs (pcDocuments) and the program's other windows,
/// drawn for the main window's logic (TfrmMain), which decides everything. It makes the
/// About box, the log window, the settings dialog and the node dialogs after itself, and
/// they live as long as it does.
class MainWindow final : public QMainWindow, private IDocumentTabs, private IMainFrame {
    Q_OBJECT

public:
    /// Borrows `settings`. `commandLine` holds the program's arguments without its name.
    MainWindow(TAppSettings& settings, std::vector<std::string> commandLine,
               MainWindowDialogs dialogs = {}, QWidget* parent = nullptr);
    ~MainWindow() override;
    Q_DISABLE_COPY_MOVE(MainWindow)

    [[nodiscard]] TfrmMain& Core() noexcept { return *m_core; }
    [[nodiscard]] QTabWidget& Documents() noexcept { return *m_pcDocuments; }
    /// The document widget of tab `index`, or null.
    [[nodiscard]] JsonEditorWidget* DocumentWidget(int index) const;
    /// The menu command named `objectName` (e.g. "actFileSave"), or null.
    [[nodiscard]] QAction* Command(const QString& objectName) const;
    [[nodiscard]] QMenu& RecentFilesMenu() noexcept { return *m_miOpenRecent; }
    [[nodiscard]] QMenu& PopupDocuments() noexcept { return *m_popupDocuments; }
    [[nodiscard]] TfrmLog& LogWindow() noexcept { return *m_log; }
    [[nodiscard]] TfrmSettings& SettingsDialog() noexcept { return *m_settingsDialog; }

signals:
    /// The window accepted a close request: the program is to end.
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // IDocumentTabs
    int CreateDocumentTab() override;
    [[nodiscard]] int TabCount() const override;
    [[nodiscard]] TfrmJsonEditor& Document(int index) override;
    [[nodiscard]] int ActiveTab() const override;
    void SetActiveTab(int index) override;
    void RemoveTab(int index) override;
    void MoveTab(int from, int to) override;
    void SetTabCaption(int index, std::string_view caption) override;
    void SetCursor(TTabCursor cursor) override;
    void ApplySettings(int index) override;
    // IMainFrame
    void SetTitle(std::string_view title) override;
    [[nodiscard]] std::string Caption() const override;
    [[nodiscard]] TRect Bounds() const override;
    [[nodiscard]] bool Maximized() const override;
    void SetBounds(const TRect& bounds) override;
    void Maximize() override;
    void Close() override;
    void AttachLogWindow() override;
    void ShowLogWindow() override;
    void ShowAbout() override;
    bool ShowSettings() override;

    void buildMenus();
    /// Undo and Redo, captioned with their steps when the menu opens.
    void buildEditMenu(QMenuBar& bar);
    QAction* addCommand(QMenu& menu, const char* name, const char* caption,
                        void (TfrmMain::*handler)());
    void buildExamplesMenu(QMenu& menu);
    /// Makes the document `step` tabs on (around the ends) the active one.
    void stepDocument(int step);
    /// miFileClick: the "Open recent" submenu from the recent files list, and the
    /// commands' enabled states.
    void miFileClick();
    void fillRecentFilesMenu();
    void tabBarMouse(QEvent* event);

    TAppSettings& m_settings;
    QtMessageDialogs m_qtMessages;
    QtFileDialogs m_qtFiles;
    QtTimerFactory m_timers;
    QtProgressFactory m_progress{this};
    IMessageDialogs& m_messages;
    IFileDialogs& m_files;
    QTabWidget* m_pcDocuments = nullptr;
    QMenu* m_miOpenRecent = nullptr;
    QMenu* m_popupDocuments = nullptr;
    std::unique_ptr<TfrmMain> m_core;
    // The other windows, made after the main window.
    std::unique_ptr<TfrmAbout> m_about;
    std::unique_ptr<TfrmLog> m_log;
    std::unique_ptr<TfrmSettings> m_settingsDialog;
    std::unique_ptr<TfrmJsonEditorChangeParentDialog> m_changeParentDialog;
    std::unique_ptr<TfrmJsonEditorCloneCount> m_cloneCountDialog;
    std::unique_ptr<QtEditorDialogs> m_editorDialogs;
};

} // namespace qn
