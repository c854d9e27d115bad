// SPDX-License-Identifier: GPL-3.0-or-later
#include "DecimalToDouble.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace qn {
namespace {

// An extension of GCC and Clang; __extension__ tells -Wpedantic that it is meant.
__extension__ using u128 = unsigned __int128;

/// The powers of ten a double can need: below 10^-342 every mantissa under 10^19 gives
/// less than half the smallest subnormal, above 10^308 every nonzero one overflows.
constexpr int kMinPower = -342;
constexpr int kMaxPower = 308;
constexpr std::size_t kPowerCount = kMaxPower - kMinPower + 1;

/// 5^q as a 128-bit significand with its top bit set, rounded down, and its binary
/// exponent: 5^q = (hi:lo + d) x 2^exponent with 0 <= d < 1; d = 0 exactly when
/// 0 <= q <= 55, the powers that fit 128 bits.
struct Power5 {
    std::uint64_t hi;
    std::uint64_t lo;
    std::int32_t exponent;
};

/// A little-endian big number, just large enough to compute the table.
struct BigNumber {
    static constexpr std::size_t kWords = 32;
    std::array<std::uint32_t, kWords> words{};

    [[nodiscard]] constexpr int bitLength() const {
        for (std::size_t i = kWords; i-- > 0;) {
            if (words[i] != 0) {
                return static_cast<int>(i) * 32 + 32 - std::countl_zero(words[i]);
            }
        }
        return 0;
    }
    [[nodiscard]] constexpr bool bit(int index) const {
        return index >= 0 &&
               ((words[static_cast<std::size_t>(index / 32)] >> (index % 32)) & 1) != 0;
    }
    constexpr void multiplyBy5() {
        std::uint64_t carry = 0;
        for (std::uint32_t& word : words) {
            const std::uint64_t product = std::uint64_t{word} * 5 + carry;
            word = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
    }
    constexpr void divideBy5() { // rounds down
        std::uint64_t remainder = 0;
        for (std::size_t i = kWords; i-- > 0;) {
            const std::uint64_t dividend = (remainder << 32) | words[i];
            words[i] = static_cast<std::uint32_t>(dividend / 5);
            remainder = dividend % 5;
        }
    }
    /// The top 128 bits, rounded down (or shifted up when the number is shorter), with the
    /// exponent of 2 that scales them back to the number.
    [[nodiscard]] constexpr Power5 top128() const {
        const int length = bitLength();
        Power5 power{0, 0, length - 128};
        for (int i = 0; i < 128; ++i) {
            const bool set = bit(length - 1 - i);
            if (i < 64) {
                power.hi = (power.hi << 1) | (set ? 1 : 0);
            } else {
                power.lo = (power.lo << 1) | (set ? 1 : 0);
            }
        }
        return power;
    }
};

constexpr std::array<Power5, kPowerCount> makePowers() {
    std::array<Power5, kPowerCount> table{};
    BigNumber power;
    power.words[0] = 1;
    for (int q = 0; q <= kMaxPower; ++q) {
        table[static_cast<std::size_t>(q - kMinPower)] = power.top128();
        power.multiplyBy5();
    }
    // 5^-n = 2^-B / (2^-B x 5^-n): dividing 2^B by 5 n times, rounding down each time,
    // gives floor(2^B / 5^n), whose top 128 bits round 2^B / 5^n down in turn. 2^B / 5^342
    // still has more than 128 bits.
    constexpr int kScale = 1000;
    BigNumber reciprocal;
    reciprocal.words[kScale / 32] = std::uint32_t{1} << (kScale % 32);
    for (int n = 1; n <= -kMinPower; ++n) {
        reciprocal.divideBy5();
        Power5 entry = reciprocal.top128();
        entry.exponent -= kScale;
        table[static_cast<std::size_t>(-n - kMinPower)] = entry;
    }
    return table;
}

constexpr std::array<Power5, kPowerCount> kPowers = makePowers();

static_assert(kPowers[-kMinPower].hi == std::uint64_t{1} << 63 && kPowers[-kMinPower].lo == 0 &&
              kPowers[-kMinPower].exponent == -127);
static_assert(kPowers[-kMinPower - 1].hi == 0xCCCCCCCCCCCCCCCC &&
              kPowers[-kMinPower - 1].lo == 0xCCCCCCCCCCCCCCCC &&
              kPowers[-kMinPower - 1].exponent == -130);

/// The powers of ten that doubles hold exactly.
constexpr std::array<double, 23> kExactPowers = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
};

constexpr std::uint64_t kInfinityBits = 0x7FF0000000000000;

/// The bits of the double nearest w x 10^q, for w > 0 and q within the table; false when
/// the rounding depends on bits the table does not hold. The product of the normalised
/// mantissa and the 128-bit power of five is exact to the last of its 192 bits, except
/// for the power's fraction d, which adds less than 2^64 to it.
bool roundProduct(std::uint64_t w, std::int64_t q, std::uint64_t& bits) noexcept {
    const Power5& power = kPowers[static_cast<std::size_t>(q - kMinPower)];
    const int shift = std::countl_zero(w);
    w <<= shift;
    const u128 upper = u128{w} * power.hi;
    const u128 lower = u128{w} * power.lo;
    const auto low = static_cast<std::uint64_t>(lower);
    const std::uint64_t mid =
        static_cast<std::uint64_t>(upper) + static_cast<std::uint64_t>(lower >> 64);
    const std::uint64_t hi =
        static_cast<std::uint64_t>(upper >> 64) + (mid < static_cast<std::uint64_t>(upper) ? 1 : 0);
    // The product lies in [2^190, 2^192): its top bit is bit 62 or 63 of hi.
    const int top = static_cast<int>(hi >> 63);
    const std::int64_t binaryExponent = 190 + top + power.exponent + q - shift;
    if (binaryExponent > 1023) {
        bits = kInfinityBits;
        return true;
    }
    // Normal numbers keep 53 bits; subnormals as many as lie above 2^-1074.
    const std::int64_t kept = std::min<std::int64_t>(53, binaryExponent + 1075);
    if (kept < 0) {
        bits = 0; // below 2^-1075
        return true;
    }
    const int roundBit = 62 + top - static_cast<int>(kept);
    const std::uint64_t belowRound = (std::uint64_t{1} << roundBit) - 1;
    const bool exact = q >= 0 && q <= 55;
    if (!exact && (hi & belowRound) == belowRound && mid == ~std::uint64_t{0}) {
        return false; // the fraction d could carry into the round bit
    }
    std::uint64_t mantissa = roundBit == 63 ? 0 : hi >> (roundBit + 1);
    const bool half = ((hi >> roundBit) & 1) != 0;
    // An inexact power leaves a nonzero remainder below the round bit.
    const bool sticky = !exact || (hi & belowRound) != 0 || mid != 0 || low != 0;
    mantissa += half && (sticky || (mantissa & 1) != 0) ? 1 : 0;
    if (kept < 53) {
        bits = mantissa; // a carry out of a subnormal makes the smallest normal, as it should
        return true;
    }
    // The leading 1 of the mantissa adds one to the exponent field; a carry out of it to
    // 2^53 adds one more, which is right.
    bits = (static_cast<std::uint64_t>(binaryExponent + 1022) << 52) + mantissa;
    bits = std::min(bits, kInfinityBits);
    return true;
}

} // namespace

