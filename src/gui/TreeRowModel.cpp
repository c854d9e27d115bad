// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/TreeRowModel.h"

#include <QFont>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <string>

#include "gui/QtPorts.h"

namespace qn {
namespace {

// The captions are indexed by column number; kColumnCount must match their count.
constexpr const char* kColumnCaptions[] = {"Node path", "Node type", "Node value"};
constexpr int kColumnCount = 3;

/// `text` cut to at most `limit` bytes, not inside a UTF-8 sequence.
std::string_view cutUtf8(std::string_view text, std::size_t limit) {
    // If the byte at `limit` is a UTF-8 continuation byte, the cut moves back to its sequence's
    // lead byte, dropping that character whole. For example, with limit 5 and a three-byte
    // character at bytes 4 to 6, byte 5 is a continuation byte, so the cut falls at 4.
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
    // The rows are copied before the observer is added, so the first tree notice finds them
    // filled.
    copyRows();
    m_tree.AddObserver(this);
}

TreeRowModel::~TreeRowModel() {
    // Removing the observer keeps the tree from calling this model once it is destroyed.
    m_tree.RemoveObserver(this);
}

TNode TreeRowModel::NodeAt(int row) const noexcept {
    const auto index = static_cast<std::size_t>(row);
    return row >= 0 && index < m_rows.size() ? m_rows[index] : kNoNode;
}

int TreeRowModel::RowOf(TNode node) const {
    // The model's rows equal the tree's between changes; the tree keeps the index.
    const int row = m_tree.RowOf(node);
    // The rows are checked against the copy: between a tree change and the reset in
    // treeRowsChanged, the tree's row may name a different node, and then the result is -1.
    return NodeAt(row) == node ? row : -1;
}

QModelIndex TreeRowModel::IndexOf(TNode node, int column) const {
    const int row = RowOf(node);
    return row < 0 ? QModelIndex() : index(row, column);
}

QModelIndex TreeRowModel::index(int row, int column, const QModelIndex& parent) const {
    // The model is flat: any index under a valid parent is invalid.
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

bool TreeRowModel::hasEmptyName(TNode node, int column) const {
    // Only the name column qualifies, and only while no filter is active, for a member of an
    // object that is not the root.
    if (column != 0 || m_editor.filter.active || !m_tree.Name(node).empty()) {
        return false;
    }
    const TNode parent = m_tree.Parent(node);
    return parent != m_tree.RootNode() && m_tree.Type(parent) == JsonType::Object;
}

QVariant TreeRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this) {
        return {};
    }
    const TNode node = NodeAt(index.row());
    // The copied rows may still hold a node the tree no longer has; such a cell shows nothing.
    if (!m_tree.IsValid(node)) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // An empty name would leave the cell blank: it shows as the path writes it.
        return hasEmptyName(node, index.column()) ? QStringLiteral("\"\"")
                                                  : cellText(node, index.column());
    case Qt::ForegroundRole:
        if (hasEmptyName(node, index.column())) {
            // The two quotes show in the palette's placeholder colour, so they differ from a name
            // that really is two quotes.
            return QGuiApplication::palette().brush(QPalette::PlaceholderText);
        }
        return {};
    // These roles are read by TreeRowDelegate to paint the indentation and sign.
    case DepthRole:
        return m_tree.Level(node);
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

void TreeRowModel::copyRows() {
    const std::vector<TTreeRow>& rows = m_tree.VisibleRows();
    m_rows.resize(rows.size());
    std::transform(rows.begin(), rows.end(), m_rows.begin(),
                   [](const TTreeRow& row) { return row.node; });
    // After a collapse the list gives back what it no longer needs.
    if (m_rows.capacity() > m_rows.size() + m_rows.size() / 4 + 1024) {
        m_rows.shrink_to_fit();
    }
}

void TreeRowModel::treeRowsChanged() {
    beginResetModel();
    copyRows();
    endResetModel();
    // This is emitted after the reset ends, so its receivers see the new rows.
    emit rowsSynchronized();
}

void TreeRowModel::treeNodeChanged(TNode node) {
    const int row = RowOf(node);
    if (row >= 0) {
        emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
    }
    // This is emitted even for a node with no shown row.
    emit nodeChanged(node);
}

} // namespace qn
