// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/FormJsonEditor.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EditorDump.h"
#include "EditorFixture.h"
#include "TreeRecords.h"
#include "editor/EditorErrors.h"
#include "json/JsonReader.h"
#include "json/JsonWriter.h"

namespace qn::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using JsonEditor = EditorFixture;

// --- creation -------------------------------------------------------------------------------

TEST_F(JsonEditor, CreationSetsUpColumnsPageAndFloatClass) {
    // Creation reads these tree settings: the two default widths become columns 0 and 1, the edit
    // delay goes to the tree as it stands, and the value column's autosize is switched off.
    settings.tree.defaultNameColumnWidth = 150;
    settings.tree.defaultTypeColumnWidth = 60;
    settings.tree.editDelay = 700;
    settings.tree.autosizeValueColumn = false;
    // The text page is set before construction, so the tree page seen afterwards proves that
    // construction switches it.
    ports.pages.page = TEditorPage::tsText;
    // The plain float class is registered first, so the check below shows that construction puts
    // the custom float class in the Float slot.
    RegisterValueClass(JsonValueSlot::Float, &TJSONFloatNumber::ClassType());

    // A second editor is built over the fixture's recording ports, so this test sees the state a
    // fresh construction leaves.
    TfrmJsonEditor view(ports.Ports(), settings);
    EXPECT_EQ(ports.pages.page, TEditorPage::tsTree);
    EXPECT_EQ(&RegisteredValueClass(JsonValueSlot::Float), &TJSONFloatNumberCustom::ClassType());
    // Column 2 is the autosize column; it stays switched off because autosizeValueColumn is false.
    EXPECT_EQ(view.tree.autoSizeColumn, 2);
    EXPECT_FALSE(view.tree.autoSizeEnabled);
    EXPECT_EQ(view.tree.editDelay, 700);
    // The value column's width of 300 is not taken from the settings, and the minimum widths 80,
    // 50 and 80 are the same whatever the settings say.
    const int widths[] = {150, 60, 300};
    const int minWidths[] = {80, 50, 80};
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_EQ(view.tree.columns[c].width, widths[c]);
        EXPECT_EQ(view.tree.columns[c].minWidth, minWidths[c]);
    }
    // A new view is not modified, neither side is stale, and the text view is not in its too-large
    // state.
    EXPECT_FALSE(view.GetModified() || view.Document().TextViewStale() ||
                 view.Document().TreeStale() || view.TextViewTooLarge());
    EXPECT_EQ(view.tree.TotalCount(), 0);
    EXPECT_EQ(view.GetFileName(), "");
    EXPECT_FALSE(view.HasFile());
}

// Each port the editor needs is left out in turn, and construction must throw naming that port
// before it touches any of the others.
TEST(JsonEditorPorts, EveryMissingPortIsNamedBeforeAnyIsUsed) {
    // Each case pairs the name expected in the message with a function that sets that one port to
    // null.
    struct Case {
        const char* name;
        void (*clear)(TEditorPorts&);
    };
    const Case cases[] = {
        {"dialogs", [](TEditorPorts& p) { p.dialogs = nullptr; }},
        {"clipboard", [](TEditorPorts& p) { p.clipboard = nullptr; }},
        {"textView", [](TEditorPorts& p) { p.textView = nullptr; }},
        {"pages", [](TEditorPorts& p) { p.pages = nullptr; }},
        {"timers", [](TEditorPorts& p) { p.timers = nullptr; }},
        {"editorDialogs", [](TEditorPorts& p) { p.editorDialogs = nullptr; }},
        {"filterPanel", [](TEditorPorts& p) { p.filterPanel = nullptr; }},
    };
    // One settings object serves every case; construction is expected to fail before anything
    // depends on it.
    TAppSettings settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recording per case, so the checks after the throw see only this construction's
        // effects.
        RecordingEditorPorts recording;
        // The text page is set so that an unchanged page proves the constructor did not switch
        // pages before it failed.
        recording.pages.page = TEditorPage::tsText;
        TEditorPorts ports = recording.Ports();
        // Only one port is cleared per case, so the message must name exactly that port.
        c.clear(ports);
        EXPECT_THAT([&] { TfrmJsonEditor view(ports, settings); },
                    testing::ThrowsMessage<std::invalid_argument>(
                        std::string("Missing editor port: ") + c.name));
        // Nothing was wired or changed before the check.
        EXPECT_TRUE(recording.timers.made.empty());
        // No user-change handler was hooked onto the text view.
        EXPECT_FALSE(recording.textView.onUserChange);
        EXPECT_EQ(recording.pages.page, TEditorPage::tsText);
        // The filter panel still has the recording's own height, so it was not resized.
        EXPECT_EQ(recording.filterPanel.panelHeight, 115);
    }
}

// ApplySettings passes a default width to its column only when that default differs from the one
// applied before, so widths the user set by hand survive repeated applies.
TEST_F(JsonEditor, ApplySettingsGivesOnlyChangedDefaultWidthsToTheColumns) {
    // The widths are set directly, as a user's resize would leave them.
    editor.tree.columns[0].width = 250; // both resized by the user
    editor.tree.columns[1].width = 90;
    // Only the name column's default changes; the type column's default stays as it was.
    settings.tree.defaultNameColumnWidth = 400;
    settings.tree.editDelay = 50;
    settings.tree.autosizeValueColumn = false;
    editor.ApplySettings();
    // The name default changed, so 400 replaces the user's 250, while the type column keeps the
    // user's 90.
    EXPECT_EQ(editor.tree.columns[0].width, 400);
    EXPECT_EQ(editor.tree.columns[1].width, 90);
    // A second apply with the same default of 400 is no change, so the user's new 300 stays.
    editor.tree.columns[0].width = 300;
    editor.ApplySettings(); // nothing changed: the user's width stays
    EXPECT_EQ(editor.tree.columns[0].width, 300);
    EXPECT_EQ(editor.tree.editDelay, 50);
    EXPECT_FALSE(editor.tree.autoSizeEnabled);

    // A ctrlVAction of 1 pastes as a sibling; every other value tried, 0, 2 and the out-of-range
    // -1, pastes as a child.
    const std::pair<int, TCtrlVTarget> targets[] = {
        {0, TCtrlVTarget::miPasteAsChild},
        {1, TCtrlVTarget::miPasteAsSibling},
        {2, TCtrlVTarget::miPasteAsChild},
        {-1, TCtrlVTarget::miPasteAsChild},
    };
    // Each apply recomputes the target from the current setting.
    for (const auto& [action, target] : targets) {
        settings.tree.ctrlVAction = action;
        editor.ApplySettings();
        EXPECT_EQ(editor.ctrlVTarget, target) << action;
    }
}

// --- flags ----------------------------------------------------------------------------------

