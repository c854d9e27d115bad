// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "platform/TTreeControl.h"

namespace qn {

/// `node`'s path from the document's root node in notation `format` (the json setting
/// `jsonPathFormat`): 0 JSONPath dot notation ("$.a[2].b"), 1 JSONPath bracket notation
/// ("$['a'][2]['b']"), any other value a JsonCpp expression ("root[\"a\"][2][\"b\"]").
/// Quoted names have their quote and the backslash escaped by a backslash; in the dot
/// notation a name that is empty or holds a '.' or a '[' is written in the quoted bracket
/// form, so that FindNodeByPath reads every path back to its node. Empty for kNoNode.
[[nodiscard]] std::string NodePathText(const TTreeControl& tree, TNode node, int format);

/// What FindNodeByPath found: the node, or kNoNode and why not.
struct TNodePathMatch {
    TNode node = kNoNode;
    /// "No member 'usr' in $.statuses[3]", "No item [7] in $.a (it has 3 items)", or
    /// "Malformed path at character 4: expected ...". Empty when a node was found.
    std::string error;
    /// When only the last step names nothing and could name a new child there: a member of
    /// an object, or the item right after an array's last one. That object or array, else
    /// kNoNode.
    TNode newChildParent = kNoNode;
    /// The new child's member name (empty for an item).
    std::string newMemberName;
};

/// The node `path` names in `tree`. `path` may be written in any of the notations of
/// NodePathText, mixed freely; quoted names also take the JSON escapes (\n, \t, \uXXXX,
/// ...). Names compare by their UTF-8 bytes. The parent paths in the messages are written
/// in notation `format`. A step walks the children of one node, from the nearer end for
/// an index; nothing else of the tree is visited.
[[nodiscard]] TNodePathMatch FindNodeByPath(const TTreeControl& tree, std::string_view path,
                                            int format);

} // namespace qn
