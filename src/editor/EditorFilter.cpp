// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormJsonEditor.h"

namespace qn {

void TfrmJsonEditor::tmrUpdateFilterTimer() {}
void TfrmJsonEditor::tmrUpdateNodeCountTimer() {}
bool TfrmJsonEditor::FilterRejects(TNode /*node*/) const { return false; }

} // namespace qn
