// SPDX-License-Identifier: GPL-3.0-or-later
#include "NodeTreeBuilder.h"

#include <algorithm>
#include <cstring>

#include "json/JsonErrors.h"

namespace qn {
namespace {

/// Objects with more members than this get a hash index for the repeated-name check; a
/// scan is quicker below it.
constexpr std::size_t kScanLimit = 64;

std::uint64_t nameHead(std::string_view name) noexcept {
    std::uint64_t head = 0;
    if (!name.empty()) { // an empty view may have no data pointer at all
        std::memcpy(&head, name.data(), std::min(name.size(), sizeof head));
    }
    return head;
}

} // namespace

TTreeData& TNodeTreeBuilder::add(std::string_view name, JsonType type) {
    TNode parent = kNoNode;
    OpenContainer* object = nullptr;
    if (!m_open.empty()) {
        parent = m_open.back().node;
        if (m_open.back().isObject) {
            object = &m_open.back();
            checkName(*object, name);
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
    if (object != nullptr) {
        noteName(*object, name, node); // may read the names of the members, this one's too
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

void TNodeTreeBuilder::Boolean(std::string_view name, bool value) {
    add(name, JsonType::Boolean).intValue = value ? 1 : 0;
}

void TNodeTreeBuilder::Null(std::string_view name) {
    add(name, JsonType::Null);
}

void TNodeTreeBuilder::Open(std::string_view name, JsonType type) {
    add(name, type);
    m_open.push_back(OpenContainer{m_last, type == JsonType::Object, m_seen.size(), {}, 0});
}

void TNodeTreeBuilder::Close() {
    m_seen.resize(m_open.back().seenStart);
    m_open.pop_back();
}

void TNodeTreeBuilder::checkName(OpenContainer& object, std::string_view name) {
    if (!object.index.empty()) {
        if (indexHas(object, name, MemberNameHash(name))) {
            throw DuplicateMemberError(name);
        }
        return;
    }
    const std::uint64_t head = nameHead(name);
    for (std::size_t i = object.seenStart; i < m_seen.size(); ++i) {
        const SeenName& seen = m_seen[i];
        if (seen.head == head && seen.size == name.size() &&
            (name.size() <= sizeof head || m_tree.Data(seen.node).name == name)) {
            throw DuplicateMemberError(name);
        }
    }
}

void TNodeTreeBuilder::noteName(OpenContainer& object, std::string_view name, TNode node) {
    if (object.index.empty()) {
        if (m_seen.size() - object.seenStart < kScanLimit) {
            m_seen.push_back(SeenName{nameHead(name), name.size(), node});
            return;
        }
        // Too many names to scan: the object's names move into an index of their own.
        m_seen.resize(object.seenStart);
        rebuildIndex(object, 4 * kScanLimit);
        return;
    }
    if ((object.indexed + 1) * 2 > object.index.size()) {
        rebuildIndex(object, object.index.size() * 2);
        return;
    }
    indexInsert(object, node, MemberNameHash(name));
}

bool TNodeTreeBuilder::indexHas(const OpenContainer& object, std::string_view name,
                                std::size_t hash) const {
    const std::size_t mask = object.index.size() - 1;
    for (std::size_t i = hash & mask; object.index[i] != kNoNode; i = (i + 1) & mask) {
        if (m_tree.Data(object.index[i]).name == name) {
            return true;
        }
    }
    return false;
}

void TNodeTreeBuilder::indexInsert(OpenContainer& object, TNode node, std::size_t hash) {
    const std::size_t mask = object.index.size() - 1;
    std::size_t i = hash & mask;
    while (object.index[i] != kNoNode) {
        i = (i + 1) & mask;
    }
    object.index[i] = node;
    ++object.indexed;
}

void TNodeTreeBuilder::rebuildIndex(OpenContainer& object, std::size_t slots) {
    // The members so far, the newest included, are the object's children: the node tree
    // holds their names.
    std::vector<TNode>(slots, kNoNode).swap(object.index);
    object.indexed = 0;
    for (TNode child = m_tree.FirstChild(object.node); child != kNoNode;
         child = m_tree.NextSibling(child)) {
        indexInsert(object, child, MemberNameHash(m_tree.Data(child).name.view()));
    }
}

} // namespace qn
