// SPDX-License-Identifier: GPL-3.0-or-later
// JSON Lines documents: how a text becomes one, the records' node and what commands may do
// to it, undo, and the text they save.
#include <string>
#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EditorDump.h"
#include "EditorFixture.h"
#include "editor/JsonDocument.h"

namespace qn::test {
namespace {

using ::testing::HasSubstr;

// Tests for JSON Lines documents: the fixture writes a file, loads it through the editor and keeps
// the message boxes shown while loading in `opened`, so later checks on the dialog port see only
// what the test's own commands caused. Each test then drives tree commands, Text page edits, undo
// and redo, and compares the `Dump` of the tree and the text that `saved()` would write. `select`
// and `lines` are small helpers for choosing the node a command acts on and for reading the
// document's JSON Lines state.
class JsonLinesDocument : public EditorFixture {
protected:
    /// Opens `text` as the file `name`; the boxes shown while opening are cleared.
    void open(std::string_view name, std::string_view text) {
        // The text is written to disk first; a nonzero load result stops this helper at once.
        ASSERT_EQ(editor.LoadFile(writeFile(name, text)), 0);
        // Copied before clearing, so a test can still inspect what loading reported.
        opened = ports.dialogs.shown;
        ports.dialogs.shown.clear();
    }
    void select(TNode n) {
        // Clearing first leaves `n` as the only selected node; it is also made the focused node.
        editor.tree.ClearSelection();
        editor.tree.SetSelected(n, true);
        editor.tree.SetFocusedNode(n);
    }
    bool lines() const { return editor.Document().JsonLines(); }

