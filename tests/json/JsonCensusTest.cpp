// SPDX-License-Identifier: GPL-3.0-or-later
#include "json/JsonCensus.h"

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace qn {
namespace {

std::string repeated(std::string_view piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

TEST(JsonCensus, CountsEveryValueAndTheLongTextsOnly) {
    struct Case {
        std::string text;
        std::uint64_t values;
        std::uint64_t longTextBytes;
    };
    const std::string deep = repeated("[", 1000) + "0" + repeated("]", 1000);
    const Case cases[] = {
        {"0", 1, 0},
        {" [ ] ", 1, 0},
        {"[0,0,0,0]", 5, 0},
        {"[[],{},[[]],{ }]", 6, 0},
        {deep, 1001, 0},
        {R"({"a":1,"b":[true,null],"c":{"d":"x"}})", 7, 0},
        // Commas, brackets, quotes and backslashes inside texts separate nothing.
        {R"(["a,b]", "c\"d,[", "e\\", "f"])", 5, 0},
        // Strings beyond 15 bytes take a block: their bytes as they stand after a length,
        // rounded up to 8. Names are stored once per tree and not counted.
        {R"({"0123456789abcdef":"0123456789abcdef","short":"0123456789abcde"})", 3, 24},
        {R"({"0123456789abcdef" :"x","0123456789abcdefg"})", 3, 32},
        {R"(["\"\"\"\"\"\"\"\"\"\""])", 2, 32},
        // A sample cut inside a string counts what it has.
        {R"([1,"abcdefghijklmnopq)", 3, 32},
        // JSON Lines: a value that starts a line after a value is a record; a formatted
        // text's lines start after a separator or with a closing bracket.
        {"{\"a\":1}\n\n[2]\r\n\"s\"\r3\ntrue", 7, 0},
        {"{\n\t\"a\":\n\t\t1\n\t,\"b\": [\n\t\t2\n\t]\n}\n", 4, 0},
        {"\"x\ny\"\n1", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        const JsonCensus census = CountJsonValues(c.text, 15);
        EXPECT_EQ(census.values, c.values);
        EXPECT_EQ(census.longTextBytes, c.longTextBytes);
        EXPECT_EQ(census.bytes, c.text.size());
    }
}

TEST(JsonCensus, ASampleScalesToTheWholeText) {
    const std::string text = "[" + repeated("0,", 99'999) + "0]";
    const JsonCensus whole = CountJsonValues(text, 15);
    const JsonCensus scaled =
        ScaleJsonCensus(CountJsonValues(std::string_view(text).substr(0, 1000), 15), text.size());
    EXPECT_EQ(whole.values, 100'001u);
    EXPECT_NEAR(static_cast<double>(scaled.values), static_cast<double>(whole.values), 1000.0);
    EXPECT_EQ(scaled.bytes, text.size());
    // A sample that is the whole text stays as it is.
    EXPECT_EQ(ScaleJsonCensus(whole, text.size()).values, whole.values);
}

} // namespace
} // namespace qn
