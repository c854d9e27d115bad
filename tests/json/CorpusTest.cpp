// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale.h>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json/JsonReader.h"
#include "json/JsonWriter.h"
#include "json/TJSONData.h"

namespace qn {
namespace {

namespace fs = std::filesystem;

// QN_CORPUS_DIR is set by the build; every file path of these tests is built under it.
const fs::path kCorpus = QN_CORPUS_DIR;
const fs::path kParsingSuite = kCorpus / "JSONTestSuite" / "test_parsing";

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Names of the suite's files that start with `prefix`, sorted.
std::vector<std::string> suiteFiles(std::string_view prefix) {
    std::vector<std::string> names;
    // directory_iterator throws if the suite directory is missing, so the tests' "no suite"
    // message shows only when the directory exists but holds no file with the prefix.
    for (const fs::directory_entry& entry : fs::directory_iterator(kParsingSuite)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(prefix)) {
            names.push_back(std::move(name));
        }
    }
    // Directory order is unspecified; sorting keeps failure reports in a stable order.
    std::sort(names.begin(), names.end());
    return names;
}

/// "value" ("value, not UTF-8" when a string holds a byte that is not), "none", or the
/// class and message of a refusal. Any other exception escapes and fails the test.
std::string outcomeOf(const std::string& text) {
    try {
        TTextAfterValue after;
        // A null result with no exception means the text held no value at all, as with only
        // whitespace.
        if (ParseJson(text, {}, &after) == nullptr) {
            return "none";
        }
        // invalidUtf8Line stays 0 unless a string held a byte sequence that is not UTF-8.
        return after.invalidUtf8Line == 0 ? "value" : "value, not UTF-8";
    } catch (const EParserError& e) {
        return std::string("EParserError: ") + e.what();
    } catch (const EJSON& e) {
        return std::string("EJSON: ") + e.what();
    }
}

// A refusal is any outcome starting with an exception class name; "value", "value, not UTF-8" and
// "none" all count as acceptance.
bool isAccepted(const std::string& outcome) {
    return outcome.starts_with("value") || outcome == "none";
}

// Valid JSON that the reader refuses on purpose: member names must be unique.
const std::set<std::string> kRefusedValidFiles = {
    "y_object_duplicated_key.json",
    "y_object_duplicated_key_and_value.json",
};

// Only `file` is compared by the tests; `reason` records which lenient rule lets the file through.
struct LenientCase {
    std::string_view file;
    std::string_view reason;
};

// Invalid JSON that the reader's lenient rules accept.
const LenientCase kAcceptedInvalidFiles[] = {
    {"n_array_comma_after_close.json", "text after the first value is ignored"},
    {"n_array_extra_close.json", "text after the first value is ignored"},
    {"n_multidigit_number_then_00.json", "a zero byte ends the text"},
    {"n_number_-01.json", "leading zeros"},
    {"n_number_.2e-3.json", "a number may start with a decimal point"},
    {"n_number_0.e1.json", "a decimal point with no digits before an exponent"},
    {"n_number_2.e+3.json", "a decimal point with no digits before an exponent"},
    {"n_number_2.e-3.json", "a decimal point with no digits before an exponent"},
    {"n_number_2.e3.json", "a decimal point with no digits before an exponent"},
    {"n_number_neg_int_starting_with_zero.json", "leading zeros"},
    {"n_number_neg_real_without_int_part.json", "a number may start with a decimal point"},
    {"n_number_starting_with_dot.json", "a number may start with a decimal point"},
    {"n_number_with_leading_zero.json", "leading zeros"},
    {"n_object_key_with_single_quotes.json", "bare member names and single quotes"},
    {"n_object_single_quote.json", "single quotes"},
    {"n_object_trailing_comment.json", "text after the first value is ignored"},
    {"n_object_trailing_comment_open.json", "text after the first value is ignored"},
    {"n_object_trailing_comment_slash_open.json", "text after the first value is ignored"},
    {"n_object_trailing_comment_slash_open_incomplete.json",
     "text after the first value is ignored"},
    {"n_object_unquoted_key.json", "bare member names"},
    {"n_object_with_trailing_garbage.json", "text after the first value is ignored"},
    {"n_single_space.json", "no value: the result is none, not an error"},
    {"n_string_single_quote.json", "single quotes"},
    {"n_string_unescaped_newline.json", "raw control characters in strings"},
    {"n_string_unescaped_tab.json", "raw control characters in strings"},
    {"n_string_with_trailing_garbage.json", "text after the first value is ignored"},
    {"n_structure_array_trailing_garbage.json", "text after the first value is ignored"},
    {"n_structure_array_with_extra_array_close.json", "text after the first value is ignored"},
    {"n_structure_capitalized_True.json", "keywords in any letter case"},
    {"n_structure_close_unopened_array.json",
     "\"]\" may follow a bare number; the rest is ignored"},
    {"n_structure_double_array.json", "text after the first value is ignored"},
    {"n_structure_no_data.json", "no value: the result is none, not an error"},
    {"n_structure_UTF8_BOM_no_data.json", "a byte order mark is skipped; no value, as above"},
    {"n_structure_object_followed_by_closing_object.json", "text after the first value is ignored"},
    {"n_structure_object_with_trailing_garbage.json", "text after the first value is ignored"},
    {"n_structure_trailing_#.json", "text after the first value is ignored"},
};

// Each y_ file must read as "value"; a string with non-UTF-8 bytes would give "value, not UTF-8"
// and fail too. The two duplicate-name files must instead be refused with the duplicate-member
// message.
TEST(JsonTestSuite, AcceptsTheValidFilesExceptDuplicateNames) {
    const std::vector<std::string> files = suiteFiles("y_");
    ASSERT_FALSE(files.empty()) << "no suite at " << kParsingSuite;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string outcome = outcomeOf(readFile(kParsingSuite / file));
        if (kRefusedValidFiles.contains(file)) {
            EXPECT_THAT(outcome, ::testing::EndsWith("Duplicate object member: \"a\""));
        } else {
            EXPECT_EQ(outcome, "value");
        }
    }
}

