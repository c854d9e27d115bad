// SPDX-License-Identifier: GPL-3.0-or-later
#include "FloatText.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "TJSONData.h"

namespace qn {

namespace {

// Room for every text written here; the longest are 24 characters, such as
// "-0.00012345678901234567" and "-2.2250738585072014E-308".
constexpr int kTextCapacity = 48;

// Below this magnitude (and from kScientificFrom up) the shortest digits go into the
// scientific form; in between they are written with a decimal point and no exponent.
constexpr double kFixedFrom = 1e-5;
constexpr double kScientificFrom = 1e17;

constexpr std::string_view kInfinityText = "1E400";
// Below half a unit of the 16th decimal; also what NaN, which JSON cannot hold, becomes.
constexpr std::string_view kSixteenZeros = "0.0000000000000000";

/// Decimal digits of a magnitude: the value is 0.d1d2...dn times ten to `exponent`.
struct Digits {
    char digit[24];
    int count = 0;
    int exponent = 0;
};

/// Splits std::to_chars scientific output ("d.ddde-XX", "de+XX") into digits and
/// exponent.
Digits splitScientific(const char* first, const char* last) {
    Digits d;
    const char* p = first;
    for (; p != last && *p != 'e'; ++p) {
        if (*p != '.')
            d.digit[d.count++] = *p;
    }
    int exponent = 0;
    if (p != last) {
        ++p; // 'e'
        const bool negative = *p == '-';
        std::from_chars(p + 1, last, exponent);
        if (negative)
            exponent = -exponent;
    }
    d.exponent = exponent + 1;
    return d;
}

/// |x| with `precision` significant digits, rounded to nearest (x finite).
Digits roundedDigits(double magnitude, int precision) {
    char buf[kTextCapacity];
    const auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific,
                                 precision - 1);
    return splitScientific(buf, r.ptr);
}

/// An unsigned 128-bit number as two halves.
struct Wide {
    std::uint64_t high;
    std::uint64_t low;
};

Wide multiply(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t aLow = a & 0xFFFFFFFF;
    const std::uint64_t aHigh = a >> 32;
    const std::uint64_t bLow = b & 0xFFFFFFFF;
    const std::uint64_t bHigh = b >> 32;
    const std::uint64_t lowLow = aLow * bLow;
    const std::uint64_t lowHigh = aLow * bHigh;
    const std::uint64_t highLow = aHigh * bLow;
    const std::uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFF) + (highLow & 0xFFFFFFFF);
    return {aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
            (middle << 32) | (lowLow & 0xFFFFFFFF)};
}

constexpr std::array<std::uint64_t, 18> kTenToThe = [] {
    std::array<std::uint64_t, 18> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i)
        powers[i] = powers[i - 1] * 10;
    return powers;
}();

/// As roundedDigits(magnitude, 17) for a magnitude from 1 up to 1e17, where the digits
/// are the integer nearest magnitude * 10^(17 - E) (ties to even), computed exactly.
Digits seventeenDigits(double magnitude) {
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
    const int binaryExponent = static_cast<int>(bits >> 52) - 1075;
    std::size_t exponent = 1;
    while (exponent < 17 && magnitude >= static_cast<double>(kTenToThe[exponent]))
        ++exponent;
    std::uint64_t scaled = 0;
    if (binaryExponent >= 0) { // an integer of 16 or 17 digits: exact as it is
        scaled = (mantissa << binaryExponent) * kTenToThe[17 - exponent];
    } else {
        const Wide product = multiply(mantissa, kTenToThe[17 - exponent]);
        const int shift = -binaryExponent; // 1 .. 52
        scaled = (product.high << (64 - shift)) | (product.low >> shift);
        const std::uint64_t rest = product.low & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (scaled & 1) != 0))
            ++scaled;
    }
    if (scaled == kTenToThe[17]) { // rounded up to the next power of ten
        scaled = kTenToThe[16];
        ++exponent;
    }
    Digits d;
    d.count =
        static_cast<int>(std::to_chars(d.digit, d.digit + sizeof d.digit, scaled).ptr - d.digit);
    d.exponent = static_cast<int>(exponent);
    return d;
}

/// The fewest digits that read back as `magnitude`.
Digits shortestDigits(double magnitude) {
    char buf[kTextCapacity];
    const auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    return splitScientific(buf, r.ptr);
}

void dropTrailingZeros(Digits& d) {
    while (d.count > 0 && d.digit[d.count - 1] == '0')
        --d.count;
}

/// Keeps at most 16 decimal places of the 17 digits, rounding half up with carry.
void limitToSixteenDecimals(Digits& d) {
    const int keep = d.exponent + 16;
    if (keep >= d.count)
        return;
    if (keep < 0) {
        d.count = 0;
        return;
    }
    const bool roundUp = d.digit[keep] >= '5';
    d.count = keep;
    if (!roundUp)
        return;
    int i = keep - 1;
    while (i >= 0 && d.digit[i] == '9')
        --i;
    if (i < 0) { // carry out of the first digit, or nothing kept but a digit of 5 or more
        d.digit[0] = '1';
        d.count = 1;
        ++d.exponent;
    } else {
        ++d.digit[i];
        d.count = i + 1;
    }
}

