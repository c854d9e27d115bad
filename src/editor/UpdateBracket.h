// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/TTreeControl.h"

namespace qn {

/// Keeps the tree's update bracket open for a scope, also when an exception leaves it.
class UpdateBracket {
public:
    explicit UpdateBracket(TTreeControl& tree) : m_tree(tree) { m_tree.BeginUpdate(); }
    ~UpdateBracket() { m_tree.EndUpdate(); }
    UpdateBracket(const UpdateBracket&) = delete;
    UpdateBracket& operator=(const UpdateBracket&) = delete;

private:
    TTreeControl& m_tree;
};

} // namespace qn
