// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/JsonTreeView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

#include "diagnostics/Log.h"
#include "gui/QtPorts.h"
#include "gui/TreeRowDelegate.h"

namespace qn {
namespace {

/// Runs a view action that calls into the core outside its guarded handlers: nothing may
/// escape into Qt's event loop.
template <class Action> void guarded(Action action) noexcept {
    try {
        action();
    } catch (const std::exception& e) {
        Log("Tree view action failed: ", e.what());
    } catch (...) {
        Log("Tree view action failed");
    }
}

} // namespace

JsonTreeView::JsonTreeView(TfrmJsonEditor& editor, TTreeSettings& settings, QWidget* parent)
    : QTableView(parent), m_editor(editor), m_settings(settings),
      m_model(new TreeRowModel(editor, this)),
      m_inPlace(new InPlaceEditor(editor, settings, *this)) {
    setObjectName("tree");
    setModel(m_model);
    setItemDelegate(new TreeRowDelegate(this));
    // A flat model: the delegate paints the hierarchy, so millions of rows stay cheap.
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Tab leaves the tree; moving between cells is Ctrl+Left and Ctrl+Right.
    setTabKeyNavigation(false);
    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(fontMetrics().height() + 2);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    QHeaderView* columns = horizontalHeader();
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->setSectionsMovable(true);
    columns->setStretchLastSection(false);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setMinimumSectionSize(
        std::min({editor.tree.columns[0].minWidth, editor.tree.columns[1].minWidth,
                  editor.tree.columns[2].minWidth}));

    m_editDelay.setSingleShot(true);
    connect(&m_editDelay, &QTimer::timeout, this, &JsonTreeView::onEditDelayTimeout);
    connect(m_model, &TreeRowModel::rowsSynchronized, this, &JsonTreeView::afterRowsChanged);
    connect(m_model, &TreeRowModel::nodeChanged, this, &JsonTreeView::syncFromCore);
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &JsonTreeView::rememberTopRow);
    connect(columns, &QHeaderView::sectionResized, this, &JsonTreeView::onSectionResized);
    connect(columns, &QHeaderView::sectionMoved, this, [this] { m_inPlace->Place(); });
    ApplyColumns();
    syncFromCore();
}

JsonTreeView::~JsonTreeView() {
    m_inPlace->Cancel();
    // The model observes the document's tree; it goes before the view's children do.
    setModel(nullptr);
    delete m_model;
}

// --- columns ---------------------------------------------------------------------------

int JsonTreeView::TypeColumnFit() const {
    const auto headerFont = m_model->headerData(kTypeColumn, Qt::Horizontal, Qt::FontRole);
    const QFontMetrics header(headerFont.value<QFont>());
    const int headerMargin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    int fit =
        header.horizontalAdvance(m_model->headerData(kTypeColumn, Qt::Horizontal).toString()) +
        4 * headerMargin;
    const int cellMargin =
        2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    for (const std::string_view name : kNodeTypeNames) {
        fit = std::max(fit, fontMetrics().horizontalAdvance(ToQString(name)) + 2 * cellMargin);
    }
    return std::max(fit, fontMetrics().horizontalAdvance("Unknown") + 2 * cellMargin);
}

void JsonTreeView::ApplyColumns() {
    auto& columns = m_editor.tree.columns;
    // The built-in default suits one font only; in the font in use it must still show the
    // header and the type names whole. A width of the user's own is taken as it is.
    TTreeColumn& type = columns[kTypeColumn];
    if (type.width == TTreeSettings{}.defaultTypeColumnWidth &&
        m_settings.defaultTypeColumnWidth == type.width) {
        type.width = std::max(type.width, TypeColumnFit());
    }
    m_resizingColumns = true;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        setColumnWidth(static_cast<int>(i), columns[i].width);
    }
    m_resizingColumns = false;
    autosizeValueColumn();
}

