// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>

#include <map>

#include "platform/Ports.h"

namespace qn {

class TfrmJsonEditorChangeParentDialog;
class TfrmJsonEditorCloneCount;
class TfrmJsonStatistics;

/// A document view's dialogs over Qt. The two modal dialogs are borrowed: the program makes
/// each once and every document shares them. A document has one statistics window at a
/// time, which frees itself when closed.
class QtEditorDialogs final : public IEditorDialogs {
public:
    /// Statistics windows open centred on the screen that `screenOf` is on (the primary
    /// screen when it is null or gone). Both dialogs must outlive this object.
    QtEditorDialogs(TfrmJsonEditorChangeParentDialog& changeParentDialog,
                    TfrmJsonEditorCloneCount& cloneCountDialog, QWidget* screenOf = nullptr);

    std::optional<TParentKindChoice> ChangeParentType() override;
    std::optional<std::string> CloneCount() override;
    void ShowStatistics(const void* document, std::string_view report) override;

private:
    TfrmJsonEditorChangeParentDialog& m_changeParentDialog;
    TfrmJsonEditorCloneCount& m_cloneCountDialog;
    QPointer<QWidget> m_screenOf;
    /// The open statistics window of each document; closed ones are null.
    std::map<const void*, QPointer<TfrmJsonStatistics>> m_statistics;
};

} // namespace qn
