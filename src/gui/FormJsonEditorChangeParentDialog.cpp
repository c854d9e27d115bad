// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FormJsonEditorChangeParentDialog.h"

#include <iterator>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace qn {
namespace {

// The items' ids in the button group are the logic's item indexes.
constexpr const char* kItems[] = {QT_TR_NOOP("object"), QT_TR_NOOP("array")};

} // namespace

// The info label, the group box with one radio button per kItems entry, and the two buttons are
// all children of the dialog; the QButtonGroup is a plain object owned by it that only tracks the
// radio buttons.
TfrmJsonEditorChangeParentDialog::TfrmJsonEditorChangeParentDialog(QWidget* parent)
    : QDialog(parent),
      lblInfo(new QLabel(tr("Parent node type has to be changed to add new node"), this)),
      rgroup(new QGroupBox(tr("Change parent node type to either of"), this)),
      m_items(new QButtonGroup(this)), btnOk(new QPushButton(tr("OK"), this)),
      btnCancel(new QPushButton(tr("Cancel"), this)) {
    setObjectName(QStringLiteral("frmJsonEditorChangeParentDialog"));
    setWindowTitle(tr("Changing parent node type required"));
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    rgroup->setObjectName(QStringLiteral("rgroup"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    // A font set on the group box passes on to its radio buttons, which set none of their own, so
    // the choices are bold too.
    QFont bold = rgroup->font();
    bold.setBold(true);
    rgroup->setFont(bold);
    auto* itemsLayout = new QVBoxLayout(rgroup);
    itemsLayout->setSpacing(2);
    for (int index = 0; index < static_cast<int>(std::size(kItems)); ++index) {
        auto* item = new QRadioButton(tr(kItems[index]), rgroup);
        itemsLayout->addWidget(item);
        // The id is the item's index, e.g. 1 for "array"; idToggled passes it on to the logic
        // unchanged.
        m_items->addButton(item, index);
    }

    btnOk->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(lblInfo);
    layout->addWidget(rgroup, 1);
    layout->addLayout(buttons);
    // Larger fonts than the size was drawn for must not clip the texts.
    setFixedSize(QSize(328, 134).expandedTo(minimumSizeHint()));

    // idToggled fires twice on a switch, once to uncheck the old button and once to check the new
    // one. Only the checked call reaches the logic, so each choice is reported once.
    connect(m_items, &QButtonGroup::idToggled, this, [this](int index, bool checked) {
        if (checked) {
            rgroupSelectionChanged(index);
        }
    });
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// exec() triggers showEvent, which first resets the logic and the buttons. Cancel or closing the
// window returns no choice, whatever was picked.
std::optional<TParentKindChoice> TfrmJsonEditorChangeParentDialog::Ask() {
    if (exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return m_logic.Choice();
}

// The logic is reset before the buttons are cleared; unchecking fires idToggled only with checked
// false, which the lambda ignores.
void TfrmJsonEditorChangeParentDialog::showEvent(QShowEvent* event) {
    m_logic.FormShow();
    // An exclusive group keeps one button checked; lift that for a moment to clear them all.
    m_items->setExclusive(false);
    for (QAbstractButton* item : m_items->buttons()) {
        item->setChecked(false);
    }
    m_items->setExclusive(true);
    // OK follows the logic's freshly reset state before the dialog appears.
    btnOk->setEnabled(m_logic.okEnabled);
    QDialog::showEvent(event);
}

void TfrmJsonEditorChangeParentDialog::rgroupSelectionChanged(int index) {
    // The logic records the pick first, so the okEnabled read next already reflects it.
    m_logic.rgroupSelectionChanged(index);
    btnOk->setEnabled(m_logic.okEnabled);
}

} // namespace qn
