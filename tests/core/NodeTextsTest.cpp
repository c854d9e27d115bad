// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/NodeTexts.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

namespace qn {
namespace {

TTreeData record(JsonType type) {
    TTreeData data;
    data.jsonType = type;
    return data;
}

TEST(NodeTexts, TypeNames) {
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
    qword.intValue = -1;
    qword.isQWord = true;
    TTreeData floatNumber = filled(JsonType::Number);
    floatNumber.isFloat = true;
    TTreeData lines = filled(JsonType::String);
    lines.stringValue = "first\r\nsecond\nthird";
    TTreeData falseValue = filled(JsonType::Boolean);
    falseValue.intValue = 0;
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

} // namespace
} // namespace qn
