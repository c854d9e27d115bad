// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <initializer_list>
#include <memory>

#include "editor/FormJsonEditor.h"
#include "gui/QtPorts.h"

class QAction;
class QMenu;
class QTabWidget;

namespace qn {

class FilterPanel;
class GoToPathBar;
class FindBar;
class FindController;
class JsonTreeView;
class LongLineBar;
class ScintillaTextView;

/// One document in Qt: the page control with the Tree page (tree view and filter panel)
/// and the Text page (source editor), the tree's context menu, and the ports that the
/// document's core (TfrmJsonEditor) talks through. Every user action goes to the core's
/// handlers; the widgets only draw what the core holds.
class JsonEditorWidget final : public QWidget {
    Q_OBJECT

public:
    /// Borrows the settings, the program's node dialogs and its message boxes, which must
    /// outlive the widget.
    JsonEditorWidget(TAppSettings& settings, IEditorDialogs& editorDialogs,
                     IMessageDialogs& messages, QWidget* parent = nullptr);
    ~JsonEditorWidget() override;
    Q_DISABLE_COPY_MOVE(JsonEditorWidget)

    [[nodiscard]] TfrmJsonEditor& Editor() noexcept { return *m_editor; }
    [[nodiscard]] JsonTreeView& Tree() noexcept { return *m_tree; }
    [[nodiscard]] FilterPanel& Filter() noexcept { return *m_filterPanel; }
    [[nodiscard]] FindBar& Find() noexcept { return *m_findBar; }
    [[nodiscard]] ScintillaTextView& Text() noexcept { return *m_textView; }
    [[nodiscard]] QTabWidget& Pages() noexcept { return *m_pageControl; }
    [[nodiscard]] QMenu& PopupTree() noexcept { return *m_popupTree; }
    /// The context-menu command named `objectName` (e.g. "miCopyNode"), or null.
    [[nodiscard]] QAction* MenuAction(const QString& objectName) const;

    [[nodiscard]] GoToPathBar& GoToBar() noexcept { return *m_goToBar; }
    /// Go to path: opens the go-to box above the tree, first switching to the Tree page
    /// (which parses an edited text; a text that does not parse keeps the Text page and
    /// the box closed).
    void ShowGoToPath();

    /// The core's ApplySettings, then what it decided: the value column's auto-size and
    /// which paste command carries Ctrl+V.
    void ApplySettings();

    /// Find... (Ctrl+F, the bar without the replace row), Find next (F3) and Find previous
    /// (Shift+F3) on the active page.
    void ShowFind();
    /// Replace... (Ctrl+H): the find bar with its replace row.
    void ShowReplace();
    void FindNext();
    void FindPrevious();

private:
    class PageControl;

    void buildPages();
    void buildPopupTree();
    QAction* addCommand(QMenu& menu, const char* name, const char* caption,
                        void (TfrmJsonEditor::*handler)());
    struct TaggedCommand {
        const char* name;
        const char* caption;
        int tag;
    };
    /// Menu items that share `handler`, which gets the clicked item's tag.
    void addTaggedCommands(QMenu& menu, std::initializer_list<TaggedCommand> commands,
                           void (*handler)(TfrmJsonEditor&, int));
    void applyPasteShortcut();
    void showPopupTree(const QPoint& globalPos);
    void goToPath(const QString& path);
    void moveFindBar();

    QTabWidget* m_pageControl = nullptr;
    QWidget* m_tsTree = nullptr;
    ScintillaTextView* m_textView = nullptr;
    LongLineBar* m_longLineBar = nullptr;
    FilterPanel* m_filterPanel = nullptr;
    GoToPathBar* m_goToBar = nullptr;
    FindBar* m_findBar = nullptr;
    QMenu* m_popupTree = nullptr;
    QtClipboard m_clipboard;
    QtTimerFactory m_timers;
    QtProgressFactory m_progress{this};
    std::unique_ptr<PageControl> m_pages;
    std::unique_ptr<TfrmJsonEditor> m_editor;
    JsonTreeView* m_tree = nullptr;
    std::unique_ptr<FindController> m_find;
};

} // namespace qn
