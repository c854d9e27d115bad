// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "editor/FormJsonEditor.h"

namespace qn {

/// Entries of the type list, in the order offered ("Unknown" is never offered).
inline constexpr std::array<std::string_view, 7> kNodeTypeNames = {
    "Object", "Array", "String", "Integer", "Float", "Bool", "Null"};
/// Entries of the Boolean list: index 1 is true.
inline constexpr std::array<std::string_view, 2> kBooleanNames = {"false", "true"};

/// A number as typed into a cell, read as the reader reads a number token.
struct TTypedNumber {
    /// Integer (-2^63 to 2^63 - 1 in `integer`'s two's complement), QWord (above 2^63 - 1)
    /// or Float (`real`, which may be infinite for a magnitude beyond the double range).
    JsonNumberKind kind = JsonNumberKind::Integer;
    std::uint64_t integer = 0;
    double real = 0.0;
    /// The number's token: the text without the blanks around it, a leading "+" and the
    /// user's decimal separator.
    std::string token;
};

/// `text` read as one number: characters 0 to 32 around it are ignored, a leading "+" is
/// allowed, and the rest must be a number the JSON reader accepts, written with "." or
/// with the user's decimal separator. None for anything else.
[[nodiscard]] std::optional<TTypedNumber> ReadTypedNumber(std::string_view text);

/// A key pressed in an in-place editor, as far as the editors tell keys apart.
enum class TEditKey { Enter, Escape, Other };

/// What an in-place editor does with a key.
enum class TEditKeyAction {
    Commit,          // end the edit, consume the key, then move the focus to the next node
    Cancel,          // cancel the edit through the tree control, consume the key
    InsertLineBreak, // put a line break ("\n") at the caret of the multi-line box
    PassToControl,   // the edit control handles the key itself
};

/// The key handling of the view's editors. `multilineStringEnterHandling` is the tree
/// setting for the multi-line box: 0 commits on Enter and breaks the line on Ctrl+Enter,
/// 1 the other way round; any other value never commits there. Shift+Enter breaks the
/// line in the multi-line box whatever the setting. The single-line box and the lists
/// commit on every Enter, having no lines to break. Kind None (the tree control's own
/// editor) passes every key on.
[[nodiscard]] TEditKeyAction EditKeyAction(TTreeEditorKind kind, TEditKey key, bool ctrlHeld,
                                           bool shiftHeld,
                                           int multilineStringEnterHandling) noexcept;

} // namespace qn