void JsonTreeView::autosizeValueColumn() {
    const TTreeControl& tree = m_editor.tree;
    const int column = tree.autoSizeColumn;
    if (!tree.autoSizeEnabled || column < 0 || column >= m_model->columnCount()) {
        return;
    }
    int others = 0;
    for (int i = 0; i < m_model->columnCount(); ++i) {
        others += i == column ? 0 : columnWidth(i);
    }
    const int minWidth = tree.columns[static_cast<std::size_t>(column)].minWidth;
    const int width = std::max(minWidth, viewport()->width() - others);
    if (width != columnWidth(column)) {
        m_resizingColumns = true;
        setColumnWidth(column, width);
        m_resizingColumns = false;
    }
}

void JsonTreeView::onSectionResized(int section, int /*oldSize*/, int newSize) {
    auto& columns = m_editor.tree.columns;
    if (section >= 0 && static_cast<std::size_t>(section) < columns.size()) {
        TTreeColumn& sectionColumn = columns[static_cast<std::size_t>(section)];
        if (newSize < sectionColumn.minWidth) {
            m_resizingColumns = true;
            setColumnWidth(section, sectionColumn.minWidth);
            m_resizingColumns = false;
            newSize = sectionColumn.minWidth;
        }
        sectionColumn.width = newSize;
    }
    if (!m_resizingColumns && section != m_editor.tree.autoSizeColumn) {
        autosizeValueColumn();
    }
    m_inPlace->Place();
}

void JsonTreeView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    autosizeValueColumn();
    m_inPlace->Place();
}

void JsonTreeView::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    m_inPlace->Place();
}

// --- cells, focus and selection ----------------------------------------------------------

QRect JsonTreeView::CellRect(TNode node, int column) {
    const QModelIndex index = m_model->IndexOf(node, column);
    if (!index.isValid()) {
        return {};
    }
    QRect cell = visualRect(index);
    if (column == 0) {
        cell = TreeRowDelegate::TextRect(cell, m_editor.tree.Level(node));
    }
    return cell.intersects(viewport()->rect()) ? cell : QRect();
}

TNode JsonTreeView::CurrentNode() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? m_model->NodeAt(current.row()) : kNoNode;
}

void JsonTreeView::SetCurrentCell(TNode node, int column) {
    const QModelIndex index = m_model->IndexOf(node, column);
    if (index.isValid()) {
        setCurrentIndex(index);
        scrollTo(index);
    }
}

bool JsonTreeView::EditCurrent() {
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        return false;
    }
    scrollTo(current);
    bool opened = false;
    guarded([&] { opened = m_inPlace->Begin(m_model->NodeAt(current.row()), current.column()); });
    return opened;
}

void JsonTreeView::focusInCore(TNode node) {
    TTreeControl& tree = m_editor.tree;
    const bool wasSyncing = m_syncing;
    m_syncing = true;
    guarded([&] {
        if (tree.GetFirstSelected() != node || tree.FocusedNode() != node) {
            tree.ClearSelection();
            if (node != kNoNode) {
                tree.SetSelected(node, true);
            }
            tree.SetFocusedNode(node);
        }
        m_shownFocus = tree.Handle(node);
    });
    m_syncing = wasSyncing;
}

void JsonTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (m_syncing || !current.isValid()) {
        return;
    }
    m_focusColumn = current.column();
    focusInCore(m_model->NodeAt(current.row()));
}

