// SPDX-License-Identifier: GPL-3.0-or-later
// Tests set up records the commands would not make (a Boolean holding 5, a repeated name):
// one field of a node's record changed in place.
#pragma once

#include <string_view>

#include "platform/TTreeControl.h"

namespace qn {

template <class Edit> void EditRecord(TTreeControl& tree, TNode node, Edit edit) {
    TTreeData data = tree.Record(node);
    edit(data);
    tree.SetData(node, data);
}

inline void SetName(TTreeControl& tree, TNode node, std::string_view name) {
    EditRecord(tree, node, [name](TTreeData& data) { data.name = name; });
}

inline void SetType(TTreeControl& tree, TNode node, JsonType type) {
    EditRecord(tree, node, [type](TTreeData& data) { data.jsonType = type; });
}

inline void SetStringValue(TTreeControl& tree, TNode node, std::string_view text) {
    EditRecord(tree, node, [text](TTreeData& data) { data.stringValue = text; });
}

} // namespace qn
