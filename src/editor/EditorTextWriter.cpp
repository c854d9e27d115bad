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
#include "json/JsonWriter.h"
#include "json/NameIndex.h"

namespace qn {
namespace {

/// A container being written.
struct OpenContainer {
    TNode first;
    TNode next;
    bool object;
};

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
    OpenObjectNames names;
    const auto nameOf = [&tree](TNode member) noexcept { return tree.Data(member).name.view(); };
    TNode current = node;
    for (;;) {
        const TTreeData& data = tree.Data(current);
        switch (data.jsonType) {
        case JsonType::Object:
        case JsonType::Array: {
            const bool object = data.jsonType == JsonType::Object;
            const TNode first = tree.FirstChild(current);
            stream.Open(object, first == kNoNode);
            open.push_back(OpenContainer{first, first, object});
            if (object) {
                names.Open();
            }
            break;
        }
        case JsonType::Number:
            if (data.isFloat) {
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
            const std::string_view name = nameOf(current);
            if (names.Has(name, nameOf)) {
                throw EDuplicateMember("Duplicate object member \"" + std::string(name) + "\" at " +
                                           NodePathText(tree, tree.Parent(current), pathFormat),
                                       current);
            }
            names.Note(name, current);
            stream.Member(first, name);
        } else {
            stream.Item(first);
        }
    }
}

void WriteJsonLines(const TTreeControl& tree, TNode linesNode, JsonTextStream& stream,
                    std::string& out, int pathFormat, std::string_view lineEnd) {
    for (TNode record = tree.FirstChild(linesNode); record != kNoNode;
         record = tree.NextSibling(record)) {
        WriteNodeJsonText(tree, record, stream, pathFormat);
        out += lineEnd; // the stream's next token or Finish hands it on
    }
}

std::string TfrmJsonEditor::GetNodeJsonText(TNode node) const {
    if (node == kNoNode) {
        return {};
    }
    std::string buffer;
    JsonTextStream stream(m_settings.json.generateFormatted, buffer);
    writeLoggedJsonText(node, stream, m_settings.json.generateFormatted);
    return buffer;
}

void TfrmJsonEditor::writeTreeText(JsonTextStream& stream, std::string& out, bool formatted) const {
    const TNode lines = m_document.LinesNode();
    if (lines == kNoNode) {
        writeLoggedJsonText(tree.GetFirst(), stream, formatted);
        return;
    }
    Log(formatted ? "Generating formatted JSON Lines" : "Generating JSON Lines");
    WriteJsonLines(tree, lines, stream, out, m_settings.json.jsonPathFormat);
    stream.Finish();
}

std::string TfrmJsonEditor::documentTreeText() const {
    if (!m_document.JsonLines()) {
        return GetNodeJsonText(tree.GetFirst());
    }
    std::string buffer;
    JsonTextStream stream(false, buffer);
    writeTreeText(stream, buffer, false);
    return buffer;
}

// The log keeps the phases it always had; the value tree they name is no longer built, so
// its two lines now mark the start and end of the writing itself.
void TfrmJsonEditor::writeLoggedJsonText(TNode node, JsonTextStream& stream, bool formatted) const {
    Log("GetNodeJsonText start");
    Log("GetNodeJsonData done");
    Log(formatted ? "Generating formatted JSON" : "Generating compact JSON");
    WriteNodeJsonText(node, stream);
    stream.Finish();
    Log("Got text, freeing jsonData");
    Log("GetNodeJsonText end");
}

bool TfrmJsonEditor::WritesTreeText() const {
    return !m_heldText && (m_document.TextViewStale() || m_textViewTooLarge) &&
           tree.GetFirst() != kNoNode;
}

void TfrmJsonEditor::WriteJsonText(const std::function<void(std::string_view)>& write,
                                   IProgress* progress, const TTextWrite& how) const {
    if (m_heldText) {
        write(*m_heldText);
        return;
    }
    if (!m_document.TextViewStale() && !m_textViewTooLarge) {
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
    // JSON Lines are compact whatever the layout setting: a record takes one line.
    const bool formatted =
        !m_document.JsonLines() && how.formatted.value_or(m_settings.json.generateFormatted);
    std::string buffer;
    JsonTextStream stream(formatted, buffer, std::move(flush));
    writeTreeText(stream, buffer, formatted);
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
std::uint64_t scalarSize(const TTreeData& data) noexcept {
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
    // Whether each open container is an object, outermost first.
    std::vector<bool> objects;
    std::uint64_t layout = 0; // the formatted layout's line breaks, indentation and blanks
    TNode current = root;
    bool first = true;
    for (;;) {
        const TTreeData& data = tree.Data(current);
        const auto depth = static_cast<std::uint64_t>(objects.size());
        if (depth > 0) {
            layout += 1 + depth;           // the line break and the indentation before the value
            size.compact += first ? 0 : 1; // the comma
            if (objects.back()) {
                size.compact += data.name.view().size() + 3; // quotes and colon
                ++layout;                                    // the blank after the colon
            }
        }
        const bool container =
            data.jsonType == JsonType::Object || data.jsonType == JsonType::Array;
        size.compact += scalarSize(data);
        // Children of a scalar (waiting for the deferred deletion) are never written.
        if (container) {
            layout += 1 + depth; // the closing bracket's line, even in an empty one
        }
        const TNode firstChild = container ? tree.FirstChild(current) : kNoNode;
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
