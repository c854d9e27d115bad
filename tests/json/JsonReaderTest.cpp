// SPDX-License-Identifier: GPL-3.0-or-later
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json/FloatText.h"
#include "json/JsonPool.h"
#include "json/JsonReader.h"
#include "json/TJSONData.h"

namespace qn {
namespace {

using namespace std::literals;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

/// One scalar in the dump: numbers carry their class (7 Integer, 7L Int64, 7Q QWord,
/// ~7 Float), strings are quoted with their bytes as they are.
void dumpScalar(const TJSONData& value, std::string& out) {
    // Only numbers need their kind read to choose a suffix; each other value type prints directly.
    // A kind that none of the four inner cases names writes nothing.
    switch (value.ValueType()) {
    case JsonType::Number: {
        const auto& number = static_cast<const TJSONNumber&>(value);
        switch (number.NumberKind()) {
        case JsonNumberKind::Integer:
            out += std::to_string(value.ToInteger());
            return;
        case JsonNumberKind::Int64:
            out += std::to_string(value.ToInt64()) + "L";
            return;
        case JsonNumberKind::QWord:
            out += std::to_string(static_cast<const TJSONQWordNumber&>(value).Value()) + "Q";
            return;
        case JsonNumberKind::Float: {
            // std::to_chars with no format writes the shortest digits that read back as the same
            // double, choosing e.g. "100" over "1e+02", and "inf" for infinity; 32 bytes hold any
            // of these.
            char buffer[32];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.ToFloat());
            out += "~" + std::string(buffer, result.ptr);
            return;
        }
        }
        return;
    }
    case JsonType::String:
        // The bytes go in unescaped, so a quote or line break inside a value appears raw in the
        // dump.
        out += "\"" + value.ToText() + "\"";
        return;
    case JsonType::Boolean:
        out += value.ToBoolean() ? "true" : "false";
        return;
    case JsonType::Null:
        out += "null";
        return;
    default:
        out += "?";
    }
}

/// The whole tree in one line, member names bare: {a:[1,~0.5],b:"x"}; "none" for no tree.
std::string dump(const TJSONData* root) {
    // Walks the tree with its own stack of open containers, each paired with the index of its next
    // child. For [1,{}]: "[" is written and pushed; child 0 writes "1"; child 1 writes "," then
    // "{" and pushes; the object's index 0 equals its count, so "}" closes and pops; the array's
    // index 2 equals its count, so "]" closes it.
    if (root == nullptr) {
        return "none";
    }
    struct Open {
        const TJSONData* container;
        int next;
    };
    std::vector<Open> stack;
    std::string out;
    const auto start = [&](const TJSONData& value) {
        if (!value.IsContainer()) {
            dumpScalar(value, out);
            return;
        }
        out += value.AsObject() != nullptr ? '{' : '[';
        stack.push_back(Open{&value, 0});
    };
    start(*root);
    while (!stack.empty()) {
        const TJSONData& container = *stack.back().container;
        // The index is copied out and the entry advanced before start can push; container refers
        // into the tree, not into the vector, so a push_back that moves the vector's entries
        // leaves both valid.
        const int index = stack.back().next++;
        if (index == container.Count()) {
            out += container.AsObject() != nullptr ? '}' : ']';
            stack.pop_back();
            continue;
        }
        if (index > 0) {
            out += ',';
        }
        // Member names go out bare with no quoting, so an empty name gives ":1", as {"":1} shows.
        if (const TJSONObject* object = container.AsObject()) {
            out += object->MemberName(index);
            out += ':';
        }
        start(*container.Item(index));
    }
    return out;
}

// ParseJson gives no tree for a text holding no value, and that dumps as "none".
std::string parsed(std::string_view text) {
    return dump(ParseJson(text).get());
}

// A text and the dump of the tree it must give.
struct GoodCase {
    std::string_view text;
    std::string_view tree;
};

// The lenient rules, what is ignored, and how values nest.
const GoodCase kGoodCases[] = {
    {"", "none"},
    {" \r\n\t \n", "none"},
    {"{} trailing words", "{}"},
    {"[1] #", "[1]"},
    {"[1]]]", "[1]"},
    {"1 2", "1"},
    {"1]", "1"},
    {"{'a': 'b'}", "{a:\"b\"}"},
    {"{a: 1}", "{a:1}"},
    {"{_a1_B: 1, Z: 2}", "{_a1_B:1,Z:2}"},
    {"[TRUE, Null, fAlse]", "[true,null,false]"},
    {"nULL", "null"},
    {"[007, .5, -.5, 1.e2, 1e2]", "[7,~0.5,~-0.5,~100,~100]"},
    {"[.e5, -.e5, 1E+2, 1e-2, -0, -0.0]", "[~0,~-0,~100,~0.01,0,~-0]"},
    {"[1e400, -1e400, 1e-400, -1e-400]", "[~inf,~-inf,~0,~-0]"},
    {"\t{\"a\":{\"b\":[]},\"c\":[{},[[]]],\"d\":{}}\n", "{a:{b:[]},c:[{},[[]]],d:{}}"},
    {"[1,\"two\",{\"three\":[3]},null]", "[1,\"two\",{three:[3]},null]"},
    {"{\"\":1}", "{:1}"},
    {"\r\n[\r1\r\n,\n2\r]", "[1,2]"},
};

TEST(JsonReader, BuildsTheTreeOfTheFirstValue) {
    for (const GoodCase& c : kGoodCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parsed(c.text), c.tree);
    }
}

// Declared ahead because the zero-byte checks below call it, while its definition follows
// placeNamed.
void expectPlaceOfMessage(std::string_view text, std::string_view message);

