// SPDX-License-Identifier: GPL-3.0-or-later
#include "json/JsonWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "json/JsonReader.h"
#include "json/TJSONData.h"

namespace qn {
namespace {

using namespace std::string_literals;

/// The three layouts of one tree.
struct Layouts {
    // The single-line text WriteCompact produces, with no spaces or line breaks.
    std::string compact;
    // The text WriteFormatted produces: one tab per level, "\n" line breaks and ": " after a name.
    std::string formatted;
    // The text IndentedText produces: spaces per level, "\r\n" line breaks and " : " between a
    // name and its value.
    std::string indented;
};

// Runs all three writers on the same tree, so every test compares the layouts of one value side by
// side.
Layouts writeAll(const TJSONData& value) {
    Layouts texts;
    WriteCompact(value, texts.compact);
    std::string indentation;
    WriteFormatted(value, texts.formatted, indentation);
    // WriteFormatted takes the indentation by reference and lengthens it while it descends; it
    // must be back to its starting value, here empty, when it returns.
    EXPECT_EQ(indentation, "");
    // An indent size of 2 gives the two spaces per level that the expected indented texts use.
    texts.indented = IndentedText(value, 2);
    return texts;
}

class JsonWriter : public ::testing::Test {
protected:
    // Floats are written the way the program writes them.
    void SetUp() override {
        // CreateJSONFloat and the reader make values of whatever class is registered for the Float
        // slot, so each test here starts with TJSONFloatNumberCustom whatever another test left
        // registered.
        RegisterValueClass(JsonValueSlot::Float, &TJSONFloatNumberCustom::ClassType());
    }
};

/// {"a":1,"b":[1,2],"c":{},"d":[],"e":"x/y"}
std::unique_ptr<TJSONObject> exampleObject() {
    auto root = CreateJSONObject();
    root->AddInteger("a", 1);
    auto b = CreateJSONArray();
    b->Add(CreateJSONInteger(1));
    b->Add(CreateJSONInteger(2));
    root->AddMember("b", std::move(b));
    // The empty object and array members cover how each layout writes an empty container that is
    // not the root.
    root->AddMember("c", CreateJSONObject());
    root->AddMember("d", CreateJSONArray());
    root->AddMember("e", CreateJSONString("x/y"));
    return root;
}

TEST_F(JsonWriter, WritesTheExampleObjectInEachLayout) {
    const Layouts texts = writeAll(*exampleObject());
    EXPECT_EQ(texts.compact, R"({"a":1,"b":[1,2],"c":{},"d":[],"e":"x/y"})");
    EXPECT_EQ(texts.formatted, "{\n"
                               "\t\"a\": 1,\n"
                               "\t\"b\": [\n"
                               "\t\t1,\n"
                               "\t\t2\n"
                               "\t],\n"
                               "\t\"c\": {\n"
                               "\t},\n"
                               "\t\"d\": [\n"
                               "\t],\n"
                               "\t\"e\": \"x/y\"\n"
                               "}");
    // In the indented layout an empty member object stays "{}" on one line, while an empty array
    // still opens and closes on separate lines.
    EXPECT_EQ(texts.indented, "{\r\n"
                              "  \"a\" : 1,\r\n"
                              "  \"b\" : [\r\n"
                              "    1,\r\n"
                              "    2\r\n"
                              "  ],\r\n"
                              "  \"c\" : {},\r\n"
                              "  \"d\" : [\r\n"
                              "  ],\r\n"
                              "  \"e\" : \"x/y\"\r\n"
                              "}");
}

// WriteCompact appends to what the buffer holds rather than replacing it.
TEST_F(JsonWriter, AppendsToTheBuffer) {
    std::string buffer = "x=";
    WriteCompact(*exampleObject(), buffer);
    // Only the first 8 bytes are compared: the kept prefix plus the start of the object.
    EXPECT_EQ(buffer.substr(0, 8), "x={\"a\":1");
}

struct EscapeCase {
    std::string text;
    std::string escaped;
};

TEST(EscapeJsonString, EscapesQuoteBackslashAndControlBytesOnly) {
    const EscapeCase cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"a\"b", "a\\\"b"},
        {"\\", "\\\\"},
        {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
        {"\0"s, "\\u0000"},
        {"\x01\x0B\x1A\x1F", "\\u0001\\u000B\\u001A\\u001F"},
        {"one\ntwo\tthree", "one\\ntwo\\tthree"},
        {"/ \x7F \xC3\xA9 \xFF '", "/ \x7F \xC3\xA9 \xFF '"},
    };
    // Each case is checked twice: EscapeJsonString returns a new string, and
    // AppendEscapedJsonString must add the same escape after existing content, here "<".
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(EscapeJsonString(c.text), c.escaped);
        std::string out = "<";
        AppendEscapedJsonString(c.text, out);
        EXPECT_EQ(out, "<" + c.escaped);
    }
}

