// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string_view>

namespace qn {

/// One built-in sample document: the caption of its menu item and its JSON text (UTF-8).
/// Both views point at static storage that lives as long as the program.
struct TExample {
    std::string_view caption;
    std::string_view json;
};

/// The ten examples, in menu order; an example's index is its position here.
[[nodiscard]] std::span<const TExample> Examples() noexcept;

} // namespace qn