TEST_F(JsonEditor, SetJsonTextMarksModifiedOnlyWhenNodesWereReplaced) {
    // The first text goes into an empty editor; no nodes are replaced, so the document is not
    // marked modified.
    editor.SetJsonText(R"({"a":1})");
    EXPECT_FALSE(editor.GetModified());
    EXPECT_FALSE(editor.Document().TextViewStale());
    EXPECT_FALSE(editor.Document().TreeStale());
    EXPECT_EQ(Dump(editor.tree), "root{a:1}");
    EXPECT_EQ(ports.textView.text, R"({"a":1})");

    // The second text replaces the nodes built from the first, so the document counts as modified.
    editor.SetJsonText("[true]");
    EXPECT_TRUE(editor.GetModified());
    EXPECT_FALSE(editor.Document().TextViewStale()); // the text view was filled after the rebuild
    // ClearModified clears only the modified flag.
    editor.ClearModified();
    EXPECT_FALSE(editor.GetModified());
}

// All three flags are made dirty first: typing in the text view marks the tree stale and the
// document modified.
TEST_F(JsonEditor, LoadLeavesAllThreeFlagsClear) {
    editor.SetJsonText("[1,2,3]");
    ports.textView.TypeText("[1,2,3,4]");
    ASSERT_TRUE(editor.Document().TreeStale() && editor.GetModified());
    const std::string path = writeFile("doc.json", R"({"k":"v"})");

    // LoadFile returns 0 on success.
    EXPECT_EQ(editor.LoadFile(path), 0);
    EXPECT_FALSE(editor.GetModified() || editor.Document().TextViewStale() ||
                 editor.Document().TreeStale());
    EXPECT_EQ(Dump(editor.tree), R"(root{k:"v"})");
    EXPECT_EQ(ports.textView.text, R"({"k":"v"})");
    EXPECT_EQ(editor.GetFileName(), path);
    EXPECT_TRUE(editor.HasFile());
    // One current row for the commands: the root, focused and selected.
    EXPECT_EQ(editor.tree.FocusedNode(), node());
    // The same root is also the first selected node, so commands that act on the selection and
    // commands that act on the focus agree.
    EXPECT_EQ(editor.tree.GetFirstSelected(), node());
    EXPECT_TRUE(ports.dialogs.shown.empty());

    // A name passed with false is only a name: the editor reports it but has no file behind it.
    editor.SetFileName("New1.json", false);
    EXPECT_EQ(editor.GetFileName(), "New1.json");
    EXPECT_FALSE(editor.HasFile());
}

TEST_F(JsonEditor, TheTreeCountsItsNodesAndAFreedNodeIsForgotten) {
    // Six nodes in all: the root, a, its items 1 and 2, b, and c.
    editor.SetJsonText(R"({"a":[1,2],"b":{"c":null}})");
    EXPECT_EQ(editor.tree.TotalCount(), 6);

    // node({0, 1}) is the item 2 under "a"; hiding it makes the hidden count 1.
    editor.tree.SetHidden(node({0, 1}), true);
    EXPECT_EQ(editor.tree.HiddenCount(), 1);
    // A pending deletion that points at a node about to be freed.
    editor.pendingChildDeletionNode = node({0});
    // Deleting "a" frees it and its two items, 6 - 3 = 3, and the hidden item goes with them.
    editor.tree.DeleteNode(node({0}));
    EXPECT_EQ(editor.tree.TotalCount(), 3);
    EXPECT_EQ(editor.tree.HiddenCount(), 0);
    EXPECT_EQ(editor.pendingChildDeletionNode, kNoNode); // a freed node is not remembered

    // Closing is no change of the document's.
    editor.FormClose();
    // FormClose frees every node but leaves the modified flag clear.
    EXPECT_EQ(editor.tree.TotalCount(), 0);
    EXPECT_FALSE(editor.GetModified());
}

TEST_F(JsonEditor, SetTreeFromTextLogsAndBuildsInOneBracket) {
    // The observer counts row-change notifications; node changes are ignored.
    struct RowCounter : ITreeObserver {
        void treeRowsChanged() override { ++rowChanges; }
        void treeNodeChanged(TNode) override {}
        int rowChanges = 0;
    } observer;
    editor.tree.AddObserver(&observer);
    // One outer array holding 1000 arrays of one zero each.
    std::string text = "[";
    for (int i = 0; i < 1000; ++i) {
        text += i == 0 ? "[0]" : ",[0]";
    }
    text += "]";
    editor.SetTreeFromText(text);
    editor.tree.RemoveObserver(&observer);
    // 1 root + 1000 inner arrays + 1000 zeros = 2001 nodes.
    EXPECT_EQ(editor.tree.TotalCount(), 2001);
    // At most two row notifications for 2001 new nodes shows they were added inside one update
    // bracket, not one at a time.
    EXPECT_LE(observer.rowChanges, 2);
    // The log brackets the build: a start entry with the text's length, one after parsing, and an
    // end entry.
    EXPECT_THAT(log, ElementsAre("SetTreeFromText start, length = " + std::to_string(text.size()),
                                 "SetTreeFromText: JSON parsed", "SetTreeFromText end"));
}

// --- conversions ------------------------------------------------------------------------------

TEST_F(JsonEditor, ValuesSurviveTheTreeExactly) {
    // Compact output, so the written text can be compared byte for byte with the input.
    settings.json.generateFormatted = false;
    // The integers sit at the 64-bit limits: 2^64-1, 2^63 just past the signed range, and the
    // signed maximum and minimum. Floats, escapes, non-ASCII text and empty and nested containers
    // are mixed in as well.
    const std::string text =
        R"({"big":18446744073709551615,"edge":9223372036854775808,"max":9223372036854775807,)"
        R"("min":-9223372036854775808,"small":-5,"f":5.0,"g":0.1,"e":1.5E300,)"
        R"("s":"tab\t\"q\" ä\n","t":true,"n":null,"a":[],"o":{},"nest":[[{"x":[false]}]]})";
    editor.SetJsonText(text);
    // Nothing is lost through the nodes: the root's compact text equals the input exactly.
    EXPECT_EQ(editor.GetNodeJsonText(node()), text);

    const TNode big = node({0});
    EXPECT_EQ(cell(big, 1), "Integer");
    // The unsigned maximum is still typed Integer and shown with all its digits.
    EXPECT_EQ(cell(big, 2), "18446744073709551615");
    EXPECT_EQ(cell(node({2}), 2), "9223372036854775807");
    EXPECT_EQ(cell(node({5}), 1), "Float");
    // Short cells are padded with blanks to eight characters, as "root    " and the other cells
    // checked in this document show.
    EXPECT_EQ(cell(node({5}), 2), "5       ");
    // node({4}) is "small", -5, which fits a signed integer, so it is not marked isQWord.
    EXPECT_FALSE(editor.tree.Data(node({4})).isQWord);
}

