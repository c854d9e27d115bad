// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/Ports.h"

namespace qn {

/// What the change-parent dialog decides. Every opening starts without a choice and with
/// OK disabled; choosing an item enables OK.
class TChangeParentDialogLogic {
public:
    void FormShow() noexcept {
        itemIndex = -1;
        okEnabled = false;
    }
    /// The radio group's item `index` (0 "object", 1 "array", -1 none) became the choice.
    void rgroupSelectionChanged(int index) noexcept {
        itemIndex = index;
        okEnabled = index == 0 || index == 1;
    }
    /// The kind chosen, read after the dialog closed with OK.
    [[nodiscard]] std::optional<TParentKindChoice> Choice() const noexcept {
        if (itemIndex == 0) {
            return TParentKindChoice::object;
        }
        if (itemIndex == 1) {
            return TParentKindChoice::array;
        }
        return std::nullopt;
    }

    int itemIndex = -1;
    bool okEnabled = false;
};

/// The entries of the clone count box, in order; the first is its initial text.
inline constexpr std::string_view kCloneCountItems[] = {"1",  "2",  "3",   "4",   "5",   "6",
                                                        "7",  "8",  "9",   "10",  "20",  "30",
                                                        "40", "50", "100", "200", "500", "1000"};

/// The count the clone count box's text asks for: its value as a whole decimal number
/// (blanks around it allowed), 0 when it is not one.
[[nodiscard]] std::int64_t CloneCountFromText(std::string_view text) noexcept;

/// Above this many copies the clone command asks before it starts.
inline constexpr std::int64_t kCloneCountConfirmAbove = 10000;

} // namespace qn
