// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/NodeTexts.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace qn {
namespace {

// Only the type is set, so every other field keeps its default.
TTreeData record(JsonType type) {
    TTreeData data;
    data.jsonType = type;
    return data;
}

TEST(NodeTexts, TypeNames) {
    // A float flag gives "Float", but a qword flag still reads as "Integer".
    TTreeData floatNumber = record(JsonType::Number);
    floatNumber.isFloat = true;
    TTreeData qword = record(JsonType::Number);
    qword.isQWord = true;
    const std::pair<TTreeData, std::string_view> cases[] = {
        {record(JsonType::Unknown), "Unknown"}, {floatNumber, "Float"},
        {record(JsonType::Number), "Integer"},  {qword, "Integer"},
        {record(JsonType::String), "String"},   {record(JsonType::Boolean), "Bool"},
        {record(JsonType::Null), "Null"},       {record(JsonType::Array), "Array"},
        {record(JsonType::Object), "Object"},
    };
    for (const auto& [data, text] : cases) {
        EXPECT_EQ(NodeTypeText(data), text);
    }
}

TEST(NodeTexts, ValueTextsUseOnlyTheFieldsOfTheKind) {
    // Every record also holds values of other kinds, as after type changes.
    auto filled = [](JsonType type) {
        TTreeData data = record(type);
        data.stringValue = "left over";
        data.intValue = 5;
        data.floatValue = 2.5;
        return data;
    };
    TTreeData negative = filled(JsonType::Number);
    negative.intValue = std::numeric_limits<std::int64_t>::min();
    TTreeData qword = filled(JsonType::Number);
    // With the qword flag, -1 is read as unsigned: 2^64 - 1 = 18446744073709551615.
    qword.intValue = -1;
    qword.isQWord = true;
    TTreeData floatNumber = filled(JsonType::Number);
    floatNumber.isFloat = true;
    TTreeData lines = filled(JsonType::String);
    lines.stringValue = "first\r\nsecond\nthird";
    TTreeData falseValue = filled(JsonType::Boolean);
    falseValue.intValue = 0;
    // Unknown, array and object show no value even with fields filled. Strings keep their \r\n as
    // stored, and any nonzero intValue is true.
    const std::pair<TTreeData, std::string_view> cases[] = {
        {filled(JsonType::Unknown), ""},
        {filled(JsonType::Array), ""},
        {filled(JsonType::Object), ""},
        {filled(JsonType::Number), "5"},
        {negative, "-9223372036854775808"},
        {qword, "18446744073709551615"},
        {floatNumber, "2.5"},
        {lines, "first\r\nsecond\nthird"},
        {filled(JsonType::Boolean), "true"}, // intValue 5 counts as true
        {falseValue, "false"},
        {filled(JsonType::Null), "null"},
    };
    for (const auto& [data, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(NodeValueText(data), text);
    }
}

TEST(NodeTexts, FloatGeneralFormat) {
    // At most 15 significant digits are shown, so 2/3 gives 14 sixes and a rounded 7, and 0.1 +
    // 0.2 rounds to 0.3. Fixed form holds for decimal exponents -5 to 14: 0.00001 and
    // 123456789012345 stay fixed, while 9.9999E-6 and 1E15 switch. Exponents use "E" with no plus
    // sign or leading zeros.
    const std::pair<double, std::string_view> cases[] = {
        {0.1, "0.1"},
        {1e20, "1E20"},
        {0.000001, "1E-6"},
        {1.0, "1"},
        {-2.5, "-2.5"},
        {0.0, "0"},
        {100.0, "100"},
        {0.1 + 0.2, "0.3"},
        {2.0 / 3.0, "0.666666666666667"},
        {0.00001, "0.00001"},
        {0.000012345, "0.000012345"},
        {0.0000099999, "9.9999E-6"},
        {123456789012345.0, "123456789012345"},
        {999999999999999.9, "1E15"}, // rounds up to 16 digits before the point
        {1e15, "1E15"},
        {1234567890123456.0, "1.23456789012346E15"},
        {-1.5e-7, "-1.5E-7"},
        {1e100, "1E100"},
        {5e-324, "4.94065645841247E-324"},
        {std::numeric_limits<double>::max(), "1.79769313486232E308"},
        {std::numeric_limits<double>::infinity(), "Inf"},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
        {std::nan(""), "NaN"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(FloatGeneralText(value), text);
    }
}

TEST(NodeTexts, ShowsEachSurrogateOutsideAPairAsOneReplacementCharacter) {
    const std::string_view kReplacement = "\xEF\xBF\xBD";
    // Each lone surrogate becomes one replacement character. A low surrogate followed by a high
    // one is no pair, so "b" is followed by two.
    const std::pair<std::string, std::string> cases[] = {
        {"a\xED\xA0\x80"
         "b\xED\xB4\x9E\xED\xA0\xB4",
         "a" + std::string(kReplacement) + "b" + std::string(kReplacement) +
             std::string(kReplacement)},
        // A character of the other planes, U+D7FF and broken sequences stay as they are.
        {"\xF0\x9D\x84\x9E\xED\x9F\xBF \xED\xA0 \xED",
         "\xF0\x9D\x84\x9E\xED\x9F\xBF \xED\xA0 \xED"},
    };
    for (const auto& [stored, shown] : cases) {
        TTreeData data = record(JsonType::String);
        data.stringValue = stored;
        EXPECT_EQ(NodeValueText(data), shown);
    }
}

TEST(NodeTexts, FillingCountsBytes) {
    // Padding counts bytes, not characters: the two letters take four bytes and get four spaces,
    // up to eight bytes. Longer texts are left as they are.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "        "},
        {"ab", "ab      "},
        {"\xC3\xA4\xC3\xB6", "\xC3\xA4\xC3\xB6    "}, // two letters, four bytes
        {"12345678", "12345678"},
        {"longer than eight", "longer than eight"},
    };
    for (const auto& [text, filled] : cases) {
        std::string cell(text);
        FillCellText(cell);
        EXPECT_EQ(cell, filled);
    }
}

// Texts that differ only in characters that show as nothing, or that reverse what follows,
// must not look alike in the cells: each such character is found and shown as a mark.
TEST(NodeTexts, FindsTheCharactersThatShowAsNothingOrReorderTheText) {
    struct Case {
        char32_t code;
        bool hidden;
    };
    // Tab, LF, CR, space and the no-break space are visible. C0 and C1 controls, DEL, the soft
    // hyphen, zero-width and direction marks, line separators, the byte-order mark and tags are
    // hidden. Combining marks, variation selectors and emoji are not hidden.
    const Case cases[] = {
        {0x00, true},    {0x01, true},      {0x1B, true},    {0x09, false},   {0x0A, false},
        {0x0D, false},   {0x20, false},     {0x7E, false},   {0x7F, true},    {0x85, true},
        {0x9F, true},    {0xA0, false},     {0xAD, true},    {0x061C, true},  {0x115F, true},
        {0x180E, true},  {0x200B, true},    {0x200C, true},  {0x200D, true},  {0x200E, true},
        {0x200F, true},  {0x2028, true},    {0x2029, true},  {0x202A, true},  {0x202E, true},
        {0x2060, true},  {0x2066, true},    {0x2069, true},  {0x3164, true},  {0xFEFF, true},
        {0xFFF9, true},  {0xE0001, true},   {0xE0041, true}, {0x41, false},   {0xE9, false},
        {0x05D0, false}, {0x0301, false},   {0xFE0F, false}, {0x3000, false}, {0x1F600, false},
        {0xFFFD, false}, {0x10FFFF, false},
    };
    for (const Case& c : cases) {
        // The trace shows the mark, so a failing case names its code point.
        SCOPED_TRACE(HiddenCharacterMark(c.code));
        EXPECT_EQ(IsHiddenCharacter(c.code), c.hidden);
    }
}

TEST(NodeTexts, PlacesTheHiddenCharactersOfATextButNotTheJoinersOfAnEmoji) {
    using namespace std::string_view_literals;
    using H = THiddenCharacter;
    // Each entry is a byte offset, a byte length and the code point. In the third case, é takes
    // two bytes, so the soft hyphen sits at offset 2 with length 2 and the separator at 4 with
    // length 3. The "sv" literal keeps the embedded NUL that a plain literal would cut off.
    const std::pair<std::string_view, std::vector<H>> cases[] = {
        {"plain ascii \t text", {}},
        {"i\u200Bd", {{1, 3, 0x200B}}},
        {"\u202Eevil.exe", {{0, 3, 0x202E}}},
        {"a\0b\x7F"sv, {{1, 1, 0}, {3, 1, 0x7F}}},
        {"\u00E9\u00AD\u2028", {{2, 2, 0xAD}, {4, 3, 0x2028}}},
        // Bytes that are no UTF-8 are skipped, the rest is still read.
        {"\xFF\xC3\u2066", {{2, 3, 0x2066}}},
        {"\xE2\x80", {}},
        // A family and a skin-toned profession are each one picture.
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", {}},
        {"\U0001F469\U0001F3FD\u200D\U0001F52C", {}},
        {"\u2764\uFE0F\u200D\U0001F525", {}},
        // A joiner that joins no pictures is shown.
        {"a\u200Db", {{1, 3, 0x200D}}},
        {"\U0001F600\u200D", {{4, 3, 0x200D}}},
        // The tags of a flag are its region; tags anywhere else are not.
        {"\U0001F3F4\U000E0067\U000E0062\U000E007F", {}},
        {"x\U000E0067", {{1, 4, 0xE0067}}},
    };
    for (const auto& [text, hidden] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(FindHiddenCharacters(text), hidden);
    }
    // The mark is "U+" followed by at least four uppercase hex digits, five where the code needs
    // them.
    EXPECT_EQ(HiddenCharacterMark(0), "U+0000");
    EXPECT_EQ(HiddenCharacterMark(0x200B), "U+200B");
    EXPECT_EQ(HiddenCharacterMark(0xE007F), "U+E007F");
}

} // namespace
} // namespace qn
