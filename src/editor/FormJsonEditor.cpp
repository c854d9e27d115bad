// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormJsonEditor.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "diagnostics/ErrorMessage.h"
#include "diagnostics/Log.h"
#include "editor/EditorErrors.h"
#include "editor/LongLines.h"
#include "editor/NodePaths.h"
#include "editor/NodeTexts.h"
#include "editor/NodeTreeBuilder.h"
#include "editor/TreePlace.h"
#include "editor/UpdateBracket.h"
#include "platform/FileBytes.h"
#include "json/JsonPool.h"
#include "json/JsonReader.h"
#include "json/JsonWriter.h"

namespace qn {
namespace {

constexpr int kValueColumnWidth = 300;
constexpr int kNameColumnMinWidth = 80;
constexpr int kTypeColumnMinWidth = 50;
constexpr int kValueColumnMinWidth = 80;
constexpr int kCustomUpToMaxLevels = 100;
constexpr int kDeleteNodeChildrenInterval = 10;
constexpr int kUpdateFilterInterval = 500;
constexpr int kUpdateNodeCountInterval = 500;
constexpr int kFilterPanelFoldedBy = 85;

std::unique_ptr<ITimer> makeTimer(ITimerFactory& factory, int interval,
                                  std::function<void()> handler) {
    std::unique_ptr<ITimer> timer = factory.CreateTimer();
    timer->SetInterval(interval);
    timer->SetOnTimer(std::move(handler));
    return timer;
}

void appendIndexSegment(int index, std::string& path) {
    path += '[';
    path += std::to_string(index);
    path += ']';
}

/// A value without children for a node's record; containers come back empty.
std::unique_ptr<TJSONData> valueOfRecord(const TNodeView& data) {
    switch (data.jsonType) {
    case JsonType::Number:
        if (data.isFloat) {
            return std::make_unique<TJSONFloatNumberCustom>(data.floatValue);
        }
        if (data.isQWord) {
            return std::make_unique<TJSONQWordNumber>(data.qwordValue());
        }
        return std::make_unique<TJSONInt64Number>(data.intValue);
    case JsonType::String:
        return std::make_unique<TJSONString>(data.stringValue.view());
    case JsonType::Boolean:
        return std::make_unique<TJSONBoolean>(data.intValue != 0);
    case JsonType::Null:
        return std::make_unique<TJSONNull>();
    case JsonType::Array:
        return std::make_unique<TJSONArray>();
    case JsonType::Object:
        return std::make_unique<TJSONObject>();
    case JsonType::Unknown:
        break;
    }
    return std::make_unique<TJSONString>("[UNKNOWN VALUE]");
}

/// `ports` when every port is there; the view dereferences them without further checks.
const TEditorPorts& checkedPorts(const TEditorPorts& ports) {
    const std::pair<const void*, const char*> named[] = {
        {ports.dialogs, "dialogs"},         {ports.clipboard, "clipboard"},
        {ports.textView, "textView"},       {ports.pages, "pages"},
        {ports.timers, "timers"},           {ports.editorDialogs, "editorDialogs"},
        {ports.filterPanel, "filterPanel"},
    };
    for (const auto& [port, name] : named) {
        if (port == nullptr) {
            throw std::invalid_argument(std::string("Missing editor port: ") + name);
        }
    }
    return ports;
}

} // namespace

TfrmJsonEditor::TfrmJsonEditor(TEditorPorts ports, TAppSettings& settings)
    : m_document(this), tree(m_document.Tree()), m_ports(checkedPorts(ports)),
      m_settings(settings) {
    m_ports.textView->SetOnUserChange([this] { textEditChange(); });
    m_ports.filterPanel->SetOnChange([this] { controlFilterChange(); });
    tmrDeleteNodeChildren = makeTimer(*m_ports.timers, kDeleteNodeChildrenInterval,
                                      [this] { tmrDeleteNodeChildrenTimer(); });
    tmrUpdateFilter =
        makeTimer(*m_ports.timers, kUpdateFilterInterval, [this] { tmrUpdateFilterTimer(); });
    tmrUpdateNodeCount =
        makeTimer(*m_ports.timers, kUpdateNodeCountInterval, [this] { tmrUpdateNodeCountTimer(); });
    FormCreate();
}

TfrmJsonEditor::~TfrmJsonEditor() {
    // The nodes go with the control; nothing is left to count or mark.
    tree.SetEvents(nullptr);
    m_ports.textView->SetOnUserChange({});
    m_ports.filterPanel->SetOnChange({});
}

void TfrmJsonEditor::showMessage(std::string_view caption, std::string_view text,
                                 TMsgDlgType icon) {
    if (m_loadProgress != nullptr) {
        m_loadProgress->Hide(); // a progress box must not stand over the message
    }
    m_ports.dialogs->MessageDlg(caption, text, icon, {TMsgDlgBtn::mbOK});
}

void TfrmJsonEditor::showInformation(std::string_view caption, std::string_view text) {
    showMessage(caption, text, TMsgDlgType::mtInformation);
}

void TfrmJsonEditor::reportCommandError(const std::exception_ptr& error) noexcept {
    try {
        std::rethrow_exception(error);
    } catch (const EOperationCancelled&) {
        return; // the user's own choice; the command has put the document back
    } catch (...) {
    }
    const std::string message = ErrorMessageOf(error);
    try {
        m_ports.dialogs->MessageDlg(kJsonEditorCaption, message, TMsgDlgType::mtError,
                                    {TMsgDlgBtn::mbOK});
    } catch (...) {
        Log("Error not shown: ", message); // nothing is left that could show it
    }
}

void TfrmJsonEditor::warnJsonFailure(const std::exception& error) {
    if (const auto* duplicate = dynamic_cast<const EDuplicateMember*>(&error)) {
        GoToNode(duplicate->node);
    }
    showWarning(kJsonEditorCaption, std::string("Failed to generate JSON. \n") + error.what());
}

void TfrmJsonEditor::GoToNode(TNode node) {
    if (!tree.IsValid(node)) {
        return;
    }
    tree.ClearSelection();
    tree.SetSelected(node, true);
    tree.SetFocusedNode(node);
    tree.ScrollIntoView(node);
}

void TfrmJsonEditor::goToAdded(TNode node) {
    if (node != kNoNode && !tree.Hidden(node)) {
        GoToNode(node);
    }
}

void TfrmJsonEditor::hideIfFiltered(TNode node) {
    if (filter.active && FilterRejects(node)) {
        tree.SetHidden(node, true);
    }
}

// --- view creation and closing -----------------------------------------------------------

void TfrmJsonEditor::FormCreate() {
    m_ports.pages->SetActivePage(TEditorPage::tsTree);
    RegisterValueClass(JsonValueSlot::Float, &TJSONFloatNumberCustom::ClassType());
    tree.autoSizeColumn = kValueColumn;
    tree.columns[kValueColumn].width = kValueColumnWidth;
    tree.columns[kNameColumn].minWidth = kNameColumnMinWidth;
    tree.columns[kTypeColumn].minWidth = kTypeColumnMinWidth;
    tree.columns[kValueColumn].minWidth = kValueColumnMinWidth;
    // Only the filter panel's first row shows until "More..." is clicked.
    m_ports.filterPanel->SetPanelHeight(m_ports.filterPanel->PanelHeight() - kFilterPanelFoldedBy);
    tmrUpdateNodeCount->Start();
    ApplySettings();
}

void TfrmJsonEditor::FormClose() {
    m_document.ClearHistory(true); // the clear frees the nodes the history kept too
    tree.Clear();
}

void TfrmJsonEditor::ApplySettings() {
    // A new default width is what the user asked for in every open document; a column the
    // user resized keeps its width while its default stays.
    const auto applyWidth = [this](int column, std::int32_t width, std::int32_t& applied) {
        if (width != applied) {
            tree.columns[static_cast<std::size_t>(column)].width = width;
            applied = width;
        }
    };
    applyWidth(kNameColumn, m_settings.tree.defaultNameColumnWidth, m_appliedNameWidth);
    applyWidth(kTypeColumn, m_settings.tree.defaultTypeColumnWidth, m_appliedTypeWidth);
    tree.editDelay = m_settings.tree.editDelay;
    tree.autoSizeEnabled = m_settings.tree.autosizeValueColumn;
    m_document.SetHistoryBudget(
        static_cast<std::uint64_t>(std::max(m_settings.tree.undoHistoryMiB, 0)) << 20);
    ctrlVTarget = m_settings.tree.ctrlVAction == 1 ? TCtrlVTarget::miPasteAsSibling
                                                   : TCtrlVTarget::miPasteAsChild;
}

void TfrmJsonEditor::SetFileName(std::string name, bool isFile) {
    m_document.SetFileName(std::move(name), isFile);
}

// --- node tree and JSON values -------------------------------------------------------------

TNode TfrmJsonEditor::nodeFromJsonValue(TNode parent, std::string_view name,
                                        const TJSONData& value) {
    TTreeData data;
    data.jsonType = value.ValueType();
    if (data.jsonType != JsonType::Unknown) {
        data.name = name;
    }
    switch (data.jsonType) {
    case JsonType::Number: {
        const auto& number = static_cast<const TJSONNumber&>(value);
        data.isFloat = number.NumberKind() == JsonNumberKind::Float;
        if (data.isFloat) {
            data.floatValue = number.ToFloat();
            data.intValue = 0;
        } else {
            // ToInt64 keeps all 64 bits; isQWord says to read them as unsigned.
            data.intValue = number.ToInt64();
            data.isQWord = number.NumberKind() == JsonNumberKind::QWord && data.intValue < 0;
            data.floatValue = 0.0;
        }
        break;
    }
    case JsonType::String:
        data.stringValue = static_cast<const TJSONString&>(value).Value();
        break;
    case JsonType::Boolean:
        data.intValue = value.ToBoolean() ? 1 : 0;
        break;
    default:
        break;
    }
    const TNode node = tree.AddChild(parent);
    try {
        tree.SetData(node, data);
    } catch (...) {
        tree.DeleteNode(node);
        throw;
    }
    return node;
}

TNode TfrmJsonEditor::AddNodeFromJsonData(TNode parent, std::string_view name,
                                          const TJSONData& value) {
    struct Pending {
        const TJSONData* container;
        TNode node;
        int next;
    };
    const TNode top = nodeFromJsonValue(parent, name, value);
    countNodeMade();
    std::vector<Pending> stack;
    if (value.Count() > 0) {
        stack.push_back(Pending{&value, top, 0});
    }
    while (!stack.empty()) {
        Pending& pending = stack.back();
        if (pending.next == pending.container->Count()) {
            stack.pop_back();
            continue;
        }
        const int index = pending.next++;
        const TJSONObject* object = pending.container->AsObject();
        const TJSONData& item = *pending.container->Item(index);
        const TNode child = nodeFromJsonValue(
            pending.node, object != nullptr ? object->MemberName(index) : std::string_view(), item);
        countNodeMade();
        if (item.Count() > 0) {
            stack.push_back(Pending{&item, child, 0}); // `pending` is not used after this
        }
    }
    return top;
}

std::unique_ptr<TJSONData> TfrmJsonEditor::GetNodeJsonData(TNode node) const {
    struct Pending {
        TNode nextChild;
        TJSONData* container;
    };
    // A zone of its own lets the caller free the whole tree at once.
    JsonPool::ZoneScope zone;
    std::unique_ptr<TJSONData> root = valueOfRecord(tree.Data(node));
    std::vector<Pending> stack;
    if (root->IsContainer()) {
        stack.push_back(Pending{tree.FirstChild(node), root.get()});
    }
    while (!stack.empty()) {
        Pending& pending = stack.back();
        const TNode child = pending.nextChild;
        if (child == kNoNode) {
            stack.pop_back();
            continue;
        }
        pending.nextChild = tree.NextSibling(child);
        TJSONData* const container = pending.container;
        const TNodeView data = tree.Data(child);
        std::unique_ptr<TJSONData> value = valueOfRecord(data);
        TJSONData* const added = value.get();
        if (TJSONObject* object = container->AsObject()) {
            object->AddMember(data.name.view(), std::move(value));
        } else {
            container->AsArray()->Add(std::move(value));
        }
        if (added->IsContainer()) {
            stack.push_back(Pending{tree.FirstChild(child), added});
        }
    }
    zone.Seal(root.get());
    return root;
}

void TfrmJsonEditor::treeInitNode(TNode /*node*/) {}

// The record's texts need no release here: the control gives them back with the node.
void TfrmJsonEditor::treeFreeNode(TNode node) {
    if (node == pendingChildDeletionNode) {
        pendingChildDeletionNode = kNoNode; // its slot may soon hold another node
    }
}

void TfrmJsonEditor::treeFreeAll() {
    pendingChildDeletionNode = kNoNode;
}

// --- display text ----------------------------------------------------------------------------

void TfrmJsonEditor::treeGetText(TNode node, int column, std::string& cellText) const {
    const TNodeView data = tree.Data(node);
    switch (column) {
    case kNameColumn: {
        if (filter.active) {
            cellText = GetNodePath(node);
            return;
        }
        const TNode parent = tree.Parent(node);
        if (parent != tree.RootNode() && tree.Type(parent) == JsonType::Array) {
            cellText.clear();
            appendIndexSegment(tree.Index(node), cellText);
            return;
        }
        cellText.clear();
        AppendDisplayText(data.name.view(), cellText);
        FillCellText(cellText);
        return;
    }
    case kTypeColumn:
        cellText = node == m_document.LinesNode() ? kLinesTypeText : NodeTypeText(data);
        return;
    case kValueColumn:
        cellText.clear();
        AppendNodeValueText(data, cellText);
        FillCellText(cellText);
        return;
    default:
        return;
    }
}

// --- expand and collapse -------------------------------------------------------------------

void TfrmJsonEditor::ExpandLevels(TNode node, int levels) {
    if (levels <= 0) {
        return;
    }
    UpdateBracket bracket(tree);
    std::vector<std::pair<TNode, int>> stack{{node, levels}};
    while (!stack.empty()) {
        const auto [current, left] = stack.back();
        stack.pop_back();
        if (tree.FirstChild(current) == kNoNode) {
            continue; // a node without children has nothing to open
        }
        tree.SetExpanded(current, true);
        if (left >= 2) {
            for (TNode c = tree.FirstChild(current); c != kNoNode; c = tree.NextSibling(c)) {
                stack.emplace_back(c, left - 1);
            }
        }
    }
}

void TfrmJsonEditor::ExpandUpTo(TNode node, int maxLevels, int maxNodes) {
    UpdateBracket bracket(tree);
    std::vector<TNode> current{node};
    std::vector<TNode> next;
    std::int64_t shown = 1;
    for (int level = 0; level < maxLevels; ++level) {
        // Count first, and stop as soon as the level is too big to open.
        std::int64_t count = 0;
        for (const TNode n : current) {
            for (TNode c = tree.FirstChild(n); c != kNoNode; c = tree.NextSibling(c)) {
                if (shown + ++count > maxNodes) {
                    return;
                }
            }
        }
        next.clear();
        for (const TNode n : current) {
            if (n != tree.RootNode() && tree.FirstChild(n) != kNoNode) {
                tree.SetExpanded(n, true);
            }
            for (TNode c = tree.FirstChild(n); c != kNoNode; c = tree.NextSibling(c)) {
                next.push_back(c);
            }
        }
        shown += count;
        current.swap(next);
        if (current.empty()) {
            return;
        }
    }
}

void TfrmJsonEditor::miExpandAllClick() {
    runCommand([this] {
        UpdateBracket bracket(tree);
        tree.FullExpand(tree.GetFirstSelected());
    });
}

void TfrmJsonEditor::miCollapseAllClick() {
    runCommand([this] {
        UpdateBracket bracket(tree);
        tree.FullCollapse(tree.GetFirstSelected());
    });
}

void TfrmJsonEditor::miExpandLevelsClick(int tag) {
    runCommand([this, tag] {
        const TNode node = tree.GetFirstSelected();
        if (node != kNoNode) {
            ExpandLevels(node, tag);
        }
    });
}

void TfrmJsonEditor::miNodeExpandCustomUpToClick(std::optional<int> senderTag) {
    runCommand([this, senderTag] {
        if (!senderTag) {
            m_ports.dialogs->MessageDlg(kJsonEditorCaption, "Error: invalid sender!",
                                        TMsgDlgType::mtCustom, {TMsgDlgBtn::mbOK});
            return;
        }
        const TNode node = tree.GetFirstSelected();
        if (node != kNoNode) {
            ExpandUpTo(node, kCustomUpToMaxLevels, *senderTag);
        }
    });
}

// --- node paths ----------------------------------------------------------------------------

std::string TfrmJsonEditor::GetNodePath(TNode node) const {
    return NodePathText(tree, node, m_settings.json.jsonPathFormat);
}

// --- text and files ------------------------------------------------------------------------

void TfrmJsonEditor::showWarning(std::string_view caption, std::string_view text) {
    showMessage(caption, text, TMsgDlgType::mtWarning);
}

void TfrmJsonEditor::SetTreeFromText(std::string_view text) {
    (void)buildTreeFromText(text, nullptr);
}

bool TfrmJsonEditor::buildTreeFromText(std::string_view text, std::string* dropAfterParse,
                                       std::string* failure, bool keepPlace, bool inTextView) {
    Log("SetTreeFromText start, length = ", std::to_string(text.size()));
    // The nodes are made as the text is read, beside the old ones if there are any; those
    // go once the text has parsed.
    const bool direct = tree.TotalCount() == 0;
    const TNode oldLast = tree.LastChild(tree.RootNode());
    const bool textViewWasStale = m_document.TextViewStale();
    std::string message;
    std::int64_t faultLine = 0;
    std::int64_t faultPos = 0;
    bool parsed = false;
    TTextAfterValue after;
    try {
        TParseProgress progress;
        if (m_loadProgress != nullptr || dropAfterParse != nullptr) {
            progress = [this, &text, direct, dropAfterParse](std::size_t read) {
                if (dropAfterParse != nullptr) {
                    // Read bytes are done with: their memory goes while the rest is read.
                    ReleaseTextPrefix(*dropAfterParse, read);
                }
                if (m_loadProgress != nullptr) {
                    reportLoad(kTextToNodesPhase, read, text.size());
                }
            };
        }
        parsed = direct ? readNodesFromText(text, progress, after)
                        : m_document.ReadNodes(text, progress, after);
    } catch (const EParserError& e) {
        message = e.what();
        faultLine = e.Line();
        faultPos = e.Pos();
    } catch (const EJSON& e) {
        message = e.what();
    }
    if (parsed) {
        Log("SetTreeFromText: JSON parsed");
        if (dropAfterParse != nullptr) {
            std::string().swap(*dropAfterParse); // its bytes are not needed any more
        }
        {
            UpdateBracket bracket(tree);
            std::optional<TTreePlace> place;
            if (!direct) {
                if (keepPlace) {
                    place = CaptureTreePlace(tree);
                }
                // Inside a step (the Text page's edit, Paste as root) the old tree is kept
                // for undo; a load starts a new history.
                const TNode oldFirst = tree.GetFirst();
                if (m_document.InStep()) {
                    m_document.Remove(oldFirst, oldLast);
                } else {
                    m_document.ClearHistory();
                    for (TNode n = oldFirst, next = kNoNode; n != kNoNode; n = next) {
                        next = n == oldLast ? kNoNode : tree.NextSibling(n);
                        tree.DeleteNode(n);
                    }
                    m_document.SetModified(); // a load clears this again
                }
            }
            if (m_document.InStep() && tree.GetFirst() != kNoNode) {
                m_document.Inserted(tree.GetFirst(), tree.LastChild(tree.RootNode()));
            }
            // Nodes made over old ones leave the text view to be written from the tree again,
            // as always; made into an empty tree, its text is the one just read.
            m_document.SetTextViewStale(!direct || textViewWasStale);
            if (place) {
                GoToNode(RestoreTreePlace(tree, *place));
            } else {
                ExpandUpTo(tree.RootNode(), m_settings.tree.autoExpandLevelsCount,
                           m_settings.tree.autoExpandNodesCount);
                // One current row that the node commands act on: the root, focused and
                // selected.
                tree.ClearSelection();
                tree.SetSelected(tree.GetFirst(), true);
                tree.SetFocusedNode(tree.GetFirst());
            }
        }
        m_document.SetTreeStale(false);
        m_document.SetTextEdited(false);
        m_textViewHasRest = false;
        if (m_document.TextState().restLine) {
            showInformation(kTextAfterValueCaption,
                            "The text goes on after its first JSON value, from line " +
                                std::to_string(after.line) +
                                ". Only the first value is shown in the tree.\nA save that "
                                "writes the tree's content asks before it drops the rest.");
        }
        m_invalidUtf8Place.reset();
        if (after.invalidUtf8Line != 0) {
            m_invalidUtf8Place.emplace(after.invalidUtf8Line, after.invalidUtf8Pos);
        }
    } else {
        m_ports.pages->SetActivePage(TEditorPage::tsText);
        if (inTextView && faultLine > 0) {
            // Shown before the warning, so that the place is in view behind it.
            showTextViewPlace(faultLine, faultPos);
        }
        showWarning("Text parsing failed", ParseFailureText(message));
        if (failure != nullptr) {
            *failure = std::move(message);
        }
    }
    Log("SetTreeFromText end");
    return parsed;
}

bool TfrmJsonEditor::readNodesFromText(std::string_view text, const TParseProgress& progress,
                                       TTextAfterValue& after) {
    UpdateBracket bracket(tree);
    if (!m_document.InStep() && m_document.StepCount() > 0) {
        m_document.ClearHistory(true);
        tree.Clear(); // the detached nodes the history kept
    }
    return m_document.ReadNodes(text, progress, after);
}

void TfrmJsonEditor::SetJsonText(std::string_view text) {
    (void)setJsonText(text, false);
}

bool TfrmJsonEditor::setJsonText(std::string_view text, bool keepPlace) {
    const bool parsed = buildTreeFromText(text, nullptr, nullptr, keepPlace);
    SetTextViewText(text);
    // The text view holds the very text the tree was made from, any rest included.
    m_textViewHasRest = parsed && m_document.TextState().restLine && !m_textViewTooLarge;
    return parsed;
}

void TfrmJsonEditor::showInvalidUtf8Place() {
    if (m_invalidUtf8Place) {
        showWarning(kInvalidUtf8Caption,
                    InvalidUtf8Text(m_invalidUtf8Place->first, m_invalidUtf8Place->second) +
                        "\nThe document keeps such bytes as they are, and a save writes them "
                        "back unchanged.");
    }
}

void TfrmJsonEditor::loadText(std::string&& text) {
    // A file read anew starts a new history, also when its text no longer parses, unless
    // the read is a step of its own (ReloadFile).
    if (!m_document.InStep()) {
        m_document.ClearHistory();
    }
    m_formatForReading = false;
    if (text.size() <= kTextViewMaxLength) {
        if (!setJsonText(text, true)) {
            // The file's text is the document, in the text view; a tree left from before
            // shows something else, so the Tree page parses the text again.
            m_document.SetTreeStale(true);
            forgetTextRest();
        } else {
            showInvalidUtf8Place();
        }
        return;
    }
    // The text view only gets the placeholder, so a large document's bytes can go as soon
    // as they are parsed: they would otherwise sit beside the value and node trees.
    const std::size_t length = text.size();
    std::string failure;
    if (buildTreeFromText(text, &text, &failure)) {
        setTextViewPlaceholder(length);
        showInvalidUtf8Place();
        return;
    }
    // Not JSON, and too large to edit as text: the document is the file's text as it is,
    // kept whole so that a save writes it back unchanged; a tree left from before goes.
    // The reader gave the memory of what it had read back (those bytes read as zeros now),
    // so the file is read again.
    std::string().swap(text);
    TFileStamp stamp;
    if (!ReadFileBytes(GetFileName(), text, {}, &stamp)) {
        throw EInOutError("Failed to read " + GetFileName());
    }
    m_fileStamp = stamp;
    {
        UpdateBracket bracket(tree);
        m_document.ClearHistory(true);
        tree.Clear();
    }
    m_document.SetTreeStale(false);
    forgetTextRest();
    DocumentTextState state = m_document.TextState();
    state.heldText = std::make_shared<const std::string>(std::move(text));
    m_document.SetTextState(std::move(state));
    const std::string& held = *m_document.TextState().heldText;
    Log("JSON text too long to use in text view, length = ", std::to_string(length));
    // Short lines: the text page is often narrow.
    m_textTakenSinceGiven = false;
    m_ports.textView->SetText("This file's text (" + std::to_string(held.size()) +
                              " bytes) is too large to edit here,\nand it is not valid JSON:\n" +
                              failure +
                              "\n\nThe document keeps the file's text as it is: saving writes "
                              "it\nback unchanged. Correct it in another program, then use\n"
                              "File › Reload file.");
    m_ports.textView->SetReadOnly(true);
    m_textViewTooLarge = true;
    m_document.SetTextViewStale(false);
}

std::string TfrmJsonEditor::GetJsonText() const {
    if (HoldsUnparsedText()) {
        return *m_document.TextState().heldText;
    }
    if (!textViewIsDocument()) {
        return treeText();
    }
    return textViewDocument();
}

std::string TfrmJsonEditor::textViewDocument() const {
    return m_cutText ? *m_cutText : m_ports.textView->GetText();
}

void TfrmJsonEditor::showTextViewPlace(std::int64_t line, std::int64_t pos) {
    if (m_cutText) {
        const TTextPlace shown = CutPlace(*m_cutText, kCutPieceBytes, {line, pos});
        line = shown.line;
        pos = shown.pos;
    }
    m_ports.textView->ShowPlace(line, pos);
}

std::optional<std::int64_t> TfrmJsonEditor::TextDroppedBySave() const {
    const std::optional<std::int64_t>& restLine = m_document.TextState().restLine;
    if (!restLine || HoldsUnparsedText()) {
        return std::nullopt;
    }
    const bool fromTextView = textViewIsDocument();
    if (fromTextView && (m_textViewHasRest || m_document.TreeStale())) {
        return std::nullopt; // the rest is still there, or the text is the user's own
    }
    return restLine;
}

void TfrmJsonEditor::dropHeldText() {
    if (HoldsUnparsedText()) {
        DocumentTextState state = m_document.TextState();
        state.heldText.reset();
        m_document.SetTextState(std::move(state));
    }
}

void TfrmJsonEditor::forgetTextRest() {
    DocumentTextState state = m_document.TextState();
    state.restLine.reset();
    m_document.SetTextState(std::move(state));
}

void TfrmJsonEditor::FileWritten(const TFileStamp& stamp) {
    if (TextDroppedBySave()) {
        forgetTextRest();
    }
    m_fileStamp = stamp;
}

int TfrmJsonEditor::ReadFileToString(const std::string& path, std::string& text) {
    TReadProgress progress;
    if (m_loadProgress != nullptr) {
        progress = [this](std::uint64_t done, std::uint64_t total) {
            reportLoad(kReadPhase, done, total);
        };
    }
    TFileStamp stamp;
    if (!ReadFileBytes(path, text, progress, &stamp)) {
        if (!IsEmptyJsonLinesFile(path)) {
            return -1;
        }
        text.clear();
        stamp = FileStampOf(path).value_or(TFileStamp{});
    }
    m_fileStamp = stamp;
    m_document.MarkUnmodified();
    return 0;
}

void TfrmJsonEditor::reportLoad(LoadPhase phase, std::uint64_t done, std::uint64_t total) {
    // Reading the file is quick beside making the nodes as the text is read.
    static constexpr std::uint64_t kPhaseSpan[][2] = {{0, 100}, {100, 1000}};
    const auto [start, end] = kPhaseSpan[static_cast<std::size_t>(phase)];
    const std::uint64_t span = end - start;
    const std::uint64_t part = total == 0 ? span : span * std::min(done, total) / total;
    m_loadProgress->Report(start + part, 1000);
}

int TfrmJsonEditor::LoadFile(const std::string& path, IProgress* progress) {
    m_document.SetFileName(path, true);
    struct ProgressScope {
        IProgress*& field;
        explicit ProgressScope(IProgress*& target) : field(target) {}
        ProgressScope(const ProgressScope&) = delete;
        ProgressScope& operator=(const ProgressScope&) = delete;
        ~ProgressScope() { field = nullptr; }
    } scope{m_loadProgress = progress};
    try {
        if (!confirmLoadSize(path)) {
            throw EOperationCancelled();
        }
        std::string text;
        if (ReadFileToString(path, text) != 0) {
            std::error_code error;
            const bool missing = !std::filesystem::exists(path, error) && !error;
            showWarning("Cannot read file", ReadFailureText(path, missing));
            return -1;
        }
        loadText(std::move(text));
        m_document.MarkUnmodified();
        return 0;
    } catch (const EInOutError& e) {
        showWarning(kJsonEditorCaption, std::string("Failed to open file. \n") + e.what());
        return -1;
    }
}

int TfrmJsonEditor::ReloadFile(IProgress* progress) {
    // Nodes that show the document can be kept for undo; a text the tree does not hold
    // (held, or typed and not yet taken) goes as on a load.
    std::optional<DocumentStep> step;
    if (tree.GetFirst() != kNoNode && !HoldsUnparsedText() && !m_document.TreeStale()) {
        step.emplace(m_document, "Reload file");
    }
    const int result = LoadFile(GetFileName(), progress);
    if (!step) {
        return result;
    }
    if (result != 0 || HoldsUnparsedText() || m_document.TreeStale()) {
        // The file's text did not take the tree's place: no step, and no old steps over
        // a tree that is stale now.
        const bool stale = m_document.TreeStale();
        DocumentTextState loaded = m_document.TextState();
        step.reset();
        if (result == 0) {
            m_document.ClearHistory();
            m_document.SetTreeStale(stale);
            m_document.SetTextViewStale(false); // it shows the file's text
            m_document.SetTextState(std::move(loaded));
            m_document.MarkUnmodified();
        }
        return result;
    }
    step->Commit();
    m_document.MarkUnmodified();
    return result;
}

std::uint64_t OpenMemoryEstimate(const JsonCensus& census) noexcept {
    return std::max(census.bytes, census.values * TTreeControl::NodeBytes() + census.longTextBytes);
}

bool TfrmJsonEditor::confirmLoadSize(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    const std::optional<std::uint64_t> available =
        availableMemory ? availableMemory() : std::nullopt;
    // No text has more values than half its bytes: most files need no closer look.
    if (error || !available ||
        (size / 2 + 1) * TTreeControl::NodeBytes() + 2 * size <= *available) {
        return true;
    }
    // What a document needs depends on how densely its text packs values: an array of
    // single digits takes over thirty times its file, a document of long texts about twice.
    std::string sample(static_cast<std::size_t>(std::min<std::uintmax_t>(size, kCensusSampleBytes)),
                       '\0');
    std::ifstream file(path, std::ios::binary);
    file.read(sample.data(), static_cast<std::streamsize>(sample.size()));
    sample.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    const std::uint64_t needed =
        OpenMemoryEstimate(ScaleJsonCensus(CountJsonValues(sample, kInlineTextBytes), size));
    if (needed <= *available) {
        return true;
    }
    constexpr std::uint64_t kMiB = 1 << 20;
    const std::string text = "The file is " + std::to_string(size / kMiB) +
                             " MB. Opening it needs about " + std::to_string(needed / kMiB) +
                             " MB of memory, and " + std::to_string(*available / kMiB) +
                             " MB are available.\nThe computer may stop responding, or the "
                             "program end, before it is open.\n\nOpen it anyway?";
    return m_ports.dialogs->MessageDlg(kJsonEditorCaption, text, TMsgDlgType::mtWarning,
                                       {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == TMsgDlgBtn::mbYes;
}

// --- text view and page switching -----------------------------------------------------------

void TfrmJsonEditor::SetTextViewText(std::string_view text) {
    m_textViewHasRest = false;
    m_textTakenSinceGiven = false;
    m_readingLayout = false;
    if (text.size() > kTextViewMaxLength) {
        setTextViewPlaceholder(text.size());
        return;
    }
    dropHeldText(); // the text view holds the document now
    m_cutText.reset();
    const TLongestLine longest = m_editLongLines ? TLongestLine{} : FindLongestLine(text);
    Log("textEdit: setting text");
    if (longest.length > kLongLineLimit) {
        m_ports.textView->SetText(CutLongLines(text, kCutPieceBytes));
        m_cutText.emplace(text);
        m_ports.textView->ShowLongLineBar(
            "Line " + std::to_string(longest.line) + " is " + std::to_string(longest.length) +
            " bytes long, too long to edit here quickly: the text is shown cut into lines of " +
            std::to_string(kCutPieceBytes) + " bytes, read-only.");
    } else {
        m_ports.textView->SetText(text);
        m_ports.textView->ShowLongLineBar(std::nullopt);
    }
    Log("textEdit: setting text done");
    m_ports.textView->SetReadOnly(m_cutText.has_value());
    m_textViewTooLarge = false;
    m_document.SetTextViewStale(false);
}

void TfrmJsonEditor::btnFormatLongLinesClick() {
    runCommand([this] {
        if (!m_cutText) {
            return;
        }
        // A text that did not parse is read now; its error is shown as on a page switch.
        if (m_document.TreeStale() && !treeFromTextView(*m_cutText)) {
            return;
        }
        const std::string formatted = readingText();
        if (formatted.size() > kTextViewMaxLength) {
            showInformation("Format the text",
                            "Formatted, the text would be " + std::to_string(formatted.size()) +
                                " bytes long, more than the Text page edits (10 MiB).\nEdit "
                                "the document on the Tree page, or edit the text as it is.");
            return;
        }
        // A layout for reading changes nothing in the document: a save writes it in its
        // own style.
        SetTextViewText(formatted);
        m_readingLayout = true;
        m_formatForReading = true;
    });
}

TJsonTextStyle TfrmJsonEditor::readingStyle() const {
    TJsonTextStyle style = ProgramTextStyle(true);
    if (keepsFileStyle({})) {
        // Number texts and escapes as the document writes them, so that an edit of the
        // text loses neither.
        const TJsonTextStyle& own = *m_document.TextStyle();
        style.sourceNumbers = own.sourceNumbers;
        style.escapeSlash = own.escapeSlash;
        style.escapeNonAscii = own.escapeNonAscii;
        style.hexCase = own.hexCase;
    }
    return style;
}

std::string TfrmJsonEditor::readingText() const {
    std::string formatted;
    JsonTextStream stream(readingStyle(), formatted);
    // JSON Lines stay JSON Lines: each record formatted, starting a line of its own.
    writeLoggedJsonText(kNoNode, stream);
    return formatted;
}

void TfrmJsonEditor::refreshTextView() {
    if (!m_formatForReading || HoldsUnparsedText() || tree.GetFirst() == kNoNode) {
        SetTextViewText(GetJsonText());
        return;
    }
    SetTextViewText(readingText());
    m_readingLayout = !m_textViewTooLarge;
}

bool TfrmJsonEditor::textViewIsDocument() const {
    return !m_document.TextViewStale() && !m_textViewTooLarge &&
           (!m_readingLayout || m_document.TextEdited());
}

void TfrmJsonEditor::btnEditLongLinesClick() {
    runCommand([this] {
        m_editLongLines = true;
        m_formatForReading = false;
        if (!m_cutText) {
            return;
        }
        const std::string text = std::move(*m_cutText);
        const bool hadRest = m_textViewHasRest;
        SetTextViewText(text);
        m_textViewHasRest = hadRest; // the same text, rest and all
    });
}

void TfrmJsonEditor::setTextViewPlaceholder(std::size_t length) {
    Log("JSON text too long to use in text view, length = ", std::to_string(length));
    m_cutText.reset();
    m_ports.textView->ShowLongLineBar(std::nullopt);
    m_textTakenSinceGiven = false;
    m_ports.textView->SetText(kTextViewTooLargeText);
    m_ports.textView->SetReadOnly(true);
    m_textViewTooLarge = true;
    m_document.SetTextViewStale(false);
}

void TfrmJsonEditor::textEditChange() {
    if (!m_ports.textView->Edited() && !m_textTakenSinceGiven) {
        // Undone back to the text the view was given: no edit is left for the tree to take.
        if (m_document.TextEdited()) {
            m_document.SetTreeStale(m_treeStaleBeforeEdit);
            m_document.SetTextEdited(false);
        }
        return;
    }
    if (!m_document.TextEdited()) {
        m_treeStaleBeforeEdit = m_document.TreeStale();
    }
    m_document.SetTreeStale(true);
    m_document.SetTextEdited(true);
}

bool TfrmJsonEditor::treeFromTextView(std::string_view text) {
    // A text that was only loaded (and did not parse then) is no change of the user's: the
    // tree takes it as a load does.
    if (!m_document.TextEdited()) {
        return buildTreeFromText(text, nullptr, nullptr, true, true);
    }
    const DocumentTextState before = m_document.TextState();
    const bool readingLayout = m_readingLayout;
    DocumentStep step(m_document, "Edit text");
    if (!buildTreeFromText(text, nullptr, nullptr, true, true)) {
        return false;
    }
    if (readingLayout) {
        // The layout was the one shown for reading, not the user's: the document keeps
        // its own style, and the text after its value that the layout did not show.
        DocumentTextState state = m_document.TextState();
        state.style = before.style;
        state.restLine = before.restLine;
        m_document.SetTextState(std::move(state));
    }
    step.Commit();
    // The text the view was given is no longer the tree's: undoing back to it is an edit.
    m_textTakenSinceGiven = true;
    return true;
}

void TfrmJsonEditor::pageControlChange() {
    runCommand([this] {
        if (m_document.TextViewStale()) {
            try {
                refreshTextView();
            } catch (const std::exception& e) {
                m_ports.pages->SetActivePage(TEditorPage::tsTree);
                warnJsonFailure(e);
            }
        }
        if (m_document.TreeStale()) {
            (void)treeFromTextView(textViewDocument());
        }
    });
}

} // namespace qn
