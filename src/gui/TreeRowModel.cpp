// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/TreeRowModel.h"

#include <QFont>

#include <algorithm>
#include <string>

#include "gui/QtPorts.h"

namespace qn {
namespace {

constexpr const char* kColumnCaptions[] = {"Node path", "Node type", "Node value"};
constexpr int kColumnCount = 3;

/// `text` cut to at most `limit` bytes, not inside a UTF-8 sequence.
std::string_view cutUtf8(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

} // namespace

TreeRowModel::TreeRowModel(TfrmJsonEditor& editor, QObject* parent)
    : QAbstractItemModel(parent), m_editor(editor), m_tree(editor.tree) {
    const std::vector<TTreeRow>& rows = m_tree.VisibleRows();
    m_rows.reserve(rows.size());
    for (const TTreeRow& row : rows) {
        m_rows.push_back(row.node);
    }
    m_rowsTakenAt = m_tree.FreeCount();
    m_tree.AddObserver(this);
}

TreeRowModel::~TreeRowModel() {
    m_tree.RemoveObserver(this);
}

TNode TreeRowModel::NodeAt(int row) const noexcept {
    return row >= 0 && static_cast<std::size_t>(row) < m_rows.size() ? m_rows[row] : kNoNode;
}

int TreeRowModel::RowOf(TNode node) const {
    // The model's rows equal the tree's between changes; the tree keeps the index.
    const int row = m_tree.RowOf(node);
    return NodeAt(row) == node ? row : -1;
}

QModelIndex TreeRowModel::IndexOf(TNode node, int column) const {
    const int row = RowOf(node);
    return row < 0 ? QModelIndex() : index(row, column);
}

QModelIndex TreeRowModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || column < 0 || column >= kColumnCount ||
        static_cast<std::size_t>(row) >= m_rows.size()) {
        return {};
    }
    return createIndex(row, column);
}

QModelIndex TreeRowModel::parent(const QModelIndex& /*child*/) const {
    return {};
}

int TreeRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TreeRowModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QString TreeRowModel::cellText(TNode node, int column) const {
    std::string text;
    m_editor.treeGetText(node, column, text);
    // One row per node: line breaks show as a mark instead of cutting the text.
    QString shown = ToQString(cutUtf8(text, kMaxCellTextBytes));
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\u21B5"));
    shown.replace(QLatin1Char('\n'), QChar(0x21B5));
    shown.replace(QLatin1Char('\r'), QChar(0x21B5));
    return shown;
}

QVariant TreeRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this) {
        return {};
    }
    const TNode node = NodeAt(index.row());
    if (!m_tree.IsValid(node)) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return cellText(node, index.column());
    case DepthRole: {
        // The tree's rows carry the depth; they match the model's between changes.
        const std::vector<TTreeRow>& rows = m_tree.VisibleRows();
        const auto row = static_cast<std::size_t>(index.row());
        return row < rows.size() && rows[row].node == node ? rows[row].depth : m_tree.Level(node);
    }
    case HasChildrenRole:
        return m_tree.FirstChild(node) != kNoNode;
    case ExpandedRole:
        return m_tree.Expanded(node);
    default:
        return {};
    }
}

QVariant TreeRowModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return QString::fromLatin1(kColumnCaptions[section]);
    }
    if (role == Qt::FontRole) {
        QFont font;
        font.setBold(true);
        return font;
    }
    return {};
}

Qt::ItemFlags TreeRowModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Editing is the view's own (edit delay, the core's editors), not Qt's.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

bool TreeRowModel::diffRows(std::vector<Range>& removed, std::vector<Range>& inserted) {
    const std::size_t newCount = m_tree.VisibleRows().size();
    const auto tooMany = [&] {
        return removed.size() + inserted.size() > static_cast<std::size_t>(m_rangeLimit);
    };
    int nextNew = 0; // first new row no survivor has claimed yet
    int removeFrom = -1;
    const int oldCount = static_cast<int>(m_rows.size());
    for (int i = 0; i < oldCount; ++i) {
        const TNode node = m_rows[i];
        // A slot freed since the rows were taken holds another node, if any.
        const int row =
            m_tree.IsValid(node) && m_tree.FreedAt(node) <= m_rowsTakenAt ? m_tree.RowOf(node) : -1;
        if (row < 0) {
            removeFrom = removeFrom < 0 ? i : removeFrom;
            continue;
        }
        if (removeFrom >= 0) {
            removed.push_back({removeFrom, i - removeFrom});
            removeFrom = -1;
        }
        if (row < nextNew) {
            return false; // survivors changed order
        }
        if (row > nextNew) {
            inserted.push_back({nextNew, row - nextNew});
        }
        nextNew = row + 1;
        if (tooMany()) {
            return false;
        }
    }
    if (removeFrom >= 0) {
        removed.push_back({removeFrom, oldCount - removeFrom});
    }
    if (static_cast<std::size_t>(nextNew) < newCount) {
        inserted.push_back({nextNew, static_cast<int>(newCount) - nextNew});
    }
    return !tooMany();
}

void TreeRowModel::resetRows() {
    beginResetModel();
    const std::vector<TTreeRow>& rows = m_tree.VisibleRows();
    m_rows.resize(rows.size());
    std::transform(rows.begin(), rows.end(), m_rows.begin(),
                   [](const TTreeRow& row) { return row.node; });
    m_rowsTakenAt = m_tree.FreeCount();
    ++m_resets;
    endResetModel();
}

void TreeRowModel::treeRowsChanged() {
    std::vector<Range> removed;
    std::vector<Range> inserted;
    if (!diffRows(removed, inserted)) {
        resetRows();
        emit rowsSynchronized();
        return;
    }
    // Back to front, so that the positions of the ranges still to come stay right.
    for (auto range = removed.rbegin(); range != removed.rend(); ++range) {
        beginRemoveRows({}, range->first, range->first + range->count - 1);
        const auto first = m_rows.begin() + range->first;
        m_rows.erase(first, first + range->count);
        endRemoveRows();
    }
    // Front to back: every row before an inserted range is in place by then.
    const std::vector<TTreeRow>& rows = m_tree.VisibleRows();
    for (const Range& range : inserted) {
        beginInsertRows({}, range.first, range.first + range.count - 1);
        std::vector<TNode> nodes(static_cast<std::size_t>(range.count));
        std::transform(rows.begin() + range.first, rows.begin() + range.first + range.count,
                       nodes.begin(), [](const TTreeRow& row) { return row.node; });
        m_rows.insert(m_rows.begin() + range.first, nodes.begin(), nodes.end());
        endInsertRows();
    }
    m_rowsTakenAt = m_tree.FreeCount();
    emit rowsSynchronized();
}

void TreeRowModel::treeNodeChanged(TNode node) {
    const int row = RowOf(node);
    if (row >= 0) {
        emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
    }
    emit nodeChanged(node);
}

} // namespace qn
