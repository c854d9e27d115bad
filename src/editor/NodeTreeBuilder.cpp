// SPDX-License-Identifier: GPL-3.0-or-later
#include "NodeTreeBuilder.h"

#include "json/FloatText.h"
#include "json/JsonErrors.h"
#include "json/JsonStyle.h"

namespace qn {

// The name check enters nodes: kNoNode, which no member has, is its indexes' empty slot.
static_assert(MemberNameIndex<>::kNone == kNoNode);

TNode TNodeTreeBuilder::add(std::string_view name, JsonType type) {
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
    const TTreeControl::TNameId nameId = m_tree.InternName(name);
    const TNode node = m_tree.AddChild(parent);
    m_tree.SetNewNode(node, nameId, type);
    if (member) {
        m_names.Note(name, node);
    } else if (parent == kNoNode) {
        m_root = node;
    }
    m_last = node;
    return node;
}

void TNodeTreeBuilder::String(std::string_view name, std::string_view value) {
    m_tree.SetNewString(add(name, JsonType::String), value);
}

void TNodeTreeBuilder::Integer(std::string_view name, std::int64_t value) {
    m_tree.SetNewInteger(add(name, JsonType::Number), value, false);
}

void TNodeTreeBuilder::QWord(std::string_view name, std::uint64_t value) {
    // its 64 bits, read as unsigned
    m_tree.SetNewInteger(add(name, JsonType::Number), static_cast<std::int64_t>(value), true);
}

void TNodeTreeBuilder::Float(std::string_view name, double value) {
    m_tree.SetNewFloat(add(name, JsonType::Number), value);
}

void TNodeTreeBuilder::NumberText(std::string_view text) {
    // A short text is kept as it is; a longer one only where the writer would write
    // another.
    constexpr std::size_t kKeptFree = 15;
    if (!IsStrictJsonNumber(text)) {
        return; // a lenient form: the save writes the number as JSON has it
    }
    const TNodeView data = m_tree.Data(m_last);
    if (text.size() > kKeptFree && data.isFloat) {
        m_floatText.clear();
        AppendFloatText(data.floatValue, m_floatText);
        if (m_floatText == text) {
            return;
        }
    }
    m_tree.SetNumberText(m_last, text);
}

void TNodeTreeBuilder::Boolean(std::string_view name, bool value) {
    m_tree.SetNewInteger(add(name, JsonType::Boolean), value ? 1 : 0, false);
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
    const TTreeControl::TNameId nameId = m_tree.InternName(m_rootName);
    const TNode lines = m_tree.AddChild(kNoNode);
    m_tree.SetNewNode(lines, nameId, JsonType::Array);
    if (first != kNoNode) {
        // Only the first record can have been read before the text showed it is JSON Lines.
        TTreeData record = m_tree.Record(first);
        record.name = std::string_view();
        m_tree.SetData(first, record);
        m_tree.Attach(m_tree.Detach(first, first), lines, kNoNode);
    }
    m_root = lines;
    m_open.push_back(OpenContainer{lines, false});
}

} // namespace qn
