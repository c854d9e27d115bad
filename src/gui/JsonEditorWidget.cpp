// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/JsonEditorWidget.h"

#include <QAction>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gui/FilterPanel.h"
#include "gui/FindBar.h"
#include "gui/GoToPathBar.h"
#include "gui/JsonTreeView.h"
#include "gui/LongLineBar.h"
#include "gui/ScintillaTextView.h"

namespace qn {

/// The page control as the core sees it: only the user's page switches reach
/// pageControlChange.
class JsonEditorWidget::PageControl final : public IPageControl {
public:
    explicit PageControl(QTabWidget& tabs) : m_tabs(tabs) {}
    // Raises m_programSwitch only while the tab changes, so the currentChanged handler in the
    // constructor skips pageControlChange for switches the core makes itself. The old value is
    // restored rather than cleared, so a nested call leaves an outer switch still marked. tsTree
    // maps to tab 0 and every other page to tab 1.
    void SetActivePage(TEditorPage page) override {
        const bool wasSwitching = m_programSwitch;
        m_programSwitch = true;
        m_tabs.setCurrentIndex(page == TEditorPage::tsTree ? 0 : 1);
        m_programSwitch = wasSwitching;
    }
    [[nodiscard]] TEditorPage ActivePage() const override {
        // Only tab 1 reads as the Text page; tab 0 and the -1 of an empty tab widget both read as
        // the Tree page.
        return m_tabs.currentIndex() == 1 ? TEditorPage::tsText : TEditorPage::tsTree;
    }
    [[nodiscard]] bool ProgramSwitch() const noexcept { return m_programSwitch; }

private:
    QTabWidget& m_tabs;
    // True only inside SetActivePage's setCurrentIndex call, which is where currentChanged is
    // emitted for a core-made switch.
    bool m_programSwitch = false;
};

JsonEditorWidget::JsonEditorWidget(TAppSettings& settings, IEditorDialogs& editorDialogs,
                                   IMessageDialogs& messages, QWidget* parent)
    : QWidget(parent) {
    setObjectName("frmJsonEditor");
    setWindowTitle(ToQString(kJsonEditorCaption));
    // Comes first: the core's ports below take the text view, the filter panel and the page
    // control that buildPages creates, and PageControl wraps m_pageControl.
    buildPages();
    m_pages = std::make_unique<PageControl>(*m_pageControl);
    // The ports are raw pointers to members and child widgets, so the destructor must reset the
    // core before any of them goes.
    m_editor = std::make_unique<TfrmJsonEditor>(
        TEditorPorts{&messages, &m_clipboard, m_textView, m_pages.get(), &m_timers, &editorDialogs,
                     m_filterPanel, &m_progress},
        settings);

    // Built after the core, whose tree the view reads and syncs to in its own constructor.
    m_tree = new JsonTreeView(*m_editor, settings.tree, m_tsTree);
    // Index 0 with stretch 1 puts the tree above the find bar and filter panel from buildPages.
    // The go-to bar then goes in at 0 above it, giving go-to bar, tree, find bar, filter panel
    // from the top.
    static_cast<QVBoxLayout*>(m_tsTree->layout())->insertWidget(0, m_tree, 1);
    m_goToBar = new GoToPathBar(m_tsTree);
    static_cast<QVBoxLayout*>(m_tsTree->layout())->insertWidget(0, m_goToBar);
    connect(m_goToBar, &GoToPathBar::goRequested, this, &JsonEditorWidget::goToPath);
    connect(m_goToBar, &GoToPathBar::closed, this,
            [this] { m_tree->setFocus(Qt::OtherFocusReason); });
    setFocusProxy(m_tree);
    // Tab goes from the tree to the filter box below it.
    setTabOrder(m_tree, m_filterPanel->FilterEdit());
    // Ctrl+1 and Ctrl+2 switch to the Tree and the Text page, as a click on their tab does.
    for (const int page : {0, 1}) {
        // Owned by this widget, and with WidgetWithChildrenShortcut the keys act only while focus
        // is inside this document. setCurrentIndex here is not a program switch, so the core's
        // pageControlChange runs as it does for a tab click.
        auto* action = new QAction(this);
        action->setObjectName(page == 0 ? "actTreePage" : "actTextPage");
        action->setShortcut(QKeySequence(Qt::CTRL | (page == 0 ? Qt::Key_1 : Qt::Key_2)));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this,
                [this, page] { m_pageControl->setCurrentIndex(page); });
        addAction(action);
    }
    connect(m_tree, &JsonTreeView::contextMenuRequested, this, &JsonEditorWidget::showPopupTree);
    // The first callback tells the controller whether the Text page is active; the second gives
    // the keyboard back to the active page.
    m_find = std::make_unique<FindController>(
        *m_findBar, *m_editor, *m_textView, [this] { return m_pageControl->currentIndex() == 1; },
        [this] {
            if (m_pageControl->currentIndex() == 1) {
                m_textView->setFocus(Qt::OtherFocusReason);
            } else {
                m_tree->setFocus(Qt::OtherFocusReason);
            }
        });
    // Connected before the page-change handler below, so Qt moves the find bar before the core
    // hears of the switch.
    connect(m_pageControl, &QTabWidget::currentChanged, this, [this] { moveFindBar(); });
    buildPopupTree();
    // Must follow buildPopupTree: it looks up the two paste actions by name, and MenuAction finds
    // nothing before they exist.
    applyPasteShortcut();

