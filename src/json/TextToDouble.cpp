// SPDX-License-Identifier: GPL-3.0-or-later
#include "FloatText.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace qn {
namespace {

/// What the syntax check learns about a decimal number text.
struct DecimalShape {
    bool valid = false;
    bool negative = false;
    /// The power of ten just above the magnitude, give or take one; only its sign is used,
    /// to tell an overflow from an underflow.
    std::int64_t magnitude = 0;
};

constexpr bool isDigit(char c) noexcept {
    return static_cast<unsigned char>(c - '0') < 10;
}

/// Exponents are capped here: far beyond any double, and far from int64 overflow.
constexpr std::int64_t kExponentCap = 1'000'000'000;

/// Checks that `text` is [-]digits[.digits][(e|E)[+|-]digits] with at least one digit
/// before the exponent, and estimates its order of magnitude.
DecimalShape inspect(std::string_view text) noexcept {
    DecimalShape shape;
    const char* p = text.data();
    const char* const end = p + text.size();
    shape.negative = p != end && *p == '-';
    p += shape.negative ? 1 : 0;
    std::int64_t digits = 0;
    std::int64_t firstSignificant = -1; // index among the mantissa digits
    std::int64_t integerDigits = -1;
    for (; p != end && (isDigit(*p) || (*p == '.' && integerDigits < 0)); ++p) {
        if (*p == '.') {
            integerDigits = digits;
            continue;
        }
        if (*p != '0' && firstSignificant < 0) {
            firstSignificant = digits;
        }
        ++digits;
    }
    if (digits == 0) {
        return shape;
    }
    if (integerDigits < 0) {
        integerDigits = digits;
    }
    std::int64_t exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negativeExponent = p != end && *p == '-';
        p += p != end && (*p == '-' || *p == '+') ? 1 : 0;
        if (p == end) {
            return shape;
        }
        for (; p != end && isDigit(*p); ++p) {
            exponent = exponent < kExponentCap ? exponent * 10 + (*p - '0') : exponent;
        }
        exponent = negativeExponent ? -exponent : exponent;
    }
    shape.valid = p == end;
    shape.magnitude = integerDigits - firstSignificant + exponent;
    return shape;
}

} // namespace

bool TextToDouble(std::string_view text, double& value) noexcept {
    const DecimalShape shape = inspect(text);
    if (!shape.valid) {
        return false;
    }
    double result = 0.0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, result);
    if (error == std::errc::result_out_of_range) {
        // Out of range means beyond the largest double or below half the smallest one;
        // the order of magnitude tells which.
        result = shape.magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        result = shape.negative ? -result : result;
    } else if (error != std::errc() || stop != end) {
        return false;
    }
    value = result;
    return true;
}

} // namespace qn
