// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormJsonEditor.h"

#include "editor/UpdateBracket.h"

namespace qn {

void TfrmJsonEditor::DeleteNodeChildren(TNode node) {
    TNode child = tree.FirstChild(node);
    while (child != kNoNode) {
        const TNode next = tree.NextSibling(child);
        tree.DeleteNode(child);
        child = next;
    }
}

void TfrmJsonEditor::tmrDeleteNodeChildrenTimer() {
    runCommand([this] {
        tmrDeleteNodeChildren->Stop();
        const TNode node = pendingChildDeletionNode;
        pendingChildDeletionNode = kNoNode;
        UpdateBracket bracket(tree);
        if (node != kNoNode && tree.IsValid(node)) {
            DeleteNodeChildren(node);
        }
    });
}

} // namespace qn