TEST(EscapeJsonString, FindsTheByteToEscapeAnywhereInALongRun) {
    const std::pair<char, std::string_view> escapes[] = {
        {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\0', "\\u0000"}, {'\x1F', "\\u001F"}};
    for (const auto& [byte, escaped] : escapes) {
        // Each escapable byte is put at every position of a 20-byte run of 'x'; at position 5,
        // say, the expected text is 5 x's, the escape, then 14 x's.
        for (std::size_t at = 0; at < 20; ++at) {
            SCOPED_TRACE(at);
            std::string text(20, 'x');
            text[at] = byte;
            EXPECT_EQ(EscapeJsonString(text),
                      std::string(at, 'x') + std::string(escaped) + std::string(19 - at, 'x'));
        }
    }
    // Bytes that differ from a quote, a backslash or a control byte only in the top bit.
    const std::string highBytes = "\xA2\xDC\x80\x9F\x8A\xC3\xA9\xFF"
                                  "\xA2\xDC\x80\x9F\x8A\xC3\xA9\xFF";
    // Sixteen bytes, each a quote, backslash or control byte with 0x80 added (0x22 becomes 0xA2,
    // 0x5C becomes 0xDC); none of them may be escaped.
    EXPECT_EQ(EscapeJsonString(highBytes), highBytes);
}

TEST(EscapeJsonString, WritesASurrogateOutsideAPairAsItsEscape) {
    // Cases: a lone high surrogate between two letters; a high followed by a low, which stays raw;
    // a low then a high, both escaped; two highs then a low, where only the first is unpaired; a
    // high followed by a cut-off sequence; U+D7FF and cut-off sequences, which are no surrogates
    // and stay raw; and a lone low surrogate as the last three bytes of a 16-byte text.
    const EscapeCase cases[] = {
        {"a\xED\xA0\x80"
         "b",
         "a\\ud800b"},
        {"\xED\xAF\xBF\xED\xB0\x80x", "\xED\xAF\xBF\xED\xB0\x80x"}, // stays a pair
        {"\xED\xB4\x9E\xED\xA0\xB4", "\\udd1e\\ud834"},
        {"\xED\xA0\x80\xED\xA0\x81\xED\xBF\xBF", "\\ud800\xED\xA0\x81\xED\xBF\xBF"},
        {"\xED\xA0\x80\xED\xA0", "\\ud800\xED\xA0"},
        // Not surrogates: U+D7FF, and bytes that are no character at all.
        {"\xED\x9F\xBF \xED\xA0 \xED", "\xED\x9F\xBF \xED\xA0 \xED"},
        {std::string(13, 'x') + "\xED\xBF\xBF", std::string(13, 'x') + "\\udfff"},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(EscapeJsonString(c.text), c.escaped);
    }
}

TEST_F(JsonWriter, WritesBackTheStringsAndFloatsItRead) {
    // The first text mixes escaped lone surrogates, a reversed pair and a raw four-byte character
    // followed by a lone high surrogate; the second holds signed zeros and the smallest subnormal,
    // which must come back in exactly the same spelling.
    const std::string texts[] = {
        R"(["a\ud800b","\udd1e\ud834",{"\udfff":")"
        "\xF0\x9D\x84\x9E"
        R"(\ud834"}])",
        "[-0.0,0.0,-1E-300,-5E-324]",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const std::unique_ptr<TJSONData> root = ParseJson(text);
        ASSERT_NE(root, nullptr);
        const Layouts layouts = writeAll(*root);
        // Reading and writing back compactly must reproduce the input byte for byte.
        EXPECT_EQ(layouts.compact, text);
        // The formatted and indented texts must read back to the same values, checked by writing
        // each again compactly.
        for (const std::string* written : {&layouts.formatted, &layouts.indented}) {
            std::string compact;
            WriteCompact(*ParseJson(*written), compact);
            EXPECT_EQ(compact, text);
        }
    }
}

