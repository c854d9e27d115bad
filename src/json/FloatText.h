// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace qn {

/// Appends the float text form of `value` to `out`: the picture "0.0###############"
/// (at most 16 decimals) below 1e17, a 15-digit scientific form ("1.5E17") from there
/// up; -0.0 is written "-0.0". Where that text would read back as another double (other
/// bits), the shortest digits that read back exactly are written instead, so every finite
/// double survives a write and a read bit for bit. Infinities are written as 1E400 and -1E400,
/// which read back as the same infinities; NaN, which no JSON text can hold, is written as
/// 0.0000000000000000.
void AppendFloatText(double value, std::string& out);

/// Appends the fewest digits that read back as `value` (bits and all), as the JSON writer
/// puts a double: with a decimal point and at least one decimal from 1e-5 up to 1e17
/// ("1.1", "2.0", "0.00012"), in the scientific form elsewhere ("1.5E17", "1E-7");
/// zeros, infinities and NaN as AppendFloatText writes them.
void AppendShortestFloatText(double value, std::string& out);

/// The float text form as a string.
[[nodiscard]] std::string FloatToText(double value);

/// Reads decimal text ("." as the separator, whatever the locale) as the nearest double.
/// Magnitudes beyond the double range give an infinity, below the smallest subnormal a
/// signed zero. Returns false when `text` is not a decimal number as a whole.
[[nodiscard]] bool TextToDouble(std::string_view text, double& value) noexcept;

} // namespace qn
