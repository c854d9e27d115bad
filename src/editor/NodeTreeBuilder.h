// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/TTreeControl.h"
#include "json/JsonReader.h"

namespace qn {

/// Makes document nodes straight from a read's events: the nodes AddNodeFromJsonData would
/// make from the value tree ParseJson gives for the same text, and the same refusal of a
/// repeated member name at the same point, without the value tree in between. The nodes
/// go to the top level of `tree`; the first one is named `rootName`. A read that fails
/// leaves the nodes made so far: the caller deletes them.
class TNodeTreeBuilder final : public IJsonReadEvents {
public:
    TNodeTreeBuilder(TTreeControl& tree, std::string_view rootName) noexcept
        : m_tree(tree), m_rootName(rootName) {}

    void String(std::string_view name, std::string_view value) override;
    void Integer(std::string_view name, std::int64_t value) override;
    void QWord(std::string_view name, std::uint64_t value) override;
    void Float(std::string_view name, double value) override;
    void Boolean(std::string_view name, bool value) override;
    void Null(std::string_view name) override;
    void Open(std::string_view name, JsonType type) override;
    void Close() override;

    /// The top-level node made, or kNoNode.
    [[nodiscard]] TNode Root() const noexcept { return m_root; }

private:
    /// A member name seen in an open object: its length and first eight bytes, which
    /// settle most comparisons without reading the node.
    struct SeenName {
        std::uint64_t head;
        std::size_t size;
        TNode node;
    };
    struct OpenContainer {
        TNode node;
        bool isObject;
        /// Where this object's names start in m_seen.
        std::size_t seenStart;
        /// Open addressing over member nodes (kNoNode: empty), keyed with MemberNameHash;
        /// used instead of m_seen once an object has many members.
        std::vector<TNode> index;
        std::size_t indexed = 0;
    };

    /// Adds the node of a value; throws DuplicateMemberError for a repeated name.
    TTreeData& add(std::string_view name, JsonType type);
    void checkName(OpenContainer& object, std::string_view name);
    /// Enters the name of `node`, the object's newest member.
    void noteName(OpenContainer& object, std::string_view name, TNode node);
    [[nodiscard]] bool indexHas(const OpenContainer& object, std::string_view name,
                                std::size_t hash) const;
    /// Enters `node` into an index with room for it.
    void indexInsert(OpenContainer& object, TNode node, std::size_t hash);
    /// Makes the index `slots` large (a power of two) and enters every member.
    void rebuildIndex(OpenContainer& object, std::size_t slots);

    TTreeControl& m_tree;
    std::string_view m_rootName;
    TNode m_root = kNoNode;
    TNode m_last = kNoNode;
    std::vector<OpenContainer> m_open;
    std::vector<SeenName> m_seen;
};

} // namespace qn