TEST_F(JsonWriter, EscapesNamesAndStringsInEachLayout) {
    TJSONObject root;
    // The name holds a quote, a backslash, a tab and a control byte; the value a slash, a two-byte
    // character and a line break, so names get the same escaping as string values.
    root.AddMember("q\"b\\t\t\x01", CreateJSONString("a/\xC3\xA9\n"));
    const Layouts texts = writeAll(root);
    EXPECT_EQ(texts.compact, "{\"q\\\"b\\\\t\\t\\u0001\":\"a/\xC3\xA9\\n\"}");
    EXPECT_EQ(texts.formatted, "{\n\t\"q\\\"b\\\\t\\t\\u0001\": \"a/\xC3\xA9\\n\"\n}");
    EXPECT_EQ(texts.indented, "{\r\n  \"q\\\"b\\\\t\\t\\u0001\" : \"a/\xC3\xA9\\n\"\r\n}");
}

struct ScalarCase {
    std::unique_ptr<TJSONData> value;
    const char* text;
};

// A scalar root has no line breaks or indentation in any layout, and its own JsonText gives the
// same text.
TEST_F(JsonWriter, WritesAScalarRootAloneInEachLayout) {
    // Doubles use the shortest digits that read back to the same value: 0.00012 stays plain while
    // 1e-7 and 1e17 switch to an upper-case E with no plus sign or leading zeros, and whole values
    // keep ".0", negative zero included.
    ScalarCase cases[] = {
        {CreateJSONString("a"), "\"a\""},
        {CreateJSONString("\0"s), "\"\\u0000\""},
        {CreateJSONInteger(INT32_MIN), "-2147483648"},
        {std::make_unique<TJSONInt64Number>(-5), "-5"},
        {CreateJSONInt64(INT64_MIN), "-9223372036854775808"},
        {CreateJSONQWord(UINT64_MAX), "18446744073709551615"},
        {CreateJSONBoolean(true), "true"},
        {CreateJSONBoolean(false), "false"},
        {CreateJSONNull(), "null"},
        // doubles: the fewest digits that read back the same
        {CreateJSONFloat(3.14), "3.14"},
        {CreateJSONFloat(1.1), "1.1"},
        {CreateJSONFloat(0.1 + 0.2), "0.30000000000000004"},
        {CreateJSONFloat(-123456.789), "-123456.789"},
        {CreateJSONFloat(0.00012), "0.00012"},
        {CreateJSONFloat(1e-7), "1E-7"},
        {CreateJSONFloat(1.5e300), "1.5E300"},
        {CreateJSONFloat(5e-324), "5E-324"},
        {CreateJSONFloat(1e17), "1E17"},
        {CreateJSONFloat(123456789012345680.0), "1.2345678901234568E17"},
        {CreateJSONFloat(2.0), "2.0"},
        {CreateJSONFloat(-0.0), "-0.0"},
    };
    for (const ScalarCase& c : cases) {
        SCOPED_TRACE(c.text);
        const Layouts texts = writeAll(*c.value);
        EXPECT_EQ(texts.compact, c.text);
        EXPECT_EQ(texts.formatted, c.text);
        EXPECT_EQ(texts.indented, c.text);
        EXPECT_EQ(c.value->JsonText(), c.text);
    }
}