void JsonTreeView::syncFromCore() {
    if (m_syncing) {
        return;
    }
    m_syncing = true;
    guarded([&] {
        TTreeControl& tree = m_editor.tree;
        TNode focused = tree.FocusedNode();
        if (focused != kNoNode && m_model->RowOf(focused) < 0) {
            // Collapsed or filtered away: the nearest shown ancestor takes the focus, so that
            // the commands never act on a node the user cannot see.
            TNode heir = tree.Parent(focused);
            while (heir != tree.RootNode() && heir != kNoNode && m_model->RowOf(heir) < 0) {
                heir = tree.Parent(heir);
            }
            heir = heir == tree.RootNode() ? kNoNode : heir;
            const bool wasSelected = tree.Selected(focused);
            tree.ClearSelection();
            if (heir != kNoNode && wasSelected) {
                tree.SetSelected(heir, true);
            }
            tree.SetFocusedNode(heir);
            focused = heir;
        }
        const QModelIndex current =
            focused == kNoNode ? QModelIndex() : m_model->IndexOf(focused, m_focusColumn);
        // Only a focus the core moved itself (a command, a deletion) is scrolled to; after a
        // model reset Qt has merely lost its current index.
        const bool focusMoved = tree.Resolve(m_shownFocus) != focused;
        m_shownFocus = tree.Handle(focused);
        if (current != currentIndex()) {
            selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        }
        const TNode selected = tree.GetFirstSelected();
        const QModelIndex selectedIndex =
            selected == kNoNode ? QModelIndex() : m_model->IndexOf(selected, 0);
        if (selectedIndex.isValid()) {
            if (!selectionModel()->isRowSelected(selectedIndex.row(), {}) ||
                selectionModel()->selectedRows().size() != 1) {
                selectionModel()->select(selectedIndex, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
            }
        } else if (selectionModel()->hasSelection()) {
            selectionModel()->clearSelection();
        }
        // A node the core asked to show: itself, or where the focus went when it is hidden.
        const TNode requested = tree.TakeScrollRequest();
        const QModelIndex target = requested == kNoNode || m_model->RowOf(requested) < 0
                                       ? current
                                       : m_model->IndexOf(requested, m_focusColumn);
        if ((focusMoved || requested != kNoNode) && target.isValid()) {
            scrollTo(target);
            m_topRemembered = false; // the command's node wins over the old top row
        }
    });
    m_syncing = false;
}

void JsonTreeView::rememberTopRow() {
    if (m_topRemembered) {
        return;
    }
    const QModelIndex top = indexAt(QPoint(0, 0));
    m_topNode = top.isValid() ? m_editor.tree.Handle(m_model->NodeAt(top.row())) : TNodeHandle{};
    m_topRemembered = true;
}

void JsonTreeView::afterRowsChanged() {
    syncFromCore();
    if (m_topRemembered) {
        m_topRemembered = false;
        const QModelIndex top = m_model->IndexOf(m_editor.tree.Resolve(m_topNode), 0);
        if (top.isValid() && indexAt(QPoint(0, 0)).row() != top.row()) {
            scrollTo(top, QAbstractItemView::PositionAtTop);
        }
    }
    viewport()->update();
    // After Qt's delayed layout has placed the rows. Hidden from clang-tidy: its analyzer
    // reads Qt as a system header that keeps nothing it is given, and so takes the call
    // object that invokeMethod hands to Qt for a leak.
#ifndef __clang_analyzer__
    QMetaObject::invokeMethod(
        this, [this] { m_inPlace->Place(); }, Qt::QueuedConnection);
#endif
}

// --- expansion -------------------------------------------------------------------------

void JsonTreeView::toggleExpanded(TNode node) {
    TTreeControl& tree = m_editor.tree;
    if (tree.FirstChild(node) == kNoNode) {
        return;
    }
    guarded([&] { tree.SetExpanded(node, !tree.Expanded(node)); });
}

bool JsonTreeView::moveInHierarchy(bool right) {
    TTreeControl& tree = m_editor.tree;
    const TNode node = CurrentNode();
    if (node == kNoNode) {
        return false;
    }
    const bool hasChildren = tree.FirstChild(node) != kNoNode;
    if (right) {
        if (hasChildren && !tree.Expanded(node)) {
            toggleExpanded(node);
            return true;
        }
        const TNode next = m_model->NodeAt(currentIndex().row() + 1);
        if (hasChildren && next != kNoNode && tree.IsAncestorOf(node, next)) {
            SetCurrentCell(next, m_focusColumn);
        }
        return true;
    }
    if (hasChildren && tree.Expanded(node)) {
        toggleExpanded(node);
        return true;
    }
    TNode parent = tree.Parent(node);
    while (parent != tree.RootNode() && parent != kNoNode && m_model->RowOf(parent) < 0) {
        parent = tree.Parent(parent);
    }
    if (parent != tree.RootNode() && parent != kNoNode) {
        SetCurrentCell(parent, m_focusColumn);
    }
    return true;
}

bool JsonTreeView::overSign(const QModelIndex& index, const QPoint& pos) const {
    if (!index.isValid() || index.column() != 0 ||
        !index.data(TreeRowModel::HasChildrenRole).toBool()) {
        return false;
    }
    const int depth = index.data(TreeRowModel::DepthRole).toInt();
    return TreeRowDelegate::SignRect(visualRect(index), depth).contains(pos);
}

// --- input -----------------------------------------------------------------------------

void JsonTreeView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_F2:
        if (mods == Qt::NoModifier) {
            EditCurrent();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const bool right = event->key() == Qt::Key_Right;
        if (mods == Qt::NoModifier) {
            moveInHierarchy(right);
            event->accept();
            return;
        }
        if (mods == Qt::ControlModifier) {
            // Ctrl+Left/Right move the focused cell along the row, in display order.
            const QModelIndex current = currentIndex();
            if (current.isValid()) {
                const int visual =
                    horizontalHeader()->visualIndex(current.column()) + (right ? 1 : -1);
                const int column = horizontalHeader()->logicalIndex(visual);
                if (column >= 0) {
                    setCurrentIndex(current.siblingAtColumn(column));
                }
            }
            event->accept();
            return;
        }
        break;
    }
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

QModelIndex JsonTreeView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    const int last = m_model->rowCount() - 1;
    if (last < 0) {
        return {};
    }
    // Rows move as in a tree: the focused column stays, Home and End go to the first and
    // the last row.
    const int column = current.isValid() ? current.column() : m_focusColumn;
    const int row = current.isValid() ? current.row() : 0;
    const int page = std::max(1, viewport()->height() / std::max(1, rowHeight(row)) - 1);
    int target = 0;
    switch (action) {
    case MoveUp:
        target = row - 1;
        break;
    case MoveDown:
        target = current.isValid() ? row + 1 : 0;
        break;
    case MovePageUp:
        target = row - page;
        break;
    case MovePageDown:
        target = row + page;
        break;
    case MoveHome:
        target = 0;
        break;
    case MoveEnd:
        target = last;
        break;
    default:
        return QTableView::moveCursor(action, modifiers);
    }
    return m_model->index(std::clamp(target, 0, last), column);
}