TEST_F(JsonEditor, AddNodeFromJsonDataAppendsUnderAnyParentAndLeavesTheValue) {
    editor.SetJsonText(R"({"list":[1]})");
    // The value is parsed on its own, outside the tree, so the test can check afterwards that
    // adding it left it unchanged.
    const std::unique_ptr<TJSONData> value = ParseJson(R"({"x":[2,{"y":3}]})");
    // The name given for an item under an array is stored but not shown, since array items are
    // shown by index.
    const TNode added = editor.AddNodeFromJsonData(node({0}), "ignored", *value);
    // A member of the value, the "x" array, can be added on its own under the root with a new
    // name.
    editor.AddNodeFromJsonData(node(), "extra", *value->AsObject()->Find("x"));
    EXPECT_EQ(Dump(editor.tree), "root{list:[1,{x:[2,{y:3}]}],extra:[2,{y:3}]}");
    EXPECT_EQ(editor.tree.Data(added).name, "ignored"); // kept, though not shown
    // Both adds left the source value as it was.
    EXPECT_EQ(value->JsonText(), R"({"x":[2,{"y":3}]})");
    EXPECT_EQ(editor.tree.TotalCount(), editor.tree.TotalCount());
}

TEST_F(JsonEditor, ConversionCoversUnknownHiddenAndCollapsedNodes) {
    settings.json.generateFormatted = false;
    editor.SetJsonText(R"({"a":[1,{"b":2}]})");
    // AddChild leaves a record with no type set; it converts to the string "[UNKNOWN VALUE]".
    editor.tree.AddChild(node({0})); // a record nobody filled: Unknown
    // Hidden nodes still take part in the conversion.
    editor.tree.SetHidden(node({0, 1}), true);
    // Collapsing the tree changes nothing in the text either.
    editor.miCollapseAllClick();
    EXPECT_EQ(editor.GetNodeJsonText(node()), R"({"a":[1,{"b":2},"[UNKNOWN VALUE]"]})");
    EXPECT_EQ(editor.GetNodeJsonText(node({0, 1})), R"({"b":2})");
    // kNoNode converts to an empty text.
    EXPECT_EQ(editor.GetNodeJsonText(kNoNode), "");
}

TEST_F(JsonEditor, DuplicateNamesFailTheConversion) {
    editor.SetJsonText(R"({"a":1,"b":{"c":2}})");
    // Renaming "b" to "a" gives the object two members named a.
    SetName(editor.tree, node({1}), "a");
    // The catch checks the message, then rethrows so that EXPECT_THROW still sees the exception.
    EXPECT_THROW(
        {
            try {
                (void)editor.GetNodeJsonData(node());
            } catch (const EJSON& e) {
                EXPECT_STREQ(e.what(), R"(Duplicate object member: "a")");
                throw;
            }
        },
        EJSON);
    // The failed conversion leaves the tree as it was, with both names still there.
    EXPECT_EQ(Dump(editor.tree), "root{a:1,a:{c:2}}");

    // An array turned into an object: its items' empty names collide; back as an array
    // the names are ignored again.
    editor.SetJsonText("[1,2]");
    // As an object, the array's items all have empty names, so the two items collide on "".
    SetType(editor.tree, node(), JsonType::Object);
    EXPECT_THROW((void)editor.GetNodeJsonText(node()), EJSON);
    SetType(editor.tree, node(), JsonType::Array);
    // A name on an array item is ignored once the parent is an array again, so the compact text is
    // "[1,2]".
    SetName(editor.tree, node({0}), "kept");
    settings.json.generateFormatted = false;
    EXPECT_EQ(editor.GetNodeJsonText(node()), "[1,2]");
}

// The text is written straight from the nodes; the value tree's writer is the reference.
TEST_F(JsonEditor, TextFromNodesIsTheValueTreesText) {
    // A 40-member object, m0 to m39, adds a wider object to the documents.
    std::string wide = "{";
    for (int i = 0; i < 40; ++i) {
        wide += (i == 0 ? "\"m" : ",\"m") + std::to_string(i) + "\":" + std::to_string(i);
    }
    wide += "}";
    // The documents cover a control character, escaped quote, backslash and slash, a lone
    // surrogate, a non-ASCII name, negative zero, the integer limits, nested empty containers and
    // a scalar at the top.
    const std::string documents[] = {
        R"({"s":"a\u0001\"\\/\ud800x","n\u00e9\t":[1.5E300,-0.0,0.1,-9223372036854775808]})",
        R"([18446744073709551615,true,false,null,[],{},[[]],{"e":{}}])",
        "\"top\"",
        wide,
    };
    // Both layouts are checked against the reference writer.
    for (const bool formatted : {true, false}) {
        settings.json.generateFormatted = formatted;
        for (const std::string& document : documents) {
            editor.SetJsonText(document);
            // A scalar still holding children (the deferred deletion has not run yet)
            // writes as a scalar, as it converts to one.
            if (editor.tree.Data(node()).jsonType == JsonType::Array) {
                // Only the second document has an array root; its node({6}) is "[[]]", typed Null
                // here while it still holds its child.
                SetType(editor.tree, node({6}), JsonType::Null);
            }
            std::string expected;
            std::string indentation;
            // The reference is built the other way: first a value tree from the nodes, then the
            // library's writer on that tree.
            const std::unique_ptr<TJSONData> value = editor.GetNodeJsonData(node());
            formatted ? WriteFormatted(*value, expected, indentation)
                      : WriteCompact(*value, expected);
            // GetNodeJsonText writes straight from the nodes and must produce the same text as the
            // reference.
            EXPECT_EQ(editor.GetNodeJsonText(node()), expected) << document;
        }
    }
}

TEST_F(JsonEditor, RepeatedNamesAreRefusedInSmallAndLargeObjects) {
    // The member counts lie on both sides of 32.
    for (const int members : {4, 32, 33, 200}) {
        std::string text = "{";
        // Each member is an array, e.g. for 4 members: {"m0":[0],"m1":[1],"m2":[2],"m3":[3]}.
        for (int i = 0; i < members; ++i) {
            text +=
                (i == 0 ? "\"m" : ",\"m") + std::to_string(i) + "\":[" + std::to_string(i) + "]";
        }
        editor.SetJsonText(text + "}");
        // The first repeat in document order is the one reported, as the value tree's.
        SetName(editor.tree, node({members - 1}), "m0");
        SetName(editor.tree, node({members - 2}), "m1");
        // The nodes' writer names the object's path too.
        for (const bool fromValueTree : {true, false}) {
            // The two writers word the error differently; only the nodes' writer adds the object's
            // path, "$" for the root.
            const std::string expected = fromValueTree ? R"(Duplicate object member: "m1")"
                                                       : R"(Duplicate object member "m1" at $)";
            try {
                if (fromValueTree) {
                    (void)editor.GetNodeJsonData(node());
                } else {
                    (void)editor.GetNodeJsonText(node());
                }
                // This line is reached only if no exception was thrown.
                ADD_FAILURE() << members << " members: no error";
            } catch (const EJSON& e) {
                EXPECT_EQ(e.what(), expected) << members << " members";
            }
        }
    }
}

