// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "editor/NodeTexts.h"
#include "platform/TTreeControl.h"

namespace qn::test {

/// A node picked evenly from the whole tree by a walk in document order, or kNoNode.
inline TNode RandomNode(const TTreeControl& tree, std::mt19937& random) {
    const int count = tree.TotalCount();
    if (count == 0) {
        return kNoNode;
    }
    int steps = std::uniform_int_distribution<int>(0, count - 1)(random);
    TNode n = tree.GetFirst();
    while (steps-- > 0) {
        n = tree.GetNext(n);
    }
    return n;
}

/// The whole node tree on one line, in document order: `root{a:[1,2.5,"x"],b:null}`.
/// Top-level nodes and object members are written with their names (a top-level scalar
/// as `root:5`), array items without; strings in double quotes, Unknown nodes as `?`,
/// children of a scalar node in `<>`. With `marks`, an expanded node with children gets
/// `+` before its bracket and a hidden node `~` before its name or value. Walks with an
/// explicit stack.
inline std::string Dump(const TTreeControl& tree, bool marks = false) {
    std::string out;
    std::vector<std::pair<TNode, char>> open; // nodes whose children are being written
    for (TNode n = tree.GetFirst(); n != kNoNode; n = tree.GetNext(n)) {
        const TNode parent = tree.Parent(n);
        while (!open.empty() && open.back().first != parent) {
            out += open.back().second;
            open.pop_back();
        }
        if (tree.PrevSibling(n) != kNoNode) {
            out += ',';
        }
        if (marks && tree.Hidden(n)) {
            out += '~';
        }
        const TNodeView data = tree.Data(n);
        const bool isObject = data.jsonType == JsonType::Object;
        const bool isContainer = isObject || data.jsonType == JsonType::Array;
        if (parent == tree.RootNode()) {
            out += data.name.view();
            if (!isContainer) {
                out += ':';
            }
        } else if (tree.Data(parent).jsonType == JsonType::Object) {
            out += data.name.view();
            out += ':';
        }
        switch (data.jsonType) {
        case JsonType::Array:
        case JsonType::Object:
            break;
        case JsonType::String:
            out += '"';
            out += data.stringValue.view();
            out += '"';
            break;
        case JsonType::Unknown:
            out += '?';
            break;
        default:
            AppendNodeValueText(data, out);
            break;
        }
        const bool hasChildren = tree.FirstChild(n) != kNoNode;
        if (marks && hasChildren && tree.Expanded(n)) {
            out += '+';
        }
        // A scalar can hold children for a moment after a type change: shown in <>.
        const char opening = isObject ? '{' : isContainer ? '[' : '<';
        const char closing = isObject ? '}' : isContainer ? ']' : '>';
        if (hasChildren) {
            out += opening;
            open.emplace_back(n, closing);
        } else if (isContainer) {
            out += opening;
            out += closing;
        }
    }
    while (!open.empty()) {
        out += open.back().second;
        open.pop_back();
    }
    return out;
}

} // namespace qn::test
