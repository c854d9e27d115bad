// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;
class QShowEvent;

namespace qn {

/// Asks how many copies "Clone node N times" makes. One instance is reused, so each opening
/// shows the count entered last.
class TfrmJsonEditorCloneCount final : public QDialog {
    Q_OBJECT
public:
    explicit TfrmJsonEditorCloneCount(QWidget* parent = nullptr);

    /// Runs the dialog modally; the count box's text (UTF-8) when it was closed with OK,
    /// else none. The text is handed on as typed: the caller decides what count it means.
    [[nodiscard]] std::optional<std::string> Ask();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* lblNumber;
    QComboBox* cbNumber;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};

} // namespace qn