TEST_F(JsonEditor, WriteJsonTextStreamsTheTreeAndStopsWhenTheSinkThrows) {
    settings.json.generateFormatted = false;
    std::string text = "[";
    // Exactly 300000 strings "item": 6 + 299999 × 7 + 2 = 2100001 bytes of compact text.
    for (int i = 0; i < 300000; ++i) {
        text += i == 0 ? "\"item\"" : ",\"item\"";
    }
    text += "]";
    editor.SetJsonText(text);
    // With the text view marked stale, WriteJsonText writes from the tree instead of from the
    // stored text.
    editor.Document().SetTextViewStale(
        true); // as after an edit in the tree: the tree is the source
    std::string written;
    int pieces = 0;
    editor.WriteJsonText([&](std::string_view piece) {
        written += piece;
        ++pieces;
    });
    EXPECT_EQ(written, text);
    // About 2.1 MB arrives in several pieces, but in fewer than ten.
    EXPECT_GT(pieces, 1);
    EXPECT_LT(pieces, 10);

    int calls = 0;
    // The sink throws on its first piece; the exception propagates and no further piece is
    // written, so calls stays 1.
    EXPECT_THROW(editor.WriteJsonText([&](std::string_view) {
        if (++calls == 1) {
            throw std::runtime_error("disk full");
        }
    }),
                 std::runtime_error);
    EXPECT_EQ(calls, 1);

    // A text the user typed goes as it stands, in one piece.
    editor.SetJsonText("[ 1 ]");
    written.clear();
    editor.WriteJsonText([&](std::string_view piece) { written += piece; });
    EXPECT_EQ(written, "[ 1 ]");
}

/// "[[...[0]...]]", `depth` arrays deep.
std::string deepArrays(int depth) {
    // For example, depth 2 gives "[[0]]".
    const auto levels = static_cast<std::size_t>(depth);
    return std::string(levels, '[') + "0" + std::string(levels, ']');
}

// The estimate is exact where the text has no escapes and no floats, in both layouts.
TEST_F(JsonEditor, TheTextSizeEstimateMatchesTheWrittenText) {
    // These texts have no escapes and no floats, the cases where the estimate is exact.
    const std::string cases[] = {
        "0",
        "[]",
        R"({"a":[1,-20,"x",true,false,null],"b":{},"c":[],"d":{"e":{"f":"a longer text here"}}})",
        R"([18446744073709551615,-9223372036854775808,0,{"":""}])",
        deepArrays(300),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 60));
        editor.SetJsonText(text);
        // The estimate is taken once and holds both sizes, each compared with the text written in
        // that layout.
        const TJsonTextSize size = editor.EstimateJsonTextSize();
        for (const bool formatted : {false, true}) {
            settings.json.generateFormatted = formatted;
            EXPECT_EQ(editor.GetNodeJsonText(node()).size(),
                      formatted ? size.formatted : size.compact);
        }
    }
    // A file's own multi-line style: its indentation, blanks, line ends and empty containers.
    for (const std::string text :
         {"{\r\n  \"a\" : [\r\n    1, \r\n    {}\r\n  ], \r\n  \"b\" : []\r\n}",
          "[\n    {\n        \"x\": {}\n    },\n    []\n]"}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(editor.LoadFile(writeFile("styled.json", text)), 0);
        EXPECT_EQ(editor.GetNodeJsonText(node()), text);
        EXPECT_EQ(editor.EstimateJsonTextSize().formatted, text.size());
    }
    // With the tree cleared, the formatted estimate is 0.
    editor.SetJsonText("[]");
    editor.tree.Clear();
    EXPECT_EQ(editor.EstimateJsonTextSize().formatted, 0u);
}

// A deep document writes megabytes of indentation around few nodes: it still comes in
// pieces of about a mebibyte, each reported in bytes, so the progress shows and can cancel.
TEST_F(JsonEditor, ASaveOfADeepDocumentStreamsAndReportsBytes) {
    // Each level indents its opening and closing line one step deeper, so the indentation alone
    // adds up to about 2 × (0 + 1 + … + 1999), roughly 4 million characters.
    editor.SetJsonText(deepArrays(2000)); // about 4 MB formatted
    editor.Document().SetTextViewStale(true);
    // The text view is stale, so the write must come from the tree.
    ASSERT_TRUE(editor.WritesTreeText());
    const TJsonTextSize size = editor.EstimateJsonTextSize();
    RecordingProgressFactory progress;
    const std::unique_ptr<IProgress> display = progress.Begin("Saving");
    std::size_t written = 0;
    std::size_t largest = 0;
    editor.WriteJsonText(
        [&](std::string_view piece) {
            written += piece.size();
            largest = std::max(largest, piece.size());
        },
        display.get(), {.formatted = {}, .expectedBytes = size.formatted});
    EXPECT_EQ(written, size.formatted);
    // A piece may pass a mebibyte by at most a little more than one line of this document, whose
    // indentation is at most 2000 characters.
    EXPECT_LE(largest, (std::size_t{1} << 20) + 2000 + 8);
    const auto& reports = progress.displays.at(0).reports;
    ASSERT_GE(reports.size(), 3u);
    // The last report carries the bytes written and the expected total, so the progress ends at
    // 100%.
    EXPECT_EQ(reports.back(), std::make_pair(std::uint64_t{written}, size.formatted));

    // The layout can be chosen for one write.
    std::string compact;
    // formatted = false overrides the formatted setting for this one write, and no progress is
    // given.
    editor.WriteJsonText([&](std::string_view piece) { compact += piece; }, nullptr,
                         {.formatted = false, .expectedBytes = 0});
    EXPECT_EQ(compact, deepArrays(2000));

    // The reports so far belong to the first write, so the count plus 2 is the second report of
    // the next write.
    progress.cancelAtReport = static_cast<int>(reports.size()) + 2; // this write's second
    // The cancel from the progress ends the write with EOperationCancelled.
    EXPECT_THROW(editor.WriteJsonText([](std::string_view) {}, display.get()), EOperationCancelled);
}

TEST_F(JsonEditor, GeneratedTextFollowsTheLayoutSettingAndLogs) {
    editor.SetJsonText(R"({"a":[1]})");
    log.clear();
    // The formatted layout indents with tabs and puts each value on its own line.
    EXPECT_EQ(editor.GetNodeJsonText(node()), "{\n\t\"a\": [\n\t\t1\n\t]\n}");
    // The log traces the conversion: a value tree is built from the nodes, written, and freed
    // before the end.
    EXPECT_THAT(log, ElementsAre("GetNodeJsonText start", "GetNodeJsonData done",
                                 "Generating formatted JSON", "Got text, freeing jsonData",
                                 "GetNodeJsonText end"));
    settings.json.generateFormatted = false;
    log.clear();
    EXPECT_EQ(editor.GetNodeJsonText(node()), R"({"a":[1]})");
    // The third entry names the layout that was chosen.
    EXPECT_EQ(log.at(2), "Generating compact JSON");
}

// --- columns ----------------------------------------------------------------------------------

