// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <optional>

#include "editor/EditorDialogLogic.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QShowEvent;

namespace qn {

/// Asks which container kind a scalar node becomes before it can take a child. One
/// instance serves the whole program; every opening starts with no choice and OK disabled.
class TfrmJsonEditorChangeParentDialog final : public QDialog {
    Q_OBJECT
public:
    explicit TfrmJsonEditorChangeParentDialog(QWidget* parent = nullptr);

    /// Runs the dialog modally; the kind chosen when it was closed with OK, else none.
    [[nodiscard]] std::optional<TParentKindChoice> Ask();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rgroupSelectionChanged(int index);

    TChangeParentDialogLogic m_logic;
    QLabel* lblInfo;
    QGroupBox* rgroup;
    QButtonGroup* m_items;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};

} // namespace qn
