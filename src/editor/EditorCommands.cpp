// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormJsonEditor.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "editor/EditorDialogLogic.h"
#include "editor/UpdateBracket.h"
#include "editor/UserLocale.h"
#include "platform/HeapRelease.h"
#include "json/JsonErrors.h"
#include "json/JsonReader.h"
#include "json/JsonWriter.h"

namespace qn {
namespace {

constexpr std::string_view kNamedObjectMagic = "magic";
constexpr std::string_view kNamedObjectMarker = "Marrowbox named object";

/// Names for nodes placed in `parent`: none in an array; in an object the name wanted
/// while no member has it, then "name (2)", "name (3)" and on, skipping the names taken,
/// so that every copy is a member of its own that the user sees is a copy. A wanted name
/// that ends in such a number counts on from it.
class MemberNames {
public:
    MemberNames(const TTreeControl& tree, TNode parent, std::string_view wanted)
        : m_named(tree.Type(parent) != JsonType::Array), m_wanted(wanted), m_stem(wanted) {
        if (!m_named) {
            return;
        }
        if (const std::optional<int> number = copyNumber(wanted)) {
            m_stem = wanted.substr(0, wanted.rfind(" ("));
            m_next = *number + 1;
        }
        for (TNode s = tree.FirstChild(parent); s != kNoNode; s = tree.NextSibling(s)) {
            const std::string_view name = tree.Name(s);
            if (name.starts_with(m_stem)) {
                m_taken.emplace(name);
            }
        }
    }

