// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractItemModel>

#include <vector>

#include "editor/FormJsonEditor.h"
#include "platform/TTreeControl.h"

namespace qn {

/// A flat model of a document's visible rows: one top-level row per row of the tree
/// control, three columns whose texts come from treeGetText. Depth, expansion and
/// children are data of column 0 that the delegate paints.
///
/// A change of the rows reaches the view as a model reset: on three million rows that was
/// measured faster than passing on the rows removed and inserted, and the view restores
/// what it shows (focus and selection from the core, the top row, an open editor) after
/// any change anyway. The model keeps its own list of the rows the view was last told
/// about, so that it stays consistent while the tree changes inside an update bracket.
class TreeRowModel final : public QAbstractItemModel, private ITreeObserver {
    Q_OBJECT

public:
    enum Role {
        DepthRole = Qt::UserRole + 1, // int, 0 for the root node
        HasChildrenRole,              // bool
        ExpandedRole,                 // bool
    };
    /// Longest cell text handed to the view, in UTF-8 bytes; no column shows more.
    static constexpr std::size_t kMaxCellTextBytes = 4096;

    /// Borrows the document, which must outlive the model.
    explicit TreeRowModel(TfrmJsonEditor& editor, QObject* parent = nullptr);
    ~TreeRowModel() override;
    Q_DISABLE_COPY_MOVE(TreeRowModel)

    [[nodiscard]] TNode NodeAt(int row) const noexcept;
    /// The row of `node`, or -1 when it does not show.
    [[nodiscard]] int RowOf(TNode node) const;
    [[nodiscard]] QModelIndex IndexOf(TNode node, int column) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    /// The rows were brought up to date with the tree (after every change of rows).
    void rowsSynchronized();
    /// One node's cells changed (texts, selection or focus).
    void nodeChanged(TNode node);

private:
    void treeRowsChanged() override;
    void treeNodeChanged(TNode node) override;
    /// Takes the tree's visible rows as the model's.
    void copyRows();
    [[nodiscard]] QString cellText(TNode node, int column) const;
    /// A member of an object whose name is "" (column 0 only, not while filtered).
    [[nodiscard]] bool hasEmptyName(TNode node, int column) const;

    TfrmJsonEditor& m_editor;
    TTreeControl& m_tree;
    /// The rows the view knows.
    std::vector<TNode> m_rows;
};

} // namespace qn
