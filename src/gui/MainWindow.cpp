// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/MainWindow.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>

#include "gui/FormAbout.h"
#include "gui/FormJsonEditorChangeParentDialog.h"
#include "gui/FormJsonEditorCloneCount.h"
#include "gui/FormLog.h"
#include "gui/FormSettings.h"
#include "gui/JsonEditorWidget.h"
#include "gui/JsonTreeView.h"
#include "gui/ProgramIcon.h"
#include "gui/QtEditorDialogs.h"
#include "shell/Examples.h"

namespace qn {
namespace {

/// A menu caption showing `text` as it is: "&" would mark an access key.
QString literalCaption(std::string_view text) {
    // Example: "Save & close" becomes "Save && close", which the menu shows as "Save & close" with
    // no access key.
    return ToQString(text).replace('&', "&&");
}

TMouseButton mouseButton(Qt::MouseButton button) {
    // Left and every button other than right and middle come to the core as mbLeft.
    switch (button) {
    case Qt::RightButton:
        return TMouseButton::mbRight;
    case Qt::MiddleButton:
        return TMouseButton::mbMiddle;
    default:
        return TMouseButton::mbLeft;
    }
}

} // namespace

// A message or file dialog port given in `dialogs` replaces the Qt one; a null member keeps the
// window's own m_qtMessages or m_qtFiles.
MainWindow::MainWindow(TAppSettings& settings, std::vector<std::string> commandLine,
                       MainWindowDialogs dialogs, QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_qtMessages(this), m_qtFiles(this),
      m_messages(dialogs.messages ? *dialogs.messages : m_qtMessages),
      m_files(dialogs.files ? *dialogs.files : m_qtFiles) {
    setObjectName("frmMain");
    setWindowTitle(ToQString(kProgramName));
    setWindowIcon(ProgramIcon());
    setMinimumSize(550, 350);
    // The window starts at its minimum size.
    resize(550, 350);
    setAcceptDrops(true);

    m_pcDocuments = new QTabWidget(this);
    m_pcDocuments->setObjectName("pcDocuments");
    m_pcDocuments->setTabsClosable(true);
    m_pcDocuments->setDocumentMode(true);
    setCentralWidget(m_pcDocuments);
    QTabBar* tabBar = m_pcDocuments->tabBar();
    // The filter hands presses, moves and releases on the tab bar to the core's tab mouse
    // handlers, which answer through SetCursor and MoveTab.
    tabBar->installEventFilter(this);
    tabBar->setContextMenuPolicy(Qt::CustomContextMenu);
    // No eliding: tab captions always show whole, however many tabs there are.
    tabBar->setElideMode(Qt::ElideNone);

    m_popupDocuments = new QMenu(this);
    m_popupDocuments->setObjectName("popupDocuments");
    QAction* close = m_popupDocuments->addAction("Close");
    close->setObjectName("miDocumentsClose");
    connect(close, &QAction::triggered, this, [this] { m_core->miDocumentsCloseClick(); });
    // The core gets the tab under the click, -1 off any tab, and decides whether the menu shows.
    connect(tabBar, &QWidget::customContextMenuRequested, this, [this, tabBar](const QPoint& pos) {
        if (m_core->pcDocumentsContextPopup(tabBar->tabAt(pos))) {
            m_popupDocuments->popup(tabBar->mapToGlobal(pos));
        }
    });
    // These lambdas read m_core, created just below, only when a signal comes; no tab exists
    // before then.
    connect(m_pcDocuments, &QTabWidget::currentChanged, this,
            [this] { m_core->pcDocumentsChange(); });
    connect(m_pcDocuments, &QTabWidget::tabCloseRequested, this,
            [this](int index) { m_core->pcDocumentsCloseTabClicked(index); });

    // The window serves twice as a port, for the tab control and the frame calls below. The core
    // is made before the menus because buildMenus asks it for the recent-files list.
    m_core = std::make_unique<TfrmMain>(
        TfrmMainPorts{this, this, &m_messages, &m_files, &m_timers, &m_progress}, settings,
        std::move(commandLine));
    buildMenus();

    m_about = std::make_unique<TfrmAbout>(this);
    m_log = std::make_unique<TfrmLog>();
    m_settingsDialog = std::make_unique<TfrmSettings>(settings, this);
    m_changeParentDialog = std::make_unique<TfrmJsonEditorChangeParentDialog>(this);
    m_cloneCountDialog = std::make_unique<TfrmJsonEditorCloneCount>(this);
    // m_editorDialogs borrows the two editor dialogs and is handed to every document tab
    // CreateDocumentTab makes.
    m_editorDialogs =
        std::make_unique<QtEditorDialogs>(*m_changeParentDialog, *m_cloneCountDialog, this);
}

MainWindow::~MainWindow() {
    // The documents borrow the dialogs below; they go first.
    while (m_pcDocuments->count() > 0) {
        QWidget* page = m_pcDocuments->widget(0);
        // removeTab only takes the page out of the tab widget; delete frees it now.
        m_pcDocuments->removeTab(0);
        delete page;
    }
}

// --- menus --------------------------------------------------------------------------------

QAction* MainWindow::addCommand(QMenu& menu, const char* name, const char* caption,
                                void (TfrmMain::*handler)()) {
    QAction* action = menu.addAction(caption);
    action->setObjectName(name);
    // The member pointer is called on the core when the action triggers, so each menu command is
    // one core handler.
    connect(action, &QAction::triggered, this, [this, handler] { ((*m_core).*handler)(); });
    return action;
}

void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    // Actions get object names so that Command can find them later, as miFileClick does for
    // actFileReload.
    bar->setObjectName("MainMenu");

    QMenu* file = bar->addMenu("&File");
    file->setObjectName("miFile");
    addCommand(*file, "actFileNew", "&New", &TfrmMain::actFileNewExecute)
        ->setShortcut(QKeySequence("Ctrl+N"));
    addCommand(*file, "actFileOpen", "&Open", &TfrmMain::actFileOpenExecute)
        ->setShortcut(QKeySequence("Ctrl+O"));
    m_miOpenRecent = file->addMenu("Open recent");
    m_miOpenRecent->setObjectName("miOpenRecent");
    addCommand(*file, "actFileReload", "Reload file", &TfrmMain::actFileReloadExecute);
    file->addSeparator();
    addCommand(*file, "actFileSave", "Save", &TfrmMain::actFileSaveExecute)
        ->setShortcut(QKeySequence("Ctrl+S"));
    addCommand(*file, "actFileSaveAs", "Save As...", &TfrmMain::actFileSaveAsExecute)
        ->setShortcut(QKeySequence("Ctrl+Shift+S"));
    addCommand(*file, "actFileSaveAll", "Save All", &TfrmMain::actFileSaveAllExecute);
    file->addSeparator();
    addCommand(*file, "actFileClose", "&Close", &TfrmMain::actFileCloseExecute)
        ->setShortcut(QKeySequence("Ctrl+W"));
    addCommand(*file, "actFileCloseAll", "C&lose All", &TfrmMain::actFileCloseAllExecute);
    file->addSeparator();
    QAction* exit = addCommand(*file, "actFileExit", "E&xit", &TfrmMain::actFileExitExecute);
    exit->setStatusTip("Exit");
    exit->setToolTip("Exit");
    // Each time the File menu opens, the recent list and Reload's state are refreshed; the call
    // below fills the submenu once before that.
    connect(file, &QMenu::aboutToShow, this, &MainWindow::miFileClick);
    fillRecentFilesMenu();

    buildEditMenu(*bar);

    QMenu* view = bar->addMenu("&View");
    view->setObjectName("miView");
    addCommand(*view, "miViewLog", "Log", &TfrmMain::miViewLogClick);

    // The find commands act on the active document; its widget holds the find bar.
    QMenu* search = bar->addMenu("&Search");
    search->setObjectName("miSearch");
    const auto findCommand = [this, search](const char* name, const char* caption,
                                            const QKeySequence& key,
                                            void (JsonEditorWidget::*command)()) {
        QAction* action = search->addAction(caption);
        action->setObjectName(name);
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, [this, command] {
            // With no document open, currentIndex is -1, DocumentWidget gives null and the command
            // does nothing.
            if (JsonEditorWidget* document = DocumentWidget(m_pcDocuments->currentIndex())) {
                (document->*command)();
            }
        });
    };
    findCommand("miFind", "Find...", QKeySequence(Qt::CTRL | Qt::Key_F),
                &JsonEditorWidget::ShowFind);
    findCommand("miReplace", "Replace...", QKeySequence(Qt::CTRL | Qt::Key_H),
                &JsonEditorWidget::ShowReplace);
    findCommand("miFindNext", "Find next", QKeySequence(Qt::Key_F3), &JsonEditorWidget::FindNext);
    findCommand("miFindPrevious", "Find previous", QKeySequence(Qt::SHIFT | Qt::Key_F3),
                &JsonEditorWidget::FindPrevious);

