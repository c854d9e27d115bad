// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/GoToPathBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace qn {

GoToPathBar::GoToPathBar(QWidget* parent) : QFrame(parent) {
    setObjectName("goToPathBar");
    setFrameShape(QFrame::StyledPanel);

    auto* label = new QLabel("&Go to path:", this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("edGoToPath");
    m_edit->setPlaceholderText("$.items[3].name, $['items'][3]['name'] or root[\"items\"][3]");
    m_edit->setClearButtonEnabled(true);
    label->setBuddy(m_edit);
    m_error = new QLabel(this);
    m_error->setObjectName("lblGoToPathError");
    m_error->setTextFormat(Qt::PlainText);
    // An error reads as one, without a box the user has to close before fixing the path.
    QPalette palette = m_error->palette();
    palette.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x20));
    m_error->setPalette(palette);
    // A long path's message is clipped, with the whole of it in the tooltip, rather
    // than squeezing the path or widening the window.
    m_error->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_error->hide();
    auto* closeButton = new QToolButton(this);
    closeButton->setObjectName("btnGoToPathClose");
    closeButton->setText(QString::fromUtf8("\u2715"));
    closeButton->setToolTip("Close (Escape)");
    closeButton->setAutoRaise(true);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 3, 3);
    layout->addWidget(label);
    layout->addWidget(m_edit, 2);
    layout->addWidget(m_error, 1);
    layout->addWidget(closeButton);

    connect(m_edit, &QLineEdit::returnPressed, this, [this] { emit goRequested(m_edit->text()); });
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        m_error->clear();
        m_error->hide();
    });
    connect(closeButton, &QToolButton::clicked, this, &GoToPathBar::closeBar);
    m_edit->installEventFilter(this);
    hide();
}

void GoToPathBar::Open() {
    show();
    m_edit->setFocus(Qt::ShortcutFocusReason);
    m_edit->selectAll();
}

void GoToPathBar::ShowError(const QString& message) {
    m_error->setText(message);
    m_error->setToolTip(message);
    m_error->show();
    m_edit->setFocus(Qt::OtherFocusReason);
}

QString GoToPathBar::Error() const {
    return m_error->text();
}

bool GoToPathBar::eventFilter(QObject* watched, QEvent* event) {
    // Escape closes from the line; a shortcut of the window must not take it first.
    if (watched == m_edit &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        if (event->type() == QEvent::KeyPress) {
            closeBar();
        }
        event->accept();
        return event->type() == QEvent::KeyPress;
    }
    return QFrame::eventFilter(watched, event);
}

void GoToPathBar::closeBar() {
    hide();
    emit closed();
}

} // namespace qn
