// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/LongLineBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace qn {

// The bar starts hidden and shows only through ShowMessage. The two buttons do nothing here but
// raise formatClicked and editClicked, so whoever connects those signals decides what formatting
// or editing means.
LongLineBar::LongLineBar(QWidget* parent) : QFrame(parent) {
    setObjectName("longLineBar");
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // A notice, not an error: the tooltip colours stand out from the text below.
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);

    m_label = new QLabel(this);
    m_label->setObjectName("lblLongLine");
    // Word wrap lets a long message take more lines instead of widening the bar.
    m_label->setWordWrap(true);
    auto* format = new QPushButton("&Format the text", this);
    format->setObjectName("btnFormatLongLines");
    format->setToolTip("Writes the document with one value per line, indented, and edits that "
                       "text. Saving then writes it so.");
    auto* edit = new QPushButton("&Edit as it is", this);
    edit->setObjectName("btnEditLongLines");
    edit->setToolTip("Shows the text with its long lines whole and editable; typing on such a "
                     "line may take seconds.");
    connect(format, &QPushButton::clicked, this, &LongLineBar::formatClicked);
    connect(edit, &QPushButton::clicked, this, &LongLineBar::editClicked);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    // Stretch factor 1 gives the label all spare width, so the buttons keep their own size at the
    // right.
    layout->addWidget(m_label, 1);
    layout->addWidget(format);
    layout->addWidget(edit);
    hide();
}

// Text is set only when a message is given: nullopt hides the bar and leaves the old text in the
// label. An empty string still shows the bar, with an empty label.
void LongLineBar::ShowMessage(const std::optional<std::string>& message) {
    if (message) {
        m_label->setText(QString::fromStdString(*message));
    }
    setVisible(message.has_value());
}

} // namespace qn
