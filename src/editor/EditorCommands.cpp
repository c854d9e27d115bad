// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormJsonEditor.h"

#include <cstdint>
#include <memory>
#include <string>

#include "editor/EditorDialogLogic.h"
#include "editor/UpdateBracket.h"
#include "editor/UserLocale.h"
#include "json/JsonErrors.h"
#include "json/JsonReader.h"
#include "json/JsonWriter.h"

namespace qn {
namespace {

constexpr std::string_view kNamedObjectMagic = "magic";
constexpr std::string_view kNamedObjectMarker = "Marrowbox named object";

/// Name of a node that `parent` receives: array items have none.
std::string_view newChildName(const TTreeControl& tree, TNode parent) {
    return tree.Data(parent).jsonType == JsonType::Array ? std::string_view() : kAddName;
}

/// Turns on the document's "changed" flags when it leaves scope after a change, also when
/// an error ended the command half way.
class ChangeMarker {
public:
    ChangeMarker(bool& modified, bool& textViewStale)
        : m_modified(modified), m_textViewStale(textViewStale) {}
    ~ChangeMarker() {
        if (changed) {
            m_modified = true;
            m_textViewStale = true;
        }
    }
    ChangeMarker(const ChangeMarker&) = delete;
    ChangeMarker& operator=(const ChangeMarker&) = delete;
    bool changed = false;

private:
    bool& m_modified;
    bool& m_textViewStale;
};

/// Closes a command's progress display when the command ends, also by an error.
class ProgressCloser {
public:
    explicit ProgressCloser(std::unique_ptr<IProgress>& display) : m_display(display) {}
    ~ProgressCloser() { m_display.reset(); }
    ProgressCloser(const ProgressCloser&) = delete;
    ProgressCloser& operator=(const ProgressCloser&) = delete;

private:
    std::unique_ptr<IProgress>& m_display;
};

} // namespace

void TfrmJsonEditor::beginNodeProgress(std::string_view caption, std::uint64_t total) {
    m_nodesMade = 0;
    m_nodesToMake = total;
    // Fewer nodes than one report are made in a blink.
    if (m_ports.progress != nullptr && total >= kNodesPerReport) {
        m_nodeProgress = m_ports.progress->Begin(caption);
    }
}

std::int64_t CloneCountFromText(std::string_view text) noexcept {
    return ReadInt64(TrimBlanks(text)).value_or(0);
}

// --- insertion and deletion ------------------------------------------------------------------

TNode TfrmJsonEditor::selectedBelowRoot(std::string_view rootCaption, std::string_view rootText) {
    const TNode node = tree.GetFirstSelected();
    if (node != kNoNode && tree.Parent(node) == tree.RootNode()) {
        showWarning(rootCaption, rootText);
        return kNoNode;
    }
    return node;
}

bool TfrmJsonEditor::EnsureParentIsContainer(TNode node) {
    const JsonType type = tree.Data(node).jsonType;
    if (type == JsonType::Array || type == JsonType::Object) {
        return true;
    }
    const std::optional<TParentKindChoice> choice = m_ports.editorDialogs->ChangeParentType();
    if (!choice) {
        return false;
    }
    tree.Data(node).jsonType =
        *choice == TParentKindChoice::object ? JsonType::Object : JsonType::Array;
    // The change stays even when the command that asked for it fails afterwards (a paste
    // of unreadable text), so the document must know it changed.
    modified = true;
    textViewStale = true;
    tree.InvalidateNode(node);
    return true;
}

void TfrmJsonEditor::AddNodeSibling() {
    const TNode node = tree.GetFirstSelected();
    if (node == kNoNode) {
        return;
    }
    const TNode parent = tree.Parent(node);
    if (parent == tree.RootNode()) {
        m_ports.dialogs->MessageDlg("Cannot add sibling to root node", "Root node must be single",
                                    TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    if (!EnsureParentIsContainer(parent)) {
        return;
    }
    addedEmptyNode(tree.InsertNodeAfter(node), parent);
}

void TfrmJsonEditor::AddNodeChild() {
    const TNode node = tree.GetFirstSelected();
    if (node == kNoNode || !EnsureParentIsContainer(node)) {
        return;
    }
    addedEmptyNode(tree.AddChild(node), node);
}

void TfrmJsonEditor::addedEmptyNode(TNode added, TNode parent) {
    TTreeData& data = tree.Data(added);
    data.jsonType = JsonType::String;
    data.name = newChildName(tree, parent);
    hideIfFiltered(added);
    modified = true;
    textViewStale = true;
    // The user adds a node to fill it in: it becomes current with its first cell open.
    goToAdded(added);
    if (!tree.Hidden(added)) {
        m_editRequest = TTreeCell{
            added, tree.Data(parent).jsonType == JsonType::Array ? kValueColumn : kNameColumn};
    }
}

void TfrmJsonEditor::miAddNodeSiblingClick() {
    runCommand([this] { AddNodeSibling(); });
}

void TfrmJsonEditor::micAddChildClick() {
    runCommand([this] { AddNodeChild(); });
}

namespace {

constexpr std::string_view kRootNotDeletedCaption = "Root node cannot be deleted";
constexpr std::string_view kRootNotDeletedText = "Deleting root node is not allowed";

} // namespace

void TfrmJsonEditor::miDeleteNodeClick() {
    runCommand([this] {
        const TNode node = selectedBelowRoot(kRootNotDeletedCaption, kRootNotDeletedText);
        if (node == kNoNode) {
            return;
        }
        tree.DeleteNode(node);
    });
}

void TfrmJsonEditor::miDeleteAllSiblingsAfterNodeClick() {
    runCommand([this] {
        const TNode node = selectedBelowRoot(kRootNotDeletedCaption, kRootNotDeletedText);
        if (node == kNoNode) {
            return;
        }
        UpdateBracket bracket(tree);
        // The nodes before stay where they are, so nothing needs renumbering.
        for (TNode next = tree.NextSibling(node); next != kNoNode; next = tree.NextSibling(node)) {
            tree.DeleteNode(next, false);
        }
    });
}

void TfrmJsonEditor::miDeleteAllSiblingsBeforeNodeClick() {
    runCommand([this] {
        const TNode node = selectedBelowRoot(kRootNotDeletedCaption, kRootNotDeletedText);
        if (node == kNoNode || tree.PrevSibling(node) == kNoNode) {
            return;
        }
        const TNode parent = tree.Parent(node);
        UpdateBracket bracket(tree);
        for (TNode prev = tree.PrevSibling(node); prev != kNoNode; prev = tree.PrevSibling(node)) {
            tree.DeleteNode(prev, false);
        }
        tree.Reindex(parent); // the remaining ones count from 0 again, once
    });
}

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
        // A node deleted in the meantime was forgotten by treeFreeNode.
        if (node != kNoNode && tree.IsValid(node)) {
            DeleteNodeChildren(node);
        }
    });
}

