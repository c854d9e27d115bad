// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/QtPorts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "diagnostics/Log.h"

namespace qn {
namespace {

QMessageBox::Icon boxIcon(TMsgDlgType icon) {
    switch (icon) {
    case TMsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case TMsgDlgType::mtError:
        return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
        return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
        return QMessageBox::Question;
    case TMsgDlgType::mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton boxButton(TMsgDlgBtn button) {
    switch (button) {
    case TMsgDlgBtn::mbOK:
        return QMessageBox::Ok;
    case TMsgDlgBtn::mbCancel:
        return QMessageBox::Cancel;
    case TMsgDlgBtn::mbYes:
        return QMessageBox::Yes;
    case TMsgDlgBtn::mbNo:
        return QMessageBox::No;
    case TMsgDlgBtn::mbReload:
        break; // no standard button: added with its own caption
    }
    return QMessageBox::NoButton;
}

} // namespace

namespace {

/// Widens a message box whose caption is longer than its text, so that the title bar
/// shows the caption whole. Qt sizes a box by its text and the caption in the program's
/// own font, while window managers draw titles larger and bold beside their buttons.
void keepTitleWhole(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) {
        return;
    }
    // The room of the window's icon and its buttons beside the caption.
    constexpr int kTitleBarControls = 120;
    constexpr double kTitleFontScale = 1.25;
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * kTitleFontScale);
    const int width = QFontMetrics(font).horizontalAdvance(box.windowTitle()) + kTitleBarControls;
    // The layout owns the item it is given.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

TMsgDlgBtn QtMessageDialogs::MessageDlg(std::string_view caption, std::string_view text,
                                        TMsgDlgType icon, const TMsgDlgButtons& buttons) {
    QMessageBox box(boxIcon(icon), ToQString(caption), ToQString(text), QMessageBox::NoButton,
                    m_parent);
    std::vector<std::pair<QAbstractButton*, TMsgDlgBtn>> added;
    for (const TMsgDlgBtn button : buttons) {
        const QMessageBox::StandardButton standard = boxButton(button);
        QAbstractButton* const made =
            standard != QMessageBox::NoButton
                ? box.addButton(standard)
                : box.addButton(QObject::tr("Reload"), QMessageBox::ActionRole);
        added.emplace_back(made, button);
    }
    if (buttons.empty()) {
        box.addButton(QMessageBox::Ok);
    }
    // A warning's question guards something that cannot be undone (a file replaced, text
    // dropped, memory run out): Enter must not answer it with Yes.
    if (icon == TMsgDlgType::mtWarning) {
        for (const auto& [made, button] : added) {
            if (button == TMsgDlgBtn::mbNo) {
                box.setDefaultButton(qobject_cast<QPushButton*>(made));
            }
        }
    }
    keepTitleWhole(box);
    box.exec();
    for (const auto& [made, button] : added) {
        if (box.clickedButton() == made) {
            return button;
        }
    }
    // Closed without a choice (Escape without a Cancel button, the window's close box).
    return buttons.empty() ? TMsgDlgBtn::mbOK : buttons.back();
}

std::string QtClipboard::GetText() {
    return ToStdString(QGuiApplication::clipboard()->text());
}

void QtClipboard::SetText(std::string_view text) {
    QGuiApplication::clipboard()->setText(ToQString(text));
}

namespace {

TRect toRect(const QRect& r) {
    return TRect{r.left(), r.top(), r.width(), r.height()};
}

} // namespace

QString QtFileDialogs::QtFilter(std::string_view filter) {
    const QStringList parts = ToQString(filter).split('|');
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& pattern = parts.at(i + 1);
        QString caption = parts.at(i);
        // Qt reads the masks from the parentheses; a caption may hold them already.
        if (!caption.endsWith('(' + pattern + ')')) {
            caption += " (" + pattern + ')';
        }
        entries.append(caption);
    }
    return entries.join(";;");
}

std::optional<std::string> QtFileDialogs::OpenFileName(std::string_view filter,
                                                       std::string_view folder) {
    const QString name =
        QFileDialog::getOpenFileName(m_parent, QString(), ToQString(folder), QtFilter(filter));
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return ToStdString(name);
}

std::optional<std::string> QtFileDialogs::SaveFileName(std::string_view filter,
                                                       std::string_view proposedName) {
    const QString name =
        QFileDialog::getSaveFileName(m_parent, QString(), ToQString(proposedName), QtFilter(filter),
                                     nullptr, QFileDialog::DontConfirmOverwrite);
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return ToStdString(name);
}

std::vector<TRect> QtMonitors::Monitors() const {
    std::vector<TRect> monitors;
    for (const QScreen* screen : QGuiApplication::screens()) {
        monitors.push_back(toRect(screen->geometry()));
    }
    return monitors;
}

TRect QtMonitors::PrimaryScreen() const {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary != nullptr ? toRect(primary->geometry()) : TRect{};
}

QtTimer::QtTimer() {
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        // Timers are the core's own events; nothing may escape into the message loop.
        try {
            if (m_handler) {
                m_handler();
            }
        } catch (...) {
            Log("Timer handler failed");
        }
    });
}

namespace {

class QtProgress final : public IProgress {
public:
    QtProgress(QWidget* parent, const QString& caption)
        : m_dialog(caption, QObject::tr("Cancel"), 0, kSteps, parent) {
        m_dialog.setWindowTitle(QStringLiteral("Quillnode"));
        m_dialog.setWindowModality(Qt::ApplicationModal);
        // Shown by Report, not by the dialog's own timer, which would need the event loop.
        m_dialog.setMinimumDuration(std::numeric_limits<int>::max());
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        // The dialog arms a timer of its own that shows it, empty, after four seconds, even
        // while a message of the failed open stands: only Report may show it.
        m_dialog.reset();
        m_clock.start();
    }

    void Report(std::uint64_t done, std::uint64_t total) override {
        if (m_hidden) {
            return;
        }
        const qint64 now = m_clock.elapsed();
        if (now - m_lastPump < kPumpMilliseconds) {
            return;
        }
        m_lastPump = now;
        if (!m_dialog.isVisible() && now >= kShowAfterMilliseconds) {
            m_dialog.show();
        }
        if (m_dialog.isVisible()) {
            const std::uint64_t step = total == 0 ? 0 : std::min(done, total) * kSteps / total;
            m_dialog.setValue(static_cast<int>(step));
            // Input goes to the dialog only: the other windows are blocked while it shows.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (m_dialog.wasCanceled() && !m_cancelForbidden) {
                throw EOperationCancelled();
            }
        } else {
            // Before the dialog shows, the windows only repaint: no clicks or keys reach
            // them in the middle of an operation.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }

    void Hide() override {
        m_hidden = true;
        m_dialog.reset(); // also stops the dialog's own timer
        m_dialog.hide();
    }

    void ForbidCancel() override {
        m_cancelForbidden = true;
        m_dialog.setCancelButton(nullptr);
    }

private:
    static constexpr int kSteps = 1000;
    static constexpr qint64 kShowAfterMilliseconds = 500;
    static constexpr qint64 kPumpMilliseconds = 50;

    QProgressDialog m_dialog;
    QElapsedTimer m_clock;
    qint64 m_lastPump = 0;
    bool m_hidden = false;
    bool m_cancelForbidden = false;
};

} // namespace

std::unique_ptr<IProgress> QtProgressFactory::Begin(std::string_view caption) {
    return std::make_unique<QtProgress>(m_parent, ToQString(caption));
}

} // namespace qn
