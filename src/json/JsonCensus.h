// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

namespace qn {

/// What a JSON text holds, counted in one pass over its bytes without parsing it.
struct JsonCensus {
    /// Values, the members and items of every container and the top-level value included.
    std::uint64_t values = 0;
    /// Bytes of the strings too long to be kept inline (`inlineLength`): each as it stands
    /// in the text (escapes counted as written) after an 8-byte length, rounded up to 8
    /// bytes, as a tree's text store keeps it. Member names are not counted: a tree keeps
    /// each distinct name once.
    std::uint64_t longTextBytes = 0;
    /// Bytes counted.
    std::uint64_t bytes = 0;
};

/// Counts the values and long texts of `text`, which may be any leading part of a JSON
/// text (cut anywhere) and need not be valid: the counts are then only estimates. A
/// string is long when it holds more than `inlineLength` bytes. Never fails.
[[nodiscard]] JsonCensus CountJsonValues(std::string_view text,
                                         std::uint64_t inlineLength) noexcept;

/// `sample`'s counts scaled to a text of `totalBytes` of which it is the start: the
/// estimate for a whole document from its first mebibytes.
[[nodiscard]] JsonCensus ScaleJsonCensus(const JsonCensus& sample,
                                         std::uint64_t totalBytes) noexcept;

} // namespace qn