// --- clipboard ---------------------------------------------------------------------------------

std::string TfrmJsonEditor::nodeClipboardText(TNode node) const {
    std::string text = GetNodeJsonText(node);
    const TNode parent = tree.Parent(node);
    if (!m_settings.tree.namedObjectCopy || parent == tree.RootNode() ||
        tree.Data(parent).jsonType != JsonType::Object) {
        return text;
    }
    std::string wrapped;
    wrapped.reserve(text.size() + tree.Data(node).name.size() + 48);
    wrapped.append("{\"").append(kNamedObjectMagic).append("\": \"");
    wrapped.append(kNamedObjectMarker).append("\",\n\"");
    AppendEscapedJsonString(tree.Data(node).name.view(), wrapped);
    wrapped.append("\": ").append(text).append("\n}");
    return wrapped;
}

std::optional<std::string> TfrmJsonEditor::clipboardTextOrWarn(TNode node) {
    try {
        return nodeClipboardText(node);
    } catch (const EJSON& e) {
        warnJsonFailure(e);
        return std::nullopt;
    }
}

void TfrmJsonEditor::miCopyNodeClick() {
    runCommand([this] {
        const TNode node = tree.GetFirstSelected();
        if (node == kNoNode) {
            return;
        }
        if (std::optional<std::string> text = clipboardTextOrWarn(node)) {
            m_ports.clipboard->SetText(*text);
        }
    });
}

