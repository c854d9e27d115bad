// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qn {

// The user's number conventions for what the user types (cell values, the filter text).
// Displayed numbers and JSON text always use ".", whatever the locale.

/// The decimal separator of the user's locale; "." until the program sets it at start.
[[nodiscard]] const std::string& UserDecimalSeparator() noexcept;
void SetUserDecimalSeparator(std::string separator);

/// `text` without the blanks (" ") at either end.
[[nodiscard]] std::string_view TrimBlanks(std::string_view text) noexcept;

/// `text` read as a decimal number written with the user's decimal separator: optional
/// sign, digits, optional separator and digits (at least one digit in all), optional
/// exponent. Blanks around it are allowed; anything else, a "." where the separator is
/// another character, "inf" or "nan" are not numbers.
[[nodiscard]] std::optional<double> ReadLocaleFloat(std::string_view text);

/// `text` read as an optionally signed decimal integer in the signed 64-bit range.
[[nodiscard]] std::optional<std::int64_t> ReadInt64(std::string_view text) noexcept;

} // namespace qn
