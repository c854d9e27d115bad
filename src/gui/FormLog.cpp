// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FormLog.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "gui/QtPorts.h"

namespace qn {

TfrmLog::TfrmLog(QWidget* parent)
    : QWidget(parent, Qt::Window), memo(new QPlainTextEdit(this)), pnlBottom(new QWidget(this)),
      btnClear(new QPushButton(tr("Clear"), pnlBottom)) {
    setObjectName(QStringLiteral("frmLog"));
    setWindowTitle(tr("Log"));
    // An open log window must not keep the program running once the main window closes.
    setAttribute(Qt::WA_QuitOnClose, false);

    memo->setObjectName(QStringLiteral("memo"));
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The buffer is the only history; an undo stack would hold a second copy of every line.
    memo->setUndoRedoEnabled(false);
    memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QPalette palette = memo->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    memo->setPalette(palette);

    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setFixedHeight(38);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    auto* bottomLayout = new QHBoxLayout(pnlBottom);
    bottomLayout->setContentsMargins(8, 0, 8, 0);
    bottomLayout->addWidget(btnClear);
    bottomLayout->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(memo);
    layout->addWidget(pnlBottom);
    resize(696, 334);

    connect(btnClear, &QPushButton::clicked, this, &TfrmLog::btnClearClick);
    // Escape hides the window whichever of its controls has the focus.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    m_buffer.SetOnChange([this](const TLogBufferChange& change) { bufferChanged(change); });
}

void TfrmLog::AttachToLogger() {
    m_buffer.AttachToLogger();
}

void TfrmLog::ShowLog() {
    if (!m_placed) {
        placeOnScreen();
        m_placed = true;
    }
    show();
    raise();
    activateWindow();
}

void TfrmLog::placeOnScreen() {
    QScreen* screen =
        parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

// Mirrors the buffer piece by piece: a full log gains one line and loses one per log
// line, and redrawing all of its text each time would make logging slow.
void TfrmLog::bufferChanged(const TLogBufferChange& change) {
    if (change.cleared) {
        memo->clear();
        return;
    }
    QTextDocument* document = memo->document();
    if (change.removedFront > 0) {
        QTextCursor cursor(document);
        const QTextBlock firstKept =
            document->findBlockByNumber(static_cast<int>(change.removedFront));
        if (firstKept.isValid()) {
            cursor.setPosition(firstKept.position(), QTextCursor::KeepAnchor);
        } else {
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        }
        cursor.removeSelectedText();
    }
    if (change.appended > 0) {
        const auto& lines = m_buffer.Lines();
        QString text;
        for (std::size_t i = lines.size() - change.appended; i < lines.size(); ++i) {
            text.append(ToQString(lines[i]));
            if (i + 1 < lines.size()) {
                text.append(QLatin1Char('\n'));
            }
        }
        memo->appendPlainText(text);
    }
}

void TfrmLog::btnClearClick() {
    m_buffer.Clear();
}

} // namespace qn