bool DecimalToDouble(std::uint64_t mantissa, std::int64_t exponent, bool negative, bool truncated,
                     double& value) noexcept {
    const std::uint64_t sign = negative ? std::uint64_t{1} << 63 : 0;
    if (!truncated && mantissa <= (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
        // Both operands are exact, so one rounding of the product or quotient is the
        // nearest double.
        const auto exact = static_cast<double>(mantissa);
        const double magnitude = exponent < 0
                                     ? exact / kExactPowers[static_cast<std::size_t>(-exponent)]
                                     : exact * kExactPowers[static_cast<std::size_t>(exponent)];
        value = negative ? -magnitude : magnitude;
        return true;
    }
    std::uint64_t bits = 0;
    if (mantissa == 0 || exponent < kMinPower) {
        bits = 0;
    } else if (exponent > kMaxPower) {
        bits = kInfinityBits;
    } else if (!roundProduct(mantissa, exponent, bits)) {
        return false;
    } else if (truncated) {
        // The decimal lies between mantissa and mantissa + 1: decided when both round alike.
        std::uint64_t above = 0;
        if (!roundProduct(mantissa + 1, exponent, above) || above != bits) {
            return false;
        }
    }
    value = std::bit_cast<double>(bits | sign);
    return true;
}

} // namespace qn