    QMenu* configuration = bar->addMenu("&Configuration");
    configuration->setObjectName("miConfiguration");
    addCommand(*configuration, "miSettings", "&Settings", &TfrmMain::miSettingsClick);

    QMenu* tools = bar->addMenu("&Tools");
    tools->setObjectName("miTools");
    addCommand(*tools, "miNodeStatistics", "Tree: node statistics",
               &TfrmMain::miNodeStatisticsClick);
    QAction* goToPath = tools->addAction("&Go to path...");
    goToPath->setObjectName("actGoToPath");
    goToPath->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(goToPath, &QAction::triggered, this, [this] {
        if (JsonEditorWidget* document = DocumentWidget(m_pcDocuments->currentIndex())) {
            document->ShowGoToPath();
        }
    });

    // Ctrl+Tab and Ctrl+Page Down go through the documents as in other tabbed programs;
    // the page control inside a document would otherwise take them for its two pages.
    const auto switcher = [this](const char* name, const QList<QKeySequence>& keys, int step) {
        auto* action = new QAction(this);
        action->setObjectName(name);
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, [this, step] { stepDocument(step); });
        // The actions are added to the window, not to a menu, so their keys work with no menu
        // entry.
        addAction(action);
    };
    switcher("actNextDocument",
             {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, 1);
    switcher("actPreviousDocument",
             {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
              QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
             -1);

    QMenu* help = bar->addMenu("&Help");
    help->setObjectName("miHelp");
    QMenu* examples = help->addMenu("Examples");
    examples->setObjectName("miHelpExamples");
    buildExamplesMenu(*examples);
    addCommand(*help, "miAbout", "About", &TfrmMain::miAboutClick);
}

void MainWindow::buildEditMenu(QMenuBar& bar) {
    QMenu* edit = bar.addMenu("&Edit");
    edit->setObjectName("miEdit");
    QAction* undo = addCommand(*edit, "actEditUndo", "&Undo", &TfrmMain::miUndoClick);
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction* redo = addCommand(*edit, "actEditRedo", "&Redo", &TfrmMain::miRedoClick);
    redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    // The captions name the steps; greyed only while the menu shows, so that the keys
    // always reach the document (the text editor and the line editors keep their own).
    connect(edit, &QMenu::aboutToShow, this, [this, undo, redo] {
        // The leading "&" makes the caption's first letter the access key.
        undo->setText("&" + QString::fromStdString(m_core->UndoCaption()));
        undo->setEnabled(m_core->CanUndo());
        redo->setText("&" + QString::fromStdString(m_core->RedoCaption()));
        redo->setEnabled(m_core->CanRedo());
    });
    connect(edit, &QMenu::aboutToHide, this, [undo, redo] {
        // Re-enabling on hide keeps the shortcuts live whatever the menu showed.
        undo->setEnabled(true);
        redo->setEnabled(true);
    });
}

void MainWindow::stepDocument(int step) {
    const int count = m_pcDocuments->count();
    if (count > 1) {
        // Adding count keeps the sum non-negative. Example: 3 tabs, current 0, step -1 gives (0 -
        // 1 + 3) % 3 = 2, the last tab. With one tab or none nothing changes.
        SetActiveTab((m_pcDocuments->currentIndex() + step + count) % count);
    }
}

void MainWindow::buildExamplesMenu(QMenu& menu) {
    const auto examples = Examples();
    for (std::size_t index = 0; index < examples.size(); ++index) {
        QAction* item = menu.addAction(literalCaption(examples[index].caption));
        // The example's index is its tag, stored in the action's data and passed to OpenExample.
        const int tag = static_cast<int>(index);
        item->setData(tag);
        connect(item, &QAction::triggered, this, [this, tag] { m_core->OpenExample(tag); });
    }
}

void MainWindow::miFileClick() {
    fillRecentFilesMenu();
    Command("actFileReload")->setEnabled(m_core->actFileReloadEnabled());
}

void MainWindow::fillRecentFilesMenu() {
    using Kind = TRecentMenuItem::Kind;
    // The submenu is rebuilt from the core's list on each call; clear drops the old actions and
    // their connections.
    m_miOpenRecent->clear();
    for (const TRecentMenuItem& entry : m_core->RecentFilesMenu()) {
        if (entry.kind == Kind::separator) {
            m_miOpenRecent->addSeparator();
            continue;
        }
        QAction* item = m_miOpenRecent->addAction(literalCaption(entry.caption));
        item->setEnabled(entry.enabled);
        switch (entry.kind) {
        case Kind::path:
            connect(item, &QAction::triggered, this,
                    [this, path = entry.caption] { m_core->OpenRecent(path); });
            break;
        case Kind::removeObsolete:
            item->setObjectName("miRemoveObsolete");
            connect(item, &QAction::triggered, this, [this] {
                m_core->miRemoveObsoleteClick();
                // Removing or clearing changes the list, so the submenu is rebuilt at once.
                fillRecentFilesMenu();
            });
            break;
        case Kind::clearList:
            item->setObjectName("miClearList");
            connect(item, &QAction::triggered, this, [this] {
                m_core->miClearListClick();
                fillRecentFilesMenu();
            });
            break;
        // Entries of any other kind show as captions with no handler.
        default:
            break;
        }
    }
}

QAction* MainWindow::Command(const QString& objectName) const {
    // Searches only the menu bar's children: the document switchers belong to the window and are
    // not found. A name with no action gives nullptr.
    return menuBar()->findChild<QAction*>(objectName);
}

JsonEditorWidget* MainWindow::DocumentWidget(int index) const {
    // Null for an index with no page or a page of another type.
    return qobject_cast<JsonEditorWidget*>(m_pcDocuments->widget(index));
}

// --- window events ------------------------------------------------------------------------

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The core runs its start-up handling after Qt has shown the window.
    m_core->FormShow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // When the core's close query says no, the window stays open; Closed is emitted only for an
    // accepted close.
    if (!m_core->FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    emit Closed();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Any drag with URLs is accepted here; dropEvent keeps only the local files.
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    std::vector<std::string> fileNames;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            fileNames.push_back(ToStdString(url.toLocalFile()));
        }
    }
    // The drop is accepted and the core is called even when no URL was a local file, with an empty
    // list.
    event->acceptProposedAction();
    m_core->FormDropFiles(fileNames);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pcDocuments->tabBar()) {
        tabBarMouse(event);
    }
    // The base result is returned, so the tab bar still gets every event; the core only watches.
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::tabBarMouse(QEvent* event) {
    const QTabBar* tabBar = m_pcDocuments->tabBar();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        m_core->pcDocumentsMouseDown(mouseButton(mouse->button()),
                                     tabBar->tabAt(mouse->position().toPoint()));
        break;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        m_core->pcDocumentsMouseMove((mouse->buttons() & Qt::LeftButton) != 0,
                                     tabBar->tabAt(mouse->position().toPoint()));
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        m_core->pcDocumentsMouseUp(mouseButton(mouse->button()),
                                   tabBar->tabAt(mouse->position().toPoint()));
        break;
    }
    default:
        break;
    }
}