// Compared as sets, so the test fails both when an unlisted n_ file is accepted and when a listed
// one starts being refused.
TEST(JsonTestSuite, AcceptsExactlyTheListedInvalidFiles) {
    const std::vector<std::string> files = suiteFiles("n_");
    ASSERT_FALSE(files.empty()) << "no suite at " << kParsingSuite;
    std::set<std::string> accepted;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        if (isAccepted(outcomeOf(readFile(kParsingSuite / file)))) {
            accepted.insert(file);
        }
    }
    std::set<std::string> expected;
    for (const LenientCase& c : kAcceptedInvalidFiles) {
        expected.emplace(c.file);
    }
    EXPECT_EQ(accepted, expected);
}

// The files read with strings whose bytes are not UTF-8 (kept, and told).
const std::set<std::string> kNotUtf8Files = {
    "i_string_UTF-8_invalid_sequence.json",
    "i_string_UTF8_surrogate_U+D800.json",
    "i_string_invalid_utf-8.json",
    "i_string_iso_latin_1.json",
    "i_string_lone_utf8_continuation_byte.json",
    "i_string_not_in_unicode_range.json",
    "i_string_overlong_sequence_2_bytes.json",
    "i_string_overlong_sequence_6_bytes.json",
    "i_string_overlong_sequence_6_bytes_null.json",
    "i_string_truncated-utf-8.json",
};

// An i_ file may be read, found empty or refused by the parser; an EJSON refusal outside
// EParserError fails. The files read with non-UTF-8 strings must be exactly the listed ones.
TEST(JsonTestSuite, DecidesEveryImplementationDefinedFile) {
    const std::vector<std::string> files = suiteFiles("i_");
    ASSERT_FALSE(files.empty()) << "no suite at " << kParsingSuite;
    std::set<std::string> notUtf8;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string outcome = outcomeOf(readFile(kParsingSuite / file));
        EXPECT_THAT(outcome, ::testing::AnyOf("value", "value, not UTF-8", "none",
                                              ::testing::StartsWith("EParserError: ")));
        if (outcome.ends_with("not UTF-8")) {
            notUtf8.insert(file);
        }
    }
    EXPECT_EQ(notUtf8, kNotUtf8Files);
}

// --- Floats of the real corpus ---------------------------------------------------------

/// The number tokens of a JSON text, in order (strings skipped).
std::vector<std::string> numberTokens(std::string_view text) {
    std::vector<std::string> tokens;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        // Skips a string: a backslash steps over the escaped character, so "a\"b" stays one
        // string, and i ends just past the closing quote.
        if (c == '"') {
            for (++i; text[i] != '"'; ++i) {
                if (text[i] == '\\') {
                    ++i;
                }
            }
            ++i;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const std::size_t end = text.find_first_not_of("+-.0123456789eE", i);
            tokens.emplace_back(text.substr(i, end - i));
            i = end;
        } else {
            ++i;
        }
    }
    return tokens;
}

/// The number values of a tree in document order.
std::vector<double> numberValues(const TJSONData& root) {
    std::vector<double> values;
    // Depth-first with an explicit stack; children are pushed last to first so the first child is
    // popped first. For [1,[2,3],4] the values come out 1, 2, 3, 4, the order numberTokens finds
    // them in the text.
    std::vector<const TJSONData*> pending{&root};
    while (!pending.empty()) {
        const TJSONData* value = pending.back();
        pending.pop_back();
        // Every number, integers included, since numberTokens also returns every number token.
        if (value->ValueType() == JsonType::Number) {
            values.push_back(value->ToFloat());
        }
        for (int i = value->Count(); i-- > 0;) {
            pending.push_back(value->Item(i));
        }
    }
    return values;
}

