// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "platform/Ports.h"

namespace qn {

// The core's ports over Qt: message boxes, the system clipboard and timers.

/// QMessageBox with the core's caption, text, icon and buttons, modal to `parent`.
class QtMessageDialogs final : public IMessageDialogs {
public:
    explicit QtMessageDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
    TMsgDlgBtn MessageDlg(std::string_view caption, std::string_view text, TMsgDlgType icon,
                          const TMsgDlgButtons& buttons) override;

private:
    QWidget* m_parent;
};

/// QFileDialog, modal to `parent`. The save dialog asks nothing about an existing file:
/// the caller decides whether to ask.
class QtFileDialogs final : public IFileDialogs {
public:
    explicit QtFileDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
    std::optional<std::string> OpenFileName(std::string_view filter,
                                            std::string_view folder) override;
    std::optional<std::string> SaveFileName(std::string_view filter,
                                            std::string_view proposedName) override;
    /// "Caption|mask|Caption|mask" as Qt's "Caption (mask);;Caption (mask)".
    [[nodiscard]] static QString QtFilter(std::string_view filter);

private:
    QWidget* m_parent;
};

/// The system clipboard as plain UTF-8 text.
class QtClipboard final : public IClipboard {
public:
    [[nodiscard]] std::string GetText() override;
    void SetText(std::string_view text) override;
};

/// A QTimer on the GUI thread. A handler may stop, restart or re-arm its own timer.
class QtTimer final : public ITimer {
public:
    QtTimer();
    void SetInterval(int milliseconds) override { m_timer.setInterval(milliseconds); }
    [[nodiscard]] int Interval() const override { return m_timer.interval(); }
    void Start() override { m_timer.start(); }
    void Stop() override { m_timer.stop(); }
    [[nodiscard]] bool Enabled() const override { return m_timer.isActive(); }
    void SetOnTimer(std::function<void()> handler) override { m_handler = std::move(handler); }

private:
    QTimer m_timer;
    std::function<void()> m_handler;
};

class QtTimerFactory final : public ITimerFactory {
public:
    [[nodiscard]] std::unique_ptr<ITimer> CreateTimer() override {
        return std::make_unique<QtTimer>();
    }
};

/// A QProgressDialog, modal to the whole program, that appears once the operation has
/// run for half a second; until then (and after) the windows repaint between reports.
class QtProgressFactory final : public IProgressFactory {
public:
    explicit QtProgressFactory(QWidget* parent = nullptr) : m_parent(parent) {}
    [[nodiscard]] std::unique_ptr<IProgress> Begin(std::string_view caption) override;

private:
    QWidget* m_parent;
};

/// The screens Qt knows, in desktop coordinates.
class QtMonitors final : public IMonitors {
public:
    [[nodiscard]] std::vector<TRect> Monitors() const override;
    [[nodiscard]] TRect PrimaryScreen() const override;
};

/// UTF-8 bytes as a QString, and back.
[[nodiscard]] inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
[[nodiscard]] inline std::string ToStdString(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace qn
