// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/TreePlace.h"

#include <algorithm>
#include <utility>

namespace qn {
namespace {

/// Items and top-level nodes are found by position; an object's members by name.
bool childrenByIndex(const TTreeControl& tree, TNode parent) {
    return parent == tree.RootNode() || tree.Type(parent) != JsonType::Object;
}

TPathStep stepTo(const TTreeControl& tree, TNode node) {
    const TNode parent = tree.Parent(node);
    if (childrenByIndex(tree, parent)) {
        return {true, tree.Index(node), {}};
    }
    return {false, 0, std::string(tree.Name(node))};
}

/// The child of `parent` that `step` names, or kNoNode. The search starts after `hint`, a
/// child found before, so that the members of a large object are found in one pass when
/// they come in the same order as before.
TNode findChild(const TTreeControl& tree, TNode parent, const TPathStep& step, TNode hint) {
    const JsonType type = parent == tree.RootNode() ? JsonType::Array : tree.Type(parent);
    if ((type != JsonType::Array && type != JsonType::Object) ||
        step.byIndex != childrenByIndex(tree, parent)) {
        return kNoNode;
    }
    if (step.byIndex) {
        TNode child =
            hint != kNoNode && tree.Index(hint) <= step.index ? hint : tree.FirstChild(parent);
        while (child != kNoNode && tree.Index(child) < step.index) {
            child = tree.NextSibling(child);
        }
        return child != kNoNode && tree.Index(child) == step.index ? child : kNoNode;
    }
    const auto named = [&](TNode child) { return tree.Name(child) == step.name; };
    const TNode start = hint != kNoNode ? tree.NextSibling(hint) : tree.FirstChild(parent);
    for (TNode child = start; child != kNoNode; child = tree.NextSibling(child)) {
        if (named(child)) {
            return child;
        }
    }
    for (TNode child = tree.FirstChild(parent); child != start; child = tree.NextSibling(child)) {
        if (named(child)) {
            return child;
        }
    }
    return kNoNode;
}

} // namespace

TTreePlace CaptureTreePlace(const TTreeControl& tree) {
    TTreePlace place;
    std::vector<std::pair<TNode, int>> stack;
    for (TNode top = tree.LastChild(tree.RootNode()); top != kNoNode; top = tree.PrevSibling(top)) {
        stack.emplace_back(top, 0);
    }
    // The path to the node visited, and whether each of its nodes is listed already: a
    // folded node is listed only when an expanded one lies below it.
    std::vector<std::pair<TNode, bool>> chain;
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (tree.FirstChild(node) == kNoNode) {
            continue;
        }
        chain.resize(static_cast<std::size_t>(depth));
        chain.emplace_back(node, false);
        if (tree.Expanded(node)) {
            for (std::size_t i = 0; i < chain.size(); ++i) {
                if (!chain[i].second) {
                    place.expanded.push_back(
                        {static_cast<int>(i), stepTo(tree, chain[i].first), i + 1 == chain.size()});
                    chain[i].second = true;
                }
            }
        }
        for (TNode child = tree.LastChild(node); child != kNoNode;
             child = tree.PrevSibling(child)) {
            stack.emplace_back(child, depth + 1);
        }
    }
    const TNode focused = tree.FocusedNode();
    place.hadFocus = focused != kNoNode;
    for (TNode node = focused; node != kNoNode && node != tree.RootNode();
         node = tree.Parent(node)) {
        place.focus.push_back(stepTo(tree, node));
    }
    std::reverse(place.focus.begin(), place.focus.end());
    return place;
}

TNode RestoreTreePlace(TTreeControl& tree, const TTreePlace& place) {
    // The node found for each depth of the entry last read, and the child last found
    // under it.
    std::vector<TNode> found;
    std::vector<TNode> lastChild;
    for (const TTreePlace::Expanded& entry : place.expanded) {
        const auto depth = static_cast<std::size_t>(entry.depth);
        found.resize(depth + 1, kNoNode);
        lastChild.resize(depth + 2, kNoNode);
        const TNode parent = depth == 0 ? tree.RootNode() : found[depth - 1];
        const TNode node =
            parent == kNoNode ? kNoNode : findChild(tree, parent, entry.step, lastChild[depth]);
        found[depth] = node;
        lastChild[depth + 1] = kNoNode; // a new parent at this depth: its children start over
        if (node != kNoNode) {
            lastChild[depth] = node;
            if (entry.expanded) {
                tree.SetExpanded(node, true);
            }
        }
    }
    if (!place.hadFocus) {
        return tree.GetFirst();
    }
    TNode node = tree.RootNode();
    for (const TPathStep& step : place.focus) {
        const TNode child = findChild(tree, node, step, kNoNode);
        if (child == kNoNode) {
            break;
        }
        node = child;
    }
    return node == tree.RootNode() ? tree.GetFirst() : node;
}

} // namespace qn