// Floats nested in an array get the same shortest form as a float at the root.
TEST_F(JsonWriter, WritesFloatsInsideContainersInTheShortestForm) {
    TJSONArray root;
    root.Add(CreateJSONFloat(3.14));
    root.Add(CreateJSONFloat(1e17));
    const Layouts texts = writeAll(root);
    EXPECT_EQ(texts.compact, "[3.14,1E17]");
    EXPECT_EQ(texts.formatted, "[\n\t3.14,\n\t1E17\n]");
    EXPECT_EQ(texts.indented, "[\r\n  3.14,\r\n  1E17\r\n]");
}

// At the root the layouts differ on empty containers: formatted breaks both "{}" and "[]" across
// two lines, while indented keeps "{}" together and breaks only the array.
TEST_F(JsonWriter, WritesEmptyContainersAtTheRoot) {
    const Layouts object = writeAll(TJSONObject());
    EXPECT_EQ(object.compact, "{}");
    EXPECT_EQ(object.formatted, "{\n}");
    EXPECT_EQ(object.indented, "{}");
    const Layouts array = writeAll(TJSONArray());
    EXPECT_EQ(array.compact, "[]");
    EXPECT_EQ(array.formatted, "[\n]");
    EXPECT_EQ(array.indented, "[\r\n]");
}

/// [{"k":[[]]}]
std::unique_ptr<TJSONArray> threeLevels() {
    auto inner = CreateJSONArray();
    inner->Add(CreateJSONArray());
    auto object = CreateJSONObject();
    object->AddMember("k", std::move(inner));
    auto root = CreateJSONArray();
    root->Add(std::move(object));
    return root;
}

// The opening bracket is written where the buffer ends, without indentation; only the lines after
// it start from the given indentation.
TEST_F(JsonWriter, FormattedFormIndentsFromTheGivenIndentationAndRestoresIt) {
    std::string buffer;
    std::string indentation;
    WriteFormatted(*threeLevels(), buffer, indentation);
    EXPECT_EQ(buffer, "[\n\t{\n\t\t\"k\": [\n\t\t\t[\n\t\t\t]\n\t\t]\n\t}\n]");
    EXPECT_EQ(indentation, "");

    buffer.clear();
    indentation = "\t";
    WriteFormatted(*threeLevels(), buffer, indentation);
    // With "\t" passed in, every line after the first gets one more tab than it would from an
    // empty indentation, and the string is handed back as "\t".
    EXPECT_EQ(buffer, "[\n\t\t{\n\t\t\t\"k\": [\n\t\t\t\t[\n\t\t\t\t]\n\t\t\t]\n\t\t}\n\t]");
    EXPECT_EQ(indentation, "\t");
}

/// A formatted or indented text without its line breaks and indentation: the compact
/// form, for trees without strings.
std::string squeezed(const std::string& formatted) {
    // Dropping these four characters recovers the compact form only when no string or name
    // contains them, which holds for the number-only trees used here.
    std::string text;
    for (const char c : formatted) {
        if (c != '\r' && c != '\n' && c != '\t' && c != ' ')
            text.push_back(c);
    }
    return text;
}

/// `levels` levels of arrays of `width` items, integers at the bottom.
std::unique_ptr<TJSONData> bushyTree(int width, int levels) {
    // Starts from the integer `width` and wraps it `levels` times; (20, 4) gives 20 to the fourth,
    // 160,000 integers, each a separate Clone.
    std::unique_ptr<TJSONData> level = CreateJSONInteger(width);
    for (int i = 0; i < levels; ++i) {
        auto array = CreateJSONArray();
        for (int j = 0; j < width; ++j)
            array->Add(level->Clone());
        level = std::move(array);
    }
    return level;
}

