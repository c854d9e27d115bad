// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace qn {

// Letter-case helpers of the filter. Texts are UTF-8 bytes of any length; nothing here fails
// on ill-formed UTF-8 (such bytes are compared as they are).

/// True when every byte of `text` is below 0x80.
[[nodiscard]] bool IsAsciiText(std::string_view text) noexcept;

/// `text` with a-z turned into A-Z; every other byte unchanged.
[[nodiscard]] std::string AsciiUpperText(std::string_view text);

/// `text` under the full, locale-independent Unicode upper-case mapping ("straße" gives
/// "STRASSE"). Throws std::bad_alloc when memory runs out.
[[nodiscard]] std::string FullUpperText(std::string_view text);

/// True when the ASCII upper-case form of `text` equals `upper`. Allocates nothing.
[[nodiscard]] bool AsciiUpperEquals(std::string_view text, std::string_view upper) noexcept;

/// True when the ASCII upper-case form of `text` contains `upper`; an empty `upper` is
/// contained in every text. Allocates nothing.
[[nodiscard]] bool AsciiUpperContains(std::string_view text, std::string_view upper) noexcept;

/// True when FullUpperText(`text`) equals `fullUpper` (a text already upper-cased by
/// FullUpperText). Allocates nothing for a pure ASCII `text`; other texts are mapped a
/// piece at a time, so a long one needs no copy of its own size and a mismatch stops
/// the mapping.
[[nodiscard]] bool FullUpperEquals(std::string_view text, std::string_view fullUpper);

/// True when FullUpperText(`text`) contains `fullUpper` (a text already upper-cased by
/// FullUpperText); an empty `fullUpper` is contained in every text. Allocates nothing for
/// a pure ASCII `text`, whose full upper-case form is its ASCII one; other texts are
/// mapped a piece at a time, as for FullUpperEquals.
[[nodiscard]] bool FullUpperContains(std::string_view text, std::string_view fullUpper);

} // namespace qn
