// SPDX-License-Identifier: GPL-3.0-or-later
// The reader turns number tokens into doubles from the digits it gathered while scanning;
// every result must have the bits the standard library's correctly rounded reading gives.
#include "json/DecimalToDouble.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json/JsonErrors.h"
#include "json/JsonReader.h"
#include "json/TJSONData.h"

namespace qn {
namespace {

/// The nearest double by std::from_chars; where it reports a value out of range, strtod,
/// which gives the infinity or the signed zero.
double referenceValue(const std::string& text) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        return std::strtod(text.c_str(), nullptr);
    }
    EXPECT_EQ(error, std::errc()) << text;
    EXPECT_EQ(end, text.data() + text.size()) << text;
    return value;
}

/// Reads all `numbers` as one JSON array and compares every double with the reference;
/// tokens that read as integers are left out. Stops at the first few differences.
void expectSameBits(const std::vector<std::string>& numbers) {
    std::string text = "[";
    for (const std::string& number : numbers) {
        text += number;
        text += ',';
    }
    text.back() = ']';
    const std::unique_ptr<TJSONData> root = ParseJson(text);
    ASSERT_EQ(root->Count(), static_cast<int>(numbers.size()));
    int failures = 0;
    for (std::size_t i = 0; i < numbers.size() && failures < 10; ++i) {
        const auto& item = static_cast<const TJSONNumber&>(*root->Item(static_cast<int>(i)));
        if (item.NumberKind() != JsonNumberKind::Float) {
            continue;
        }
        const std::uint64_t read = std::bit_cast<std::uint64_t>(item.ToFloat());
        const std::uint64_t expected = std::bit_cast<std::uint64_t>(referenceValue(numbers[i]));
        if (read != expected) {
            ++failures;
            ADD_FAILURE() << numbers[i] << ": read " << std::hexfloat << item.ToFloat()
                          << ", expected " << std::bit_cast<double>(expected);
        }
    }
}

std::string readCorpusFile(const char* name) {
    std::ifstream in(std::string(QN_CORPUS_DIR) + "/real/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The number tokens of a JSON text: runs of number characters outside strings (the
/// corpus files have no escaped quotes next to digits that could mislead this).
std::vector<std::string> numberTokens(const std::string& text) {
    std::vector<std::string> tokens;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const std::size_t end = text.find_first_of(",]} \t\r\n", i);
            tokens.push_back(text.substr(i, end - i));
            i = end - 1;
        }
    }
    return tokens;
}