/// Writes sign, integer part, separator and fraction; `d` has at least one digit.
char* writeFixed(char* out, bool negative, const Digits& d) {
    if (negative)
        *out++ = '-';
    const char separator = JsonFormatSettings().DecimalSeparator;
    if (d.exponent <= 0) {
        *out++ = '0';
        *out++ = separator;
        std::memset(out, '0', static_cast<std::size_t>(-d.exponent));
        out += -d.exponent;
        std::memcpy(out, d.digit, static_cast<std::size_t>(d.count));
        return out + d.count;
    }
    const int whole = d.exponent < d.count ? d.exponent : d.count;
    std::memcpy(out, d.digit, static_cast<std::size_t>(whole));
    out += whole;
    std::memset(out, '0', static_cast<std::size_t>(d.exponent - whole));
    out += d.exponent - whole;
    *out++ = separator;
    if (whole == d.count) {
        *out++ = '0';
        return out;
    }
    std::memcpy(out, d.digit + whole, static_cast<std::size_t>(d.count - whole));
    return out + (d.count - whole);
}

/// "d.dddEx": no trailing zeros in the mantissa, no lone separator, no "+", no leading
/// zeros in the exponent.
char* writeScientific(char* out, bool negative, Digits d) {
    dropTrailingZeros(d);
    if (negative)
        *out++ = '-';
    *out++ = d.digit[0];
    if (d.count > 1) {
        *out++ = JsonFormatSettings().DecimalSeparator;
        std::memcpy(out, d.digit + 1, static_cast<std::size_t>(d.count - 1));
        out += d.count - 1;
    }
    *out++ = 'E';
    return std::to_chars(out, out + 8, d.exponent - 1).ptr;
}

/// The picture "0.0###############", or the 15-digit scientific form from 1e17 up.
char* writePictureForm(char* out, double value) {
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0) {
        // The sign of a zero is kept: "0.0" would read back as +0.
        if (negative)
            *out++ = '-';
        out[0] = '0';
        out[1] = JsonFormatSettings().DecimalSeparator;
        out[2] = '0';
        return out + 3;
    }
    Digits d = magnitude >= 1.0 && magnitude < kScientificFrom ? seventeenDigits(magnitude)
                                                               : roundedDigits(magnitude, 17);
    limitToSixteenDecimals(d);
    dropTrailingZeros(d);
    if (d.exponent >= 18)
        return writeScientific(out, negative, roundedDigits(magnitude, 15));
    if (d.count == 0) {
        if (negative)
            *out++ = '-';
        std::memcpy(out, kSixteenZeros.data(), kSixteenZeros.size());
        out[1] = JsonFormatSettings().DecimalSeparator;
        return out + kSixteenZeros.size();
    }
    return writeFixed(out, negative, d);
}

/// The shortest digits that read back as `value`, fixed from 1e-5 up to 1e17.
char* writeShortestForm(char* out, double value) {
    const double magnitude = std::fabs(value);
    const Digits d = shortestDigits(magnitude);
    const bool negative = std::signbit(value);
    if (magnitude >= kFixedFrom && magnitude < kScientificFrom)
        return writeFixed(out, negative, d);
    return writeScientific(out, negative, d);
}

/// Text for infinities and NaN; false for finite values.
bool appendNonFinite(double value, std::string& out) {
    if (std::isnan(value)) {
        out.append(kSixteenZeros);
        out[out.size() - kSixteenZeros.size() + 1] = JsonFormatSettings().DecimalSeparator;
        return true;
    }
    if (std::isinf(value)) {
        if (value < 0)
            out.push_back('-');
        out.append(kInfinityText);
        return true;
    }
    return false;
}

} // namespace

void AppendFloatText(double value, std::string& out) {
    if (appendNonFinite(value, out))
        return;
    char buf[kTextCapacity];
    char* end = writePictureForm(buf, value);
    const double magnitude = std::fabs(value);
    // From 1 up to 1e17 the picture keeps all 17 significant digits, which always read
    // back exactly; elsewhere its rounding can land on another double. Bits are compared,
    // not values: -0.0 equals 0.0 but is another double.
    if (magnitude < 1.0 || magnitude >= kScientificFrom) {
        double back = 0.0;
        const std::string_view text(buf, static_cast<std::size_t>(end - buf));
        if (!TextToDouble(text, back) ||
            std::bit_cast<std::uint64_t>(back) != std::bit_cast<std::uint64_t>(value))
            end = writeShortestForm(buf, value);
    }
    out.append(buf, end);
}

void AppendShortestFloatText(double value, std::string& out) {
    if (appendNonFinite(value, out))
        return;
    char buf[kTextCapacity];
    char* const end = value == 0.0 ? writePictureForm(buf, value) : writeShortestForm(buf, value);
    out.append(buf, end);
}

std::string FloatToText(double value) {
    std::string text;
    AppendFloatText(value, text);
    return text;
}

// --- TJSONFloatNumber and TJSONFloatNumberCustom text -------------------------------------

void TJSONFloatNumber::AppendJsonText(std::string& out) const {
    if (appendNonFinite(m_value, out))
        return;
    char buf[kTextCapacity];
    const auto r = std::to_chars(buf, buf + sizeof buf, m_value);
    out.append(buf, r.ptr);
}

std::string TJSONFloatNumber::ToText() const {
    std::string text;
    AppendJsonText(text);
    return text;
}

void TJSONFloatNumberCustom::AppendJsonText(std::string& out) const {
    AppendShortestFloatText(Value(), out);
}

std::string TJSONFloatNumberCustom::ToText() const {
    return FloatToText(Value());
}

} // namespace qn
