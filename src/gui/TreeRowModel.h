// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractItemModel>

#include <cstdint>
#include <vector>

#include "editor/FormJsonEditor.h"
#include "platform/TTreeControl.h"

namespace qn {

/// A flat model of a document's visible rows: one top-level row per row of the tree
/// control, three columns whose texts come from treeGetText. Depth, expansion and
/// children are data of column 0 that the delegate paints.
///
/// It keeps its own list of the rows the view was last told about, so that a change of
/// the tree is passed on as the rows removed and inserted between the rows that stayed
/// the same at the start and at the end: the view keeps what lies outside the change.
/// (The core owns focus and selection, and the view restores them after any change.)
class TreeRowModel final : public QAbstractItemModel, private ITreeObserver {
    Q_OBJECT

public:
    enum Role {
        DepthRole = Qt::UserRole + 1, // int, 0 for the root node
        HasChildrenRole,              // bool
        ExpandedRole,                 // bool
    };
    /// Makes every change a model reset instead of removed and inserted rows, for
    /// measuring both ways.
    void SetResetOnEveryChange(bool reset) noexcept { m_resetOnEveryChange = reset; }
    /// Longest cell text handed to the view, in UTF-8 bytes; no column shows more.
    static constexpr std::size_t kMaxCellTextBytes = 4096;

    /// Borrows the document, which must outlive the model.
    explicit TreeRowModel(TfrmJsonEditor& editor, QObject* parent = nullptr);
    ~TreeRowModel() override;

    [[nodiscard]] TNode NodeAt(int row) const noexcept;
    /// The row of `node`, or -1 when it does not show.
    [[nodiscard]] int RowOf(TNode node) const;
    [[nodiscard]] QModelIndex IndexOf(TNode node, int column) const;
    /// Resets and change notifications seen so far (for tests and benchmarks).
    [[nodiscard]] int ResetCount() const noexcept { return m_resets; }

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
    void resetRows();
    /// Gives back what a list that shrank no longer needs.
    void trimRows();
    [[nodiscard]] QString cellText(TNode node, int column) const;

    TfrmJsonEditor& m_editor;
    TTreeControl& m_tree;
    /// The rows the view knows, and the tree's free count when they were taken.
    std::vector<TNode> m_rows;
    std::uint64_t m_rowsTakenAt = 0;
    int m_resets = 0;
    bool m_resetOnEveryChange = false;
};

} // namespace qn
