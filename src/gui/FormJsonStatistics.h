// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <string_view>

class QLabel;
class QPlainTextEdit;
class QScreen;

namespace qn {

/// A top-level, non-modal window showing one statistics report. It is a snapshot: later
/// edits of the document reach it only through a new report (SetReport). Escape closes it. Closing
/// it deletes it (Qt::WA_DeleteOnClose), so create it with `new` and no parent and let the user's
/// close free it.
class TfrmJsonStatistics final : public QWidget {
    Q_OBJECT
public:
    /// `report` is UTF-8 text; the window is centred on `screen` (the primary screen when
    /// none) and not yet shown.
    explicit TfrmJsonStatistics(std::string_view report, QScreen* screen = nullptr);
    /// Replaces the report shown. Its first line, when it names the file ("File: ..."),
    /// goes to a label that shortens a long path in the middle and shows it whole as a tip.
    void SetReport(std::string_view report);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elideFile();

    QLabel* lblFile;
    QPlainTextEdit* memo;
    QString m_file;
};

} // namespace qn
