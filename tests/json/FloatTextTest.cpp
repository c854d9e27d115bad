// SPDX-License-Identifier: GPL-3.0-or-later
#include "json/FloatText.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "json/TJSONData.h"

namespace qn {
namespace {

struct FloatCase {
    double value;
    const char* text;
};

const FloatCase kFloatTexts[] = {
    // The picture "0.0###############", where it reads back as the same double.
    {0.0, "0.0"},
    {-0.0, "-0.0"}, // the sign is part of the value: "0.0" would read back as +0
    {1.0, "1.0"},
    {-2.5, "-2.5"},
    {0.1, "0.1"},
    {0.7, "0.7"},
    {1.0 / 3.0, "0.3333333333333333"},
    {1.1, "1.1000000000000001"},
    {3.14, "3.1400000000000001"},
    {100.1, "100.09999999999999"},
    {1234.5678, "1234.5678"},
    {1e-5, "0.00001"},
    {5e-5, "0.00005"},
    {1e-16, "0.0000000000000001"},
    {1e16, "10000000000000000.0"},
    {12345678901234567.0, "12345678901234568.0"},
    {99999999999999984.0, "99999999999999984.0"},
    {-123.0, "-123.0"},
    // From 1e17 up: 15 significant digits, "E", no "+", no leading zeros.
    {1e17, "1E17"},
    {-1.5e17, "-1.5E17"},
    {1e300, "1E300"},
    // Where the picture would read back as another double: the shortest exact digits.
    {0.1 + 0.2, "0.30000000000000004"},
    {0.30000000000000004, "0.30000000000000004"},
    {1.2345678901234567e-4, "0.00012345678901234567"},
    {0.99999999999999989, "0.9999999999999999"}, // the picture carries up to 1.0
    {2.5e-16, "2.5E-16"},
    {4e-17, "4E-17"},
    {9.5e-17, "9.5E-17"}, // the picture rounds its only digit up to 0.0000000000000001
    {-1e-20, "-1E-20"},
    {4.9406564584124654e-324, "5E-324"},
    {123456789012345678.0, "1.2345678901234568E17"},
    {1.7976931348623157e308, "1.7976931348623157E308"},
    {-1.7976931348623157e308, "-1.7976931348623157E308"},
    // No JSON text holds these; the infinities read back as themselves.
    {std::numeric_limits<double>::infinity(), "1E400"},
    {-std::numeric_limits<double>::infinity(), "-1E400"},
    {std::numeric_limits<double>::quiet_NaN(), "0.0000000000000000"},
};

TEST(FloatText, WritesTheTableOfValues) {
    for (const FloatCase& c : kFloatTexts) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatToText(c.value), c.text);
        EXPECT_EQ(TJSONFloatNumberCustom(c.value).ToText(), c.text);
        // The JSON text is the shortest that reads back as the same double.
        const std::string json = TJSONFloatNumberCustom(c.value).JsonText();
        double back = 0.0;
        ASSERT_TRUE(TextToDouble(json, back));
        if (!std::isnan(c.value)) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(c.value));
            EXPECT_LE(json.size(), std::string_view(c.text).size());
        }
    }
}

TEST(FloatText, AppendsToWhatIsThere) {
    std::string out = "[";
    AppendFloatText(2.0, out);
    AppendFloatText(-1e-20, out);
    EXPECT_EQ(out, "[2.0-1E-20");
}

TEST(FloatText, InfinitiesReadBackAsThemselves) {
    for (const double value :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        double back = 0.0;
        ASSERT_TRUE(TextToDouble(FloatToText(value), back));
        EXPECT_EQ(back, value);
    }
}