    m_filterPanel->SetOnMoreClick([this] { m_editor->btnFilterMoreClick(); });
    connect(m_longLineBar, &LongLineBar::formatClicked, this, [this] {
        m_editor->btnFormatLongLinesClick();
        m_textView->setFocus(Qt::OtherFocusReason);
    });
    connect(m_longLineBar, &LongLineBar::editClicked, this, [this] {
        m_editor->btnEditLongLinesClick();
        m_textView->setFocus(Qt::OtherFocusReason);
    });
    // m_editor is null only when the core is gone, and program switches were already handled by
    // the core that made them.
    connect(m_pageControl, &QTabWidget::currentChanged, this, [this](int page) {
        if (m_editor == nullptr || m_pages->ProgramSwitch()) {
            return;
        }
        m_editor->pageControlChange(); // guards itself
        // The page that stays active after the switch gets the keyboard.
        if (m_pageControl->currentIndex() == page) {
            if (page == 0) {
                m_tree->setFocus(Qt::OtherFocusReason);
            } else {
                m_textView->setFocus(Qt::OtherFocusReason);
            }
        }
    });
}

// The order matters. Page signals are cut so that the tab widget's teardown reaches no core. The
// filter panel loses its callback, which captures this. The tree view goes before the core it
// observes. The core is reset before QWidget deletes the child widgets it borrows.
JsonEditorWidget::~JsonEditorWidget() {
    disconnect(m_pageControl, nullptr, this, nullptr);
    m_find.reset(); // it observes the core's tree
    m_filterPanel->SetOnMoreClick({});
    // The tree view observes the core's tree, and the core borrows the widgets below.
    delete m_tree;
    m_tree = nullptr;
    m_editor.reset();
}

