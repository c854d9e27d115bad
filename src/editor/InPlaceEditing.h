// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string_view>

#include "editor/FormJsonEditor.h"

namespace qn {

/// Entries of the type list, in the order offered ("Unknown" is never offered).
inline constexpr std::array<std::string_view, 7> kNodeTypeNames = {
    "Object", "Array", "String", "Integer", "Float", "Bool", "Null"};
/// Entries of the Boolean list: index 1 is true.
inline constexpr std::array<std::string_view, 2> kBooleanNames = {"false", "true"};

/// A key pressed in an in-place editor, as far as the editors tell keys apart.
enum class TEditKey { Enter, Escape, Other };

/// What an in-place editor does with a key.
enum class TEditKeyAction {
    Commit,        // end the edit, consume the key, then move the focus to the next node
    Cancel,        // cancel the edit through the tree control, consume the key
    PassToControl, // the edit control handles the key itself
};

/// The key handling of the view's editors. `multilineStringEnterHandling` is the tree
/// setting: 0 commits on Enter, 1 on Ctrl+Enter; any other value never commits on Enter
/// in the two text boxes. Kind None (the tree control's own editor) passes every key on.
[[nodiscard]] TEditKeyAction EditKeyAction(TTreeEditorKind kind, TEditKey key, bool ctrlHeld,
                                           int multilineStringEnterHandling) noexcept;

} // namespace qn
