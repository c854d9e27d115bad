// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a document's JSON text straight from its nodes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/Log.h"
#include "editor/EditorErrors.h"
#include "editor/FormJsonEditor.h"
#include "editor/NodePaths.h"
#include "editor/OpenObjectIds.h"
#include "json/JsonWriter.h"

namespace qn {
namespace {

/// A container being written.
struct OpenContainer {
    TNode first;
    TNode next;
    bool object;
    // The layout of the last object and array among the children so far that was read on
    // one line or broken: what a new one beside them takes.
    ContainerLayout objectLayout = ContainerLayout::Unknown;
    ContainerLayout arrayLayout = ContainerLayout::Unknown;
    // A child of that kind was looked for among the later siblings.
    bool lookedAhead[2] = {false, false};
};

bool readAs(ContainerLayout layout) noexcept {
    return layout == ContainerLayout::OneLine || layout == ContainerLayout::Broken;
}

/// How to write the container `node` (of `data`, `empty` or not) in `parent`: as it was read;
/// else, made since, as the nearest earlier sibling of its kind that was read, else as a
/// later one close by.
ContainerLayout writtenLayout(const TTreeControl& tree, TNode node, const TNodeView& data,
                              bool empty, OpenContainer* parent) {
    if (parent == nullptr) {
        return data.layout;
    }
    const bool object = data.jsonType == JsonType::Object;
    ContainerLayout& seen = object ? parent->objectLayout : parent->arrayLayout;
    const bool known = readAs(data.layout) || (empty && data.layout != ContainerLayout::Unknown);
    if (readAs(data.layout)) {
        seen = data.layout;
    }
    if (known) {
        return data.layout;
    }
    if (seen == ContainerLayout::Unknown && !parent->lookedAhead[object ? 1 : 0]) {
        // Siblings added before the first ones read, or in their place: the nearest later
        // one read, a few siblings on at most, so that a long run of new ones stays cheap.
        parent->lookedAhead[object ? 1 : 0] = true;
        constexpr int kLookAhead = 16;
        TNode later = tree.NextSibling(node);
        for (int i = 0; i < kLookAhead && later != kNoNode; ++i, later = tree.NextSibling(later)) {
            const TNodeView next = tree.Data(later);
            if (next.jsonType == data.jsonType && readAs(next.layout)) {
                seen = next.layout;
                break;
            }
        }
    }
    return seen;
}

} // namespace

void TfrmJsonEditor::WriteNodeJsonText(TNode node, JsonTextStream& stream) const {
    qn::WriteNodeJsonText(tree, node, stream, m_settings.json.jsonPathFormat);
}

void WriteNodeJsonText(const TTreeControl& tree, TNode node, JsonTextStream& stream,
                       int pathFormat) {
    if (node == kNoNode) {
        return;
    }
    std::vector<OpenContainer> open;
    OpenObjectIds names;
    const bool sourceNumbers = stream.Style().sourceNumbers;
    const bool layouts = stream.Style().containerLayouts && stream.Style().multiLine;
    TNode current = node;
    for (;;) {
        const TNodeView data = tree.Data(current);
        switch (data.jsonType) {
        case JsonType::Object:
        case JsonType::Array: {
            const bool object = data.jsonType == JsonType::Object;
            const TNode first = tree.FirstChild(current);
            stream.Open(object, first == kNoNode,
                        layouts ? writtenLayout(tree, current, data, first == kNoNode,
                                                open.empty() ? nullptr : &open.back())
                                : ContainerLayout::Unknown);
            open.push_back(OpenContainer{first, first, object});
            if (object) {
                names.Open();
            }
            break;
        }
        case JsonType::Number:
            if (data.numberText && sourceNumbers) {
                stream.NumberText(data.stringValue.view());
            } else if (data.isFloat) {
                stream.Float(data.floatValue);
            } else if (data.isQWord) {
                stream.Unsigned(data.qwordValue());
            } else {
                stream.Integer(data.intValue);
            }
            break;
        case JsonType::String:
            stream.String(data.stringValue.view());
            break;
        case JsonType::Boolean:
            stream.Boolean(data.intValue != 0);
            break;
        case JsonType::Null:
            stream.Null();
            break;
        case JsonType::Unknown:
            stream.String("[UNKNOWN VALUE]");
            break;
        }
        // Children of a scalar (waiting for the deferred deletion) are never written.
        while (!open.empty() && open.back().next == kNoNode) {
            stream.Close(open.back().object, open.back().first == kNoNode);
            if (open.back().object) {
                names.Close();
            }
            open.pop_back();
        }
        if (open.empty()) {
            return;
        }
        OpenContainer& parent = open.back();
        current = parent.next;
        parent.next = tree.NextSibling(current);
        const bool first = current == parent.first;
        if (parent.object) {
            const std::string_view name = tree.Name(current);
            if (!names.Enter(tree.NameId(current))) {
                throw EDuplicateMember("Duplicate object member \"" + std::string(name) + "\" at " +
                                           NodePathText(tree, tree.Parent(current), pathFormat),
                                       current);
            }
            stream.Member(first, name);
        } else {
            stream.Item(first);
        }
    }
}

void WriteDocumentJsonText(const TTreeControl& tree, TNode linesNode, JsonTextStream& stream,
                           int pathFormat) {
    if (stream.Style().byteOrderMark) {
        stream.ByteOrderMark();
    }
    if (linesNode == kNoNode) {
        if (tree.GetFirst() == kNoNode) {
            return;
        }
        WriteNodeJsonText(tree, tree.GetFirst(), stream, pathFormat);
        if (stream.Style().finalLineEnd) {
            stream.LineEnd();
        }
        return;
    }
    for (TNode record = tree.FirstChild(linesNode); record != kNoNode;) {
        WriteNodeJsonText(tree, record, stream, pathFormat);
        record = tree.NextSibling(record);
        if (record != kNoNode || stream.Style().finalLineEnd) {
            stream.LineEnd();
        }
    }
}

bool TfrmJsonEditor::keepsFileStyle(std::optional<bool> formatted) const {
    // "As in the file" is a file's own: a new document is written in the program's layout.
    return !formatted && m_settings.json.keepFileStyle && m_document.HasFile() &&
           m_document.TextStyle();
}

TJsonTextStyle TfrmJsonEditor::writeStyle(std::optional<bool> formatted) const {
    return keepsFileStyle(formatted)
               ? *m_document.TextStyle()
               : ProgramTextStyle(formatted.value_or(m_settings.json.generateFormatted));
}

TJsonTextStyle TfrmJsonEditor::documentStyle(std::optional<bool> formatted) const {
    if (m_document.JsonLines() && !keepsFileStyle(formatted)) {
        // The program writes records compact, every one ending its line.
        TJsonTextStyle style = ProgramTextStyle(false);
        style.finalLineEnd = true;
        return style;
    }
    return writeStyle(formatted);
}

bool TfrmJsonEditor::WritesMultiLine() const {
    return documentStyle().multiLine;
}

std::string TfrmJsonEditor::GetNodeJsonText(TNode node) const {
    if (node == kNoNode) {
        return {};
    }
    std::string buffer;
    JsonTextStream stream(writeStyle(), buffer);
    writeLoggedJsonText(node, stream);
    return buffer;
}

std::string TfrmJsonEditor::treeText() const {
    std::string buffer;
    if (tree.GetFirst() != kNoNode) {
        JsonTextStream stream(documentStyle(), buffer);
        writeLoggedJsonText(kNoNode, stream);
    }
    return buffer;
}

// The log keeps the phases it always had; the value tree they name is no longer built, so
// its two lines now mark the start and end of the writing itself.
void TfrmJsonEditor::writeLoggedJsonText(TNode node, JsonTextStream& stream) const {
    Log("GetNodeJsonText start");
    Log("GetNodeJsonData done");
    Log(stream.Style().multiLine ? "Generating formatted JSON" : "Generating compact JSON");
    if (node == kNoNode) {
        WriteDocumentJsonText(tree, m_document.LinesNode(), stream, m_settings.json.jsonPathFormat);
    } else {
        WriteNodeJsonText(node, stream);
    }
    stream.Finish();
    Log("Got text, freeing jsonData");
    Log("GetNodeJsonText end");
}

bool TfrmJsonEditor::WritesTreeText() const {
    return !HoldsUnparsedText() && !textViewIsDocument() && tree.GetFirst() != kNoNode;
}

void TfrmJsonEditor::WriteJsonText(const std::function<void(std::string_view)>& write,
                                   IProgress* progress, const TTextWrite& how) const {
    if (HoldsUnparsedText()) {
        write(*m_document.TextState().heldText);
        return;
    }
    if (textViewIsDocument()) {
        write(textViewDocument());
        return;
    }
    const TNode root = tree.GetFirst();
    if (root == kNoNode) {
        return;
    }
    // Progress counts bytes, not nodes: a deep document writes gigabytes of indentation
    // around few nodes, and the user must be able to cancel that too.
    std::uint64_t written = 0;
    JsonTextStream::Flush flush = write;
    if (progress != nullptr) {
        flush = [&](std::string_view piece) {
            write(piece);
            written += piece.size();
            progress->Report(written,
                             how.expectedBytes == 0 ? 0 : std::max(how.expectedBytes, written));
        };
    }
    std::string buffer;
    JsonTextStream stream(documentStyle(how.formatted), buffer, std::move(flush));
    writeLoggedJsonText(kNoNode, stream);
}

namespace {

/// Decimal digits of `value`.
std::uint64_t digitCount(std::uint64_t value) noexcept {
    std::uint64_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

/// The compact text of one scalar, give or take escapes and a float's digits.
std::uint64_t scalarSize(const TNodeView& data) noexcept {
    // A float's text has up to 17 significant digits, often far fewer.
    constexpr std::uint64_t kTypicalFloat = 12;
    switch (data.jsonType) {
    case JsonType::Number:
        if (data.isFloat) {
            return kTypicalFloat;
        }
        if (data.isQWord) {
            return digitCount(data.qwordValue());
        }
        return data.intValue < 0 ? 1 + digitCount(0 - static_cast<std::uint64_t>(data.intValue))
                                 : digitCount(static_cast<std::uint64_t>(data.intValue));
    case JsonType::String:
        return data.stringValue.view().size() + 2;
    case JsonType::Boolean:
        return data.intValue != 0 ? 4 : 5;
    case JsonType::Null:
        return 4;
    case JsonType::Unknown:
        return std::string_view("\"[UNKNOWN VALUE]\"").size();
    case JsonType::Object:
    case JsonType::Array:
        return 2;
    }
    return 0;
}

} // namespace

TJsonTextSize TfrmJsonEditor::EstimateJsonTextSize() const {
    TJsonTextSize size;
    const TNode root = tree.GetFirst();
    if (root == kNoNode) {
        return size;
    }
    // The multi-line layout a save writes: the document's own, else the program's.
    const TJsonTextStyle own = documentStyle();
    const TJsonTextStyle& lines = own.multiLine ? own : ProgramTextStyle(true);
    const std::uint64_t lineEnd = lines.lineEnd.size();
    const std::uint64_t indent = lines.indent.size();
    const std::uint64_t colonBlanks = lines.colon.size() - 1;
    const std::uint64_t commaBlanks = lines.comma.size() - 1;
    // Whether each open container is an object, outermost first.
    std::vector<bool> objects;
    std::uint64_t layout = 0; // the multi-line layout's line breaks, indentation and blanks
    TNode current = root;
    bool first = true;
    for (;;) {
        const TNodeView data = tree.Data(current);
        const auto depth = static_cast<std::uint64_t>(objects.size());
        if (depth > 0) {
            layout += lineEnd + depth * indent; // the line break and indentation before it
            size.compact += first ? 0 : 1;      // the comma
            layout += first ? 0 : commaBlanks;
            if (objects.back()) {
                size.compact += data.name.view().size() + 3; // quotes and colon
                layout += colonBlanks;
            }
        }
        const bool container =
            data.jsonType == JsonType::Object || data.jsonType == JsonType::Array;
        size.compact += scalarSize(data);
        // Children of a scalar (waiting for the deferred deletion) are never written.
        const TNode firstChild = container ? tree.FirstChild(current) : kNoNode;
        if (container && (firstChild != kNoNode || !lines.emptyOnOneLine)) {
            layout += lineEnd + depth * indent; // the closing bracket's line
        }
        if (firstChild != kNoNode) {
            objects.push_back(data.jsonType == JsonType::Object);
            current = firstChild;
            first = true;
            continue;
        }
        while (!objects.empty() && tree.NextSibling(current) == kNoNode) {
            current = tree.Parent(current);
            objects.pop_back();
        }
        if (objects.empty()) {
            break;
        }
        current = tree.NextSibling(current);
        first = false;
    }
    size.formatted = size.compact + layout;
    return size;
}

} // namespace qn
