// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a document's JSON text straight from its nodes.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "diagnostics/Log.h"
#include "editor/FormJsonEditor.h"
#include "json/JsonErrors.h"
#include "json/JsonWriter.h"

namespace qn {
namespace {

/// Objects with up to this many members are checked for a repeated name by a scan; larger
/// ones get a hash set (keyed, as the value tree's index, so no input makes it slow).
constexpr std::size_t kScannedMembers = 32;

struct NameHash {
    std::size_t operator()(std::string_view name) const noexcept { return MemberNameHash(name); }
};
using NameSet = std::unordered_set<std::string_view, NameHash>;

/// A container being written.
struct OpenContainer {
    TNode first;
    TNode next;
    bool object;
    std::size_t written = 0;
    std::unique_ptr<NameSet> names; // once the object has more than kScannedMembers members
};

[[noreturn]] void failDuplicate(std::string_view name) {
    throw DuplicateMemberError(name);
}

/// Refuses `member` when an earlier member of `parent` has its name.
void checkMemberName(const TTreeControl& tree, OpenContainer& parent, TNode member) {
    const std::string_view name = tree.Data(member).name.view();
    if (parent.written < kScannedMembers) {
        for (TNode n = parent.first; n != member; n = tree.NextSibling(n)) {
            if (tree.Data(n).name == name) {
                failDuplicate(name);
            }
        }
    } else {
        if (!parent.names) {
            parent.names = std::make_unique<NameSet>();
            parent.names->reserve(kScannedMembers * 4);
            for (TNode n = parent.first; n != member; n = tree.NextSibling(n)) {
                parent.names->insert(tree.Data(n).name.view());
            }
        }
        if (!parent.names->insert(name).second) {
            failDuplicate(name);
        }
    }
    ++parent.written;
}

} // namespace

void TfrmJsonEditor::WriteNodeJsonText(TNode node, JsonTextStream& stream,
                                       IProgress* progress) const {
    if (node == kNoNode) {
        return;
    }
    std::vector<OpenContainer> open;
    TNode current = node;
    for (std::size_t written = 1;; ++written) {
        if (progress != nullptr && written % kNodesPerReport == 0) {
            progress->Report(written, filter.nodeCount);
        }
        const TTreeData& data = tree.Data(current);
        switch (data.jsonType) {
        case JsonType::Object:
        case JsonType::Array: {
            const bool object = data.jsonType == JsonType::Object;
            const TNode first = tree.FirstChild(current);
            stream.Open(object, first == kNoNode);
            open.push_back(OpenContainer{first, first, object, 0, nullptr});
            break;
        }
        case JsonType::Number:
            if (data.isFloat) {
                stream.Float(data.floatValue);
            } else if (data.isQWord) {
                stream.Unsigned(static_cast<std::uint64_t>(data.intValue));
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
            checkMemberName(tree, parent, current);
            stream.Member(first, tree.Data(current).name.view());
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
        write(m_ports.textView->GetText());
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