void JsonEditorWidget::buildPages() {
    m_pageControl = new QTabWidget(this);
    m_pageControl->setObjectName("pageControl");
    m_pageControl->setTabPosition(QTabWidget::West);
    m_pageControl->setDocumentMode(true);

    m_tsTree = new QWidget(m_pageControl);
    m_tsTree->setObjectName("tsTree");
    auto* treeLayout = new QVBoxLayout(m_tsTree);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(0);
    m_filterPanel = new FilterPanel(m_tsTree);
    m_findBar = new FindBar(m_tsTree);
    // Starts hidden; ShowFind or ShowReplace show it.
    m_findBar->hide();
    treeLayout->addWidget(m_findBar);
    treeLayout->addWidget(m_filterPanel);
    // Tab 0 is Tree and tab 1 is Text; PageControl, moveFindBar and the focus handlers all test
    // these indexes.
    m_pageControl->addTab(m_tsTree, "Tree");

    auto* tsText = new QWidget(m_pageControl);
    tsText->setObjectName("tsText");
    auto* textLayout = new QVBoxLayout(tsText);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(0);
    m_longLineBar = new LongLineBar(tsText);
    textLayout->addWidget(m_longLineBar);
    m_textView = new ScintillaTextView(tsText);
    // The text view drives the long-line bar placed above it.
    m_textView->SetLongLineBar(m_longLineBar);
    textLayout->addWidget(m_textView, 1);
    m_pageControl->addTab(tsText, "Text");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pageControl);
}

void JsonEditorWidget::ShowFind() {
    m_find->ShowBar();
}

void JsonEditorWidget::ShowReplace() {
    // true adds the replace row to the bar.
    m_find->ShowBar(true);
}

void JsonEditorWidget::FindNext() {
    // true searches forward, false backward.
    m_find->Find(true);
}

void JsonEditorWidget::FindPrevious() {
    m_find->Find(false);
}

void JsonEditorWidget::moveFindBar() {
    // One bar for both pages: above the filter panel on the Tree page, below the text on
    // the Text page.
    const bool textPage = m_pageControl->currentIndex() == 1;
    QWidget* page = m_pageControl->currentWidget();
    // Only a page change moves the bar; otherwise it stays where it is.
    if (m_findBar->parentWidget() != page) {
        // Read before the move because reparenting hides a widget; isHidden, unlike isVisible,
        // ignores whether the old page is on screen.
        const bool shown = !m_findBar->isHidden();
        m_findBar->parentWidget()->layout()->removeWidget(m_findBar);
        auto* layout = static_cast<QVBoxLayout*>(page->layout());
        // The Text page gets it at the end, below the text view. The Tree page gets it at the
        // filter panel's index, which puts it just above the panel.
        layout->insertWidget(textPage ? layout->count() : layout->indexOf(m_filterPanel),
                             m_findBar);
        m_findBar->setVisible(shown);
    }
    m_findBar->SetTextPage(textPage);
    // Counts the matches again for the page now shown.
    m_find->ScheduleCount();
}

QAction* JsonEditorWidget::addCommand(QMenu& menu, const char* name, const char* caption,
                                      void (TfrmJsonEditor::*handler)()) {
    // Each handler is a TfrmJsonEditor member with no arguments, called on the core through the
    // pointer-to-member.
    QAction* action = menu.addAction(QString::fromUtf8(caption));
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [this, handler] {
        ((*m_editor).*handler)();
        // A node just added opens its first cell for typing.
        if (const std::optional<TTreeCell> cell = m_editor->TakeEditRequest()) {
            m_tree->SetCurrentCell(cell->node, cell->column);
            m_tree->EditCurrent();
        }
    });
    return action;
}