TEST_F(JsonEditor, ColumnTexts) {
    editor.SetJsonText(R"({"ab":[{"x":1},0.1],"f":1e20,"g":-2.5,"s":"one\ntwo","e":"",)"
                       R"("a longer name":true,"z":null})");
    struct Case {
        TNode node;
        std::string name, type, value;
    };
    // Names and values are padded to eight characters, array items are named by index, floats keep
    // a short notation (1e20 shows as "1E20"), and containers and the empty string show blanks.
    const Case cases[] = {
        {node(), "root    ", "Object", "        "},
        {node({0}), "ab      ", "Array", "        "},
        {node({0, 0}), "[0]", "Object", "        "},
        {node({0, 0, 0}), "x       ", "Integer", "1       "},
        {node({0, 1}), "[1]", "Float", "0.1     "},
        {node({1}), "f       ", "Float", "1E20    "},
        {node({2}), "g       ", "Float", "-2.5    "},
        {node({3}), "s       ", "String", "one\ntwo "},
        {node({4}), "e       ", "String", "        "},
        {node({5}), "a longer name", "Bool", "true    "},
        {node({6}), "z       ", "Null", "null    "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cell(c.node, 0), c.name);
        EXPECT_EQ(cell(c.node, 1), c.type);
        EXPECT_EQ(cell(c.node, 2), c.value);
        // Column numbers outside 0 to 2 leave the cell as the helper filled it, "untouched".
        EXPECT_EQ(cell(c.node, -1), "untouched");
        EXPECT_EQ(cell(c.node, 3), "untouched");
    }
}

TEST_F(JsonEditor, NameColumnFollowsTheParentKindAndTheFilter) {
    editor.SetJsonText(R"({"k":{"a":1,"b":2}})");
    const TNode object = node({0});
    // Under an array parent the name column shows the index, while the names stay in the records.
    SetType(editor.tree, object, JsonType::Array); // names stay in the records
    EXPECT_EQ(cell(node({0, 1}), 0), "[1]");
    SetType(editor.tree, object, JsonType::Object);
    EXPECT_EQ(cell(node({0, 1}), 0), "b       ");

    // The intValue of 5 is shown as true once the node is typed Boolean.
    EditRecord(editor.tree, node({0, 1}), [](TTreeData& data) { data.intValue = 5; });
    SetType(editor.tree, node({0, 1}), JsonType::Boolean);
    EXPECT_EQ(cell(node({0, 1}), 2), "true    ");

    // While the filter is active, the name column shows each node's full path, "$" for the root.
    editor.filter.active = true;
    EXPECT_EQ(cell(node({0, 1}), 0), "$.k.b");
    EXPECT_EQ(cell(node(), 0), "$");

    editor.filter.active = false;
    editor.SetJsonText("[[1]]");
    EXPECT_EQ(cell(node(), 0), "root    "); // the root is never an array item
    EXPECT_EQ(cell(node({0}), 0), "[0]");
}

// --- paths ------------------------------------------------------------------------------------

TEST_F(JsonEditor, PathsInEveryNotation) {
    editor.SetJsonText(R"({"a":[0,1,{"b":2}],"first name":1,"it's":2,"q\"'\\":3})");
    struct Case {
        TNode node;
        std::string dot, bracket, jsonCpp;
    };
    // Each case gives the path in the three notations: dot, bracket and root["..."].
    const Case cases[] = {
        {node(), "$", "$", "root"},
        {node({0, 2, 0}), "$.a[2].b", "$['a'][2]['b']", R"(root["a"][2]["b"])"},
        {node({1}), "$.first name", "$['first name']", R"(root["first name"])"},
        {node({2}), "$.it's", R"($['it\'s'])", R"(root["it's"])"},
        // The notation's quote and the backslash are escaped in brackets: a path reader
        // takes the name back.
        {node({3}), R"($.q"'\)", R"($['q"\'\\'])", R"(root["q\"'\\"])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dot);
        // Formats 0 and 1 select dot and bracket; 2, as well as the out-of-range 7 and -1, give
        // the root["..."] form.
        const std::pair<int, std::string> formats[] = {
            {0, c.dot}, {1, c.bracket}, {2, c.jsonCpp}, {7, c.jsonCpp}, {-1, c.jsonCpp}};
        for (const auto& [format, path] : formats) {
            settings.json.jsonPathFormat = format;
            EXPECT_EQ(editor.GetNodePath(c.node), path) << format;
        }
    }

    // Paths follow the current types and names, not the text the tree was built from.
    editor.SetJsonText(R"([{"old":1}])");
    settings.json.jsonPathFormat = 0;
    EXPECT_EQ(editor.GetNodePath(node({0})), "$[0]");
    // With the root an object, item 0's new name appears in the path. Back as an array, the index
    // is used again though the name is still stored.
    SetType(editor.tree, node(), JsonType::Object);
    SetName(editor.tree, node({0}), "renamed");
    EXPECT_EQ(editor.GetNodePath(node({0, 0})), "$.renamed.old");
    SetType(editor.tree, node(), JsonType::Array);
    EXPECT_EQ(editor.GetNodePath(node({0, 0})), "$[0].old");
}

// --- loading ----------------------------------------------------------------------------------

TEST_F(JsonEditor, UnreadableFilesAreReportedAndChangeNothing) {
    editor.SetJsonText("[1]");
    // writeFile returns the path it wrote; adding ".missing" gives a path where no file exists.
    const std::string folder = writeFile("placeholder", "x");
    const std::string missing = folder + ".missing";
    // An empty file also counts as unreadable, but its message has no second line.
    const std::string empty = writeFile("empty.json", "");
    const std::pair<std::string, std::string> cases[] = {
        {missing, "Failed to read " + missing + "\nThe file does not exist."},
        {empty, "Failed to read " + empty},
    };
    for (const auto& [path, text] : cases) {
        SCOPED_TRACE(path);
        ports.dialogs.shown.clear();
        // The SetText count is taken before each load, to prove the text view was not touched.
        const int setTextCalls = ports.textView.setTextCalls;
        // The document is marked modified, so the check below shows that a failed load keeps that
        // flag.
        editor.Document().SetModified();
        EXPECT_EQ(editor.LoadFile(path), -1);
        ASSERT_EQ(ports.dialogs.shown.size(), 1u);
        const TShownMessage& message = ports.dialogs.shown[0];
        EXPECT_EQ(message.caption, "Cannot read file");
        EXPECT_EQ(message.text, text);
        EXPECT_EQ(message.icon, TMsgDlgType::mtWarning);
        EXPECT_THAT(message.buttons, ElementsAre(TMsgDlgBtn::mbOK));
        // Even a failed load leaves the editor on the new path, with a file behind it.
        EXPECT_EQ(editor.GetFileName(), path);
        EXPECT_TRUE(editor.HasFile());
        EXPECT_TRUE(editor.GetModified());
        EXPECT_EQ(Dump(editor.tree), "root[1]");
        EXPECT_EQ(ports.textView.setTextCalls, setTextCalls);
    }
}

