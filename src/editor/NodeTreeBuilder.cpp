// SPDX-License-Identifier: GPL-3.0-or-later
#include "NodeTreeBuilder.h"

#include "json/FloatText.h"
#include "json/JsonErrors.h"
#include "json/JsonStyle.h"

namespace qn {

// The name check enters nodes: kNoNode, which no member has, is its indexes' empty slot.
static_assert(MemberNameIndex<>::kNone == kNoNode);

TTreeData& TNodeTreeBuilder::add(std::string_view name, JsonType type) {
    TNode parent = kNoNode;
    bool member = false;
    if (!m_open.empty()) {
        parent = m_open.back().node;
        member = m_open.back().isObject;
        if (member && m_names.Has(name, nameOf())) {
            throw DuplicateMemberError(name);
        }
    } else {
        name = m_rootName;
    }
    const TNode node = m_tree.AddChild(parent);
    TTreeData* data = &m_tree.Data(node);
    data->jsonType = type;
    if (!name.empty()) { // a new record's name is empty already
        data->name = name;
    }
    if (member) {
        m_names.Note(name, node);
    } else if (parent == kNoNode) {
        m_root = node;
    }
    m_last = node;
    return *data;
}

void TNodeTreeBuilder::String(std::string_view name, std::string_view value) {
    add(name, JsonType::String).stringValue = value;
}

void TNodeTreeBuilder::Integer(std::string_view name, std::int64_t value) {
    add(name, JsonType::Number).intValue = value;
}

void TNodeTreeBuilder::QWord(std::string_view name, std::uint64_t value) {
    TTreeData& data = add(name, JsonType::Number);
    data.intValue = static_cast<std::int64_t>(value); // its 64 bits, read as unsigned
    data.isQWord = true;
}

void TNodeTreeBuilder::Float(std::string_view name, double value) {
    TTreeData& data = add(name, JsonType::Number);
    data.isFloat = true;
    data.floatValue = value;
}

void TNodeTreeBuilder::NumberText(std::string_view text) {
    // A text that fits the record's string costs nothing to keep; a longer one only
    // where the writer would write another.
    constexpr std::size_t kKeptFree = 15;
    TTreeData& data = m_tree.Data(m_last);
    if (!IsStrictJsonNumber(text)) {
        return; // a lenient form: the save writes the number as JSON has it
    }
    if (text.size() > kKeptFree && data.isFloat) {
        m_floatText.clear();
        AppendFloatText(data.floatValue, m_floatText);
        if (m_floatText == text) {
            return;
        }
    }
    data.stringValue = text;
    data.numberText = true;
}

void TNodeTreeBuilder::Boolean(std::string_view name, bool value) {
    add(name, JsonType::Boolean).intValue = value ? 1 : 0;
}

void TNodeTreeBuilder::Null(std::string_view name) {
    add(name, JsonType::Null);
}

void TNodeTreeBuilder::Open(std::string_view name, JsonType type) {
    add(name, type);
    const bool object = type == JsonType::Object;
    m_open.push_back(OpenContainer{m_last, object});
    if (object) {
        m_names.Open();
    }
}

void TNodeTreeBuilder::Close() {
    if (m_open.back().isObject) {
        m_names.Close();
    }
    m_open.pop_back();
}

void TNodeTreeBuilder::Lines() {
    const TNode first = m_root;
    const TNode lines = m_tree.AddChild(kNoNode);
    TTreeData& data = m_tree.Data(lines);
    data.jsonType = JsonType::Array;
    data.name = m_rootName;
    if (first != kNoNode) {
        // Only the first record can have been read before the text showed it is JSON Lines.
        m_tree.Data(first).name = std::string_view();
        m_tree.Attach(m_tree.Detach(first, first), lines, kNoNode);
    }
    m_root = lines;
    m_open.push_back(OpenContainer{lines, false});
}

} // namespace qn