void JsonTreeView::keyboardSearch(const QString& search) {
    // Letters typed in quick succession form one prefix; a new one, or the same letter
    // again, goes on from the row after the current one, a longer one may stay on it.
    if (!m_searchTime.isValid() || m_searchTime.elapsed() > QApplication::keyboardInputInterval()) {
        m_search.clear();
    }
    m_searchTime.start();
    m_search += search;
    const bool repeated = m_search.count(m_search.front()) == m_search.size();
    const QString prefix = repeated ? m_search.left(1) : m_search;
    const int rows = m_model->rowCount();
    const QModelIndex current = currentIndex();
    if (rows == 0 || prefix.isEmpty()) {
        return;
    }
    const int from = current.isValid() ? current.row() + (prefix.size() == 1 ? 1 : 0) : 0;
    const QString folded = prefix.toCaseFolded();
    // Enough of a name's bytes for the prefix's characters, however they are encoded.
    const std::size_t bytes = static_cast<std::size_t>(prefix.size()) * 4;
    const TTreeControl& tree = m_editor.tree;
    std::string name;
    // One pass at most, stopping at the first match; names come from the records, not
    // from the rows' cell texts (which show paths while a filter is active).
    for (int step = 0; step < rows; ++step) {
        const int row = (from + step) % rows;
        const TNode node = m_model->NodeAt(row);
        const TNode parent = tree.Parent(node);
        if (parent != tree.RootNode() && tree.Type(parent) == JsonType::Array) {
            // Appended piece by piece: GCC 12 at -O3 takes "[" + ... + "]" for an
            // overlapping copy (a false -Wrestrict).
            name.assign(1, '[');
            name += std::to_string(tree.Index(node));
            name += ']';
        } else {
            name = tree.Data(node).name.view().substr(0, bytes);
        }
        if (QString::fromUtf8(name).toCaseFolded().startsWith(folded)) {
            SetCurrentCell(node, m_focusColumn);
            return;
        }
    }
}