    /// The next free name; each is given once.
    std::string Next() {
        if (!m_named) {
            return {};
        }
        std::string name;
        if (!m_wantedGiven) {
            m_wantedGiven = true;
            if (!m_taken.contains(m_wanted)) {
                name = m_wanted;
            }
        }
        while (name.empty() || m_taken.contains(name)) {
            name = m_stem + " (" + std::to_string(m_next++) + ")";
        }
        m_taken.insert(name);
        return name;
    }

private:
    /// The k of a name "stem (k)", k from 2 on.
    static std::optional<int> copyNumber(std::string_view name) {
        const std::size_t open = name.rfind(" (");
        if (open == std::string_view::npos || !name.ends_with(')')) {
            return std::nullopt;
        }
        const std::string_view digits = name.substr(open + 2, name.size() - open - 3);
        if (digits.empty() || digits.size() > 9 || digits.front() == '0' ||
            !std::all_of(digits.begin(), digits.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        const int number = std::stoi(std::string(digits));
        return number >= 2 ? std::optional<int>(number) : std::nullopt;
    }

    bool m_named;
    std::string m_wanted;
    std::string m_stem;
    int m_next = 2;
    bool m_wantedGiven = false;
    std::unordered_set<std::string> m_taken;
};

/// Name of a node that `parent` receives from Add: a free one, for the user to type over.
std::string newChildName(const TTreeControl& tree, TNode parent) {
    return MemberNames(tree, parent, kAddName).Next();
}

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

/// The steps of a display that shows two phases of one command.
constexpr std::uint64_t kProgressSteps = 1000;
/// Of a paste's steps, those of reading the clipboard text; making the nodes takes the rest.
constexpr std::uint64_t kParseShare = 500;
/// A clipboard text this long gets a display while it is read.
constexpr std::size_t kParseProgressFrom = std::size_t{1} << 20;

/// Shows the reports of a command's second phase on the display of its first, in the
/// steps from `start` on.
class LaterPhase final : public IProgress {
public:
    LaterPhase(std::unique_ptr<IProgress> display, std::uint64_t start)
        : m_display(std::move(display)), m_start(start) {}
    void Report(std::uint64_t done, std::uint64_t total) override {
        const std::uint64_t span = kProgressSteps - m_start;
        m_display->Report(m_start + (total == 0 ? span : span * std::min(done, total) / total),
                          kProgressSteps);
    }
    void Hide() override { m_display->Hide(); }
    void ForbidCancel() override { m_display->ForbidCancel(); }

private:
    std::unique_ptr<IProgress> m_display;
    std::uint64_t m_start;
};

} // namespace

void TfrmJsonEditor::beginNodeProgress(std::string_view caption, std::uint64_t total) {
    m_nodesMade = 0;
    m_nodesToMake = total;
    if (m_nodeProgress) {
        // The paste's display, which showed the reading of its text, goes on.
        m_nodeProgress = std::make_unique<LaterPhase>(std::move(m_nodeProgress), kParseShare);
        return;
    }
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
    const JsonType type = tree.Type(node);
    if (type == JsonType::Array || type == JsonType::Object) {
        return true;
    }
    const std::optional<TParentKindChoice> choice = m_ports.editorDialogs->ChangeParentType();
    if (!choice) {
        return false;
    }
    TTreeData data = tree.Record(node);
    data.jsonType = *choice == TParentKindChoice::object ? JsonType::Object : JsonType::Array;
    m_document.SetData(node, std::move(data));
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
    DocumentStep step(m_document, "Add sibling");
    if (!EnsureParentIsContainer(parent)) {
        return;
    }
    const TNode added = tree.InsertNodeAfter(node);
    addedEmptyNode(added, parent);
    step.Commit();
    m_addedNode = added;
    m_addStep = m_document.LastStepSerial();
}

void TfrmJsonEditor::AddNodeChild() {
    const TNode node = tree.GetFirstSelected();
    if (node == kNoNode) {
        return;
    }
    DocumentStep step(m_document, "Add child");
    if (!EnsureParentIsContainer(node)) {
        return;
    }
    const TNode added = tree.AddChild(node);
    addedEmptyNode(added, node);
    step.Commit();
    m_addedNode = added;
    m_addStep = m_document.LastStepSerial();
}

void TfrmJsonEditor::addedEmptyNode(TNode added, TNode parent) {
    TTreeData data;
    data.jsonType = JsonType::String;
    data.name = newChildName(tree, parent);
    tree.SetData(added, data);
    hideIfFiltered(added);
    m_document.Inserted(added, added);
    // The user adds a node to fill it in: it becomes current with its first cell open.
    goToAdded(added);
    if (!tree.Hidden(added)) {
        m_editRequest =
            TTreeCell{added, tree.Type(parent) == JsonType::Array ? kValueColumn : kNameColumn};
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
/// Of a deletion's steps, those of counting the nodes; freeing them takes the rest.
constexpr std::uint64_t kCountingShare = 150;

} // namespace

void TfrmJsonEditor::miDeleteNodeClick() {
    runCommand([this] {
        const TNode node = selectedBelowRoot(kRootNotDeletedCaption, kRootNotDeletedText);
        if (node == kNoNode) {
            return;
        }
        DocumentStep step(m_document, "Delete node");
        m_document.Remove(node, node);
        step.Commit();
    });
}

void TfrmJsonEditor::deleteSiblingRun(TNode node, bool before) {
    const auto sibling = [this, before](TNode n) {
        return before ? tree.PrevSibling(n) : tree.NextSibling(n);
    };
    if (sibling(node) == kNoNode) {
        return;
    }
    // Freed nodes cannot come back, so Cancel is offered while a first walk, which changes
    // nothing, counts the nodes to go. A display opens only once that count is large.
    const auto all = static_cast<std::uint64_t>(tree.TotalCount());
    std::unique_ptr<IProgress> progress;
    std::uint64_t count = 0;
    for (TNode s = sibling(node); s != kNoNode; s = sibling(s)) {
        const TNode end = tree.GetNextSkippingChildren(s);
        for (TNode n = s; n != end; n = tree.GetNext(n)) {
            if (++count % kNodesPerReport != 0) {
                continue;
            }
            if (!progress && m_ports.progress != nullptr) {
                progress = m_ports.progress->Begin("Deleting nodes");
            }
            if (progress) {
                progress->Report(count * kCountingShare / all, kProgressSteps);
            }
        }
    }
    if (progress) {
        progress->ForbidCancel();
    }
    // Detached, not freed: the step keeps them for undo.
    const TNode parent = tree.Parent(node);
    DocumentStep step(m_document, before ? "Delete siblings before" : "Delete siblings after");
    if (before) {
        m_document.Remove(tree.FirstChild(parent), tree.PrevSibling(node));
    } else {
        m_document.Remove(tree.NextSibling(node), tree.LastChild(parent));
    }
    step.Commit();
}

void TfrmJsonEditor::miDeleteAllSiblingsAfterNodeClick() {
    runCommand([this] {
        const TNode node = selectedBelowRoot(kRootNotDeletedCaption, kRootNotDeletedText);
        if (node != kNoNode) {
            deleteSiblingRun(node, false);
        }
    });
}

void TfrmJsonEditor::miDeleteAllSiblingsBeforeNodeClick() {
    runCommand([this] {
        const TNode node = selectedBelowRoot(kRootNotDeletedCaption, kRootNotDeletedText);
        if (node != kNoNode) {
            deleteSiblingRun(node, true);
        }
    });
}

void TfrmJsonEditor::DeleteNodeChildren(TNode node) {
    if (tree.FirstChild(node) != kNoNode) {
        m_document.Remove(tree.FirstChild(node), tree.LastChild(node));
    }
}

void TfrmJsonEditor::tmrDeleteNodeChildrenTimer() {
    runCommand([this] {
        tmrDeleteNodeChildren->Stop();
        const TNode node = pendingChildDeletionNode;
        pendingChildDeletionNode = kNoNode;
        // A node freed in the meantime was forgotten by treeFreeNode; one taken out of
        // the tree by a step keeps its children.
        if (node == kNoNode || !tree.IsAttached(node) || tree.FirstChild(node) == kNoNode) {
            return;
        }
        UpdateBracket bracket(tree);
        // The members go with the type change that dropped them: one step.
        m_document.ContinueStep(m_pendingDeletionStep, "Change type");
        try {
            DeleteNodeChildren(node);
        } catch (...) {
            m_document.EndStep();
            throw;
        }
        m_document.EndStep();
    });
}

// --- clipboard ---------------------------------------------------------------------------------

std::string TfrmJsonEditor::nodeClipboardText(TNode node) const {
    std::string text = GetNodeJsonText(node);
    const TNode parent = tree.Parent(node);
    if (!m_settings.tree.namedObjectCopy || parent == tree.RootNode() ||
        tree.Type(parent) != JsonType::Object) {
        return text;
    }
    std::string wrapped;
    wrapped.reserve(text.size() + tree.Name(node).size() + 48);
    wrapped.append("{\"").append(kNamedObjectMagic).append("\": \"");
    wrapped.append(kNamedObjectMarker).append("\",\n\"");
    AppendEscapedJsonString(tree.Name(node), wrapped);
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
        DocumentStep step(m_document, "Cut node");
        m_document.Remove(node, node);
        step.Commit();
    });
}

std::unique_ptr<TJSONData> TfrmJsonEditor::parseClipboardOrWarn() {
    const std::string text = m_ports.clipboard->GetText();
    TParseProgress progress;
    if (m_ports.progress != nullptr && text.size() >= kParseProgressFrom) {
        // One display for the whole paste: the nodes' phase takes it over.
        m_nodeProgress = m_ports.progress->Begin("Pasting");
        progress = [this, size = text.size()](std::size_t read) {
            m_nodeProgress->Report(kParseShare * std::min(read, size) / size, kProgressSteps);
        };
    }
    std::unique_ptr<TJSONData> parsed;
    std::string message;
    try {
        parsed = ParseJson(text, progress);
    } catch (const EParserError& e) {
        message = e.what();
    } catch (const EJSON& e) {
        message = e.what();
    }
    if (!parsed) {
        m_nodeProgress.reset(); // a progress box must not stand over the message
        showWarning("Clipboard text parsing failed",
                    "Could not parse clipboard text as JSON.\n" + message);
    }
    return parsed;
}

TNode TfrmJsonEditor::pasteUnder(TNode parent, TNode after, const TJSONData& parsed) {
    const bool intoObject = tree.Type(parent) == JsonType::Object;
    std::string name(intoObject ? kAddName : std::string_view());
    bool named = false;
    const TJSONData* value = &parsed;
    const TJSONObject* object = parsed.AsObject();
    if (m_settings.tree.namedObjectCopy && object != nullptr) {
        const TJSONData* magic = object->Find(kNamedObjectMagic, JsonType::String);
        if (magic != nullptr && magic->ToText() == kNamedObjectMarker) {
            for (int i = 0; i < object->Count(); ++i) {
                if (object->MemberName(i) != kNamedObjectMagic) {
                    name = object->MemberName(i);
                    named = true;
                    value = object->Item(i);
                }
            }
        }
    }
    if (intoObject) {
        name = MemberNames(tree, parent, name).Next();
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
    m_document.Inserted(added, added);
    // A value without a name of its own waits for the user to name it.
    if (!named && intoObject && !tree.Hidden(added)) {
        m_editRequest = TTreeCell{added, kNameColumn};
    }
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
        const ProgressCloser closer(m_nodeProgress);
        const std::unique_ptr<TJSONData> parsed = parseClipboardOrWarn();
        const JsonType type = tree.Type(node);
        if (!parsed) {
            return;
        }
        if (type != JsonType::Array && type != JsonType::Object) {
            m_nodeProgress.reset(); // the question comes: no progress box over it
        }
        // Cancelled, the step is undone: the node is again of the kind it was.
        DocumentStep step(m_document, "Paste as child");
        if (!EnsureParentIsContainer(node)) {
            return;
        }
        goToAdded(pasteUnder(node, kNoNode, *parsed));
        step.Commit();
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
        const ProgressCloser closer(m_nodeProgress);
        const std::unique_ptr<TJSONData> parsed = parseClipboardOrWarn();
        if (!parsed) {
            return;
        }
        DocumentStep step(m_document, "Paste as sibling");
        goToAdded(pasteUnder(tree.Parent(node), node, *parsed));
        step.Commit();
    });
}

void TfrmJsonEditor::miPasteAsRootClick() {
    runCommand([this] {
        {
            DocumentStep step(m_document, "Paste as root");
            if (setJsonText(m_ports.clipboard->GetText(), false)) {
                step.Commit();
                return;
            }
        }
        // A text that does not parse is no step, yet the text view holds the document now.
        dropHeldText();
    });
}

// --- duplicate and clone -------------------------------------------------------------------------

void TfrmJsonEditor::duplicateNode(TNode node, std::int64_t copies) {
    const TNode parent = tree.Parent(node);
    DocumentStep step(m_document, copies == 1 ? "Duplicate node" : "Clone node");
    UpdateBracket bracket(tree);
    const std::unique_ptr<TJSONData> value = GetNodeJsonData(node);
    // Each copy follows the original, the one made last first: the names are handed out
    // backwards, so that they count up in the order the copies show.
    std::vector<std::string> names;
    if (tree.Type(parent) == JsonType::Object) {
        MemberNames free(tree, parent, tree.Name(node));
        names.resize(static_cast<std::size_t>(copies));
        for (auto name = names.rbegin(); name != names.rend(); ++name) {
            *name = free.Next();
        }
    }
    const std::uint64_t nodes = static_cast<std::uint64_t>(copies) * CountValues(*value);
    // Room for every copy at once: an arena grown copy by copy moves all its nodes at each
    // growth and takes its fresh pages one small page at a time.
    constexpr std::uint64_t kMostNodes = std::uint64_t{1} << 31;
    if (nodes < kMostNodes) {
        tree.Reserve(static_cast<std::size_t>(nodes));
    }
    beginNodeProgress("Cloning node", nodes);
    const ProgressCloser closer(m_nodeProgress);
    std::int64_t made = 0;
    TNode lastBefore = kNoNode;
    TNode firstCopy = kNoNode;
    try {
        for (; made < copies; ++made) {
            lastBefore = tree.LastChild(parent);
            const TNode copy = AddNodeFromJsonData(
                parent, names.empty() ? std::string_view() : names[static_cast<std::size_t>(made)],
                *value);
            tree.MoveTo(copy, node);
            hideIfFiltered(copy);
            if (firstCopy == kNoNode) {
                firstCopy = copy;
            }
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
        // The copies took the arena's end and much of the heap: the process gives it back.
        tree.ReleaseFreeTail();
        ReleaseFreeHeap();
        throw;
    }
    // The copies follow the original, the one made last first.
    m_document.Inserted(tree.NextSibling(node), firstCopy);
    step.Commit();
    goToAdded(tree.NextSibling(node));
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

// --- undo and redo -----------------------------------------------------------------------------

bool TfrmJsonEditor::textEditorUndoes() const {
    return m_ports.pages->ActivePage() == TEditorPage::tsText && m_document.TextEdited();
}

bool TfrmJsonEditor::CanUndo() const {
    return textEditorUndoes() || m_document.CanUndo();
}

bool TfrmJsonEditor::CanRedo() const {
    return textEditorUndoes() || m_document.CanRedo();
}

std::string TfrmJsonEditor::UndoCaption() const {
    if (textEditorUndoes() || !m_document.CanUndo()) {
        return "Undo";
    }
    return "Undo " + std::string(m_document.UndoName());
}

std::string TfrmJsonEditor::RedoCaption() const {
    if (textEditorUndoes() || !m_document.CanRedo()) {
        return "Redo";
    }
    return "Redo " + std::string(m_document.RedoName());
}

void TfrmJsonEditor::miUndoClick() {
    runCommand([this] { undoStep(true); });
}

void TfrmJsonEditor::miRedoClick() {
    runCommand([this] { undoStep(false); });
}

void TfrmJsonEditor::refilterRestored() {
    // Nodes brought back were hidden or shown by the filter of their time, and a changed
    // record may match differently: they get the states the filter pass would give them.
    const auto refilter = [this](TNode n) {
        if (filter.active) {
            tree.SetExpanded(n, true);
        }
        tree.SetHidden(n, filter.active && FilterRejects(n));
    };
    for (const auto& [run, stamp] : m_document.RestoredRuns()) {
        // Taken out under the filter in force, a run comes back with its states right.
        if (stamp == m_filterPasses || (!filter.active && run.hidden == 0)) {
            continue;
        }
        const TNode end = tree.GetNextSkippingChildren(run.last);
        for (TNode n = run.first; n != end; n = tree.GetNext(n)) {
            refilter(n);
        }
    }
    if (filter.active) {
        for (const TNode n : m_document.RestoredRecords()) {
            if (tree.IsAttached(n)) {
                refilter(n);
            }
        }
    }
}

void TfrmJsonEditor::undoStep(bool undo) {
    if (textEditorUndoes()) {
        undo ? m_ports.textView->Undo() : m_ports.textView->Redo();
        return;
    }
    // A type change's members that still wait for their deletion go first: they belong to
    // its step, which must not be undone without them.
    if (tmrDeleteNodeChildren->Enabled()) {
        tmrDeleteNodeChildrenTimer();
    }
    // So does a filter typed but not yet applied: what comes back gets the filter the
    // rest of the tree shows.
    if (tmrUpdateFilter->Enabled()) {
        tmrUpdateFilterTimer();
    }
    if (undo ? !m_document.CanUndo() : !m_document.CanRedo()) {
        return;
    }
    TNode node = kNoNode;
    {
        UpdateBracket bracket(tree);
        try {
            node = undo ? m_document.Undo() : m_document.Redo();
        } catch (const std::bad_alloc&) {
            showWarning(kJsonEditorCaption, "Out of memory");
            return;
        }
        refilterRestored();
    }
    if (m_ports.pages->ActivePage() == TEditorPage::tsText) {
        pageControlChange(); // the Text page shows the document as it is now
    }
    goToAdded(node);
}

} // namespace qn
