// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/TreeRowDelegate.h"

#include <QApplication>
#include <QPainter>

#include "gui/TreeRowModel.h"

namespace qn {

QRect TreeRowDelegate::SignRect(const QRect& cell, int depth) {
    return {cell.left() + depth * kIndent, cell.top(), kIndent, cell.height()};
}

QRect TreeRowDelegate::TextRect(const QRect& cell, int depth) {
    QRect text = cell;
    text.setLeft(std::min(cell.right(), cell.left() + (depth + 1) * kIndent));
    return text;
}

namespace {

/// Whole rows are selected, but one cell has the focus: it gets a frame of its own.
void paintFocusFrame(QPainter* painter, const QStyleOptionViewItem& option) {
    if ((option.state & QStyle::State_HasFocus) == 0) {
        return;
    }
    painter->save();
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    QPen pen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Highlight));
    pen.setStyle(Qt::DotLine);
    painter->setPen(pen);
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

} // namespace

void TreeRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    if (index.column() != 0) {
        QStyledItemDelegate::paint(painter, option, index);
        paintFocusFrame(painter, option);
        return;
    }
    const int depth = index.data(TreeRowModel::DepthRole).toInt();
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // The row's background under the indentation too, so that a selected row is whole.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    if (index.data(TreeRowModel::HasChildrenRole).toBool()) {
        QStyleOption sign;
        sign.rect = SignRect(option.rect, depth);
        sign.palette = option.palette;
        sign.state = QStyle::State_Children | QStyle::State_Item;
        if (index.data(TreeRowModel::ExpandedRole).toBool()) {
            sign.state |= QStyle::State_Open;
        }
        style->drawPrimitive(QStyle::PE_IndicatorBranch, &sign, painter, widget);
    }
    QStyleOptionViewItem text = option;
    text.rect = TextRect(option.rect, depth);
    QStyledItemDelegate::paint(painter, text, index);
    paintFocusFrame(painter, text);
}

} // namespace qn