TEST(DecimalToDouble, CorpusNumbersReadAsTheStandardLibraryReadsThem) {
    for (const char* name : {"canada.json", "mesh.json", "numbers.json"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> tokens = numberTokens(readCorpusFile(name));
        ASSERT_GT(tokens.size(), 1000U);
        expectSameBits(tokens);
    }
}

TEST(DecimalToDouble, HardCases) {
    expectSameBits({
        // Ties between two doubles go to the even one, also when the digits are too many
        // to hold and the tie is decided by the last of them.
        "9007199254740993.0",
        "9007199254740995.0",
        "9007199254740993.00000000000000000001",
        "9007199254740992.99999999999999999999",
        "1.00000000000000011102230246251565404236316680908203125",
        "1.00000000000000011102230246251565404236316680908203124",
        "1.00000000000000011102230246251565404236316680908203126",
        "0.1000000000000000055511151231257827021181583404541015625",
        "1e23",
        "8.98846567431158e307",
        // Subnormals and the bottom of the range: 2^-1074, half of it and just above.
        "4.9406564584124654e-324",
        "5e-324",
        "4.940656458412465441765687928682213723651e-324",
        "2.4703282292062327e-324",
        "2.4703282292062328e-324",
        "2.2250738585072011e-308",
        "2.2250738585072012e-308",
        "2.2250738585072014e-308",
        "2.225073858507201136057409796709131975934819546351645648e-308",
        "1e-320",
        "-1e-400",
        "1e-999999999999",
        // The top: DBL_MAX, the tie above it (which rounds up to the infinity), beyond.
        "1.7976931348623157e308",
        "1.7976931348623158e308",
        "1.7976931348623158079372897140530341507993413271003782693617377898044496829276e308",
        "1.7976931348623158079372897140530341507993413271003782693617377898044496829275e308",
        "1.7976931348623159e308",
        "-1e309",
        "1e999999999999",
        // Zeros of both signs, whatever the exponent; digits around a zero mantissa.
        "-0.0",
        "-0e5",
        "0e-999",
        "0.000e999999",
        "-00000000000000000000000.00000000000000000000e-5",
        "0.00000000000000000000000000000000000000000000000000000123456789012345678901",
        "18446744073709551616",
        "99999999999999999999",
        "10000000000000000000.5",
        "123456789012345678901234567890e-30",
    });
}

TEST(DecimalToDouble, DirectCallsKeepTheSignAndRefuseNothingThatIsDecided) {
    double value = 0.0;
    ASSERT_TRUE(DecimalToDouble(0, 400, true, false, value));
    EXPECT_TRUE(value == 0.0 && std::signbit(value));
    ASSERT_TRUE(DecimalToDouble(1, 400, true, false, value));
    EXPECT_EQ(value, -std::numeric_limits<double>::infinity());
    ASSERT_TRUE(DecimalToDouble(25, -1, false, false, value));
    EXPECT_EQ(value, 2.5);
    // 2^53 + 1 with more digits after it: decided only by the digits, so left to the caller.
    value = 7.0;
    EXPECT_FALSE(DecimalToDouble(9007199254740993000, -3, false, true, value));
    EXPECT_EQ(value, 7.0);
}

TEST(DecimalToDouble, RandomDoublesPrintedWithSeventeenAndWithShortestDigits) {
    std::mt19937_64 random(20261216);
    std::vector<std::string> seventeen;
    std::vector<std::string> shortest;
    char buffer[64];
    const auto print = [&](double value) {
        seventeen.emplace_back(buffer, std::to_chars(buffer, buffer + sizeof buffer, value,
                                                     std::chars_format::general, 17)
                                           .ptr);
        shortest.emplace_back(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    };
    std::uniform_real_distribution<double> everyday(-1e6, 1e6);
    for (int i = 0; i < 1'000'000; ++i) {
        const double value = std::bit_cast<double>(random());
        if (std::isfinite(value)) {
            print(value);
        }
        print(std::bit_cast<double>(random() & 0x800FFFFFFFFFFFFF)); // subnormal
        print(everyday(random));
    }
    expectSameBits(seventeen);
    expectSameBits(shortest);
}

TEST(DecimalToDouble, RandomDigitStringsWithWideExponents) {
    std::mt19937_64 random(31);
    std::uniform_int_distribution<int> digitCount(1, 25);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> exponent(-350, 350);
    std::vector<std::string> numbers;
    for (int i = 0; i < 1'000'000; ++i) {
        const int count = digitCount(random);
        std::string text = random() % 4 == 0 ? "-" : "";
        const int dot = static_cast<int>(random() % static_cast<unsigned>(count + 1));
        for (int d = 0; d < count; ++d) {
            if (d == dot && d > 0) {
                text += '.';
            }
            // Long runs of 9s and 0s make the carries and ties of the long mantissas.
            const int kind = static_cast<int>(random() % 8);
            text += static_cast<char>('0' + (kind == 0 ? 9 : kind == 1 ? 0 : digit(random)));
        }
        text += 'e';
        text += std::to_string(exponent(random));
        numbers.push_back(std::move(text));
    }
    expectSameBits(numbers);
}

// The scanner takes digits and indentation several bytes at a time: runs of every length,
// ended by every kind of byte, must read and report positions as one byte at a time would.
TEST(DecimalToDouble, RunsOfEveryLengthEndWhereTheyShould) {
    using ::testing::StrEq;
    using ::testing::ThrowsMessage;
    for (int length = 1; length <= 20; ++length) {
        SCOPED_TRACE(length);
        const std::string digits = std::string(static_cast<std::size_t>(length - 1), '3') + "7";
        for (const char* end : {"]", ",1]", " ]", "\n]", "}"}) {
            const std::string text = "[" + digits + "." + digits + end;
            if (*end == '}') {
                EXPECT_THAT([&] { (void)ParseJson(text); }, ThrowsMessage<EJSONParser>(testing::_));
                continue;
            }
            const std::unique_ptr<TJSONData> root = ParseJson(text);
            EXPECT_EQ(root->Item(0)->ToFloat(), std::stod(digits + "." + digits)) << text;
        }
        // A stray byte right after the digits, and after indentation on the next line.
        const std::string pos = std::to_string(length + 1);
        EXPECT_THAT([&] { (void)ParseJson("[" + digits + "x, 1, 2, 3, 4, 5]"); },
                    ThrowsMessage<EScannerError>(
                        StrEq("Invalid character at line 1, pos " + pos + ": 'x'")));
        const std::string indent(static_cast<std::size_t>(length), ' ');
        for (const char* lineBreak : {"\n", "\r\n", "\r"}) {
            EXPECT_THAT(
                [&] {
                    (void)ParseJson("[1,\n\t" + std::string(lineBreak) + indent + "#, 1, 2, 3]");
                },
                ThrowsMessage<EScannerError>(
                    StrEq("Invalid character at line 3, pos " + std::to_string(length) + ": '#'")));
        }
    }
}

} // namespace
} // namespace qn
