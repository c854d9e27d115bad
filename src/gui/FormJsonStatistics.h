// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <string_view>

class QPlainTextEdit;
class QScreen;

namespace qn {

/// A top-level, non-modal window showing one statistics report. It is a snapshot: later
/// edits of the document do not reach it. Closing it deletes it (Qt::WA_DeleteOnClose), so
/// create it with `new` and no parent and let the user's close free it.
class TfrmJsonStatistics final : public QWidget {
    Q_OBJECT
public:
    /// `report` is UTF-8 text; the window is centred on `screen` (the primary screen when
    /// none) and not yet shown.
    explicit TfrmJsonStatistics(std::string_view report, QScreen* screen = nullptr);

private:
    QPlainTextEdit* memo;
};

} // namespace qn
