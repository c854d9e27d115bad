// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "diagnostics/LogBuffer.h"

class QPlainTextEdit;
class QPushButton;

namespace qn {

/// The log window: a top-level, non-modal window showing the log buffer it owns. Closing it
/// (its close button or Escape) only hides it; lines keep arriving while it is hidden.
class TfrmLog final : public QWidget {
    Q_OBJECT
public:
    /// A hidden window; with a `parent` it stays above the parent and is freed with it.
    explicit TfrmLog(QWidget* parent = nullptr);

    /// Makes the buffer the process logger's line handler, until this window is destroyed.
    void AttachToLogger();
    /// Shows the window (centred on the screen the first time), raises and activates it.
    void ShowLog();
    [[nodiscard]] TLogBuffer& Buffer() noexcept { return m_buffer; }

private:
    void bufferChanged(const TLogBufferChange& change);
    void btnClearClick();
    void placeOnScreen();

    TLogBuffer m_buffer;
    QPlainTextEdit* memo;
    QWidget* pnlBottom;
    QPushButton* btnClear;
    bool m_placed = false;
};

} // namespace qn
