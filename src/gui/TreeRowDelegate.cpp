// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/TreeRowDelegate.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/NodeTexts.h"
#include "gui/QtPorts.h"
#include "gui/TreeRowModel.h"

namespace qn {

// The sign's box starts one indent step per level in from the cell's left edge and spans the
// cell's height; with kIndent 18, depth 2 and the cell at x 0, it covers x 36 to 53.
QRect TreeRowDelegate::SignRect(const QRect& cell, int depth) {
    return {cell.left() + depth * kIndent, cell.top(), kIndent, cell.height()};
}

// The text starts past the sign's box, at (depth + 1) indent steps; depth 2 gives x 54. The left
// edge is clamped to the cell's right edge, so a deep row in a narrow column gets a rect of at
// most one pixel rather than one whose left lies past its right.
QRect TreeRowDelegate::TextRect(const QRect& cell, int depth) {
    QRect text = cell;
    text.setLeft(std::min(cell.right(), cell.left() + (depth + 1) * kIndent));
    return text;
}

namespace {

/// Whole rows are selected, but one cell has the focus: it gets a frame of its own.
void paintFocusFrame(QPainter* painter, const QStyleOptionViewItem& option) {
    // Only the cell that holds the focus gets the frame; the other cells of the selected row get
    // none.
    if ((option.state & QStyle::State_HasFocus) == 0) {
        return;
    }
    painter->save();
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    // The dotted pen takes the colour that stands out on the cell: the highlighted-text colour on
    // a selected row, the highlight colour otherwise.
    QPen pen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Highlight));
    pen.setStyle(Qt::DotLine);
    painter->setPen(pen);
    // Shrinking by one pixel keeps the frame's right and bottom edges inside the cell.
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

/// Draws `text` from `x` on, as far as `right`; an elision mark ends what does not fit.
/// Returns the x after it, or -1 once the space is used up.
int drawRun(QPainter* painter, const QString& text, int x, int right, const QRect& line) {
    const QFontMetrics metrics = painter->fontMetrics();
    const int width = metrics.horizontalAdvance(text);
    // The whole run fits, so it is drawn at its own width and the caller goes on from its end.
    if (x + width <= right) {
        painter->drawText(QRect(x, line.top(), width, line.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        return x + width;
    }
    // A run that does not fit is elided to the remaining width. A lone ellipsis is drawn when Qt
    // returns nothing, and -1 tells the caller to draw no more.
    const QString elided = metrics.elidedText(text, Qt::ElideRight, right - x);
    painter->drawText(QRect(x, line.top(), right - x, line.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      elided.isEmpty() ? QString(QChar(0x2026)) : elided);
    return -1;
}

/// Draws a hidden character's mark, smaller and in a box, from `x` on; the x after it, or
/// -1 when it does not fit.
int drawMark(QPainter* painter, const QString& mark, int x, int right, const QRect& line) {
    // Pixel-sized fonts report no point size (-1), so their pixel size shrinks by a fifth instead,
    // to at least 6; 13 pixels become 10.
    QFont small = painter->font();
    if (small.pointSizeF() > 0) {
        small.setPointSizeF(small.pointSizeF() * 0.8);
    } else {
        small.setPixelSize(std::max(6, small.pixelSize() * 4 / 5));
    }
    const QFontMetrics metrics(small);
    // Four pixels of padding inside the box, and one pixel of gap after it.
    const int width = metrics.horizontalAdvance(mark) + 4;
    // When the box and its gap do not fit, an ellipsis stands in its place and drawing stops.
    if (x + width + 1 > right) {
        drawRun(painter, QString(QChar(0x2026)), x, right, line);
        return -1;
    }
    // The box is at most the line's height and is centred on it vertically.
    const int height = std::min(line.height(), metrics.height() + 2);
    const QRect box(x, line.top() + (line.height() - height) / 2, width, height);
    painter->save();
    painter->setFont(small);
    painter->drawRoundedRect(box.adjusted(0, 0, -1, -1), 2, 2);
    painter->drawText(box, Qt::AlignCenter | Qt::TextSingleLine, mark);
    painter->restore();
    return x + width + 1;
}

} // namespace

void TreeRowDelegate::paintCell(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Printable ASCII, most cells, holds nothing hidden.
    const bool plain = std::all_of(opt.text.cbegin(), opt.text.cend(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() < 0x7F;
    });
    const std::string text = plain ? std::string() : ToStdString(opt.text);
    const std::vector<THiddenCharacter> hidden = FindHiddenCharacters(text);
    if (hidden.empty()) {
        // The untouched option is passed on, as the base class fills in its own style option.
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // With the text cleared, the style draws the background, selection and decoration but no text;
    // the text is drawn piece by piece below.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    // The margin the style leaves on both sides of a cell's text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect line = opt.rect.adjusted(margin, 0, -margin, 0);
    const bool selected = (opt.state & QStyle::State_Selected) != 0;
    const QPalette::ColorGroup group =
        (opt.state & QStyle::State_Enabled) != 0 ? QPalette::Normal : QPalette::Disabled;
    painter->save();
    // Clipping keeps a run drawn to its full width inside this cell.
    painter->setClipRect(opt.rect);
    painter->setFont(opt.font);
    painter->setPen(
        opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    int x = line.left();
    std::size_t done = 0;
    // Offsets and lengths count bytes of the UTF-8 text. Each step draws the text before a hidden
    // character, then its mark, and moves past the character's bytes. For "a", a hidden character,
    // then "b", the steps draw "a", the mark, and then "b" after the loop. Once x is -1, nothing
    // more is drawn.
    for (const THiddenCharacter& h : hidden) {
        if (x >= 0 && h.offset > done) {
            x = drawRun(painter, ToQString(std::string_view(text).substr(done, h.offset - done)), x,
                        line.right(), line);
        }
        if (x >= 0) {
            x = drawMark(painter, ToQString(HiddenCharacterMark(h.code)), x, line.right(), line);
        }
        done = h.offset + h.length;
    }
    if (x >= 0 && done < text.size()) {
        drawRun(painter, ToQString(std::string_view(text).substr(done)), x, line.right(), line);
    }
    painter->restore();
}

void TreeRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    // Only the name column is indented; the other columns paint their text across the whole cell.
    if (index.column() != 0) {
        paintCell(painter, option, index);
        paintFocusFrame(painter, option);
        return;
    }
    // The depth comes from the model's role, as the flat model gives the view no parents to indent
    // by.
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
    // The text and the focus frame use the cell narrowed to the part after the sign.
    QStyleOptionViewItem text = option;
    text.rect = TextRect(option.rect, depth);
    paintCell(painter, text, index);
    paintFocusFrame(painter, text);
}

} // namespace qn