TEST(CorpusFloats, CanadaReadsEveryNumberAsTheNearestDouble) {
    const std::string text = readFile(kCorpus / "real" / "canada.json");
    ASSERT_FALSE(text.empty());
    const std::unique_ptr<TJSONData> root = ParseJson(text);
    ASSERT_NE(root, nullptr);
    const std::vector<std::string> tokens = numberTokens(text);
    const std::vector<double> values = numberValues(*root);
    // Values and tokens are paired by index, so their counts must agree first.
    ASSERT_EQ(values.size(), tokens.size());
    // The C library's reading, in the "C" locale whatever the process's, is the reference.
    const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    // newlocale returns a zero locale_t when it fails.
    ASSERT_NE(cLocale, locale_t{});
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const double expected = strtod_l(tokens[i].c_str(), nullptr, cLocale);
        // Compared as bits, so 0.0 and -0.0 count as different and a wrong sign of zero is caught.
        const bool same =
            std::bit_cast<std::uint64_t>(values[i]) == std::bit_cast<std::uint64_t>(expected);
        // The post-increment counts every mismatch but reports only the first ten.
        if (!same && wrong++ < 10) {
            ADD_FAILURE() << tokens[i] << " read as " << values[i];
        }
    }
    freelocale(cLocale);
    EXPECT_EQ(wrong, 0U);
}

// --- Round trips through the writer ------------------------------------------------------

class CorpusRoundTrip : public ::testing::Test {
protected:
    // Floats are written the way the program writes them.
    void SetUp() override {
        // Done in SetUp so the registration is in place before each test reads its first file.
        RegisterValueClass(JsonValueSlot::Float, &TJSONFloatNumberCustom::ClassType());
    }
};

// Only .json files of the real corpus, sorted so they are processed in a stable order.
std::vector<fs::path> realFiles() {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(kCorpus / "real")) {
        if (entry.path().extension() == ".json") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string compactText(const TJSONData& root) {
    std::string text;
    // WriteCompact appends to `text`, which starts empty here.
    WriteCompact(root, text);
    return text;
}

std::string formattedText(const TJSONData& root) {
    std::string text;
    std::string indentation;
    WriteFormatted(root, text, indentation);
    return text;
}

/// The float values of a tree (not the integers), in document order.
std::vector<double> floatValues(const TJSONData& root) {
    // Same traversal as numberValues, but integers are left out: only numbers whose kind is Float
    // are collected.
    std::vector<double> values;
    std::vector<const TJSONData*> pending{&root};
    while (!pending.empty()) {
        const TJSONData* value = pending.back();
        pending.pop_back();
        if (value->ValueType() == JsonType::Number &&
            static_cast<const TJSONNumber*>(value)->NumberKind() == JsonNumberKind::Float) {
            values.push_back(value->ToFloat());
        }
        for (int i = value->Count(); i-- > 0;) {
            pending.push_back(value->Item(i));
        }
    }
    return values;
}

/// Fails once for each of the first few floats that changed.
void expectSameFloats(const std::vector<double>& read, const std::vector<double>& reread) {
    // Values are paired by index; an ASSERT here returns from this helper only, so the calling
    // test goes on.
    ASSERT_EQ(read.size(), reread.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < read.size(); ++i) {
        // Compared with !=, so 0.0 and -0.0 count as the same here, unlike the bit comparison of
        // the Canada test.
        if (read[i] != reread[i] && changed++ < 5) {
            ADD_FAILURE() << "float " << i << ": " << read[i] << " came back as " << reread[i];
        }
    }
    EXPECT_EQ(changed, 0U);
}

TEST_F(CorpusRoundTrip, EveryRealFileReadsBackAsTheTextWritten) {
    const std::vector<fs::path> files = realFiles();
    ASSERT_FALSE(files.empty()) << "no files at " << kCorpus / "real";
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::unique_ptr<TJSONData> root = ParseJson(readFile(file));
        ASSERT_NE(root, nullptr);

        // The compact text must be a fixed point: reading it and writing it again gives the same
        // bytes, and every float comes back with the same value.
        const std::string compact = compactText(*root);
        const std::unique_ptr<TJSONData> fromCompact = ParseJson(compact);
        EXPECT_EQ(compactText(*fromCompact), compact);
        expectSameFloats(floatValues(*root), floatValues(*fromCompact));

        // The formatted text must be a fixed point too, and must carry the same data, so its
        // compact form equals the original's.
        const std::string formatted = formattedText(*root);
        const std::unique_ptr<TJSONData> fromFormatted = ParseJson(formatted);
        EXPECT_EQ(formattedText(*fromFormatted), formatted);
        EXPECT_EQ(compactText(*fromFormatted), compact);

        // Text indented with a width of 2 must also read back to the same compact text.
        EXPECT_EQ(compactText(*ParseJson(IndentedText(*root, 2))), compact);
    }
}

TEST_F(CorpusRoundTrip, EveryDoubleOfCanadaSurvivesWritingAndReading) {
    const std::unique_ptr<TJSONData> root = ParseJson(readFile(kCorpus / "real" / "canada.json"));
    ASSERT_NE(root, nullptr);
    const std::vector<double> floats = floatValues(*root);
    // More than 100,000 floats shows the full canada.json was read, not a stub or partial file.
    ASSERT_GT(floats.size(), 100'000U);
    expectSameFloats(floats, floatValues(*ParseJson(compactText(*root))));
    expectSameFloats(floats, floatValues(*ParseJson(formattedText(*root))));
}

} // namespace
} // namespace qn