// The sv literals keep every byte after an embedded zero, where a plain const char* would end the
// view at the first one. Outside strings a zero byte ends the text, so "[1,\0 2]" is an array cut
// off and is reported like any other end of text, at pos 0.
TEST(JsonReader, StopsAtAZeroByte) {
    const GoodCase cases[] = {
        {"\0[1]"sv, "none"},
        {"[1]\0garbage"sv, "[1]"},
        {"12\0x"sv, "12"},
        {"\"a\\u0000b\""sv, "\"a\0b\""sv},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parsed(c.text), c.tree);
    }
    EXPECT_THAT(
        [] { (void)ParseJson("[1,\0 2]"sv); },
        ThrowsMessage<EJSONParser>(StrEq("Error at line 1, Pos 0: Unexpected EOF encountered.")));
    // Inside a string the zero byte is named, where it is, instead of a string that
    // seems to run off the end of the text.
    const std::pair<std::string_view, std::string_view> inStrings[] = {
        {"\"ab\0cd\""sv, "line 1, pos 3"},
        {"[\n 'x\\\0'"sv, "line 2, pos 4"},
        {"\"\\u00\0\""sv, "line 1, pos 5"},
    };
    for (const auto& [text, place] : inStrings) {
        SCOPED_TRACE(place);
        const std::string message = "Zero byte (NUL) in a string at " + std::string(place) +
                                    ": the text ends there; a string writes it as \\u0000";
        EXPECT_THAT([text] { (void)ParseJson(text); },
                    ThrowsMessage<EScannerError>(StrEq(message)));
        expectPlaceOfMessage(text, message);
    }
}

// The text after the first value is ignored, but its place is told, so that nothing
// the user cannot see gets dropped without a word.
TEST(JsonReader, TellsWhereTheTextGoesOnAfterTheFirstValue) {
    struct Case {
        std::string_view text;
        std::size_t offset;
        std::int64_t line;
    };
    const Case cases[] = {
        {"{}", 2, 1},    {"{} \t\r\n\n", 7, 3},         {"{\"a\": 1}\n{\"b\": 2}\n", 9, 2},
        {"1 2", 2, 1},   {"[\n1\n]\r\n\r\n  x", 11, 5}, {"\"s\"\0"sv, 3, 1},
        {"true,", 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Filled with 99 so that a field the reader left alone would fail the checks.
        TTextAfterValue after{99, 99};
        ASSERT_NE(ParseJson(c.text, {}, &after), nullptr);
        EXPECT_EQ(after.offset, c.offset);
        EXPECT_EQ(after.line, c.line);
    }
    // With no value the structure keeps what it held.
    TTextAfterValue untouched{5, 7};
    EXPECT_EQ(ParseJson(" \n ", {}, &untouched), nullptr);
    EXPECT_EQ(untouched.offset, 5u) << "no value, nothing told";
}

// Boundaries of the integer classes; everything beyond them is a double.
const GoodCase kNumbers[] = {
    {"0", "0"},
    {"-0", "0"},
    {"2147483647", "2147483647"},
    {"2147483648", "2147483648L"},
    {"-2147483647", "-2147483647"},
    {"-2147483648", "-2147483648L"},
    {"4294967297", "4294967297L"},
    {"9223372036854775807", "9223372036854775807L"},
    {"9223372036854775808", "9223372036854775808Q"},
    {"18446744073709551615", "18446744073709551615Q"},
    {"18446744073709551616", "~18446744073709551616"},
    {"-9223372036854775808", "-9223372036854775808L"},
    {"-9223372036854775809", "~-9223372036854775808"},
    {"00000000000000000000000042", "42"},
    {"-000000000000000000000002147483648", "-2147483648L"},
    {"000000000000000000018446744073709551615", "18446744073709551615Q"},
    {"1.0", "~1"},
    {"1e0", "~1"},
    {"123456789012345678901234567890", "~1.2345678901234568e+29"},
};

// Places count the mark's three bytes: after it, {"a":1} and its line break end at 3 + 7 + 1 = 11,
// and the "]" that "[1,]" reports at Pos 4 without a mark is at Pos 7 with one.
TEST(JsonReader, SkipsAByteOrderMarkAndCountsItsBytesInPlaces) {
    const std::string_view bom = "\xEF\xBB\xBF";
    TTextAfterValue after;
    EXPECT_EQ(dump(ParseJson(std::string(bom) + "{\"a\":1}\n", {}, &after).get()), "{a:1}");
    EXPECT_EQ(after.offset, 11u);
    EXPECT_THAT([&] { (void)ParseJson(std::string(bom) + "[1,]"); },
                ThrowsMessage<EJSONParser>(
                    StrEq("Error at line 1, Pos 7: Unexpected token (]) encountered.")));
    EXPECT_EQ(ParseJson(std::string(bom) + " \n"), nullptr) << "a mark and no value";
    // Only at the start: anywhere else it is a character like any other.
    EXPECT_THROW((void)ParseJson(std::string(" ") + std::string(bom) + "1"), EScannerError);
    EXPECT_EQ(dump(ParseJson("\"" + std::string(bom) + "\"").get()),
              "\"" + std::string(bom) + "\"");
}

// pos is the byte where the first bad sequence starts within its line. In {"x":"caf\xC3Q"} the cut
// lead byte \xC3 is byte 9; in the last case the escape takes bytes 2 to 7 and the plain words run
// to 16, so \xE9 is at 17.
TEST(JsonReader, TellsOfTheFirstByteThatIsNotUtf8AndKeepsIt) {
    struct Case {
        std::string_view text;
        std::int64_t line; // 0: all UTF-8
        std::int64_t pos;
    };
    const Case cases[] = {
        {"[\"caf\xC3\xA9\", \"\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\", '\xED\x9F\xBF'] ", 0,
         0},
        {"{\"x\":\"caf\xC3Q\"}", 1, 9},          // a cut character
        {"{\"x\":\"caf\xC3\"}", 1, 9},           // cut by the string's end
        {"[\"a\",\n \"\xA9\"]", 2, 2},           // a lone continuation byte
        {"[\"ok\",\r\n\"x\n\xE9t\xE9\"]", 3, 0}, // Latin-1, in a string over lines
        {"[\"\xC0\x80\"]", 1, 2},                // an overlong form
        {"[\"\xE0\x80\x80\"]", 1, 2},
        {"[\"\xF0\x80\x80\x80\"]", 1, 2},
        {"[\"\xED\xA0\x80\"]", 1, 2},     // a surrogate
        {"[\"\xF4\x90\x80\x80\"]", 1, 2}, // above U+10FFFF
        {"[\"\xF5\x80\x80\x80\xFF\"]", 1, 2},
        {"{\"n\xE9\":1, \"\xFF\":2}", 1, 3},   // a name; the first byte is named
        {"[\"\\u00e9 abcdefgh\xE9\"]", 1, 17}, // after an escape, past a word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TTextAfterValue after;
        const auto root = ParseJson(c.text, {}, &after);
        // The text is still read; a byte that is not UTF-8 only sets the place, and the string
        // keeps it, as the dump after the loop shows.
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(after.invalidUtf8Line, c.line);
        EXPECT_EQ(after.invalidUtf8Pos, c.pos);
        // The whole-text check agrees with the reader's.
        EXPECT_EQ(IsUtf8(c.text), c.line == 0);
    }
    EXPECT_EQ(dump(ParseJson("\"caf\xC3Q\"").get()), "\"caf\xC3Q\"") << "the bytes as they are";
    TTextAfterValue after;
    ASSERT_NE(ParseJsonLines("1\n\"\xFF\"\n", TJsonLinesMode::Detect, {}, after), nullptr);
    EXPECT_EQ(after.invalidUtf8Line, 2);
}

// The table pins each class's edges: 2147483647 is an Integer while -2147483648 already goes to
// Int64, values above the Int64 maximum up to 18446744073709551615 are QWord, and anything past
// that is a double (-9223372036854775809 rounds to -9223372036854775808). Leading zeros change
// neither value nor class.
TEST(JsonReader, ClassifiesNumbers) {
    for (const GoodCase& c : kNumbers) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parsed(c.text), c.tree);
    }
}

