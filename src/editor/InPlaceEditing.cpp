// SPDX-License-Identifier: GPL-3.0-or-later
#include "InPlaceEditing.h"

namespace qn {

TEditKeyAction EditKeyAction(TTreeEditorKind kind, TEditKey key, bool ctrlHeld,
                             int multilineStringEnterHandling) noexcept {
    if (kind == TTreeEditorKind::None || key == TEditKey::Other) {
        return TEditKeyAction::PassToControl;
    }
    if (key == TEditKey::Escape) {
        return TEditKeyAction::Cancel;
    }
    switch (kind) {
    case TTreeEditorKind::NodeType:
    case TTreeEditorKind::NodeValueBool:
        return TEditKeyAction::Commit;
    case TTreeEditorKind::NodeValueString:
    case TTreeEditorKind::NodeValueStringSingleLine: {
        const bool commits = (multilineStringEnterHandling == 0 && !ctrlHeld) ||
                             (multilineStringEnterHandling == 1 && ctrlHeld);
        return commits ? TEditKeyAction::Commit : TEditKeyAction::PassToControl;
    }
    case TTreeEditorKind::None:
        break;
    }
    return TEditKeyAction::PassToControl;
}

} // namespace qn