void JsonTreeView::mousePressEvent(QMouseEvent* event) {
    m_editDelay.stop();
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && overSign(index, event->position().toPoint())) {
        toggleExpanded(m_model->NodeAt(index.row()));
        event->accept();
        return;
    }
    m_pressOnFocusedCell = event->button() == Qt::LeftButton && index.isValid() &&
                           index == currentIndex() && hasFocus() && !m_inPlace->Editing();
    QTableView::mousePressEvent(event);
    // A click on the current row changes no current index, and Ctrl+click would even
    // clear Qt's selection: the row clicked becomes the core's selected node either way.
    if (index.isValid() &&
        (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)) {
        focusInCore(m_model->NodeAt(index.row()));
        syncFromCore();
    }
}

void JsonTreeView::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (m_pressOnFocusedCell && index.isValid() && index == currentIndex()) {
        m_clickedNode = m_editor.tree.Handle(m_model->NodeAt(index.row()));
        m_clickedColumn = index.column();
        m_editDelay.start(std::max(0, m_editor.tree.editDelay));
    }
    m_pressOnFocusedCell = false;
}

void JsonTreeView::onEditDelayTimeout() {
    // The clicked node may have gone, and its slot may hold another node by now.
    const TNode node = m_editor.tree.Resolve(m_clickedNode);
    const QModelIndex current = currentIndex();
    if (node == kNoNode || node != CurrentNode() || current.column() != m_clickedColumn ||
        m_inPlace->Editing()) {
        return;
    }
    guarded([&] { m_inPlace->Begin(node, m_clickedColumn); });
}

void JsonTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The edit starts now; the release that ends the double click must not arm the delay.
    m_editDelay.stop();
    m_pressOnFocusedCell = false;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        QTableView::mouseDoubleClickEvent(event);
        return;
    }
    const TNode node = m_model->NodeAt(index.row());
    toggleExpanded(node);
    if (!overSign(index, event->position().toPoint())) {
        setCurrentIndex(m_model->IndexOf(node, index.column()));
        guarded([&] { m_inPlace->Begin(node, index.column()); });
    }
    event->accept();
}

void JsonTreeView::contextMenuEvent(QContextMenuEvent* event) {
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Mouse) {
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid() && index.row() != currentIndex().row()) {
            setCurrentIndex(index); // the menu acts on the row clicked
        }
    } else if (currentIndex().isValid()) {
        const QRect cell = visualRect(currentIndex());
        at = viewport()->mapToGlobal(cell.bottomLeft());
    }
    event->accept();
    emit contextMenuRequested(at);
}

bool JsonTreeView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // Only a cell whose text does not fit gets a tooltip with the whole text.
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid()) {
            QRect cell = visualRect(index);
            if (index.column() == 0) {
                cell = TreeRowDelegate::TextRect(cell, index.data(TreeRowModel::DepthRole).toInt());
            }
            const QString text = index.data(Qt::DisplayRole).toString();
            constexpr int kTextMargins = 8;
            if (fontMetrics().horizontalAdvance(text) + kTextMargins > cell.width()) {
                QToolTip::showText(help->globalPos(), text.trimmed(), viewport(), cell);
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QTableView::viewportEvent(event);
}

} // namespace qn