void TfrmJsonEditor::miCutNodeClick() {
    runCommand([this] {
        const TNode node = selectedBelowRoot("Root node cannot be cut/deleted",
                                             "Cutting out root node is not allowed");
        if (node == kNoNode) {
            return;
        }
        const std::optional<std::string> text = clipboardTextOrWarn(node);
        if (!text) {
            return;
        }
        m_ports.clipboard->SetText(*text);
        UpdateBracket bracket(tree);
        tree.DeleteNode(node);
    });
}

std::unique_ptr<TJSONData> TfrmJsonEditor::parseClipboardOrWarn() {
    std::unique_ptr<TJSONData> parsed;
    std::string message;
    try {
        parsed = ParseJson(m_ports.clipboard->GetText());
    } catch (const EParserError& e) {
        message = e.what();
    } catch (const EJSON& e) {
        message = e.what();
    }
    if (!parsed) {
        showWarning("Clipboard text parsing failed",
                    "Could not parse clipboard text as JSON.\n" + message);
    }
    return parsed;
}

TNode TfrmJsonEditor::pasteUnder(TNode parent, TNode after, const TJSONData& parsed) {
    std::string name(newChildName(tree, parent));
    const TJSONData* value = &parsed;
    const TJSONObject* object = parsed.AsObject();
    if (m_settings.tree.namedObjectCopy && object != nullptr) {
        const TJSONData* magic = object->Find(kNamedObjectMagic, JsonType::String);
        if (magic != nullptr && magic->ToText() == kNamedObjectMarker) {
            for (int i = 0; i < object->Count(); ++i) {
                if (object->MemberName(i) != kNamedObjectMagic) {
                    name = object->MemberName(i);
                    value = object->Item(i);
                }
            }
        }
    }
    UpdateBracket bracket(tree);
    beginNodeProgress("Pasting", CountValues(*value));
    const ProgressCloser closer(m_nodeProgress);
    const TNode lastBefore = tree.LastChild(parent);
    TNode added = kNoNode;
    try {
        added = AddNodeFromJsonData(parent, name, *value);
    } catch (const EOperationCancelled&) {
        if (tree.LastChild(parent) != lastBefore) {
            tree.DeleteNode(tree.LastChild(parent)); // the part made so far
        }
        throw;
    }
    if (after != kNoNode) {
        tree.MoveTo(added, after);
    }
    modified = true;
    textViewStale = true;
    return added;
}

void TfrmJsonEditor::miPasteAsChildClick() {
    runCommand([this] {
        const TNode node = tree.GetFirstSelected();
        if (node == kNoNode) {
            // Ctrl+V must never pass in silence.
            showInformation("Node must be selected", "Node to paste into must be selected first");
            return;
        }
        // A text that is not JSON is told before the question about the node's kind: a
        // declined question would otherwise leave the paste without a word.
        const std::unique_ptr<TJSONData> parsed = parseClipboardOrWarn();
        const JsonType type = tree.Data(node).jsonType;
        const bool wasModified = modified;
        const bool wasStale = textViewStale;
        if (!parsed || !EnsureParentIsContainer(node)) {
            return;
        }
        try {
            goToAdded(pasteUnder(node, kNoNode, *parsed));
        } catch (const EOperationCancelled&) {
            // Cancelled: the node is again of the kind it was before the question.
            tree.Data(node).jsonType = type;
            tree.InvalidateNode(node);
            modified = wasModified;
            textViewStale = wasStale;
            throw;
        }
    });
}

void TfrmJsonEditor::miPasteAsSiblingClick() {
    runCommand([this] {
        if (tree.GetFirstSelected() == kNoNode) {
            showInformation("Node must be selected", "Node to paste after must be selected first");
            return;
        }
        const TNode node = selectedBelowRoot("Root node cannot have a sibling",
                                             "Pasting as a sibling of root node is not allowed");
        if (node == kNoNode) {
            return;
        }
        const std::unique_ptr<TJSONData> parsed = parseClipboardOrWarn();
        if (!parsed) {
            return;
        }
        const bool wasModified = modified;
        const bool wasStale = textViewStale;
        try {
            goToAdded(pasteUnder(tree.Parent(node), node, *parsed));
        } catch (const EOperationCancelled&) {
            modified = wasModified;
            textViewStale = wasStale;
            throw;
        }
    });
}