// A token of 256 characters or more is refused, quoted to 80 characters, with Pos just after it:
// 300 digits end at Pos 300. For "[." and 254 fives the token becomes "0." and 254 fives, 256
// characters, ending at byte 256 before the "]". The last two checks show 255-character tokens are
// read.
TEST(JsonReader, NumberTokensOf256CharactersAreRefused) {
    const std::string digits300(300, '7');
    EXPECT_THAT(
        [&] { (void)ParseJson(digits300); },
        ThrowsMessage<EJSONParser>(StrEq("Error at line 1, Pos 300: Number is not an integer "
                                         "or real number: " +
                                         std::string(80, '7') + "...")));
    // The "0" put in front of ".5..." counts: the token text is 256 characters long.
    const std::string dotted = "[." + std::string(254, '5') + "]";
    EXPECT_THAT([&] { (void)ParseJson(dotted); },
                ThrowsMessage<EJSONParser>(
                    StrEq("Error at line 1, Pos 256: Number is not an integer or real number: 0." +
                          std::string(78, '5') + "...")));
    EXPECT_EQ(parsed(std::string(255, '1')), "~1.1111111111111111e+254");
    EXPECT_EQ(parsed("0." + std::string(252, '0') + "1"), "~1e-253");
}

struct TextCase {
    std::string_view text;
    std::string_view value;
};

