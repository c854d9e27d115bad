// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace qn {

/// Reads (-)`mantissa` x 10^`exponent` as the nearest double, ties to even, the way
/// std::from_chars reads the same number's text; beyond the largest double it gives an
/// infinity, below half the smallest subnormal a signed zero. `truncated` says that
/// nonzero digits followed the mantissa's digits (the decimal lies strictly between
/// `mantissa` and `mantissa` + 1 times the power of ten); such a mantissa must be below
/// 10^19. Returns false and leaves `value` alone in the rare cases the 128-bit powers of
/// ten cannot decide the rounding: the caller then reads the text digit by digit.
[[nodiscard]] bool DecimalToDouble(std::uint64_t mantissa, std::int64_t exponent, bool negative,
                                   bool truncated, double& value) noexcept;

} // namespace qn
