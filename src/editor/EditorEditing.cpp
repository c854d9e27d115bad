// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormJsonEditor.h"

namespace qn {

void TfrmJsonEditor::treeNewText(TNode /*node*/, int /*column*/, std::string_view /*text*/) {}

} // namespace qn