TEST_F(JsonEditor, AFileLargerThanTheFreeMemoryOpensOnlyWhenTheUserSaysSo) {
    const std::string name = writeFile("large.json", "[1,2,3]");
    // kEnough is the estimate for exactly this text; one byte less than that makes the editor ask
    // before opening.
    static const std::uint64_t kEnough =
        OpenMemoryEstimate(CountJsonValues("[1,2,3]", kInlineTextBytes));
    editor.availableMemory = [] { return std::optional<std::uint64_t>(kEnough - 1); };
    // Answering No cancels the open with EOperationCancelled, and no nodes are built.
    ports.dialogs.answers = {TMsgDlgBtn::mbNo};
    EXPECT_THROW((void)editor.LoadFile(name), EOperationCancelled);
    ASSERT_EQ(ports.dialogs.shown.size(), 1u);
    EXPECT_THAT(ports.dialogs.shown[0].text, HasSubstr("Open it anyway?"));
    EXPECT_EQ(editor.tree.TotalCount(), 0u);

    // Answering Yes opens the file despite the low memory.
    ports.dialogs.answers = {TMsgDlgBtn::mbYes};
    EXPECT_EQ(editor.LoadFile(name), 0);
    EXPECT_EQ(Dump(editor.tree), "root[1,2,3]");

    // With exactly the estimate free, no question is asked; the two dialogs counted are the two
    // earlier ones.
    editor.availableMemory = [] { return std::optional<std::uint64_t>(kEnough); };
    EXPECT_EQ(editor.LoadFile(name), 0);
    EXPECT_EQ(ports.dialogs.shown.size(), 2u);
}

// What an open needs follows how densely the text packs values: a node per value weighs
// the same whether its text is one digit or a long sentence.
TEST_F(JsonEditor, TheOpenQuestionFollowsHowDenselyTheTextPacksValues) {
    // 20001 zeros, a value every two bytes; a tweet is some 200 bytes for about ten values.
    std::string zeros = "[0";
    std::string tweets = "[";
    for (int i = 0; i < 20000; ++i) {
        zeros += ",0";
        tweets += std::string(i == 0 ? "" : ",") +
                  R"({"id":1234567890123,"text":"Just landed in a new city, the view from )"
                  R"(the hotel is something else","user":{"id":42,"name":"A. Person",)"
                  R"("screen_name":"aperson"},"retweets":12,"favorited":false})";
    }
    zeros += "]";
    tweets += "]";
    struct Case {
        const char* name;
        std::string text;
        double lowest; // the estimate's least and greatest multiple of the file size
        double highest;
    };
    // The dense texts need 15 to 25 times their size, the tweets 2 to 6 times.
    const Case cases[] = {
        {"zeros", zeros, 15, 25},
        {"tweets", tweets, 2, 6},
        {"deep", deepArrays(50000), 15, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeFile(std::string(c.name) + ".json", c.text);
        const JsonCensus census = CountJsonValues(c.text, kInlineTextBytes);
        const auto size = static_cast<double>(c.text.size());
        const auto needed = static_cast<double>(OpenMemoryEstimate(census));
        EXPECT_GE(needed, c.lowest * size);
        EXPECT_LE(needed, c.highest * size);

        // Ten times the file is plenty for the tweets, far too little for the dense texts.
        ports.dialogs.shown.clear();
        // Ten times the file is above the tweets' highest multiple of 6 and below the dense texts'
        // lowest of 15, so only the dense cases are asked.
        editor.availableMemory = [&] { return std::optional<std::uint64_t>(10 * c.text.size()); };
        ports.dialogs.answers = {TMsgDlgBtn::mbYes};
        ASSERT_EQ(editor.LoadFile(path), 0);
        EXPECT_EQ(ports.dialogs.shown.size(), c.highest > 10 ? 1u : 0u);
        // The census counts one value per tree node, the root included.
        EXPECT_EQ(census.values, static_cast<std::uint64_t>(editor.tree.TotalCount()));
    }
}

TEST_F(JsonEditor, UnparsableFileStillLoadsIntoTheTextView) {
    editor.SetJsonText(R"({"old":true})");
    const std::string bad = "{\"a\":\n[1,]}";
    std::string readerMessage;
    // The reader's own message for the same text, to compare with the dialog's.
    try {
        (void)ParseJson(bad);
    } catch (const EParserError& e) {
        readerMessage = e.what();
    }
    ASSERT_FALSE(readerMessage.empty());

    EXPECT_EQ(editor.LoadFile(writeFile("bad.json", bad)), 0);
    // A failed parse switches to the text page; the tree keeps the old document, the text view
    // holds the bad text, and the document is not marked modified.
    EXPECT_EQ(ports.pages.page, TEditorPage::tsText);
    ASSERT_EQ(ports.dialogs.shown.size(), 1u);
    EXPECT_EQ(ports.dialogs.shown[0].caption, "Text parsing failed");
    EXPECT_EQ(ports.dialogs.shown[0].text, "Could not parse text as JSON.\n" + readerMessage);
    EXPECT_EQ(ports.dialogs.shown[0].icon, TMsgDlgType::mtWarning);
    EXPECT_EQ(Dump(editor.tree), "root{old:true}");
    EXPECT_EQ(ports.textView.text, bad);
    EXPECT_FALSE(editor.GetModified());
}

TEST_F(JsonEditor, TextWithoutValueFailsLikeASyntaxError) {
    editor.SetJsonText("[1]");
    ports.textView.TypeText("[2]");
    // An empty text and one of blanks only both count as text without a value.
    for (const std::string_view text : {"", " \t\r\n "}) {
        ports.dialogs.shown.clear();
        log.clear();
        editor.SetTreeFromText(text);
        ASSERT_EQ(ports.dialogs.shown.size(), 1u);
        // The reader's part of the message is empty here.
        EXPECT_EQ(ports.dialogs.shown[0].text, "Could not parse text as JSON.\n");
        EXPECT_EQ(Dump(editor.tree), "root[1]");
        // The typed text is still unparsed, so the tree stays stale.
        EXPECT_TRUE(editor.Document().TreeStale());
        // No "JSON parsed" entry appears between start and end.
        EXPECT_THAT(log,
                    ElementsAre("SetTreeFromText start, length = " + std::to_string(text.size()),
                                "SetTreeFromText end"));
    }
}

/// A text view whose SetText fails the way a device would.
class FailingTextView : public RecordingTextView {
public:
    // inOut selects an EInOutError, as a device would raise; otherwise a different exception type.
    explicit FailingTextView(bool inOut) : m_inOut(inOut) {}
    void SetText(std::string_view) override {
        if (m_inOut) {
            throw EInOutError("Disk full");
        }
        throw std::runtime_error("something else");
    }

private:
    bool m_inOut;
};

TEST_F(JsonEditor, LoadFileReportsInputOutputErrorsOnly) {
    const std::string path = writeFile("doc.json", "[1]");
    FailingTextView inOut(true);
    // Only the text view is replaced; the dialogs are still the fixture's recording, so the
    // messages appear in ports.dialogs.
    TEditorPorts ports1 = ports.Ports();
    ports1.textView = &inOut;
    TfrmJsonEditor view(ports1, settings);
    EXPECT_EQ(view.LoadFile(path), -1);
    ASSERT_EQ(ports.dialogs.shown.size(), 1u);
    EXPECT_EQ(ports.dialogs.shown[0].caption, "JSON editor");
    // The message is "Failed to open file. \n" followed by the error's text.
    EXPECT_EQ(ports.dialogs.shown[0].text, "Failed to open file. \nDisk full");
    EXPECT_EQ(ports.dialogs.shown[0].icon, TMsgDlgType::mtWarning);

    FailingTextView other(false);
    TEditorPorts ports2 = ports.Ports();
    ports2.textView = &other;
    TfrmJsonEditor view2(ports2, settings);
    // Any exception other than an input/output error propagates and adds no dialog.
    EXPECT_THROW(view2.LoadFile(path), std::runtime_error);
    EXPECT_EQ(ports.dialogs.shown.size(), 1u);
}

