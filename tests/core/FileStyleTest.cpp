// SPDX-License-Identifier: GPL-3.0-or-later
// A document from a file is written back in the file's own style: a save with no change
// gives the file byte for byte, a save after one change differs in that change only.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "editor/DocumentEdits.h"
#include "json/JsonStyle.h"

namespace qn::test {
namespace {

struct StyledFile {
    const char* writer;
    std::string text;
};

// Each holds a string "Quill" and a number 1.10 to change, and the habits of its writer.
const StyledFile kStyles[] = {
    {"JSON.stringify, 2 spaces",
     "{\n  \"name\": \"Quill\",\n  \"pi\": 3.141592653589793,\n  \"tags\": [\n    \"a\",\n"
     "    \"caf\xC3\xA9\"\n  ],\n  \"none\": {},\n  \"list\": [],\n  \"deep\": {\n    \"x\": "
     "1.10,\n"
     "    \"big\": 1E400,\n    \"neg\": -0\n  }\n}"},
    {"JSON.stringify, 4 spaces, final line break",
     "{\n    \"name\": \"Quill\",\n    \"n\": [\n        1e5,\n        1.10\n    ]\n}\n"},
    {"Python indent=2 with \", \" separators, ASCII only",
     "{\n  \"name\": \"Quill\", \n  \"city\": \"Z\\u00fcrich \\ud83d\\ude00\", \n  \"n\": [\n"
     "    1.10, \n    2\n  ], \n  \"e\": []\n}"},
    {"TAB-indented", "{\n\t\"name\": \"Quill\",\n\t\"n\": [\n\t\t1.10\n\t],\n\t\"e\": {}\n}\n"},
    {"the program's own, empty containers broken",
     "{\n\t\"name\": \"Quill\",\n\t\"e\": {\n\t},\n\t\"n\": 1.10\n}"},
    {"compact, escaped slashes", R"({"name":"Quill","url":"http:\/\/x.org\/a","n":[1.10,{}]})"},
    {"Python default, one line", R"({"name": "Quill", "n": [1.10, 2], "s": "\u00e9"})"},
    {"upper-case escapes", R"({"name":"Quill","s":"\u00E9\u001F","n":1.10})"},
    {"CRLF, 2 spaces, final line break",
     "{\r\n  \"name\": \"Quill\",\r\n  \"n\": [\r\n    1.10\r\n  ]\r\n}\r\n"},
    {"spaces around the colon", "{\n  \"name\" : \"Quill\",\n  \"n\" : 1.10\n}"},
    {"Windows tool: byte order mark, CRLF",
     "\xEF\xBB\xBF{\r\n  \"name\": \"Quill\",\r\n  \"n\": 1.10\r\n}\r\n"},
    {"records one a line in an array",
     "[\n  {\"name\": \"Quill\", \"n\": 1.10},\n  {\"a\": [1, {\"b\": []}], \"e\": {}}\n]\n"},
    // Files that mix layouts at one depth: each container keeps its own.
    {"short arrays on one line in broken objects",
     "{\n  \"name\": \"Quill\",\n  \"list\": [1, 2, 3],\n  \"obj\": {\n    \"n\": 1.10,\n"
     "    \"tags\": [\"a\", \"b\"]\n  },\n  \"e\": {}\n}\n"},
    {"objects on one line, padded, in a broken array",
     "[\n  { \"name\": \"Quill\", \"n\": 1.10 },\n  { \"a\": [ 1, 2 ], \"b\": {\n    \"c\": 3\n"
     "  } },\n  {\n    \"deep\": { \"x\": [] }\n  }\n]\n"},
    {"records on one line beside a broken one",
     "[\n  {\"name\": \"Quill\", \"list\": [1, 2]},\n  {\"b\": {\n    \"n\": 1.10\n  }}\n]"},
    {"broken objects in an array on one line",
     "[{\n  \"name\": \"Quill\"\n}, {\n  \"n\": 1.10\n}]\n"},
    {"empty containers both ways", "{\n  \"name\": \"Quill\",\n  \"a\": {},\n  \"b\": [\n  ],\n"
                                   "  \"n\": 1.10\n}"},
    {"JSON Lines", "{\"name\": \"Quill\", \"n\": 1.10}\n{\"a\": [1, 2], \"e\": {}}\n"},
};

class FileStyle : public EditorFixture, public ::testing::WithParamInterface<StyledFile> {
protected:
    void open(const std::string& text) {
        ASSERT_EQ(editor.LoadFile(writeFile("styled.json", text)), 0);
    }
    /// The text a save writes from the tree.
    std::string treeText() {
        editor.Document().SetTextViewStale(true);
        return editor.GetJsonText();
    }
    /// The first node named `name`, in document order.
    TNode named(std::string_view name) {
        for (TNode n = editor.tree.GetFirst(); n != kNoNode; n = editor.tree.GetNext(n)) {
            if (editor.tree.Data(n).name == name) {
                return n;
            }
        }
        return kNoNode;
    }
    /// Edits the value of the first node named `name` as the in-place editor commits it.
    void edit(std::string_view name, std::string_view value) {
        const TNode node = named(name);
        ASSERT_NE(node, kNoNode);
        editor.tree.SetText(node, kValueColumn, value);
    }
};

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    return at == std::string::npos ? "(not found)" : text.replace(at, from.size(), to);
}

TEST_P(FileStyle, AnUnchangedDocumentIsWrittenByteForByte) {
    open(GetParam().text);
    EXPECT_EQ(treeText(), GetParam().text);
}

TEST_P(FileStyle, AChangedValueIsTheOnlyDifference) {
    const std::string& text = GetParam().text;
    open(text);
    edit("name", "Nib");
    EXPECT_EQ(treeText(), replaced(text, "\"Quill\"", "\"Nib\""));
    // An edited number is written in the writer's form; the others keep their texts.
    const std::string oneTen = text.find("\"n\"") != std::string::npos ? "n" : "x";
    if (editor.tree.FirstChild(named(oneTen)) != kNoNode) {
        return; // 1.10 is an item here
    }
    edit(oneTen, "2.5");
    EXPECT_EQ(treeText(), replaced(replaced(text, "\"Quill\"", "\"Nib\""), "1.10", "2.5"));
}

INSTANTIATE_TEST_SUITE_P(Styles, FileStyle, ::testing::ValuesIn(kStyles),
                         [](const ::testing::TestParamInfo<StyledFile>& param) {
                             return "Style" + std::to_string(param.index);
                         });

TEST_F(FileStyle, ATypedNumberWithMoreDigitsThanADoubleHoldsIsSavedAsTyped) {
    struct Case {
        std::string_view typed, saved, type;
    };
    const Case cases[] = {
        {"18446744073709551617", "18446744073709551617", "Float"}, // beyond 64 bits
        {" +12345678901234567890123 ", "12345678901234567890123", "Float"},
        {"-0.12345678901234567891", "-0.12345678901234567891", "Float"},
        {"1e400", "1e400", "Float"},                                 // beyond the double range
        {"18446744073709551615", "18446744073709551615", "Integer"}, // 64 bits hold it
        {"1.50", "1.5", "Float"},                     // a double holds it: the writer's form
        {"100000.000000000000", "100000.0", "Float"}, // zeros at the end add no digit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        open("{\"n\": 1, \"s\": \"x\"}");
        edit("n", c.typed);
        EXPECT_EQ(treeText(), "{\"n\": " + std::string(c.saved) + ", \"s\": \"x\"}");
        std::string type;
        editor.treeGetText(named("n"), kTypeColumn, type);
        EXPECT_EQ(type, c.type);
    }
    // The kept text goes with the next edit and comes back with its undo.
    open("{\"n\": 1, \"s\": \"x\"}");
    edit("n", "18446744073709551617");
    edit("n", "7");
    EXPECT_EQ(treeText(), "{\"n\": 7.0, \"s\": \"x\"}");
    editor.miUndoClick();
    EXPECT_EQ(treeText(), "{\"n\": 18446744073709551617, \"s\": \"x\"}");
}

TEST_F(EditorFixture, ContainersMadeSinceTakeTheLayoutOfTheirNeighbours) {
    const std::string text = "{\n  \"name\": \"x\",\n  \"list\": [1, 2, 3],\n  \"obj\": {\n"
                             "    \"price\": 10\n  },\n  \"rows\": [\n    {\"a\": 1},\n"
                             "    {\"a\": 2}\n  ]\n}\n";
    ASSERT_EQ(editor.LoadFile(writeFile("mixed.json", text)), 0);
    const auto written = [&] {
        editor.Document().SetTextViewStale(true);
        return editor.GetJsonText();
    };
    const auto replace = [&](TNode target, std::string_view value) {
        DocumentStep step(editor.Document(), "Set");
        (void)ReplaceNodeWithJson(editor.Document(), target, value);
        step.Commit();
    };
    // A container set in the place of one keeps that one's layout.
    replace(node({1}), "[4,5]");
    replace(node({2}), "{\"price\":11}");
    std::string expected = text;
    expected.replace(expected.find("[1, 2, 3]"), 9, "[4, 5]");
    expected.replace(expected.find("10"), 2, "11");
    EXPECT_EQ(written(), expected);

    // In the place of a scalar: an array as the later array, an object as the later object.
    replace(node({0}), "[true]");
    std::string arrayFirst = expected;
    arrayFirst.replace(arrayFirst.find("\"x\""), 3, "[true]");
    EXPECT_EQ(written(), arrayFirst);
    editor.miUndoClick();
    replace(node({0}), "{\"k\":[]}");
    std::string objectFirst = expected;
    objectFirst.replace(objectFirst.find("\"x\""), 3, "{\n    \"k\": []\n  }");
    EXPECT_EQ(written(), objectFirst);
    editor.miUndoClick();

    // Duplicated records, and new ones pasted beside them, stay on one line; a delete
    // undone brings the record back as it was.
    editor.tree.ClearSelection();
    editor.tree.SetSelected(node({3, 1}), true);
    editor.miDuplicateNodeClick();
    ports.clipboard.text = "{\"b\":[1,{\"c\":2}]}";
    editor.tree.ClearSelection();
    editor.tree.SetSelected(node({3, 2}), true);
    editor.miPasteAsSiblingClick();
    std::string rows = expected;
    rows.replace(rows.find("{\"a\": 2}"), 8,
                 "{\"a\": 2},\n    {\"a\": 2},\n    {\"b\": [1, {\"c\": 2}]}");
    EXPECT_EQ(written(), rows);
    editor.tree.ClearSelection();
    editor.tree.SetSelected(node({3, 0}), true);
    editor.miDeleteNodeClick();
    editor.miUndoClick();
    EXPECT_EQ(written(), rows);
}

TEST_F(EditorFixture, NewDocumentsAndAChosenLayoutUseTheProgramsWriter) {
    const std::string text = "{\n  \"a\": [1.10, {}],\n  \"b\": \"\\u00e9\"\n}\n";
    ASSERT_EQ(editor.LoadFile(writeFile("f.json", text)), 0);
    editor.Document().SetTextViewStale(true);
    EXPECT_EQ(editor.GetJsonText(), text) << "the file's own, its inner array on one line";

    settings.json.keepFileStyle = false;
    EXPECT_EQ(editor.GetJsonText(),
              "{\n\t\"a\": [\n\t\t1.1,\n\t\t{\n\t\t}\n\t],\n\t\"b\": \"\xC3\xA9\"\n}");
    settings.json.keepFileStyle = true;
    editor.SetJsonText(text); // not a file: a new document's text
    editor.SetFileName("Untitled", false);
    editor.Document().SetTextViewStale(true);
    EXPECT_EQ(editor.GetJsonText(),
              "{\n\t\"a\": [\n\t\t1.1,\n\t\t{\n\t\t}\n\t],\n\t\"b\": \"\xC3\xA9\"\n}");
}

TEST_F(EditorFixture, AFileThatIsNotUtf8OpensSaysWhereOnceAndKeepsItsBytes) {
    const std::string text = "{\n\t\"ok\": \"caf\xC3\xA9\",\n\t\"latin\": \"caf\xE9 cr\xE8me\"\n}";
    ASSERT_EQ(editor.LoadFile(writeFile("latin.json", text)), 0);
    ASSERT_EQ(ports.dialogs.shown.size(), 1u);
    EXPECT_EQ(ports.dialogs.shown[0].caption, "Text is not UTF-8");
    EXPECT_EQ(ports.dialogs.shown[0].text,
              "Invalid UTF-8 at line 3, pos 14: a string holds a byte that is not part of a "
              "UTF-8 character.\nThe document keeps such bytes as they are, and a save writes "
              "them back unchanged.");
    editor.Document().SetTextViewStale(true);
    EXPECT_EQ(editor.GetJsonText(), text);
    // The Tree page reading the text again does not say it again.
    editor.SetTreeFromText(text);
    EXPECT_EQ(ports.dialogs.shown.size(), 1u);
}

TEST(JsonStyle, DetectsTheLayoutAndEscapesOfATable) {
    struct Case {
        std::string text;
        std::uint8_t escapes;
        TJsonTextStyle expected;
    };
    TJsonTextStyle twoSpaces = ProgramTextStyle(true);
    twoSpaces.indent = "  ";
    twoSpaces.emptyOnOneLine = true;
    twoSpaces.sourceNumbers = true;
    twoSpaces.containerLayouts = true;
    TJsonTextStyle python = twoSpaces;
    python.comma = ", ";
    python.escapeNonAscii = true;
    python.hexCase = THexCase::Lower;
    TJsonTextStyle crlf = twoSpaces;
    crlf.lineEnd = "\r\n";
    crlf.finalLineEnd = true;
    TJsonTextStyle compact = ProgramTextStyle(false);
    compact.sourceNumbers = true;
    compact.containerLayouts = true;
    compact.emptyOnOneLine = true;
    compact.escapeSlash = true;
    TJsonTextStyle mixed = compact;
    mixed.escapeSlash = false; // a raw "/" beside the escaped one
    TJsonTextStyle brokenEmpty = crlf;
    brokenEmpty.emptyOnOneLine = false;
    const TJsonTextStyle& plain = mixed;
    TJsonTextStyle records = twoSpaces; // an array's records one a line
    records.inlineDepth = 2;
    records.inlineComma = ", ";
    TJsonTextStyle padded = twoSpaces; // records one a line, "{ " and " }"
    padded.inlineDepth = 2;
    padded.objectPadding = " ";
    padded.arrayPadding = " ";
    TJsonTextStyle mixedRecords = twoSpaces;
    mixedRecords.inlineComma = ", ";
    TJsonTextStyle lines = plain; // JSON Lines: records on one line each
    lines.colon = ": ";
    lines.comma = ", ";
    lines.finalLineEnd = true;
    const Case cases[] = {
        {"{\n  \"a\": 1\n}", 0, twoSpaces},
        {"{\n  \"a\": \"\\u00e9\", \n  \"b\": []\n}", kSawUnicodeEscape | kSawLowerHex, python},
        {"{\r\n  \"a\": [\r\n  ]\r\n}\r\n\r\n", 0, brokenEmpty},
        {R"({"a":"\/"})", kSawEscapedSlash, compact},
        {R"({"a":"\/","b":"/"})", kSawEscapedSlash, mixed},
        {"  [1]  ", 0, plain},
        {"{\"a\": 1, \"b\": []}\n{\"c\": 2}\n", 0, lines},
        {"[\n  {\"a\": [1, 2]},\n  {\"b\": 3}\n]", 0, records},
        {"[\n  { \"a\": [ 1 ] },\n  { \"b\": 3 }\n]", 0, padded},
        // One record broken over lines among ones that are not: containers not read from
        // the text are broken.
        {"[\n  {\"a\": [1, 2]},\n  {\"b\": {\n    \"c\": 3\n  }}\n]", 0, mixedRecords},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DetectJsonTextStyle(c.text, c.escapes), c.expected) << c.text;
    }
}

TEST(JsonStyle, StrictNumberTexts) {
    for (const char* good : {"0", "-0", "1.10", "1e5", "1E+400", "-0.0e-0", "123"}) {
        EXPECT_TRUE(IsStrictJsonNumber(good)) << good;
    }
    for (const char* bad : {"", "-", "01", ".5", "1.", "1.e2", "+1", "1e", "0x1", "1 "}) {
        EXPECT_FALSE(IsStrictJsonNumber(bad)) << bad;
    }
}

} // namespace
} // namespace qn::test
