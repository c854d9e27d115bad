// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStyledItemDelegate>

namespace qn {

/// Paints the name column's indentation and expand/collapse sign from the row's depth,
/// so that a filtered-out node's shown children keep their own depth in a flat model.
class TreeRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    /// Pixels per level, and the width of the sign's box.
    static constexpr int kIndent = 18;

    using QStyledItemDelegate::QStyledItemDelegate;

    /// Where the expand/collapse sign of a name cell at `depth` sits.
    [[nodiscard]] static QRect SignRect(const QRect& cell, int depth);
    /// The part of a name cell at `depth` that holds the text (and an editor).
    [[nodiscard]] static QRect TextRect(const QRect& cell, int depth);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    /// The cell's background and text in `option.rect`; a text with hidden characters
    /// (IsHiddenCharacter) shows each as its boxed mark, so that texts that differ only in
    /// them do not look alike. The model's text itself stays as it is.
    void paintCell(QPainter* painter, const QStyleOptionViewItem& option,
                   const QModelIndex& index) const;
};

} // namespace qn
