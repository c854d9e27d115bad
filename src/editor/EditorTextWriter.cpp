// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a document's JSON text straight from its nodes.
#include <string>
#include <vector>

#include "diagnostics/Log.h"
#include "editor/EditorErrors.h"
#include "editor/FormJsonEditor.h"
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

void TfrmJsonEditor::WriteNodeJsonText(TNode node, JsonTextStream& stream,
                                       IProgress* progress) const {
    if (node == kNoNode) {
        return;
    }
    std::vector<OpenContainer> open;
    OpenObjectNames names;
    const auto nameOf = [this](TNode member) noexcept { return tree.Data(member).name.view(); };
    TNode current = node;
    for (std::size_t written = 1;; ++written) {
        if (progress != nullptr && written % kNodesPerReport == 0) {
            progress->Report(written, static_cast<std::uint64_t>(filter.nodeCount));
        }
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
                                           GetNodePath(tree.Parent(current)),
                                       current);
            }
            names.Note(name, current);
            stream.Member(first, name);
        } else {
            stream.Item(first);
        }
    }
}

std::string TfrmJsonEditor::GetNodeJsonText(TNode node) const {
    if (node == kNoNode) {
        return {};
    }
    std::string buffer;
    JsonTextStream stream(m_settings.json.generateFormatted, buffer);
    writeLoggedJsonText(node, stream, nullptr);
    return buffer;
}

// The log keeps the phases it always had; the value tree they name is no longer built, so
// its two lines now mark the start and end of the writing itself.
void TfrmJsonEditor::writeLoggedJsonText(TNode node, JsonTextStream& stream,
                                         IProgress* progress) const {
    Log("GetNodeJsonText start");
    Log("GetNodeJsonData done");
    Log(m_settings.json.generateFormatted ? "Generating formatted JSON"
                                          : "Generating compact JSON");
    WriteNodeJsonText(node, stream, progress);
    stream.Finish();
    Log("Got text, freeing jsonData");
    Log("GetNodeJsonText end");
}

void TfrmJsonEditor::WriteJsonText(const std::function<void(std::string_view)>& write,
                                   IProgress* progress) const {
    if (m_heldText) {
        write(*m_heldText);
        return;
    }
    if (!textViewStale && !textViewTooLarge) {
        write(textViewDocument());
        return;
    }
    const TNode root = tree.GetFirst();
    if (root == kNoNode) {
        return;
    }
    std::string buffer;
    JsonTextStream stream(m_settings.json.generateFormatted, buffer, write);
    writeLoggedJsonText(root, stream, progress);
}

} // namespace qn
