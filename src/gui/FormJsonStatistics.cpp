// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FormJsonStatistics.h"

#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "gui/QtPorts.h"

namespace qn {

void TfrmJsonStatistics::SetReport(std::string_view report) {
    constexpr std::string_view kFilePrefix = "File: ";
    std::string_view rest = report;
    m_file.clear();
    if (report.starts_with(kFilePrefix)) {
        const std::size_t end = std::min(report.find('\n'), report.size());
        m_file = ToQString(report.substr(0, end));
        rest = report.substr(std::min(end + 1, report.size()));
    }
    lblFile->setVisible(!m_file.isEmpty());
    lblFile->setToolTip(m_file.mid(static_cast<qsizetype>(kFilePrefix.size())));
    elideFile();
    memo->setPlainText(ToQString(rest));
}

void TfrmJsonStatistics::keyPressEvent(QKeyEvent* event) {
    // Escape closes it, as it would a dialog; the read-only memo passes the key up.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmJsonStatistics::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elideFile();
}

void TfrmJsonStatistics::elideFile() {
    const QMargins margins = lblFile->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    lblFile->setText(lblFile->fontMetrics().elidedText(m_file, Qt::ElideMiddle, room));
}

TfrmJsonStatistics::TfrmJsonStatistics(std::string_view report, QScreen* screen)
    : QWidget(nullptr, Qt::Window), lblFile(new QLabel(this)), memo(new QPlainTextEdit(this)) {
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
    lblFile->setObjectName(QStringLiteral("lblFile"));
    lblFile->setFont(font);
    lblFile->setContentsMargins(4, 2, 4, 2);
    // Elided to the window's width, so the label must not widen the window itself.
    lblFile->setMinimumWidth(1);
    lblFile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(lblFile);
    layout->addWidget(memo);
    SetReport(report);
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