// --- text view and page switching -------------------------------------------------------------

TEST_F(JsonEditor, TextViewLimitIsTenMebibytes) {
    settings.json.generateFormatted = false;
    editor.btnEditLongLinesClick(); // the one-line texts below are shown whole
    // The 'a's plus the two quotes are exactly kTextViewMaxLength characters, which still fit.
    const std::string fits = '"' + std::string(kTextViewMaxLength - 2, 'a') + '"';
    editor.SetJsonText(fits);
    EXPECT_EQ(ports.textView.text.size(), kTextViewMaxLength);
    EXPECT_FALSE(ports.textView.readOnly);
    EXPECT_FALSE(editor.TextViewTooLarge());

    log.clear();
    // One byte over the limit: 10485760 + 1 = 10485761, the length the log reports.
    const std::string tooLong = '"' + std::string(kTextViewMaxLength - 1, 'b') + '"';
    editor.SetJsonText(tooLong);
    EXPECT_EQ(ports.textView.text,
              "This document is larger than 10 MiB: edit it on the Tree page.");
    EXPECT_TRUE(ports.textView.readOnly);
    EXPECT_TRUE(editor.TextViewTooLarge());
    EXPECT_FALSE(editor.Document().TextViewStale());
    EXPECT_EQ(log.back(), "JSON text too long to use in text view, length = 10485761");
    EXPECT_EQ(editor.GetJsonText(), tooLong); // saving uses the tree, never the placeholder

    editor.SetJsonText("[]");
    EXPECT_FALSE(ports.textView.readOnly);
    EXPECT_FALSE(editor.TextViewTooLarge());
    // Returning to a small text fills the text view again, and the last two log entries show it.
    EXPECT_THAT(std::vector<std::string>(log.end() - 2, log.end()),
                ElementsAre("textEdit: setting text", "textEdit: setting text done"));
}

TEST_F(JsonEditor, LargeFilesLoadWithThePlaceholderWhetherOrNotTheyParse) {
    // Over the limit the loaded bytes are dropped once parsed; the outcome must not differ
    // from a text handed over whole.
    settings.json.generateFormatted = false;
    // kTextViewMaxLength 'x's plus the four characters [" and "] make the text four bytes over the
    // limit.
    const std::string large = "[\"" + std::string(kTextViewMaxLength, 'x') + "\"]";
    ASSERT_EQ(editor.LoadFile(writeFile("large.json", large)), 0);
    // Two nodes: the root array and its string.
    EXPECT_EQ(editor.tree.TotalCount(), 2);
    EXPECT_EQ(ports.textView.text, kTextViewTooLargeText);
    EXPECT_TRUE(ports.textView.readOnly);
    EXPECT_TRUE(editor.TextViewTooLarge());
    EXPECT_FALSE(editor.GetModified());
    EXPECT_FALSE(editor.Document().TextViewStale());
    EXPECT_EQ(log.back(),
              "JSON text too long to use in text view, length = " + std::to_string(large.size()));
    EXPECT_TRUE(editor.GetJsonText() == large); // no 10 MB diff in a failure message

    // A text that does not parse is the document as it was read: the tree made from an
    // earlier text would save something else.
    const std::string broken = large.substr(0, large.size() - 1);
    // The last ']' is cut off, so this text does not parse.
    ASSERT_EQ(editor.LoadFile(writeFile("broken.json", broken)), 0);
    ASSERT_EQ(ports.dialogs.shown.size(), 1u);
    EXPECT_EQ(ports.dialogs.shown[0].caption, "Text parsing failed");
    EXPECT_THAT(ports.textView.text, HasSubstr("is not valid JSON"));
    EXPECT_TRUE(ports.textView.readOnly);
    EXPECT_EQ(log.back(),
              "JSON text too long to use in text view, length = " + std::to_string(broken.size()));
    // The tree is emptied and the unparsed bytes are kept, so saving writes back exactly what was
    // read.
    EXPECT_EQ(editor.tree.TotalCount(), 0);
    EXPECT_TRUE(editor.HoldsUnparsedText());
    EXPECT_TRUE(editor.GetJsonText() == broken);
}

TEST_F(JsonEditor, GetJsonTextPrefersTheUsersTextUntilTheTreeChanges) {
    settings.json.generateFormatted = false;
    editor.SetJsonText("[1,2]");
    // The typed layout is returned as it stands while the tree has not changed.
    ports.textView.TypeText("[ 1 , 2 ]  ");
    EXPECT_EQ(editor.GetJsonText(), "[ 1 , 2 ]  ");
    // Switching to the tree reparses the typed text.
    ports.pages.page = TEditorPage::tsTree;
    editor.pageControlChange();
    editor.tree.ClearSelection();
    editor.tree.SetSelected(node({0}), true);
    // Deleting the first item changes the tree, so the text is now generated from the nodes.
    editor.miDeleteNodeClick();
    EXPECT_EQ(editor.GetJsonText(), "[2]");
}

TEST_F(JsonEditor, SwitchingWithoutChangesDoesNothing) {
    editor.SetJsonText("[1]");
    log.clear();
    const int setTextCalls = ports.textView.setTextCalls;
    // No page switch and no stale side: neither call logs, sets text or shows a dialog.
    editor.pageControlChange();
    editor.pageControlChange();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(ports.textView.setTextCalls, setTextCalls);
    EXPECT_TRUE(ports.dialogs.shown.empty());
}

TEST_F(JsonEditor, SwitchingToTextRegeneratesOrReportsDuplicates) {
    editor.SetJsonText(R"({"a":1,"b":2,"c":3})");
    // Naming the second member "a" gives the object two members named a.
    editor.tree.SetText(node({1}), kNameColumn, "a");
    editor.tree.ClearSelection();
    editor.tree.SetSelected(node({2}), true);
    // Deleting "c" changes the tree, so switching to the text must generate the text again.
    editor.miDeleteNodeClick();
    ports.pages.page = TEditorPage::tsText; // the user's switch
    editor.pageControlChange();
    ASSERT_EQ(ports.dialogs.shown.size(), 1u);
    EXPECT_EQ(ports.dialogs.shown[0].caption, "JSON editor");
    EXPECT_EQ(ports.dialogs.shown[0].text,
              "Failed to generate JSON. \nDuplicate object member \"a\" at $");
    EXPECT_EQ(ports.dialogs.shown[0].icon, TMsgDlgType::mtWarning);
    // The switch is undone and the second "a" is selected and focused so the user can fix it.
    EXPECT_EQ(ports.pages.page, TEditorPage::tsTree);
    EXPECT_EQ(editor.tree.GetFirstSelected(), node({1})); // the second "a"
    EXPECT_EQ(editor.tree.FocusedNode(), node({1}));
    EXPECT_TRUE(editor.Document().TextViewStale());
    // The text view still holds the text from before the edits.
    EXPECT_EQ(ports.textView.text, R"({"a":1,"b":2,"c":3})");

    // With the duplicate gone, the next change regenerates the text without "c", formatted with
    // tabs.
    editor.tree.SetText(node({1}), kNameColumn, "b");
    editor.pageControlChange();
    EXPECT_EQ(ports.textView.text, "{\n\t\"a\": 1,\n\t\"b\": 2\n}");
    EXPECT_FALSE(editor.Document().TextViewStale());
    EXPECT_FALSE(ports.textView.readOnly);
}