    std::vector<TShownMessage> opened;
};

// Only the suffix counts, in any letter case: ".ndjson" with no stem matches, while "a.jsonl.bak"
// and a bare "jsonl" do not.
TEST(JsonLinesFileName, EndsInJsonlOrNdjsonInAnyCase) {
    for (const std::string_view name : {"a.jsonl", "/x/B.JSONL", "c.NdJson", ".ndjson"}) {
        EXPECT_TRUE(IsJsonLinesFileName(name)) << name;
    }
    for (const std::string_view name : {"a.json", "a.jsonl.bak", "jsonl", "a.ljson", ""}) {
        EXPECT_FALSE(IsJsonLinesFileName(name)) << name;
    }
}

// The blank line gives no record and the CRLF end is accepted, so the two records are items 0 and
// 1 of the root.
TEST_F(JsonLinesDocument, RecordsAreTheItemsOfALinesNodeWithArrayPaths) {
    open("log.jsonl", "{\"user\":\"a\"}\n\n{\"user\":\"b\",\"n\":[1,2]}\r\n");
    EXPECT_TRUE(lines());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(Dump(editor.tree), R"(root[{user:"a"},{user:"b",n:[1,2]}])");
    const TNode top = editor.tree.GetFirst();
    EXPECT_THAT(cell(top, kNameColumn), ::testing::StartsWith("root "));
    EXPECT_EQ(cell(top, kTypeColumn), "lines");
    EXPECT_EQ(cell(node({1}), kNameColumn), "[1]");
    EXPECT_EQ(cell(node({1}), kTypeColumn), "Object");

    const TNode user = node({1, 0});
    // Formats 0, 1 and 2 give the dot form, the quoted bracket form and the root-prefixed form of
    // the same path.
    const std::string paths[] = {"$[1].user", "$[1]['user']", "root[1][\"user\"]"};
    for (int format = 0; format < 3; ++format) {
        settings.json.jsonPathFormat = format;
        EXPECT_EQ(editor.GetNodePath(user), paths[format]);
    }
    // Reset so that the path passed to `GoToPath` below uses the `$` form.
    settings.json.jsonPathFormat = 0;
    // An empty result means the path was found; record 1, its member `n` and that array's item 1
    // give node {1,1,1}.
    EXPECT_EQ(editor.GoToPath("$[1].n[1]"), "");
    EXPECT_EQ(editor.tree.FocusedNode(), node({1, 1, 1}));
    // The count is 8: the root, two record objects, the two `user` values, `n` and its two items.
    EXPECT_THAT(editor.GetNodeStatisticsText(top), HasSubstr("total nodes:              8"));
}

TEST_F(JsonLinesDocument, AnyFileIsJsonLinesWhenItsValuesStartOnLinesOfTheirOwn) {
    // `toldOfTextAfter` expects one message box and a `TextAfterValueLine` value when a second
    // value shares the first one's line.
    struct Case {
        std::string_view name;
        std::string_view text;
        std::string_view tree;
        bool lines;
        bool toldOfTextAfter;
    };
    const Case cases[] = {
        {"a.json", "1\n2\n", "root[1,2]", true, false},
        {"a.txt", "{\"a\":\n1}\n\n[]", "root[{a:1},[]]", true, false},
        {"a.json", "{\"a\":1}", "root{a:1}", false, false},
        {"a.json", "{\"a\":1} {\"b\":2}\n", "root{a:1}", false, true},
        {"a.jsonl", "{\"a\":1}", "root[{a:1}]", true, false},
        {"a.jsonl", "", "root[]", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        open(c.name, c.text);
        EXPECT_EQ(Dump(editor.tree), c.tree);
        EXPECT_EQ(lines(), c.lines);
        EXPECT_EQ(editor.TextAfterValueLine().has_value(), c.toldOfTextAfter);
        EXPECT_EQ(opened.size(), c.toldOfTextAfter ? 1U : 0U);
    }
}

TEST_F(JsonLinesDocument, AFaultNamesItsRecordAndShowsItsPlace) {
    open("log.jsonl", "{\"a\":1}\n{\"a\":2}\n\n{\"a\" 3}\n");
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_THAT(opened[0].text, HasSubstr("Record 3 (line 4): Error at line 4, Pos 6"));
    EXPECT_EQ(ports.pages.page, TEditorPage::tsText);
    // After the fault the Text page is shown, holding the loaded text unchanged.
    EXPECT_EQ(ports.textView.text, "{\"a\":1}\n{\"a\":2}\n\n{\"a\" 3}\n") << "the text as it is";
}

TEST_F(JsonLinesDocument, TheLinesNodeKeepsItsTypeAndNameButTakesRecordsAsAnArray) {
    settings.json.generateFormatted = true; // JSON Lines are compact all the same
    open("log.jsonl", "{\"a\":1}\n[2]\n");
    const TNode top = editor.tree.GetFirst();
    EXPECT_FALSE(editor.treeEditing(top, kTypeColumn));
    EXPECT_FALSE(editor.treeEditing(top, kNameColumn));
    // A type change on the root is refused: it stays an Array and the document is not modified.
    editor.treeNewText(top, kTypeColumn, "Object");
    EXPECT_EQ(editor.tree.Data(top).jsonType, JsonType::Array);
    EXPECT_FALSE(editor.GetModified());

    select(top);
    editor.micAddChildClick(); // a new record
    select(node({0}));
    editor.miDeleteNodeClick();
    ports.clipboard.text = R"({"p":"x y"})";
    select(top);
    editor.miPasteAsChildClick();
    // The added child is an empty-string record, the deleted record was `{a:1}`, and the pasted
    // object is appended last.
    EXPECT_EQ(Dump(editor.tree), R"(root[[2],"",{p:"x y"}])");
    EXPECT_EQ(saved(), "[2]\n\"\"\n{\"p\":\"x y\"}\n");

    select(top);
    editor.miDeleteNodeClick(); // the root stays
    EXPECT_EQ(editor.tree.GetFirst(), top);
    // Three undos are enough to reach the loaded tree, so the refused root deletion left no undo
    // step.
    for (int i = 0; i < 3; ++i) {
        editor.miUndoClick();
    }
    EXPECT_EQ(Dump(editor.tree), R"(root[{a:1},[2]])");
    EXPECT_FALSE(editor.GetModified());
    EXPECT_TRUE(lines());
}

TEST_F(JsonLinesDocument, SavesOneCompactRecordPerLineAndReadsItBack) {
    const std::string_view text = "{ \"a\" : [1, 2.5] }\r\n\n\n\"s\\n\"\n  null  \n";
    open("log.ndjson", text);
    // With no edits the saved text is the loaded text, blank lines and spacing included.
    EXPECT_EQ(saved(), text) << "unedited, the file's own text";
    select(node({2}));
    editor.treeNewText(node({2}), kTypeColumn, "Bool");
    // Only the retyped `null` record is rewritten, as `false`; every record gets the first line's
    // CRLF ending and blank lines go.
    EXPECT_EQ(saved(), "{ \"a\" : [1, 2.5] }\r\n\"s\\n\"\r\nfalse\r\n")
        << "in the file's style (its first line end, its blanks), blank lines dropped";
    settings.json.keepFileStyle = false;
    const std::string written = saved();
    EXPECT_EQ(written, "{\"a\":[1,2.5]}\n\"s\\n\"\nfalse\n") << "the program's: compact, LF";
    // Copying the whole root gives one JSON array with tab indentation, not the
    // one-record-per-line form.
    EXPECT_EQ(editor.GetNodeJsonText(editor.tree.GetFirst()),
              "[\n\t{\n\t\t\"a\": [\n\t\t\t1,\n\t\t\t2.5\n\t\t]\n\t},\n\t\"s\\n\",\n\tfalse\n]")
        << "a copied node is laid out as the setting says";
    settings.json.keepFileStyle = true;
    open("again.jsonl", written);
    // Reopening the compact text yields the same three records.
    EXPECT_EQ(Dump(editor.tree), "root[{a:[1,2.5]},\"s\n\",false]");

    open("none.jsonl", "1\n");
    select(node({0}));
    editor.miDeleteNodeClick();
    EXPECT_EQ(Dump(editor.tree), "root[]");
    // With every record deleted, nothing is written, not even a line end.
    EXPECT_EQ(saved(), "") << "no records, an empty file";
}

TEST_F(JsonLinesDocument, ARecordTypedOtherwiseDoesNotRestyleTheOthers) {
    open("log.jsonl", "{\"a\": 1, \"b\": 2}\n{\"a\": 3, \"b\": 4}\n{\"a\": 5, \"b\": 6}\n");
    // A record typed compact before the others on the Text page, then a tree edit.
    editOnTextPage("{\"z\":0,\"y\":0}\n{\"a\": 1, \"b\": 2}\n{\"a\": 3, \"b\": 4}\n"
                   "{\"a\": 5, \"b\": 6}\n");
    // The typed record is first, so the record that was `$[2]` before is now `$[3]`.
    editor.treeNewText(at("$[3].b"), kValueColumn, "7");
    // The compact record is rewritten with the ": " and ", " spacing that the other three records
    // share.
    EXPECT_EQ(saved(), "{\"z\": 0, \"y\": 0}\n{\"a\": 1, \"b\": 2}\n{\"a\": 3, \"b\": 4}\n"
                       "{\"a\": 5, \"b\": 7}\n")
        << "the records keep the blanks most of the text has";
}

TEST_F(JsonLinesDocument, TheTextPageShowsAndTakesJsonLines) {
    open("a.json", "1\n2\n");
    select(node({1}));
    editor.miDeleteNodeClick();
    ports.pages.page = TEditorPage::tsText;
    editor.pageControlChange();
    // After record 1 is deleted, the Text page shows the single remaining record, still as a line
    // of its own.
    EXPECT_EQ(ports.textView.text, "1\n");

    // A record may span lines, and the last one needs no final line end.
    editOnTextPage("[1,\n2]\n{\"b\":3}");
    EXPECT_EQ(Dump(editor.tree), "root[[1,2],{b:3}]");
    EXPECT_TRUE(lines());

    // A single value is a JSON document again; undo brings the records and the state back.
    editOnTextPage("{\"c\":4}");
    EXPECT_EQ(Dump(editor.tree), "root{c:4}");
    EXPECT_FALSE(lines());
    editor.miUndoClick();
    EXPECT_EQ(Dump(editor.tree), "root[[1,2],{b:3}]");
    EXPECT_TRUE(lines());
    editor.miRedoClick();
    EXPECT_FALSE(lines());
}

TEST_F(JsonLinesDocument, TheFilterReachesEveryRecord) {
    open("log.jsonl", "{\"user\":\"ann\"}\n{\"user\":\"bob\"}\n{\"id\":\"anna\"}\n");
    ports.filterPanel.controls.edFilter = "ann";
    editor.controlFilterChange();
    // The filter is applied only when this timer fires.
    ports.timers.made[1]->Fire();
    std::vector<std::string> shown;
    for (TNode n = editor.tree.GetFirst(); n != kNoNode; n = editor.tree.GetNext(n)) {
        if (!editor.tree.Hidden(n)) {
            shown.push_back(editor.GetNodePath(n));
        }
    }
    // "ann" matches both "ann" and "anna", in different records, while record 1, holding "bob", is
    // hidden.
    EXPECT_THAT(shown, ::testing::Contains("$[0].user"));
    EXPECT_THAT(shown, ::testing::Contains("$[2].id"));
    EXPECT_THAT(shown, ::testing::Not(::testing::Contains("$[1].user")));
}

} // namespace
} // namespace qn::test