void JsonEditorWidget::buildPopupTree() {
    m_popupTree = new QMenu(this);
    m_popupTree->setObjectName("popupTree");
    QMenu& menu = *m_popupTree;
    const auto separator = [](QMenu& in, const char* name) {
        in.addSeparator()->setObjectName(name);
    };
    // The keys belong to the main window's Edit menu; here they are only shown.
    QAction* undo = addCommand(menu, "miUndo", "Undo", &TfrmJsonEditor::miUndoClick);
    QAction* redo = addCommand(menu, "miRedo", "Redo", &TfrmJsonEditor::miRedoClick);
    // With WidgetShortcut and no widget holding them but the menu, these keys are shown in the
    // menu but fire only there.
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    for (QAction* action : {undo, redo}) {
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    // Read from the core each time the menu opens, so captions and enabled state follow the undo
    // stack.
    connect(m_popupTree, &QMenu::aboutToShow, this, [this, undo, redo] {
        undo->setText(QString::fromStdString(m_editor->UndoCaption()));
        undo->setEnabled(m_editor->CanUndo());
        redo->setText(QString::fromStdString(m_editor->RedoCaption()));
        redo->setEnabled(m_editor->CanRedo());
    });
    separator(menu, "SeparatorUndo");
    addCommand(menu, "miAddNodeSibling", "Add &sibling", &TfrmJsonEditor::miAddNodeSiblingClick);
    addCommand(menu, "micAddChild", "Add c&hild", &TfrmJsonEditor::micAddChildClick);
    separator(menu, "Separator2");

    QMenu* expand = menu.addMenu("&Expand");
    expand->setObjectName("miExpand");
    // The submenu's action gets the same name, so MenuAction finds it as a QAction.
    expand->menuAction()->setObjectName("miExpand");
    addCommand(*expand, "miExpandAll", "&All", &TfrmJsonEditor::miExpandAllClick);
    separator(*expand, "Separator7");
    // Items that share a handler, which reads the clicked item's tag.
    addTaggedCommands(*expand,
                      {{"miExpand1Level", "&1 level", 1},
                       {"miExpand2Levels", "&2 levels", 2},
                       {"miExpand3Levels", "&3 levels", 3},
                       {"miExpand4Levels", "&4 levels", 4},
                       {"miExpand5Levels", "&5 levels", 5}},
                      [](TfrmJsonEditor& editor, int tag) { editor.miExpandLevelsClick(tag); });
    separator(*expand, "Separator8");
    addTaggedCommands(
        *expand,
        {{"miNodeExpandCustomUpTo20", "up to 20 nodes visible", 20},
         {"miNodeExpandCustomUpTo50", "up to 50 nodes visible", 50},
         {"miNodeExpandCustomUpTo100", "up to 100 nodes visible", 100},
         {"miNodeExpandCustomUpTo200", "up to 200 nodes visible", 200}},
        [](TfrmJsonEditor& editor, int tag) { editor.miNodeExpandCustomUpToClick(tag); });
    addCommand(menu, "miCollapseAll", "C&ollapse all", &TfrmJsonEditor::miCollapseAllClick);
    separator(menu, "Separator1");

    // The clipboard and delete keys act while the tree has the keyboard focus; the text
    // page and the editors keep their own.
    const auto treeShortcut = [this](QAction* action, const QKeySequence& keys) {
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetShortcut);
        m_tree->addAction(action);
    };
    treeShortcut(addCommand(menu, "miCutNode", "Cu&t node", &TfrmJsonEditor::miCutNodeClick),
                 QKeySequence(Qt::CTRL | Qt::Key_X));
    treeShortcut(addCommand(menu, "miCopyNode", "&Copy node", &TfrmJsonEditor::miCopyNodeClick),
                 QKeySequence(Qt::CTRL | Qt::Key_C));
    // Both paste commands start without keys; applyPasteShortcut gives Ctrl+V to one of them.
    treeShortcut(
        addCommand(menu, "miPasteAsChild", "&Paste as child", &TfrmJsonEditor::miPasteAsChildClick),
        {});
    treeShortcut(addCommand(menu, "miPasteAsSibling", "Paste as s&ibling",
                            &TfrmJsonEditor::miPasteAsSiblingClick),
                 {});
    addCommand(menu, "miPasteAsRoot", "Paste as &root", &TfrmJsonEditor::miPasteAsRootClick);
    separator(menu, "Separator6");
    addCommand(menu, "miDuplicateNode", "D&uplicate node", &TfrmJsonEditor::miDuplicateNodeClick);
    addCommand(menu, "miCloneNodeNTimes", "Clo&ne node N times",
               &TfrmJsonEditor::miCloneNodeNTimesClick);
    separator(menu, "Separator3");
    addCommand(menu, "miCopyNodePath", "Copy node p&ath", &TfrmJsonEditor::miCopyNodePathClick);
    separator(menu, "Separator4");
    addCommand(menu, "miClearFiltersGoToNode", "Clear &filters and go to node",
               &TfrmJsonEditor::miClearFiltersGoToNodeClick);
    separator(menu, "Separator5");
    treeShortcut(
        addCommand(menu, "miDeleteNode", "&Delete node", &TfrmJsonEditor::miDeleteNodeClick),
        QKeySequence(Qt::Key_Delete));
    QMenu* siblings = menu.addMenu("Delete all si&blings");
    siblings->setObjectName("miDeleteAllSiblings");
    siblings->menuAction()->setObjectName("miDeleteAllSiblings");
    addCommand(*siblings, "miDeleteAllSiblingsBeforeNode", "&before node",
               &TfrmJsonEditor::miDeleteAllSiblingsBeforeNodeClick);
    addCommand(*siblings, "miDeleteAllSiblingsAfterNode", "&after node",
               &TfrmJsonEditor::miDeleteAllSiblingsAfterNodeClick);
}