TEST_F(JsonEditor, SwitchingToTreeReparsesTheUsersText) {
    editor.SetJsonText("[1]");
    // The typed text is incomplete, which marks the tree stale and the document modified.
    ports.textView.TypeText("[1,");
    EXPECT_TRUE(editor.GetModified() && editor.Document().TreeStale());
    ports.pages.page = TEditorPage::tsTree;
    editor.pageControlChange();
    ASSERT_EQ(ports.dialogs.shown.size(), 1u);
    EXPECT_EQ(ports.dialogs.shown[0].caption, "Text parsing failed");
    // The failed parse keeps the user on the text page.
    EXPECT_EQ(ports.pages.page, TEditorPage::tsText);
    EXPECT_EQ(Dump(editor.tree), "root[1]");
    EXPECT_TRUE(editor.Document().TreeStale());
    // The text view shows where the reader stopped: at the end of the text here.
    EXPECT_EQ(ports.textView.placeLine, 1);
    EXPECT_EQ(ports.textView.placePos, 0);
    ports.textView.TypeText("[1,\r\n 2,\n  x]");
    editor.pageControlChange();
    EXPECT_NE(ports.dialogs.shown.back().text.find("line 3, Pos 3"), std::string::npos);
    EXPECT_EQ(ports.textView.placeLine, 3);
    EXPECT_EQ(ports.textView.placePos, 3);

    ports.textView.TypeText("{ \"x\" : [1, 2] }");
    editor.pageControlChange();
    EXPECT_EQ(Dump(editor.tree), "root{x:[1,2]}");
    EXPECT_FALSE(editor.Document().TreeStale());
    EXPECT_TRUE(editor.Document().TextViewStale()); // the rebuild freed the old nodes
    EXPECT_EQ(ports.textView.text, "{ \"x\" : [1, 2] }");

    settings.json.generateFormatted = false;
    editor.pageControlChange(); // back to Text: the user's layout is replaced
    EXPECT_EQ(ports.textView.text, R"({"x":[1,2]})");
    // The successful switches added no dialog; the 2 are the two parse failures.
    EXPECT_EQ(ports.dialogs.shown.size(), 2u);
}

// The tree rebuilt from an edited text keeps the user's place: the expansion of the nodes
// whose paths are still there (not the automatic one) and the current node, or the nearest
// of its ancestors that is still there.
TEST_F(JsonEditor, RebuildingFromTheTextKeepsThePlace) {
    struct Case {
        const char* text;
        const char* current;
        const char* expanded;
    };
    // The same place is kept whatever changes around it: trailing blanks, reordered members, a
    // shortened array ($.a.b[2] is gone, so $.a.b), "a" becoming an array (so $.a), and a root
    // that is now an array (so $).
    const Case cases[] = {
        {"{\"a\":{\"b\":[1,2,{\"c\":3}]},\"d\":{\"e\":1}} ", "$.a.b[2].c", "$ $.a $.a.b $.a.b[2]"},
        {R"({"d":{"e":1},"a":{"b":[1,2,{"c":3}]}})", "$.a.b[2].c", "$ $.a $.a.b $.a.b[2]"},
        {R"({"a":{"b":[1]},"d":{}})", "$.a.b", "$ $.a $.a.b"},
        {R"({"a":[[1,2,{"c":3}]]})", "$.a", "$ $.a"},
        {R"([{"a":1}])", "$", "$"},
    };
    // Lists, in tree order, the paths of expanded nodes that have children.
    const auto expandedPaths = [this] {
        std::string paths;
        for (TNode n = editor.tree.GetFirst(); n != kNoNode; n = editor.tree.GetNext(n)) {
            if (editor.tree.Expanded(n) && editor.tree.FirstChild(n) != kNoNode) {
                paths += (paths.empty() ? "" : " ") + editor.GetNodePath(n);
            }
        }
        return paths;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from the same tree with only the root expanded and the focus on c.
        editor.SetJsonText(R"({"a":{"b":[1,2,{"c":3}]},"d":{"e":1}})");
        editor.tree.FullCollapse();
        editor.tree.SetExpanded(node(), true);
        // The scroll request from GoToNode is taken away, so the later check sees only the
        // rebuild's request.
        editor.GoToNode(node({0, 0, 2, 0}));
        (void)editor.tree.TakeScrollRequest();
        ports.textView.TypeText(c.text);
        ports.pages.page = TEditorPage::tsTree;
        editor.pageControlChange();
        const TNode current = editor.tree.FocusedNode();
        EXPECT_EQ(editor.GetNodePath(current), c.current);
        EXPECT_EQ(editor.tree.GetFirstSelected(), current);
        EXPECT_EQ(editor.tree.TakeScrollRequest(), current);
        EXPECT_EQ(expandedPaths(), c.expanded);
    }
}

// --- depth --------------------------------------------------------------------------------------

TEST_F(JsonEditor, MillionLevelsDeepDocumentRoundTrips) {
    // Every level of the document is a node, to show that building, expanding, naming, writing and
    // freeing work without deep recursion.
    constexpr int kDepth = 1000000;
    settings.json.generateFormatted = false;
    std::string text;
    text.reserve(kDepth * 6);
    // Each "{\"a\":[" adds two levels, 500000 pairs in all, so 1000000 containers plus the 7 make
    // 1000001 nodes.
    for (int i = 0; i < kDepth / 2; ++i) {
        text += "{\"a\":[";
    }
    text += "7";
    for (int i = 0; i < kDepth / 2; ++i) {
        text += "]}";
    }
    editor.SetJsonText(text);
    ASSERT_EQ(editor.tree.TotalCount(), kDepth + 1);
    // Expanding all must reach the deepest level too.
    editor.miExpandAllClick();
    TNode deepest = editor.tree.GetFirst();
    while (editor.tree.FirstChild(deepest) != kNoNode) {
        deepest = editor.tree.FirstChild(deepest);
    }
    EXPECT_TRUE(editor.tree.Expanded(editor.tree.Parent(deepest)));
    // The deepest node is the 7, the first item of the innermost array, so its name is "[0]".
    EXPECT_EQ(cell(deepest, 0), "[0]");
    // Each pair adds ".a[0]", five characters, to the path: 500000 × 5 + 1 for the "$" gives
    // 2500001.
    EXPECT_EQ(editor.GetNodePath(deepest).size(), std::size_t{kDepth / 2 * 5 + 1});
    EXPECT_EQ(editor.GetNodeJsonText(editor.tree.GetFirst()), text);
    // Closing frees the million nodes.
    editor.FormClose();
    EXPECT_EQ(editor.tree.TotalCount(), 0);
}

} // namespace
} // namespace qn::test