TEST_F(JsonWriter, WritesLargeAndBushyTreesWhole) {
    // One wide array, and a tree with too many values to look at before writing.
    for (const auto& [width, levels] : {std::pair{5000, 1}, std::pair{20, 4}}) {
        SCOPED_TRACE(width);
        const std::unique_ptr<TJSONData> root = bushyTree(width, levels);
        // The "head" prefix also checks that writing a large tree appends rather than replaces.
        std::string compact = "head";
        WriteCompact(*root, compact);
        std::string formatted;
        std::string indentation = "\t";
        WriteFormatted(*root, formatted, indentation);
        EXPECT_EQ(indentation, "\t");
        EXPECT_EQ("head" + squeezed(formatted), compact);
        // An indent size of 1 keeps the indented text small; compared squeezed, it must carry the
        // same values as the formatted one.
        EXPECT_EQ(squeezed(IndentedText(*root, 1)), squeezed(formatted));
    }
}

TEST_F(JsonWriter, IndentedFormUsesTheGivenSize) {
    // Size 3 gives three spaces per level; size 0 still breaks lines with "\r\n" but indents
    // nothing.
    EXPECT_EQ(IndentedText(*threeLevels(), 3),
              "[\r\n   {\r\n      \"k\" : [\r\n         [\r\n         ]\r\n      ]\r\n   }\r\n]");
    EXPECT_EQ(IndentedText(*threeLevels(), 0), "[\r\n{\r\n\"k\" : [\r\n[\r\n]\r\n]\r\n}\r\n]");
}

// Indentation grows with depth on every line, so a deep text is mostly white space
// written before its first scalar: the pieces must be cut by size whatever the token.
TEST_F(JsonWriter, StreamCutsDeepTextsIntoPiecesOfBoundedSize) {
    constexpr int kDepth = 2000;
    constexpr std::size_t kChunk = 4096;
    for (const bool object : {false, true}) {
        std::string text;
        for (int level = 0; level < kDepth; ++level) {
            // The object text nests a member named "a" at each level below the root, for instance
            // {"a":{"a":{}}} for depth 3.
            text += object ? (level == 0 ? "{" : R"("a":{)") : "[";
        }
        text.append(static_cast<std::size_t>(kDepth), object ? '}' : ']');
        const auto value = ParseJson(text);
        ASSERT_NE(value, nullptr);
        const Layouts expected = writeAll(*value);
        for (const bool formatted : {false, true}) {
            SCOPED_TRACE(std::string(object ? "objects" : "arrays") +
                         (formatted ? ", formatted" : ", compact"));
            std::string written;
            std::size_t largest = 0;
            std::string buffer;
            // The sink lambda collects every piece the stream hands out and records the largest,
            // so both the joined text and the piece size can be checked.
            JsonTextStream stream(
                formatted, buffer,
                [&](std::string_view piece) {
                    written += piece;
                    largest = std::max(largest, piece.size());
                },
                kChunk);
            // Each level below the root announces its slot, a member named "a" or an array item,
            // before opening; the second argument of Open is true only for the innermost
            // container, which has no items.
            for (int level = 0; level < kDepth; ++level) {
                if (level > 0 && object) {
                    stream.Member(true, "a");
                } else if (level > 0) {
                    stream.Item(true);
                }
                stream.Open(object, level == kDepth - 1);
            }
            for (int level = kDepth - 1; level >= 0; --level) {
                // Containers close innermost first; again only the innermost gets true.
                stream.Close(object, level == kDepth - 1);
            }
            stream.Finish();
            EXPECT_EQ(written, formatted ? expected.formatted : expected.compact);
            // One call writes at most a line break, its indentation and a short name.
            EXPECT_LE(largest, kChunk + kDepth + 8);
        }
    }
}

} // namespace
} // namespace qn
