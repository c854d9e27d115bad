// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>

#include "editor/FormJsonEditor.h"
#include "gui/InPlaceEditor.h"
#include "gui/TreeRowModel.h"

namespace qn {

/// The tree of a document: a grid of the visible rows of the core's tree control, whose
/// delegate paints the hierarchy. A table view keeps no item of its own per row (a tree
/// view keeps 40 bytes, grown to the next power of two), which matters at millions of rows.
/// It paints and forwards: selection and focus live in the core (the view mirrors them),
/// expansion goes through the tree control, editing through the core's editing handlers.
class JsonTreeView final : public QTableView {
    Q_OBJECT

public:
    /// Borrows the document and the tree settings, which must outlive the view.
    JsonTreeView(TfrmJsonEditor& editor, TTreeSettings& settings, QWidget* parent = nullptr);
    ~JsonTreeView() override;
    Q_DISABLE_COPY_MOVE(JsonTreeView)

    [[nodiscard]] TreeRowModel& RowModel() noexcept { return *m_model; }
    [[nodiscard]] InPlaceEditor& Editor() noexcept { return *m_inPlace; }
    /// Column widths and the value column's auto-size, from the tree control's columns. A
    /// type column at the built-in default width first grows to TypeColumnFit.
    void ApplyColumns();
    /// The width that shows the type column's header and every type name whole in the
    /// fonts in use.
    [[nodiscard]] int TypeColumnFit() const;
    /// The rectangle an editor of `node`'s `column` covers, in viewport coordinates;
    /// empty when the node does not show.
    [[nodiscard]] QRect CellRect(TNode node, int column);
    /// The node of the current row, or kNoNode.
    [[nodiscard]] TNode CurrentNode() const;
    /// Makes `node`'s `column` the current cell; core and view follow.
    void SetCurrentCell(TNode node, int column);
    /// Starts editing the current cell (as F2 does).
    bool EditCurrent();

signals:
    /// The context menu is asked for at `globalPos` (right click or the Menu key).
    void contextMenuRequested(const QPoint& globalPos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool viewportEvent(QEvent* event) override;
    void keyboardSearch(const QString& search) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    /// Brings Qt's current index and selection to the core's focused and selected node,
    /// scrolling to a focus the core moved.
    void syncFromCore();
    void rememberTopRow();
    void afterRowsChanged();
    /// Focus and selection of the core on `node` only.
    void focusInCore(TNode node);
    void toggleExpanded(TNode node);
    /// Left and Right: collapse or go to the parent, expand or go to the first child.
    bool moveInHierarchy(bool right);
    void autosizeValueColumn();
    void onSectionResized(int section, int oldSize, int newSize);
    void onEditDelayTimeout();
    [[nodiscard]] bool overSign(const QModelIndex& index, const QPoint& pos) const;

    TfrmJsonEditor& m_editor;
    const TTreeSettings& m_settings;
    TreeRowModel* m_model;
    InPlaceEditor* m_inPlace;
    /// A click on the focused cell starts editing once this runs out.
    QTimer m_editDelay;
    TNodeHandle m_clickedNode;
    int m_clickedColumn = -1;
    bool m_pressOnFocusedCell = false;
    /// The row at the top before the rows changed, kept on screen if it survives.
    TNodeHandle m_topNode;
    bool m_topRemembered = false;
    /// The core's focused node as the view last showed it.
    TNodeHandle m_shownFocus;
    int m_focusColumn = 0;
    bool m_syncing = false;
    bool m_resizingColumns = false;
    /// The letters typed so far for the type-ahead search, and when the last came.
    QString m_search;
    QElapsedTimer m_searchTime;
};

} // namespace qn