// --- the tab control ----------------------------------------------------------------------

int MainWindow::CreateDocumentTab() {
    auto* view = new JsonEditorWidget(m_settings, *m_editorDialogs, m_messages, m_pcDocuments);
    // The tab starts with an empty caption; SetTabCaption names it. The new index is returned to
    // the core.
    return m_pcDocuments->addTab(view, QString());
}

int MainWindow::TabCount() const {
    return m_pcDocuments->count();
}

TfrmJsonEditor& MainWindow::Document(int index) {
    // Expects the index of an existing document tab.
    return DocumentWidget(index)->Editor();
}

int MainWindow::ActiveTab() const {
    return m_pcDocuments->currentIndex();
}

void MainWindow::SetActiveTab(int index) {
    m_pcDocuments->setCurrentIndex(index);
    if (JsonEditorWidget* view = DocumentWidget(index)) {
        // Keyboard focus goes to the tree so keys act on the shown document at once.
        view->Tree().setFocus();
    }
}

void MainWindow::RemoveTab(int index) {
    QWidget* page = m_pcDocuments->widget(index);
    m_pcDocuments->removeTab(index);
    delete page; // its nodes are freed now, not at the next event
    // Focus goes to the tree of whatever tab became current; with none left, nothing gets it.
    if (JsonEditorWidget* view = DocumentWidget(m_pcDocuments->currentIndex())) {
        view->Tree().setFocus();
    }
}

