// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "platform/TTreeControl.h"

namespace qn {

/// One step of a node's path: a member's name, or an item's position (also for the
/// top-level nodes and for the children of a node that is no object).
struct TPathStep {
    bool byIndex = true;
    int index = 0;
    std::string name;
};

/// Where the user was in a tree, by node paths, so that a tree rebuilt from a text shows
/// the same place: the expanded nodes and the focused node.
struct TTreePlace {
    /// The expanded nodes with children, in document order, each after its ancestors,
    /// which are listed (folded) also when they are not expanded; `depth` 0 is a top-level
    /// node.
    struct Expanded {
        int depth;
        TPathStep step;
        bool expanded;
    };
    std::vector<Expanded> expanded;
    /// The focused node's path from the top; none when no node had the focus.
    std::vector<TPathStep> focus;
    bool hadFocus = false;
};

/// The place `tree` shows now.
[[nodiscard]] TTreePlace CaptureTreePlace(const TTreeControl& tree);
/// Expands the nodes of `tree` whose paths were expanded in `place` and returns the node to
/// focus: the focused node's path, or the deepest of its ancestors that exists; the first
/// top-level node when `place` had no focus; kNoNode for an empty tree.
TNode RestoreTreePlace(TTreeControl& tree, const TTreePlace& place);

} // namespace qn
