// SPDX-License-Identifier: GPL-3.0-or-later
#include "NodeTreeBuilder.h"

#include "NodePaths.h"
#include "json/FloatText.h"
#include "json/JsonErrors.h"
#include "json/JsonStyle.h"

namespace qn {

// Guesses from the names the last object of the same kind had at this position. When the guess
// matches, no InternName lookup is needed. Otherwise the new id replaces or extends that slot, so
// records like {"id","name"} repeated find each name on the first try.
TTreeControl::TNameId TNodeTreeBuilder::memberNameId(std::string_view name, OpenContainer& open) {
    std::vector<TTreeControl::TNameId>& shape = *open.shape;
    const std::uint32_t position = open.members;
    if (position < shape.size() && m_tree.NameText(shape[position]) == name) {
        return shape[position];
    }
    const TTreeControl::TNameId id = m_tree.InternName(name);
    if (position < shape.size()) {
        shape[position] = id;
    } else {
        shape.push_back(id);
    }
    return id;
}

EJSON TNodeTreeBuilder::repeatedName(TNode parent, TTreeControl::TNameId nameId,
                                     std::string_view name) const {
    // Called only after Enter refused `nameId`, so a child with that id exists. The path named is
    // that of the first occurrence, not of the repeat.
    TNode first = m_tree.FirstChild(parent);
    while (m_tree.NameId(first) != nameId) {
        first = m_tree.NextSibling(first);
    }
    return EJSON(DuplicateMemberError(name).what() + std::string(" (path ") +
                 NodePathText(m_tree, first, 0) + ")");
}

TNode TNodeTreeBuilder::add(std::string_view name, JsonType type) {
    TNode parent = kNoNode;
    TTreeControl::TNameId nameId = 0;
    if (!m_open.empty()) {
        OpenContainer& open = m_open.back();
        parent = open.node;
        // The name is checked before AddChild, so a repeated member throws without a node for it.
        // Array items keep name id 0, the empty name.
        if (open.isObject) {
            nameId = memberNameId(name, open);
            if (!m_names.Enter(nameId)) {
                throw repeatedName(parent, nameId, name);
            }
            ++open.members;
        }
    } else {
        // A top-level value, which has no container, takes the root name.
        nameId = m_tree.InternName(m_rootName);
    }
    const TNode node = m_tree.AddChild(parent);
    m_tree.SetNewNode(node, nameId, type);
    if (parent == kNoNode) {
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
    // Only the form strict JSON allows is kept; `m_last` is the number just added.
    if (!IsStrictJsonNumber(text)) {
        return; // a lenient form: the save writes the number as JSON has it
    }
    const TNodeView data = m_tree.Data(m_last);
    // Texts of up to 15 bytes are always kept. A longer float text is dropped when the shortest
    // text of its parsed double spells it the same, because the writer would produce it anyway.
    if (text.size() > kKeptFree && data.isFloat) {
        m_floatText.clear();
        AppendShortestFloatText(data.floatValue, m_floatText);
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
    std::vector<TTreeControl::TNameId>* shape = nullptr;
    if (object) {
        const bool item = !m_open.empty() && !m_open.back().isObject;
        const TNode named = item ? m_open.back().node : m_last;
        // The kind packs the depth above bit 33, whether the object is an array item at bit 32,
        // and a 32-bit name id. An item takes its array's name, since items have no names of their
        // own. The pointer into `m_shapes` stays valid across later inserts, because rehashing an
        // unordered_map does not move its elements.
        const std::uint64_t kind = (std::uint64_t{m_open.size()} << 33) |
                                   (std::uint64_t{item} << 32) | m_tree.NameId(named);
        shape = &m_shapes[kind];
    }
    m_open.push_back(OpenContainer{m_last, object, 0, shape});
    // Only objects open a name scope, matching the Close below.
    if (object) {
        m_names.Open();
    }
}

void TNodeTreeBuilder::Close(bool lineBreak) {
    const OpenContainer& open = m_open.back();
    if (open.isObject) {
        m_names.Close();
    }
    if (m_keepLayouts) {
        // The layout is set before the container is popped; a container with no first child counts
        // as empty.
        const bool empty = m_tree.FirstChild(open.node) == kNoNode;
        m_tree.SetNewLayout(
            open.node,
            empty ? (lineBreak ? ContainerLayout::EmptyBroken : ContainerLayout::EmptyOneLine)
                  : (lineBreak ? ContainerLayout::Broken : ContainerLayout::OneLine));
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
    // The Array stays open as a non-object, so later records become its unnamed items.
    m_open.push_back(OpenContainer{lines, false});
}

} // namespace qn
