// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FormJsonEditorCloneCount.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "editor/EditorDialogLogic.h"
#include "gui/QtPorts.h"

namespace qn {

TfrmJsonEditorCloneCount::TfrmJsonEditorCloneCount(QWidget* parent)
    : QDialog(parent), lblNumber(new QLabel(tr("Number of cloned nodes to create"), this)),
      cbNumber(new QComboBox(this)), btnOk(new QPushButton(tr("OK"), this)),
      btnCancel(new QPushButton(tr("Cancel"), this)) {
    setObjectName(QStringLiteral("frmJsonEditorCloneCount"));
    setWindowTitle(tr("Clone node"));
    lblNumber->setObjectName(QStringLiteral("lblNumber"));
    cbNumber->setObjectName(QStringLiteral("cbNumber"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    // Editable, so any text can be entered besides the offered counts; Ask passes it on without
    // checking it.
    cbNumber->setEditable(true);
    // A typed count is used once; it does not join the list of offered counts.
    cbNumber->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string_view item : kCloneCountItems) {
        cbNumber->addItem(ToQString(item));
    }
    // Only the first opening starts on the first offered count; later openings show what the box
    // held at the last close.
    cbNumber->setCurrentIndex(0);
    lblNumber->setBuddy(cbNumber);
    btnOk->setDefault(true);

    auto* layout = new QGridLayout(this);
    layout->addWidget(lblNumber, 0, 0, 1, 3);
    layout->addWidget(cbNumber, 1, 0);
    layout->addWidget(btnOk, 1, 1);
    layout->addWidget(btnCancel, 1, 2);
    layout->setColumnStretch(0, 1);
    // Only an initial size; the layout may still enlarge or shrink the window.
    resize(253, 81);

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<std::string> TfrmJsonEditorCloneCount::Ask() {
    if (exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // For an editable box, currentText is the edit field's text, whether picked from the list or
    // typed.
    return ToStdString(cbNumber->currentText());
}

void TfrmJsonEditorCloneCount::showEvent(QShowEvent* event) {
    // The base handler runs first, so the focus and the selection are set on a box that is already
    // being shown.
    QDialog::showEvent(event);
    // Ready for typing a new count over the last one.
    cbNumber->setFocus();
    cbNumber->lineEdit()->selectAll();
}

} // namespace qn
