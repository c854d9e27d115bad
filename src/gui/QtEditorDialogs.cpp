// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/QtEditorDialogs.h"

#include "gui/FormJsonEditorChangeParentDialog.h"
#include "gui/FormJsonEditorCloneCount.h"
#include "gui/FormJsonStatistics.h"

namespace qn {

QtEditorDialogs::QtEditorDialogs(TfrmJsonEditorChangeParentDialog& changeParentDialog,
                                 TfrmJsonEditorCloneCount& cloneCountDialog, QWidget* screenOf)
    : m_changeParentDialog(changeParentDialog), m_cloneCountDialog(cloneCountDialog),
      m_screenOf(screenOf) {}

std::optional<TParentKindChoice> QtEditorDialogs::ChangeParentType() {
    return m_changeParentDialog.Ask();
}

std::optional<std::string> QtEditorDialogs::CloneCount() {
    return m_cloneCountDialog.Ask();
}

void QtEditorDialogs::ShowStatistics(const void* document, std::string_view report) {
    std::erase_if(m_statistics, [](const auto& entry) { return entry.second.isNull(); });
    QPointer<TfrmJsonStatistics>& window = m_statistics[document];
    if (window != nullptr) {
        // A second window for the same document would only pile up stale figures.
        window->SetReport(report);
    } else {
        // No parent: a report stays open after its document or the main window has gone,
        // and WA_DeleteOnClose frees it when the user closes it.
        window = new TfrmJsonStatistics(report, m_screenOf ? m_screenOf->screen() : nullptr);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace qn