const TextCase kStrings[] = {
    {R"("\"\'\/\\\b\f\n\r\t")", "\"'/\\\b\f\n\r\t"},
    {R"('it\'s "so"')", "it's \"so\""},
    {R"("it's")", "it's"},
    {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
    {R"("\u4e2d\u6587")", "\xE4\xB8\xAD\xE6\x96\x87"},
    {R"("\u0041\ud83d\ude00")", "A\xF0\x9F\x98\x80"},
    {R"("\u0000")", "\0"sv},
    {R"("\u00e9\u00E9\u07FF\u0800\uFFFF")", "\xC3\xA9\xC3\xA9\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
    {R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF"},
    // A surrogate outside a pair keeps its three-byte form, so that it is written back.
    {R"("a\ud800b")", "a\xED\xA0\x80"
                      "b"},
    {R"("a\udc00b")", "a\xED\xB0\x80"
                      "b"},
    {R"("\uDBFF")", "\xED\xAF\xBF"},
    {R"("\ud83d\ud83d\ude00")", "\xED\xA0\xBD\xF0\x9F\x98\x80"},
    {R"("\ud83d\u0041")", "\xED\xA0\xBD"
                          "A"},
    {R"("\ud83d\n")", "\xED\xA0\xBD\n"},
    {R"("\ude00\ud83d")", "\xED\xB8\x80\xED\xA0\xBD"},
    {R"("\ud83d\\ude00")", "\xED\xA0\xBD\\ude00"},
    {"\"raw\t\x01\x1f\r\n\xC3\xA9\x7f\"", "raw\t\x01\x1f\r\n\xC3\xA9\x7f"},
    {R"("a long run of plain text before \t and a long one after the escape")",
     "a long run of plain text before \t and a long one after the escape"},
};

TEST(JsonReader, DecodesStrings) {
    for (const TextCase& c : kStrings) {
        SCOPED_TRACE(c.text);
        const std::unique_ptr<TJSONData> value = ParseJson(c.text);
        ASSERT_NE(value, nullptr);
        ASSERT_EQ(value->ValueType(), JsonType::String);
        EXPECT_EQ(value->ToText(), c.value);
    }
}

TEST(JsonReader, KeepsAnEscapedNameApartFromTheEscapedValueAfterIt) {
    EXPECT_EQ(parsed(R"({"k\u0031\n": "v\t", "\u006b2": ["\"", 'x\'']})"),
              "{k1\n:\"v\t\",k2:[\"\"\",\"x'\"]}");
}

// A text and the exact message of the fault it must raise.
struct FailureCase {
    std::string_view text;
    std::string_view message;
};

// Line and pos of the offending byte; lines end at LF, CR and CR LF.
const FailureCase kScannerErrors[] = {
    {"1x", "Invalid character at line 1, pos 1: 'x'"},
    {"/", "Invalid character at line 1, pos 0: '/'"},
    {"[1, // note\n2]", "Invalid character at line 1, pos 4: '/'"},
    {"[\n1,\n2,  #", "Invalid character at line 3, pos 4: '#'"},
    {"[\n1,\n2,  #\n", "Invalid character at line 3, pos 4: '#'"},
    {"[1,\r\n2,\r\n  #\r\n", "Invalid character at line 3, pos 2: '#'"},
    {"[1,\r2,\r  #", "Invalid character at line 3, pos 2: '#'"},
    {"[\n\r#", "Invalid character at line 3, pos 0: '#'"},
    {"[\r\r\n#", "Invalid character at line 3, pos 0: '#'"},
    {"[\"a\nb\", #]", "Invalid character at line 2, pos 4: '#'"},
    {"['a\r\nb', #]", "Invalid character at line 2, pos 4: '#'"},
    {"[\"a\rb\", #]", "Invalid character at line 2, pos 4: '#'"},
    {"[\f1]", "Invalid character at line 1, pos 1: '\f'"},
    {"[\v1]", "Invalid character at line 1, pos 1: '\v'"},
    {"[\x80]", "Invalid character at line 1, pos 1: '\x80'"},
    {"+1", "Invalid character at line 1, pos 0: '+'"},
    {"{\"a\"=1}", "Invalid character at line 1, pos 4: '='"},
    // Numbers.
    {"[-]", "Invalid character at line 1, pos 2: ']'"},
    {"--1", "Invalid character at line 1, pos 1: '-'"},
    {"-", "Invalid character at line 1, pos 1: ''"},
    {"[1.]", "Invalid character at line 1, pos 2: '.'"},
    {"1.", "Invalid character at line 1, pos 1: '.'"},
    {".", "Invalid character at line 1, pos 0: '.'"},
    {"-.x", "Invalid character at line 1, pos 1: '.'"},
    {"1.5.3", "Invalid character at line 1, pos 3: '.'"},
    {"1ex", "Invalid character at line 1, pos 2: 'x'"},
    {"1e+]", "Invalid character at line 1, pos 3: ']'"},
    {"1e", "Invalid character at line 1, pos 2: ''"},
    {"1e-", "Invalid character at line 1, pos 3: ''"},
    {"0x10", "Invalid character at line 1, pos 1: 'x'"},
    {"[1:2]", "Invalid character at line 1, pos 2: ':'"},
    {"[\n  12a]", "Invalid character at line 2, pos 4: 'a'"},
    // Escapes.
    {R"("\x")", "Invalid character at line 1, pos 2: 'x'"},
    {R"("\U0041")", "Invalid character at line 1, pos 2: 'U'"},
    {R"("\u12G4")", "Invalid character at line 1, pos 5: 'G'"},
    {R"("\ud83d\uZZZZ")", "Invalid character at line 1, pos 9: 'Z'"},
    {"\"\\\n\"", "Invalid character at line 1, pos 2: '\n'"},
    // The text ends inside a string: the line where the string began.
    {"\"abc", "string exceeds end of line 1"},
    {"[\n\n'abc\n\ndef", "string exceeds end of line 3"},
    {"'abc\"", "string exceeds end of line 1"},
    {"\"abc\\", "string exceeds end of line 1"},
    {"\"\\u12", "string exceeds end of line 1"},
};

/// The line and pos a message names ("line N, pos P"; "end of line N" is pos 0).
std::pair<std::int64_t, std::int64_t> placeNamed(std::string_view message) {
    const std::size_t at = message.find("line ") + 5;
    std::int64_t line = 0;
    const char* end =
        std::from_chars(message.data() + at, message.data() + message.size(), line).ptr;
    std::int64_t pos = 0;
    const std::size_t posAt = message.find("os ", static_cast<std::size_t>(end - message.data()));
    if (posAt != std::string_view::npos) {
        std::from_chars(message.data() + posAt + 3, message.data() + message.size(), pos);
    }
    return {line, pos};
}

/// The error carries the place its message names, for the text view to show.
void expectPlaceOfMessage(std::string_view text, std::string_view message) {
    // Scanner and grammar faults are both caught here as EParserError; a text that parses fails
    // outright.
    try {
        (void)ParseJson(text);
        ADD_FAILURE() << "parsed";
    } catch (const EParserError& e) {
        EXPECT_EQ(std::pair(e.Line(), e.Pos()), placeNamed(message));
    }
}

// Scanner faults name the offending byte itself: "1x" fails at pos 1 on 'x'. At the end of the
// text the quoted character is empty and pos is the text's length, as "-" at pos 1 and "1e-" at
// pos 3 show.
TEST(JsonReader, ReportsScannerErrors) {
    for (const FailureCase& c : kScannerErrors) {
        SCOPED_TRACE(c.text);
        EXPECT_THAT([&] { (void)ParseJson(c.text); },
                    ThrowsMessage<EScannerError>(StrEq(std::string(c.message))));
        expectPlaceOfMessage(c.text, c.message);
    }
}

// The cursor stands after the offending token; at the end of the text pos is 0.
const FailureCase kGrammarErrors[] = {
    {"{true: 1}", "Error at line 1, Pos 5: Expected element name, got token \"True\""},
    {"{TRUE: 1}", "Error at line 1, Pos 5: Expected element name, got token \"True\""},
    {"{1 :2}", "Error at line 1, Pos 2: Expected element name, got token \"1\""},
    {"{[]: 2}", "Error at line 1, Pos 2: Expected element name, got token \"[\""},
    {"{,}", "Error at line 1, Pos 2: Expected element name, got token \",\""},
    {"{", "Error at line 1, Pos 0: Expected element name, got token \"EOF\""},
    {"{\"a\":1,", "Error at line 1, Pos 0: Expected element name, got token \"EOF\""},
    {"[1,]", "Error at line 1, Pos 4: Unexpected token (]) encountered."},
    {"{\"a\":1,}", "Error at line 1, Pos 8: Unexpected token (}) encountered."},
    {"[1 2]", "Error at line 1, Pos 4: Expected comma (,) or square bracket (]), got token \"2\"."},
    {"[1 .5]",
     "Error at line 1, Pos 5: Expected comma (,) or square bracket (]), got token \"0.5\"."},
    {"[\"x\" 'y']",
     "Error at line 1, Pos 8: Expected comma (,) or square bracket (]), got token \"y\"."},
    {"[1}", "Error at line 1, Pos 3: Expected comma (,) or square bracket (]), got token \"}\"."},
    {"{\"a\":1 \"b\":2}",
     "Error at line 1, Pos 10: Expected comma (,) or curly brace (}), got token \"b\"."},
    {"{\"a\":1]",
     "Error at line 1, Pos 7: Expected comma (,) or curly brace (}), got token \"]\"."},
    {"[:]", "Error at line 1, Pos 2: Unexpected token (:) encountered."},
    {"[1,:]", "Error at line 1, Pos 4: Unexpected token (:) encountered."},
    {"[,1]", "Error at line 1, Pos 2: Unexpected token (,) encountered."},
    {"]", "Error at line 1, Pos 1: Unexpected token (]) encountered."},
    {"[abc]", "Error at line 1, Pos 4: Unexpected token (abc) encountered."},
    {"truex", "Error at line 1, Pos 5: Unexpected token (truex) encountered."},
    {"{\"a\":}", "Error at line 1, Pos 6: Unexpected token (}) encountered."},
    {"{\"a\" 1}", "Error at line 1, Pos 6: Expected colon (:), got token \"1\"."},
    {"{a null}", "Error at line 1, Pos 7: Expected colon (:), got token \"Null\"."},
    {"{\"a\"", "Error at line 1, Pos 0: Expected colon (:), got token \"EOF\"."},
    {"[", "Error at line 1, Pos 0: Unexpected EOF encountered."},
    {"[1", "Error at line 1, Pos 0: Expected comma (,) or square bracket (]), got token \"EOF\"."},
    {"{\"a\":", "Error at line 1, Pos 0: Unexpected EOF encountered."},
    // The line at the end of the text counts every line break before it.
    {"[\n", "Error at line 2, Pos 0: Unexpected EOF encountered."},
    {"[1,\r\n  ", "Error at line 2, Pos 0: Unexpected EOF encountered."},
    {"[1,\n 2 3]",
     "Error at line 2, Pos 4: Expected comma (,) or square bracket (]), got token \"3\"."},
    {"[\"a\nbc\" 1]",
     "Error at line 2, Pos 5: Expected comma (,) or square bracket (]), got token \"1\"."},
};

TEST(JsonReader, ReportsGrammarErrors) {
    for (const FailureCase& c : kGrammarErrors) {
        SCOPED_TRACE(c.text);
        EXPECT_THAT([&] { (void)ParseJson(c.text); },
                    ThrowsMessage<EJSONParser>(StrEq(std::string(c.message))));
        expectPlaceOfMessage(c.text, c.message);
    }
}

std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// At most 80 characters of a token are quoted, then "..." when cut. Characters are counted by
// their UTF-8 lead byte, so 80 two-byte characters (160 bytes) are quoted whole. In "\xF0" and 100
// "\x80" bytes the lead byte claims four bytes as one character and 79 lone bytes follow, so the
// quote holds \xF0 and 82 continuation bytes. Pos text.size() - 1 is after the closing quote,
// before "]".
TEST(JsonReader, QuotesAtMostEightyCharactersOfAToken) {
    const std::string x80(80, 'x');
    const std::string e80 = repeated("\xC3\xA9", 80);
    const std::string clef80 = repeated("\xF0\x9D\x84\x9E", 80);
    struct Case {
        std::string token; // a string's content
        std::string quoted;
    };
    const Case cases[] = {
        {x80, x80},
        {x80 + "y", x80 + "..."},
        {std::string(1'000'000, 'z'), std::string(80, 'z') + "..."},
        // Cut between characters, never inside one.
        {e80, e80},
        {e80 + "\xC3\xA9", e80 + "..."},
        {clef80 + "!", clef80 + "..."},
        // Bytes that are not UTF-8 still count, so the quote stays short.
        {std::string(100, '\x80'), std::string(80, '\x80') + "..."},
        {"\xF0" + std::string(100, '\x80'), "\xF0" + std::string(82, '\x80') + "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quoted.substr(0, 8));
        const std::string text = "[1 \"" + c.token + "\"]";
        EXPECT_THAT([&] { (void)ParseJson(text); },
                    ThrowsMessage<EJSONParser>(
                        StrEq("Error at line 1, Pos " + std::to_string(text.size() - 1) +
                              ": Expected comma (,) or square bracket (]), got token \"" +
                              c.quoted + "\".")));
    }
    // Identifiers and numbers are cut the same way.
    const std::string word(81, 'w');
    // 81 letters after "[" end at byte 82; "{" and 90 digits end at 91.
    EXPECT_THAT([&] { (void)ParseJson("[" + word + "]"); },
                ThrowsMessage<EJSONParser>(StrEq("Error at line 1, Pos 82: Unexpected token (" +
                                                 word.substr(0, 80) + "...) encountered.")));
    EXPECT_THAT([&] { (void)ParseJson("{" + std::string(90, '1') + " :1}"); },
                ThrowsMessage<EJSONParser>(StrEq("Error at line 1, Pos 91: Expected element name, "
                                                 "got token \"" +
                                                 std::string(80, '1') + "...\"")));
}

// Here Pos is the repeated name's opening quote, not the end of a token: in {"a":1,"a":2} that is
// byte 7. In manyMembers the members m0 to m9 take 7 bytes each and m10 to m39 take 9, so after
// "{" the repeated "m7" starts at 1 + 70 + 270 = 341.
TEST(JsonReader, RefusesDuplicateMembersWhenTheValueStarts) {
    const std::string manyMembers = [] {
        std::string text = "{";
        for (int i = 0; i < 40; ++i) {
            text += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        }
        return text + "\"m7\":0}";
    }();
    // At the repeated name's place.
    const FailureCase cases[] = {
        {"{\"a\":1,\"a\":2}", "Error at line 1, Pos 7: Duplicate object member: \"a\""},
        {"{a:1,'a':2}", "Error at line 1, Pos 5: Duplicate object member: \"a\""},
        {"{\"a\":1,\r\n  \"b\":{},\n\n \"a\"\n:\n\"x\"}",
         "Error at line 4, Pos 1: Duplicate object member: \"a\""},
        // Found as soon as the container value opens, before its faulty content.
        {"[{\"x\":{},\"x\":[", "Error at line 1, Pos 9: Duplicate object member: \"x\""},
        {manyMembers, "Error at line 1, Pos 341: Duplicate object member: \"m7\""},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_THAT([&] { (void)ParseJson(c.text); },
                    ThrowsMessage<EJSONParser>(StrEq(std::string(c.message))));
        expectPlaceOfMessage(c.text, c.message);
    }
    // Names may repeat across separate objects, and "A" and "a" are distinct names.
    EXPECT_EQ(parsed("[{\"a\":1},{\"a\":2},{\"A\":3,\"a\":4}]"), "[{a:1},{a:2},{A:3,a:4}]");
}

/// Puts `cls` into `slot` for one test and the previous class back afterwards.
class RegisteredClass {
public:
    // Reads the slot's current class before registering cls, so the destructor can put it back;
    // copying is deleted so the restore runs once.
    RegisteredClass(JsonValueSlot slot, const TJSONClass& cls)
        : m_slot(slot), m_previous(RegisteredValueClass(slot)) {
        RegisterValueClass(slot, &cls);
    }
    RegisteredClass(const RegisteredClass&) = delete;
    RegisteredClass& operator=(const RegisteredClass&) = delete;
    ~RegisteredClass() { RegisterValueClass(m_slot, &m_previous); }

private:
    JsonValueSlot m_slot;
    // The destructor registers this class again, so it has to outlive this object.
    const TJSONClass& m_previous;
};

// With the custom class in the Float slot, 0.5 is made through it while the integer 1 keeps its
// own class.
TEST(JsonReader, MakesFloatsThroughTheRegistry) {
    const RegisteredClass custom(JsonValueSlot::Float, TJSONFloatNumberCustom::ClassType());
    const std::unique_ptr<TJSONData> root = ParseJson("[0.5, 1]");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(&root->Item(0)->ClassOf(), &TJSONFloatNumberCustom::ClassType());
    EXPECT_EQ(&root->Item(1)->ClassOf(), &TJSONIntegerNumber::ClassType());
}

// Levels alternate: even ones open with "[" and odd ones with "{\"k\":". Closers are built from
// the deepest level up, so level 999999, odd, closes first with '}' and level 0 last with ']'. Six
// bytes per level cover the longer opener (5) and its closer.
TEST(JsonReader, ReadsAndFreesAMillionLevelsAndFailsCleanlyAtTheBottom) {
    constexpr std::size_t kDepth = 1'000'000;
    std::string text;
    text.reserve(kDepth * 6 + 8);
    for (std::size_t i = 0; i < kDepth; ++i) {
        text += i % 2 == 0 ? "[" : "{\"k\":";
    }
    text += "1";
    std::string closers;
    for (std::size_t i = kDepth; i-- > 0;) {
        closers += i % 2 == 0 ? ']' : '}';
    }
    std::unique_ptr<TJSONData> root = ParseJson(text + closers);
    ASSERT_NE(root, nullptr);
    std::size_t depth = 0;
    for (const TJSONData* v = root.get(); v->IsContainer(); v = v->Item(0)) {
        ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    // Frees the million-level tree; the text without closers then fails after the innermost "1",
    // and all that was built goes with the exception.
    root.reset();
    // The same text cut short: everything built so far goes with the error.
    EXPECT_THAT([&] { (void)ParseJson(text); },
                ThrowsMessage<EJSONParser>(::testing::HasSubstr("got token \"EOF\".")));
}

// --- TextToDouble -----------------------------------------------------------------------

struct DoubleCase {
    std::string_view text;
    double value;
};

const DoubleCase kDoubles[] = {
    {"0.1", 0x1.999999999999ap-4},
    {".5", 0.5},
    {"-.5", -0.5},
    {"1.", 1.0},
    {"1.e2", 100.0},
    {"0000.5E+1", 5.0},
    {"1.7976931348623157e308", std::numeric_limits<double>::max()},
    {"1.7976931348623158e308", std::numeric_limits<double>::max()},
    {"1.7976931348623159e308", std::numeric_limits<double>::infinity()},
    {"-1e400", -std::numeric_limits<double>::infinity()},
    {"1e99999999999999999999", std::numeric_limits<double>::infinity()},
    {"0.0000001e99999999999999999999", std::numeric_limits<double>::infinity()},
    {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
    {"2.4703282292062328e-324", std::numeric_limits<double>::denorm_min()},
    {"2.4703282292062327e-324", 0.0},
    {"1e-99999999999999999999", 0.0},
    {"100000000000e-400", 0.0},
    {"0e99999999999999", 0.0},
    {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
    {"2.2250738585072012e-308", 0x1p-1022},
    {"9007199254740993", 9007199254740992.0},
    {"9007199254740995", 9007199254740996.0},
    // Exactly halfway between 1 and the next double (ties to even), and just above it.
    {"1.00000000000000011102230246251565404236316680908203125", 1.0},
    {"1.000000000000000111022302462515654042363166809082031250001", 0x1.0000000000001p0},
    {"0.1000000000000000055511151231257827021181583404541015625", 0.1},
};

// Compared bit for bit, so a result one unit off in the last place, or a zero of the wrong sign,
// fails; the 42 beforehand shows a missing write. The table covers rounding near the largest
// finite value (…158e308 still rounds down, …159e308 overflows), the smallest subnormal and its
// halfway point, and ties to even.
TEST(TextToDouble, ReadsTheNearestDouble) {
    for (const DoubleCase& c : kDoubles) {
        SCOPED_TRACE(c.text);
        double value = 42.0;
        ASSERT_TRUE(TextToDouble(c.text, value));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(c.value))
            << value;
    }
}

// signbit is needed because -0.0 == 0.0 compares true.
TEST(TextToDouble, KeepsTheSignOfZeros) {
    for (const std::string_view text : {"-0", "-0.0e5", "-1e-400"}) {
        double value = 1.0;
        ASSERT_TRUE(TextToDouble(text, value));
        EXPECT_TRUE(value == 0.0 && std::signbit(value)) << text;
    }
}

// A refused text leaves value untouched. TextToDouble takes "1." and "1.e2", which the reader's
// scanner refuses, yet refuses ".e5", which the reader reads as 0.
TEST(TextToDouble, RefusesWhatIsNotADecimalNumber) {
    for (const std::string_view text :
         {"", "-", ".", "-.", "+1", "1e", "1e+", "e5", ".e5", "-.e5", "1.2.3", " 1", "1 ", "inf",
          "-nan", "0x10", "1,5", "1e5.0", "--1"}) {
        double value = 42.0;
        EXPECT_FALSE(TextToDouble(text, value)) << text;
        EXPECT_EQ(value, 42.0) << text;
    }
}

// Each element adds 13 bytes, so the text passes 3 MiB but not 4 MiB; every report is at or past
// its mebibyte and the reports grow, the last being the full size. A listener that throws ends the
// parse with its own exception type, and every pool block comes back.
TEST(JsonReaderProgress, ReportsEveryMebibyteAndStopsWhenTheListenerThrows) {
    std::string text = "[";
    while (text.size() < 3'500'000) {
        text += "\"0123456789\",";
    }
    text += "0]";
    std::vector<std::size_t> reports;
    const auto value = ParseJson(text, [&](std::size_t read) { reports.push_back(read); });
    ASSERT_NE(value, nullptr);
    ASSERT_EQ(reports.size(), 4u); // three whole mebibytes and the end
    for (std::size_t i = 0; i + 1 < reports.size(); ++i) {
        EXPECT_GE(reports[i], (i + 1) << 20);
        EXPECT_LT(reports[i], reports[i + 1]);
    }
    EXPECT_EQ(reports.back(), text.size());

    struct Stop {};
    const std::size_t blocks = JsonPool::BlocksInUse();
    EXPECT_THROW((void)ParseJson(text, [](std::size_t) { throw Stop(); }), Stop);
    EXPECT_EQ(JsonPool::BlocksInUse(), blocks);
}

// --- JSON Lines ------------------------------------------------------------------------------

TEST(JsonLinesReader, TakesValuesOnLinesOfTheirOwnAsRecords) {
    // Always wraps the records in an array even when there are none or one; Detect does so only
    // when a second value starts on a line after the one where the value before it ends.
    constexpr auto kDetect = TJsonLinesMode::Detect;
    constexpr auto kAlways = TJsonLinesMode::Always;
    struct Case {
        std::string_view text;
        TJsonLinesMode mode;
        std::string_view tree;
        bool lines;
        std::size_t offset; // where the text goes on after the value
    };
    // offset follows the single-value rule: in "[1,\n2] 3\n4" the "3" at byte 7 is on the line
    // where the array ends, so the text is one value and goes on at 7.
    const Case cases[] = {
        // the name says JSON Lines: one record, or none
        {"{\"a\":1}\n", kAlways, "[{a:1}]", true, 8},
        {"", kAlways, "[]", true, 0},
        {" \n\n", kAlways, "[]", true, 3},
        // several values, each on a later line: blank lines, CRLF, records over lines
        {"{\"a\":1}\n{\"b\":2}\n", kDetect, "[{a:1},{b:2}]", true, 16},
        {"1\n\n\n2\r\n\r\n3", kDetect, "[1,2,3]", true, 10},
        {"[1,\n2]\n{\"x\":\n\"y\"}", kDetect, "[[1,2],{x:\"y\"}]", true, 17},
        {"\"a\nb\"\n[]", kDetect, "[\"a\nb\",[]]", true, 8},
        // not JSON Lines: one value, or a second one on the line where the first ends
        {"{\"a\":1}\n", kDetect, "{a:1}", false, 8},
        {"{\"a\":1} {\"b\":2}\n", kDetect, "{a:1}", false, 8},
        {"[1,\n2] 3\n4", kDetect, "[1,2]", false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TTextAfterValue after;
        const auto root = ParseJsonLines(c.text, c.mode, {}, after);
        EXPECT_EQ(dump(root.get()), c.tree);
        EXPECT_EQ(after.jsonLines, c.lines);
        EXPECT_EQ(after.offset, c.offset);
    }
    TTextAfterValue after;
    // Detect with no value gives no tree and does not claim JSON Lines.
    EXPECT_EQ(ParseJsonLines(" \n ", kDetect, {}, after), nullptr) << "no value, no records";
    EXPECT_FALSE(after.jsonLines);
}

TEST(JsonLinesReader, AFaultNamesItsRecordAndLine) {
    struct Case {
        std::string_view text;
        TJsonLinesMode mode;
        std::string_view message;
        std::int64_t line;
    };
    const Case cases[] = {
        {"1\n\n{\"a\":2}\n{\"b\" 3}\n", TJsonLinesMode::Detect,
         "Record 3 (line 4): Error at line 4, Pos 6: Expected colon (:), got token \"3\".", 4},
        {"[1,\n2,]\n", TJsonLinesMode::Always,
         "Record 1 (line 1): Error at line 2, Pos 3: Unexpected token (]) encountered.", 2},
        {"1\n2\n\"x", TJsonLinesMode::Detect, "Record 3 (line 3): string exceeds end of line 3", 3},
        {"1\n2 3\n", TJsonLinesMode::Detect,
         "Record 3 (line 2): Error at line 2, Pos 2: the record starts on the line where the "
         "one before it ends; JSON Lines put each record on a line of its own.",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TTextAfterValue after;
        try {
            (void)ParseJsonLines(c.text, c.mode, {}, after);
            ADD_FAILURE() << "no fault";
        } catch (const EParserError& e) {
            EXPECT_STREQ(e.what(), std::string(c.message).c_str());
            EXPECT_EQ(e.Line(), c.line);
        }
    }
    TTextAfterValue after;
    EXPECT_THAT(
        [&] { (void)ParseJsonLines("{}\n{\"a\":1,\"a\":2}", TJsonLinesMode::Detect, {}, after); },
        ThrowsMessage<EJSONParser>(
            StrEq("Record 2 (line 2): Error at line 2, Pos 7: Duplicate object member: \"a\"")));
}

TEST(JsonLinesReader, AnUnfinishedRecordIsNamedWhereItStops) {
    // Not the record after it, nor a line past the end of the text.
    struct Case {
        std::string_view text;
        std::string_view message;
        std::int64_t line;
        std::int64_t pos;
    };
    const Case cases[] = {
        {"{\"a\":1\n{\"b\":2}\n",
         "Record 1 (line 1): Error at line 1, Pos 6: Expected comma (,) or curly brace (}), got "
         "the end of the line.",
         1, 6},
        {"{\"a\":1}\n{\"b\":2\n",
         "Record 2 (line 2): Error at line 2, Pos 6: Expected comma (,) or curly brace (}), got "
         "token \"EOF\".",
         2, 6},
        {"[1]\n[\"x\"\r\n\r\n",
         "Record 2 (line 2): Error at line 2, Pos 4: Expected comma (,) or square bracket (]), "
         "got token \"EOF\".",
         2, 4},
        {"{\"a\":1}\n{\"b\"\n\"c\":3}\n",
         "Record 2 (line 2): Error at line 2, Pos 4: Expected colon (:), got the end of the line.",
         2, 4},
        {"{\"a\":1}\n{\"b\":\n",
         "Record 2 (line 2): Error at line 2, Pos 5: Unexpected EOF encountered.", 2, 5},
        // a fault on the record's own line stays where it is
        {"{\"a\":1}\n{\"b\":2 \"c\":3}\n",
         "Record 2 (line 2): Error at line 2, Pos 10: Expected comma (,) or curly brace (}), got "
         "token \"c\".",
         2, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TTextAfterValue after;
        try {
            (void)ParseJsonLines(c.text, TJsonLinesMode::Always, {}, after);
            ADD_FAILURE() << "no fault";
        } catch (const EParserError& e) {
            EXPECT_STREQ(e.what(), std::string(c.message).c_str());
            EXPECT_EQ(e.Line(), c.line);
            EXPECT_EQ(e.Pos(), c.pos);
        }
    }
}

// offset 21 is the whole text: the mark's 3 bytes and two records of 7 bytes, each followed by CR
// LF.
TEST(JsonLinesReader, SkipsAByteOrderMark) {
    TTextAfterValue after;
    const auto root =
        ParseJsonLines("\xEF\xBB\xBF{\"a\":1}\r\n{\"a\":2}\r\n", TJsonLinesMode::Always, {}, after);
    EXPECT_EQ(dump(root.get()), "[{a:1},{a:2}]");
    EXPECT_TRUE(after.jsonLines);
    EXPECT_EQ(after.offset, 21u);
}

// Events go out as the text is read, so under Detect the first record "[1]" is told before the
// second value shows the text is JSON Lines; Lines comes then, and the final ")" is the Close of
// the records' container. Under Always it comes first. Recorder has no Lines of its own: one value
// reads fine, but records make ReadJsonLinesEvents throw std::logic_error.
TEST(JsonLinesReader, EventsGetTheRecordsContainerOnceTheTextShowsIt) {
    // A receiver that takes no records refuses them; one that does hears Lines once, after
    // the first value when the text showed it only then.
    struct Recorder : IJsonReadEvents {
        std::string log;
        void String(std::string_view, std::string_view v) override { log += std::string(v); }
        void Integer(std::string_view, std::int64_t v) override { log += std::to_string(v); }
        void QWord(std::string_view, std::uint64_t) override {}
        void Float(std::string_view, double) override {}
        void Boolean(std::string_view, bool) override {}
        void Null(std::string_view) override {}
        void Open(std::string_view, JsonType) override { log += '('; }
        void Close(bool /*lineBreak*/) override { log += ')'; }
    };
    struct LinesRecorder final : Recorder {
        void Lines() override { log += 'L'; }
    };
    TTextAfterValue after;
    LinesRecorder lines;
    EXPECT_TRUE(ReadJsonLinesEvents("[1]\n2\n", lines, TJsonLinesMode::Detect, {}, after));
    EXPECT_EQ(lines.log, "(1)L2)");
    LinesRecorder always;
    EXPECT_TRUE(ReadJsonLinesEvents("1", always, TJsonLinesMode::Always, {}, after));
    EXPECT_EQ(always.log, "L1)");
    Recorder plain;
    EXPECT_TRUE(ReadJsonLinesEvents("[1] 2", plain, TJsonLinesMode::Detect, {}, after));
    EXPECT_EQ(plain.log, "(1)");
    EXPECT_THROW(ReadJsonLinesEvents("1\n2", plain, TJsonLinesMode::Detect, {}, after),
                 std::logic_error);
}

// Close comes innermost first. In the first layout the array [1, 2] stays on one line (1), while
// the object "b" and the root each open and close on different lines (B). In "[[1]\n]" the inner
// array closes on its own line and the outer one after a break.
TEST(JsonEventsReader, CloseTellsWhetherALineBreakStoodBetweenTheContainersOwnTokens) {
    // One letter per Close: B when the container's own tokens broke the line, 1 when not;
    // the line breaks inside a container it holds are that one's.
    struct Layouts : IJsonReadEvents {
        std::string log;
        void String(std::string_view, std::string_view) override {}
        void Integer(std::string_view, std::int64_t) override {}
        void QWord(std::string_view, std::uint64_t) override {}
        void Float(std::string_view, double) override {}
        void Boolean(std::string_view, bool) override {}
        void Null(std::string_view) override {}
        void Open(std::string_view, JsonType) override {}
        void Close(bool lineBreak) override { log += lineBreak ? 'B' : '1'; }
    };
    const std::pair<const char*, const char*> cases[] = {
        {"{\n  \"a\": [1, 2],\n  \"b\": {\n  }\n}", "1BB"},
        {"[{\n  \"a\": 1\n}, {}]", "B11"},
        {"[1,\r\n2]", "B"},
        {"[[1]\n]", "1B"},
        {"{\"s\": [\"x\"], \"t\": {\"u\": []}}", "1111"},
    };
    for (const auto& [text, expected] : cases) {
        Layouts layouts;
        EXPECT_TRUE(ReadJsonEvents(text, layouts));
        EXPECT_EQ(layouts.log, expected) << text;
    }
}

} // namespace
} // namespace qn