// Each item keeps its tag in the QAction's data, read back when it is clicked. Example: "&3
// levels" calls miExpandLevelsClick(3).
void JsonEditorWidget::addTaggedCommands(QMenu& menu, std::initializer_list<TaggedCommand> commands,
                                         void (*handler)(TfrmJsonEditor&, int)) {
    for (const TaggedCommand& command : commands) {
        QAction* action = menu.addAction(QString::fromUtf8(command.caption));
        action->setObjectName(command.name);
        action->setData(command.tag);
        connect(action, &QAction::triggered, this,
                [this, action, handler] { handler(*m_editor, action->data().toInt()); });
    }
}

QAction* JsonEditorWidget::MenuAction(const QString& objectName) const {
    // findChild searches recursively, so items in the Expand and Delete siblings submenus are
    // found too.
    return m_popupTree->findChild<QAction*>(objectName);
}

void JsonEditorWidget::applyPasteShortcut() {
    // Exactly one paste command carries Ctrl+V and the other gets an empty sequence, so the key is
    // never ambiguous. Example: a ctrlVTarget of miPasteAsSibling puts Ctrl+V on Paste as sibling
    // only.
    const bool sibling = m_editor->ctrlVTarget == TCtrlVTarget::miPasteAsSibling;
    const QKeySequence ctrlV(Qt::CTRL | Qt::Key_V);
    MenuAction("miPasteAsChild")->setShortcut(sibling ? QKeySequence() : ctrlV);
    MenuAction("miPasteAsSibling")->setShortcut(sibling ? ctrlV : QKeySequence());
}

void JsonEditorWidget::ApplySettings() {
    // The core goes first; the shortcut and the column widths then read what it has just decided.
    m_editor->ApplySettings();
    applyPasteShortcut();
    m_tree->ApplyColumns();
}

void JsonEditorWidget::showPopupTree(const QPoint& globalPos) {
    m_popupTree->popup(globalPos);
}

void JsonEditorWidget::ShowGoToPath() {
    // Nodes are on the Tree page; the switch is the user's, as a click on its tab.
    m_pageControl->setCurrentIndex(0);
    // The switch passes through the user-switch handler and so through pageControlChange; when the
    // core keeps the Text page, the index is still 1 and the box stays closed.
    if (m_pageControl->currentIndex() != 0) {
        return;
    }
    m_goToBar->Open();
}

void JsonEditorWidget::goToPath(const QString& path) {
    // An empty string means the node was found; otherwise it holds the reason, shown in the box,
    // which stays open for another try.
    const std::string error = m_editor->GoToPath(path.toStdString());
    if (!error.empty()) {
        m_goToBar->ShowError(QString::fromStdString(error));
        return;
    }
    // Found: the box has done its work, and the keys go to the node.
    m_goToBar->hide();
    m_tree->setFocus(Qt::OtherFocusReason);
}

} // namespace qn
