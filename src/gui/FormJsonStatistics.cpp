// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FormJsonStatistics.h"

#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

#include "gui/QtPorts.h"

namespace qn {

TfrmJsonStatistics::TfrmJsonStatistics(std::string_view report, QScreen* screen)
    : QWidget(nullptr, Qt::Window), memo(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("frmJsonStatistics"));
    setWindowTitle(tr("JSON tree node statistics"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A report left open must not keep the program running once the main window closes.
    setAttribute(Qt::WA_QuitOnClose, false);

    memo->setObjectName(QStringLiteral("memo"));
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The report lines its numbers up with blanks, which needs a fixed-pitch font.
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    memo->setFont(font);
    QPalette palette = memo->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    memo->setPalette(palette);
    memo->setPlainText(ToQString(report));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memo);
    resize(318, 280);

    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen != nullptr) {
        QRect frame = rect();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

} // namespace qn
