// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "OpenObjectIds.h"
#include "platform/TTreeControl.h"
#include "json/JsonErrors.h"
#include "json/JsonReader.h"

namespace qn {

/// Makes document nodes straight from a read's events: the nodes AddNodeFromJsonData would
/// make from the value tree ParseJson gives for the same text, and the same refusal of a
/// repeated member name at the same point, without the value tree in between. The nodes
/// go to the top level of `tree`; the first one is named `rootName`. With `keepLayouts`
/// each container notes how it stood in the text (one line or broken), for a save to
/// write it so again. A read that fails leaves the nodes made so far: the caller deletes
/// them.
class TNodeTreeBuilder final : public IJsonReadEvents {
public:
    TNodeTreeBuilder(TTreeControl& tree, std::string_view rootName,
                     bool keepLayouts = false) noexcept
        : m_tree(tree), m_rootName(rootName), m_keepLayouts(keepLayouts) {}

    void String(std::string_view name, std::string_view value) override;
    void Integer(std::string_view name, std::int64_t value) override;
    void QWord(std::string_view name, std::uint64_t value) override;
    void Float(std::string_view name, double value) override;
    void Boolean(std::string_view name, bool value) override;
    void Null(std::string_view name) override;
    void Open(std::string_view name, JsonType type) override;
    void Close(bool lineBreak) override;
    void NumberText(std::string_view text) override;
    /// JSON Lines: a top-level node named `rootName`, an Array, holds the records; a
    /// top-level value made before becomes its first record.
    void Lines() override;

    /// The top-level node made, or kNoNode.
    [[nodiscard]] TNode Root() const noexcept { return m_root; }

private:
    struct OpenContainer {
        TNode node;
        bool isObject;
        std::uint32_t members = 0; // named so far
        /// The names the last object of its kind had, in order (objects only).
        std::vector<TTreeControl::TNameId>* shape = nullptr;
    };

    /// Adds the node of a value; throws repeatedName for a repeated name.
    TNode add(std::string_view name, JsonType type);
    /// DuplicateMemberError's fault, naming the member's path (JSONPath dot notation).
    [[nodiscard]] EJSON repeatedName(TNode parent, TTreeControl::TNameId nameId,
                                     std::string_view name) const;
    /// The id of the next member name of the object `open`.
    TTreeControl::TNameId memberNameId(std::string_view name, OpenContainer& open);

    TTreeControl& m_tree;
    std::string_view m_rootName;
    bool m_keepLayouts;
    TNode m_root = kNoNode;
    TNode m_last = kNoNode;
    std::vector<OpenContainer> m_open;
    OpenObjectIds m_names;
    // The name ids the last object of a kind had at each position, by kind: the depth, and
    // the object's own name or, for an item, its array's. Records of one shape repeat
    // their names in order, and a name that matches needs no lookup.
    std::unordered_map<std::uint64_t, std::vector<TTreeControl::TNameId>> m_shapes;
    std::string m_floatText;
};

} // namespace qn