/// The form's own rules: a decimal point and a digit on each side, or the scientific
/// form with a plain mantissa and a bare exponent.
bool isWellFormed(const std::string& text) {
    std::size_t i = text[0] == '-' ? 1 : 0;
    const std::size_t e = text.find('E');
    if (e == std::string::npos) {
        const std::size_t point = text.find('.');
        return point != std::string::npos && point > i && point + 1 < text.size() &&
               text.find_first_not_of("0123456789", i) == point &&
               text.find_first_not_of("0123456789", point + 1) == std::string::npos &&
               (point == i + 1 || text[i] != '0');
    }
    const std::string mantissa = text.substr(i, e - i);
    const std::string exponent = text.substr(e + 1);
    const std::size_t digits = exponent[0] == '-' ? 1 : 0;
    const bool plainMantissa = mantissa.size() == 1 || (mantissa[1] == '.' && mantissa.size() > 2 &&
                                                        mantissa.back() != '0');
    return std::isdigit(static_cast<unsigned char>(mantissa[0])) && mantissa[0] != '0' &&
           plainMantissa && exponent.size() > digits && exponent[digits] != '0' &&
           exponent.find_first_not_of("0123456789", digits) == std::string::npos;
}

void expectReadsBack(double value) {
    const std::string text = FloatToText(value);
    double back = std::numeric_limits<double>::quiet_NaN();
    ASSERT_TRUE(TextToDouble(text, back)) << text;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << text;
    ASSERT_TRUE(isWellFormed(text)) << text;
    const bool scientific = text.find('E') != std::string::npos;
    const double magnitude = std::fabs(value);
    if (scientific)
        ASSERT_TRUE(magnitude < 1e-5 || magnitude >= 1e17) << text;
    else
        ASSERT_LT(magnitude, 1e17) << text;
}

TEST(FloatText, EveryFiniteDoubleReadsBackUnchanged) {
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 300'000; ++i) {
        const double value = std::bit_cast<double>(random());
        if (std::isfinite(value))
            expectReadsBack(value);
    }
    // Magnitudes around the picture's limits, where its rounding does the most.
    std::uniform_real_distribution<double> decades(-22.0, 19.0);
    std::uniform_int_distribution<int> sign(0, 1);
    for (int i = 0; i < 300'000; ++i) {
        const double value = std::pow(10.0, decades(random)) * (sign(random) ? -1 : 1);
        expectReadsBack(value);
        expectReadsBack(std::nextafter(value, 0.0));
    }
    for (const FloatCase& c : kFloatTexts) {
        if (std::isfinite(c.value))
            expectReadsBack(c.value);
    }
}

/// From 1 up to 1e17 the form is the value rounded to 17 significant digits, trailing
/// zeros dropped: here taken from the standard library's fixed notation.
std::string seventeenDigitsReference(double value) {
    char buf[64];
    const std::size_t integerDigits =
        static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, std::floor(std::fabs(value)),
                                               std::chars_format::fixed, 0)
                                     .ptr -
                                 buf);
    const int decimals = 17 - static_cast<int>(integerDigits);
    std::string text(buf, std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                                        decimals < 1 ? 1 : decimals)
                              .ptr);
    while (text.back() == '0' && text[text.size() - 2] != '.')
        text.pop_back();
    return text;
}

TEST(FloatText, KeepsSeventeenSignificantDigitsFromOneUp) {
    std::vector<double> values = {1.0,
                                  9.9999999999999982,
                                  1234567890123456.25,
                                  1234567890123456.75,
                                  9007199254740993.0,
                                  99999999999999984.0};
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> decades(0.0, 17.0);
    for (int i = 0; i < 200'000; ++i)
        values.push_back(std::pow(10.0, decades(random)));
    for (const double value : values) {
        ASSERT_EQ(FloatToText(value), seventeenDigitsReference(value));
        ASSERT_EQ(FloatToText(-value), "-" + seventeenDigitsReference(value));
    }
}

TEST(FloatText, BaseFloatClassWritesShortestDigits) {
    EXPECT_EQ(TJSONFloatNumber(0.1).ToText(), "0.1");
    EXPECT_EQ(TJSONFloatNumber(3.14).JsonText(), "3.14");
    EXPECT_EQ(TJSONFloatNumber(-std::numeric_limits<double>::infinity()).ToText(), "-1E400");
    for (const double value : {1e-300, 123456789012345678.0, 0.1 + 0.2}) {
        double back = 0.0;
        ASSERT_TRUE(TextToDouble(TJSONFloatNumber(value).ToText(), back));
        EXPECT_EQ(back, value);
    }
}

} // namespace
} // namespace qn