void TfrmJsonEditor::miPasteAsRootClick() {
    runCommand([this] {
        // Into an empty tree (a file that did not parse) no node is freed to mark the change.
        if (setJsonText(m_ports.clipboard->GetText(), false)) {
            modified = true;
        }
    });
}

// --- duplicate and clone -------------------------------------------------------------------------

void TfrmJsonEditor::duplicateNode(TNode node, std::int64_t copies) {
    const TNode parent = tree.Parent(node);
    const bool wasModified = modified;
    const bool wasStale = textViewStale;
    ChangeMarker change(modified, textViewStale);
    UpdateBracket bracket(tree);
    const std::unique_ptr<TJSONData> value = GetNodeJsonData(node);
    const std::string name(newChildName(tree, parent));
    beginNodeProgress("Cloning node", static_cast<std::uint64_t>(copies) * CountValues(*value));
    const ProgressCloser closer(m_nodeProgress);
    std::int64_t made = 0;
    TNode lastBefore = kNoNode;
    try {
        for (; made < copies; ++made) {
            lastBefore = tree.LastChild(parent);
            const TNode copy = AddNodeFromJsonData(parent, name, *value);
            change.changed = true;
            tree.MoveTo(copy, node);
            hideIfFiltered(copy);
        }
    } catch (const EOperationCancelled&) {
        // Cancelled: the copy in the making is its parent's last child, the finished ones
        // follow the original. Without them the document is as it was.
        if (tree.LastChild(parent) != lastBefore) {
            tree.DeleteNode(tree.LastChild(parent), false);
        }
        for (; made > 0; --made) {
            tree.DeleteNode(tree.NextSibling(node), false);
        }
        tree.Reindex(parent);
        change.changed = false;
        modified = wasModified;
        textViewStale = wasStale;
        throw;
    }
    goToAdded(tree.NextSibling(node)); // the copy made last, right after the original
}

namespace {

constexpr std::string_view kNoNodeToDuplicateCaption = "Node must be selected";
constexpr std::string_view kNoNodeToDuplicateText = "Node to duplicate must be selected first";
constexpr std::string_view kRootNotDuplicatedCaption = "Root node cannot be duplicated";
constexpr std::string_view kRootNotDuplicatedText = "Duplicating root node is not allowed";

} // namespace

TNode TfrmJsonEditor::selectedToDuplicate() {
    if (tree.GetFirstSelected() == kNoNode) {
        showInformation(kNoNodeToDuplicateCaption, kNoNodeToDuplicateText);
        return kNoNode;
    }
    return selectedBelowRoot(kRootNotDuplicatedCaption, kRootNotDuplicatedText);
}

void TfrmJsonEditor::miDuplicateNodeClick() {
    runCommand([this] {
        const TNode node = selectedToDuplicate();
        if (node == kNoNode) {
            return;
        }
        duplicateNode(node, 1);
    });
}

void TfrmJsonEditor::miCloneNodeNTimesClick() {
    runCommand([this] {
        const TNode node = selectedToDuplicate();
        if (node == kNoNode) {
            return;
        }
        const std::optional<std::string> countText = m_ports.editorDialogs->CloneCount();
        if (!countText) {
            return;
        }
        const std::int64_t count = CloneCountFromText(*countText);
        if (count <= 0) {
            showInformation("Clone node", "\"" + *countText +
                                              "\" is not a number of copies.\nType a whole "
                                              "number, 1 or more.");
            return;
        }
        // A count typed by mistake could otherwise keep the program busy for minutes and
        // take all memory.
        if (count > kCloneCountConfirmAbove &&
            m_ports.dialogs->MessageDlg(
                "Clone node",
                "Create " + std::to_string(count) +
                    " copies of the node?\nSo many copies can take a long time and much memory.",
                TMsgDlgType::mtConfirmation,
                {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != TMsgDlgBtn::mbYes) {
            return;
        }
        duplicateNode(node, count);
    });
}

} // namespace qn