void MainWindow::MoveTab(int from, int to) {
    // Moving through the tab bar moves the page along with its tab.
    m_pcDocuments->tabBar()->moveTab(from, to);
}

void MainWindow::SetTabCaption(int index, std::string_view caption) {
    m_pcDocuments->setTabText(index, literalCaption(caption));
    // The tooltip shows the document's file name, read from its editor.
    m_pcDocuments->setTabToolTip(index, ToQString(Document(index).GetFileName()));
}

void MainWindow::SetCursor(TTabCursor cursor) {
    QTabBar* tabBar = m_pcDocuments->tabBar();
    switch (cursor) {
    case TTabCursor::crDrag:
        tabBar->setCursor(Qt::DragMoveCursor);
        break;
    case TTabCursor::crNo:
        tabBar->setCursor(Qt::ForbiddenCursor);
        break;
    case TTabCursor::crDefault:
        tabBar->unsetCursor();
        break;
    }
}

void MainWindow::ApplySettings(int index) {
    DocumentWidget(index)->ApplySettings();
}

// --- the frame ----------------------------------------------------------------------------

void MainWindow::SetTitle(std::string_view title) {
    setWindowTitle(ToQString(title));
}

std::string MainWindow::Caption() const {
    return ToStdString(windowTitle());
}

TRect MainWindow::Bounds() const {
    // x() and y() are the frame's position, width() and height() the size inside it; SetBounds
    // uses move and resize, which read them the same way, so a saved rectangle comes back as it
    // was.
    return {x(), y(), width(), height()};
}

bool MainWindow::Maximized() const {
    return isMaximized();
}

void MainWindow::SetBounds(const TRect& bounds) {
    move(bounds.left, bounds.top);
    resize(bounds.width, bounds.height);
}

void MainWindow::Maximize() {
    // The maximized flag is added to the window's other state flags, which stay.
    setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::Close() {
    // close() goes through closeEvent, so the core's close query still decides.
    close();
}

void MainWindow::AttachLogWindow() {
    m_log->AttachToLogger();
}

void MainWindow::ShowLogWindow() {
    m_log->ShowLog();
}

void MainWindow::ShowAbout() {
    // The about box runs modally; the call returns when it closes.
    m_about->exec();
}

bool MainWindow::ShowSettings() {
    // Returns what the settings dialog reports from its run.
    return m_settingsDialog->Execute();
}

} // namespace qn
