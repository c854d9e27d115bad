// SPDX-License-Identifier: GPL-3.0-or-later
// Saving never writes anything but what the user wrote or the file held: unparsed and
// large texts, text after the first value, existing files, read-only and changed files.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EditorDump.h"
#include "ShellFixture.h"
#include "editor/FormJsonEditor.h"
#include "platform/FileBytes.h"
#include "json/JsonErrors.h"
#include "json/JsonReader.h"
#include "json/JsonWriter.h"

namespace qn::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

/// Valid JSON of at least `size` bytes: an array of small objects, one a line.
std::string largeArray(std::size_t size) {
    std::string text = "[\n";
    while (text.size() < size) {
        text += " {\"k\": 12345, \"s\": \"abcdefgh\"},\n";
    }
    text += " {}\n]";
    return text;
}

/// `text` with its length set to exactly `size` by blanks inside the first object.
std::string paddedTo(std::string text, std::size_t size) {
    text.insert(3, size - text.size(), ' ');
    return text;
}

/// The compact text of a JSON text's first value, for comparing documents by content;
/// empty when the text does not parse.
std::string valueOf(std::string_view text) {
    std::string compact;
    try {
        if (const auto value = ParseJson(text)) {
            WriteCompact(*value, compact);
        }
    } catch (const EParserError&) {
    }
    return compact;
}

/// Compares large texts without gtest's diff, which needs memory quadratic in their lines.
testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return testing::AssertionSuccess();
    }
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        ++at;
    }
    return testing::AssertionFailure()
           << actual.size() << " bytes instead of " << expected.size()
           << ", first difference at byte " << at << ": \"" << actual.substr(at, 40) << "\"";
}

class DocumentSave : public ShellFixture {
protected:
    // These cases are about what a save may drop or overwrite; the layout they expect is
    // the program's own (the file's own style has its tests in FileStyleTest).
    DocumentSave() { settings.json.keepFileStyle = false; }

    TfrmJsonEditor& view(int tab = 0) { return tabs.Document(tab); }
    RecordingTextView& textView(int tab = 0) { return tabs.TabAt(tab).ports.textView; }
    /// The user switches to `page` (the page control then raises its change event).
    void switchTo(TEditorPage page, int tab = 0) {
        RecordingPageControl& pages = tabs.TabAt(tab).ports.pages;
        if (pages.page != page) {
            pages.page = page;
            view(tab).pageControlChange();
        }
    }
    /// Commits `value` in the value cell of the first leaf, as the in-place editor does;
    /// false when the tree has no leaf to edit.
    bool editFirstLeaf(std::string_view value, int tab = 0) {
        TTreeControl& tree = view(tab).tree;
        TNode node = tree.GetFirst();
        if (node == kNoNode) {
            return false;
        }
        while (tree.FirstChild(node) != kNoNode) {
            node = tree.FirstChild(node);
        }
        tree.SetText(node, kValueColumn, value);
        return true;
    }
    [[nodiscard]] bool asked(std::string_view part) const {
        for (const TShownMessage& m : dialogs.shown) {
            if (m.text.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

// A file too large for the text view that does not parse is the document, byte for byte:
// Ctrl+S used to replace it with an empty file.
TEST_F(DocumentSave, AnUnparsableFileOverTheTextLimitIsSavedBackUnchanged) {
    std::string text = largeArray(kTextViewMaxLength + 1000);
    text.insert(text.size() - 5, ","); // a trailing comma near the end
    const std::string big = file("big.json", text);
    start({big});
    ASSERT_EQ(tabs.TabCount(), 1);
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown[0].caption, "Text parsing failed");
    EXPECT_TRUE(view().HoldsUnparsedText());
    EXPECT_TRUE(textView().readOnly);
    EXPECT_THAT(textView().text, HasSubstr("too large to edit here,\nand it is not valid JSON"));
    EXPECT_THAT(textView().text, HasSubstr("Unexpected token"));
    EXPECT_EQ(view().tree.TotalCount(), 0);

    switchTo(TEditorPage::tsTree);
    switchTo(TEditorPage::tsText);
    main->actFileSaveExecute();
    EXPECT_TRUE(sameBytes(read(big), text));
    EXPECT_FALSE(view().GetModified());

    // Reload of a file that another program has since broken: the old tree goes too.
    WriteFileText(big, "{\"fixed\": true}");
    main->actFileReloadExecute();
    EXPECT_FALSE(view().HoldsUnparsedText());
    WriteFileText(big, text);
    main->actFileReloadExecute();
    EXPECT_TRUE(view().HoldsUnparsedText());
    EXPECT_EQ(view().tree.TotalCount(), 0);
    main->actFileSaveExecute();
    EXPECT_TRUE(sameBytes(read(big), text));

    // A paste as root replaces the document, even with a text that does not parse: the
    // text view shows it, and it is what a save writes.
    tabs.tabs[0]->ports.clipboard.text = "[1, 2,";
    view().miPasteAsRootClick();
    EXPECT_FALSE(view().HoldsUnparsedText());
    EXPECT_EQ(view().GetJsonText(), "[1, 2,");
}

// The two lengths around the text view's limit: both come back whole.
TEST_F(DocumentSave, UnparsableFilesAtTheTextLimitSurviveASave) {
    for (const std::size_t size : {kTextViewMaxLength, kTextViewMaxLength + 1}) {
        SCOPED_TRACE(size);
        std::string text = largeArray(kTextViewMaxLength - 100);
        text.insert(text.size() - 5, ",");
        text = paddedTo(std::move(text), size);
        ASSERT_EQ(text.size(), size);
        const std::string doc = file("limit.json", text);
        start({doc});
        main->actFileSaveExecute();
        EXPECT_TRUE(sameBytes(read(doc), text));
        main.reset();
        tabs.tabs.clear();
    }
}

// The progress box of an open goes before the parse warning shows.
TEST_F(DocumentSave, TheOpeningProgressGoesBeforeAWarning) {
    const std::string bad = file("bad.json", "{\"a\": 1,}");
    start({bad});
    ASSERT_EQ(progress.displays.size(), 1u);
    EXPECT_TRUE(progress.displays[0].hidden);
    EXPECT_EQ(dialogs.shown.at(0).caption, "Text parsing failed");
}

// A file that does not parse is the text view's text; the tree is stale until it parses.
TEST_F(DocumentSave, AnUnparsableFileKeepsTheTreePageFromShowingSomethingElse) {
    const std::string a = file("a.json", "[1, 2]");
    start({a});
    WriteFileText(a, "[1, 2, 3,]");
    main->actFileReloadExecute();
    EXPECT_EQ(Dump(view().tree), "root[1,2]") << "the old tree stays";
    EXPECT_TRUE(view().Document().TreeStale());
    dialogs.shown.clear();
    switchTo(TEditorPage::tsTree);
    EXPECT_EQ(tabs.tabs[0]->ports.pages.page, TEditorPage::tsText) << "back to the text";
    EXPECT_EQ(lastMessage().substr(0, 29), "Could not parse text as JSON.");
    main->actFileSaveExecute();
    EXPECT_EQ(read(a), "[1, 2, 3,]");
}

// Text after the first value: told at opening, and a save that would drop it asks.
TEST_F(DocumentSave, TextAfterTheFirstValueIsNeverDroppedWithoutAQuestion) {
    // Not JSON Lines: the second value starts on the line where the first one ends.
    const std::string text = "{\"a\":\n 1} {\"b\": 2}\n";
    const std::string lines = file("lines.json", text);
    start({lines});
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].caption, kTextAfterValueCaption);
    EXPECT_THAT(dialogs.shown[0].text, HasSubstr("from line 2."));
    EXPECT_EQ(dialogs.shown[0].icon, TMsgDlgType::mtInformation);

    // Unchanged, the text view still holds the rest: the save writes it all.
    main->actFileSaveExecute();
    EXPECT_EQ(read(lines), text);
    EXPECT_EQ(dialogs.shown.size(), 1u);

    ASSERT_TRUE(editFirstLeaf("5"));
    dialogs.answers = {TMsgDlgBtn::mbNo};
    main->actFileSaveExecute();
    EXPECT_THAT(lastMessage(), StartsWith("The document's text goes on after its first JSON "
                                          "value, from line 2."));
    EXPECT_EQ(read(lines), text);
    EXPECT_TRUE(view().GetModified()) << "declined: still unsaved";

    // The regenerated text page has lost the rest too: the question stays.
    switchTo(TEditorPage::tsText);
    dialogs.answers = {TMsgDlgBtn::mbNo};
    main->actFileSaveExecute();
    EXPECT_EQ(read(lines), text);

    dialogs.answers = {TMsgDlgBtn::mbYes};
    main->actFileSaveExecute();
    EXPECT_EQ(read(lines), "{\n\t\"a\": 5\n}");
    EXPECT_FALSE(view().GetModified());
    const std::size_t shown = dialogs.shown.size();
    editFirstLeaf("6");
    switchTo(TEditorPage::tsTree);
    main->actFileSaveExecute();
    EXPECT_EQ(dialogs.shown.size(), shown) << "the rest is gone from the file: no question";
}

// A JSON Lines document says so in the title and the tab, and saves one compact record per
// line whatever the layout setting, with no question about the layout or a rest.
TEST_F(DocumentSave, AJsonLinesDocumentSavesItsRecordsOnePerLine) {
    settings.json.generateFormatted = true;
    const std::string records = file("log.jsonl", "{\"a\": [1, 2]}\n\n" + std::string(300, '[') +
                                                      std::string(300, ']') + "\n");
    start({records});
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(frame.title, "[log.jsonl (JSON Lines)] - [" +
                               fs::path(records).parent_path().string() + "] - Quillnode");
    EXPECT_EQ(tabs.tabs[0]->caption, "log.jsonl (JSON Lines)     ");
    ASSERT_TRUE(editFirstLeaf("7"));
    EXPECT_EQ(tabs.tabs[0]->caption, "log.jsonl (JSON Lines) *     ");
    main->actFileSaveExecute();
    EXPECT_TRUE(dialogs.shown.empty()) << "a deep record asks nothing: it is written compact";
    EXPECT_EQ(read(records),
              "{\"a\":[7,2]}\n" + std::string(300, '[') + std::string(300, ']') + "\n");
    EXPECT_FALSE(view().GetModified());

    // A document that became JSON Lines on the Text page says so at once.
    const std::string plain = file("plain.json", "{\"a\": 1}");
    main->OpenFile(plain);
    EXPECT_EQ(tabs.tabs[1]->caption, "plain.json     ");
    switchTo(TEditorPage::tsText, 1);
    textView(1).TypeText("1\n2\n");
    switchTo(TEditorPage::tsTree, 1);
    EXPECT_TRUE(view(1).Document().JsonLines());
    EXPECT_EQ(tabs.tabs[1]->caption, "plain.json (JSON Lines) *     ");
    EXPECT_THAT(frame.title, StartsWith("[plain.json (JSON Lines) *] - ["));
}

// Every way of choosing a file name asks before it replaces another file.
TEST_F(DocumentSave, ChoosingAnExistingFileAsksOnEveryPath) {
    const std::string other = file("other.json", "keep");
    const std::string question = "File: \n" + other +
                                 "\nalready exists, file will be overwritten.\r\n"
                                 "Are you sure you want to continue?";
    start();
    view().Document().SetModified();

    // Save of a document without a file.
    fileDialogs.answers = {other};
    dialogs.answers = {TMsgDlgBtn::mbNo};
    main->actFileSaveExecute();
    EXPECT_EQ(lastMessage(), question);
    EXPECT_EQ(read(other), "keep");
    EXPECT_EQ(tabs.Names(), "New1.json*");

    // Save All.
    fileDialogs.answers = {other};
    dialogs.answers = {TMsgDlgBtn::mbNo};
    main->actFileSaveAllExecute();
    EXPECT_EQ(read(other), "keep");
    EXPECT_EQ(tabs.Names(), "New1.json*");

    // The close question: a No to the overwrite keeps the document open.
    fileDialogs.answers = {other};
    dialogs.answers = {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo};
    EXPECT_FALSE(main->FormCloseQuery());
    EXPECT_EQ(lastMessage(), question);
    EXPECT_EQ(read(other), "keep");
    main->pcDocumentsCloseTabClicked(0);
    EXPECT_EQ(tabs.TabCount(), 1) << "the same with the tab's close button";

    // Yes replaces it; the document's own file is no "other" file afterwards.
    fileDialogs.answers = {other};
    dialogs.answers = {TMsgDlgBtn::mbYes};
    main->actFileSaveExecute();
    EXPECT_EQ(read(other), "{\n}");
    EXPECT_EQ(tabs.Names(), other);
    const std::size_t shown = dialogs.shown.size();
    view().Document().SetModified();
    dialogs.answers = {TMsgDlgBtn::mbYes};
    fileDialogs.answers = {other};
    EXPECT_TRUE(main->FormCloseQuery());
    EXPECT_EQ(dialogs.shown.size(), shown + 1) << "only \"Save ...?\"";
}

TEST_F(DocumentSave, AReadOnlyFileIsWrittenOnlyWhenTheUserConfirms) {
    const std::string ro = file("ro.json", "[1]");
    fs::permissions(ro, fs::perms::owner_read | fs::perms::group_read);
    start({ro});
    editFirstLeaf("2");
    dialogs.answers = {TMsgDlgBtn::mbNo};
    main->actFileSaveExecute();
    EXPECT_EQ(lastMessage(), "The file is read-only. Save anyway?");
    EXPECT_EQ(read(ro), "[1]");
    EXPECT_TRUE(view().GetModified());

    dialogs.answers = {TMsgDlgBtn::mbYes};
    main->actFileSaveExecute();
    EXPECT_EQ(read(ro), "[\n\t2\n]");
    EXPECT_EQ(fs::status(ro).permissions(), fs::perms::owner_read | fs::perms::group_read);
    EXPECT_FALSE(view().GetModified());
}

TEST_F(DocumentSave, AFileChangedOnDiskIsOverwrittenReloadedOrLeftAsTheUserSays) {
    const std::string a = file("a.json", "[1]");
    start({a});
    editFirstLeaf("2");
    WriteFileText(a, "[\"theirs\"]");
    const std::string question = "The file has changed on disk since it was opened. Overwrite it?";

    dialogs.answers = {TMsgDlgBtn::mbNo};
    main->actFileSaveExecute();
    EXPECT_THAT(lastMessage(), StartsWith(question));
    EXPECT_EQ(dialogs.shown.back().buttons,
              (TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbReload, TMsgDlgBtn::mbNo}));
    EXPECT_EQ(read(a), "[\"theirs\"]");
    EXPECT_TRUE(view().GetModified());

    dialogs.answers = {TMsgDlgBtn::mbReload};
    main->actFileSaveExecute();
    EXPECT_EQ(read(a), "[\"theirs\"]");
    EXPECT_EQ(Dump(view().tree), "root[\"theirs\"]");
    EXPECT_FALSE(view().GetModified());

    // After the reload, and after a save of our own, there is nothing to ask.
    editFirstLeaf("mine");
    const std::size_t shown = dialogs.shown.size();
    main->actFileSaveExecute();
    EXPECT_EQ(dialogs.shown.size(), shown);
    editFirstLeaf("again");
    main->actFileSaveExecute();
    EXPECT_EQ(dialogs.shown.size(), shown);
    EXPECT_EQ(read(a), "[\n\t\"again\"\n]");

    WriteFileText(a, "[3]");
    dialogs.answers = {TMsgDlgBtn::mbYes};
    view().Document().SetModified();
    main->actFileSaveExecute();
    EXPECT_EQ(read(a), "[\n\t\"again\"\n]");
}

// A repeated member name blocks the save; the message gives its place and the tree goes
// there, also when the member lies in a folded part of the tree.
TEST_F(DocumentSave, ARepeatedMemberNameIsNamedAndBecomesCurrent) {
    const std::string a = file("a.json", R"({"a":[1,{"b":{"x":1,"y":2}}]})");
    start({a});
    TTreeControl& tree = view().tree;
    const TNode b = tree.FirstChild(tree.LastChild(tree.FirstChild(tree.GetFirst())));
    const TNode y = tree.LastChild(b);
    tree.SetText(y, kNameColumn, "x");
    tree.FullCollapse();
    main->actFileSaveExecute();
    EXPECT_EQ(lastMessage(),
              "Failed to generate JSON. \nDuplicate object member \"x\" at $.a[1].b");
    EXPECT_EQ(read(a), R"({"a":[1,{"b":{"x":1,"y":2}}]})");
    EXPECT_EQ(tree.GetFirstSelected(), y);
    EXPECT_EQ(tree.FocusedNode(), y);
    EXPECT_TRUE(tree.Expanded(b)) << "its row shows";
    EXPECT_GE(tree.RowOf(y), 0);
}

// Reload keeps the place: the nodes still there stay expanded or folded, and the current
// node stays current (or its nearest ancestor that is still there).
TEST_F(DocumentSave, ReloadKeepsTheExpandedNodesAndTheCurrentNode) {
    const std::string a = file("a.json", R"({"p":{"q":{"r":1}},"s":[[0],[1,2]]})");
    start({a});
    TTreeControl& tree = view().tree;
    const auto at = [&](std::string_view path) {
        for (TNode n = tree.GetFirst(); n != kNoNode; n = tree.GetNext(n)) {
            if (view().GetNodePath(n) == path) {
                return n;
            }
        }
        return kNoNode;
    };
    tree.FullExpand();
    tree.SetExpanded(at("$.p"), false);
    view().GoToNode(at("$.s[1][1]"));
    WriteFileText(a, R"({"p":{"q":{"r":1}},"s":[[0],[5]],"t":{"u":1}})");
    main->actFileReloadExecute();
    EXPECT_FALSE(tree.Expanded(at("$.p")));
    EXPECT_TRUE(tree.Expanded(at("$.p.q"))) << "kept while its parent was folded";
    EXPECT_TRUE(tree.Expanded(at("$.s[1]")));
    EXPECT_FALSE(tree.Expanded(at("$.t"))) << "a new node";
    EXPECT_EQ(view().GetNodePath(tree.FocusedNode()), "$.s[1]");
    EXPECT_EQ(tree.GetFirstSelected(), tree.FocusedNode());
}

// Reload that the user declines at the memory question changes nothing and is no error.
TEST_F(DocumentSave, AReloadDeclinedAtTheSizeQuestionKeepsTheDocument) {
    const std::string a = file("a.json", "[1]");
    start({a});
    editFirstLeaf("2");
    WriteFileText(a, "[\"theirs\"]");
    view().availableMemory = [] { return std::optional<std::uint64_t>(1); };
    dialogs.answers = {TMsgDlgBtn::mbReload, TMsgDlgBtn::mbNo};
    main->actFileSaveExecute();
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_THAT(dialogs.shown[1].text, HasSubstr("Open it anyway?"));
    EXPECT_EQ(Dump(view().tree), "root[2]");
    EXPECT_TRUE(view().GetModified());
    EXPECT_EQ(read(a), "[\"theirs\"]");
}

// Indentation on every line makes a deeply nested document's formatted text thousands of
// times its compact one: the save offers the compact layout first.
TEST_F(DocumentSave, AHugeFormattedTextIsOfferedCompactFirst) {
    constexpr std::size_t kDepth = 2000; // about 4 MB formatted, 4 KB compact
    const std::string text = std::string(kDepth, '[') + "0" + std::string(kDepth, ']');
    const std::string deep = file("deep.json", text);
    start({deep});
    ASSERT_TRUE(editFirstLeaf("1"));
    const std::string compact = std::string(kDepth, '[') + "1" + std::string(kDepth, ']');

    dialogs.answers = {TMsgDlgBtn::mbCancel};
    main->actFileSaveExecute();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_THAT(lastMessage(), HasSubstr("takes about 4 MB, 1001 times its compact text (4 KB)"));
    EXPECT_THAT(lastMessage(), HasSubstr("Save it compact instead?"));
    EXPECT_THAT(dialogs.shown[0].buttons,
                ::testing::ElementsAre(TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel));
    EXPECT_EQ(read(deep), text);
    EXPECT_TRUE(view().GetModified());

    dialogs.answers = {TMsgDlgBtn::mbYes};
    main->actFileSaveExecute();
    EXPECT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(read(deep), compact);
    EXPECT_FALSE(view().GetModified());
    EXPECT_TRUE(settings.json.generateFormatted) << "compact for this save only";
    ASSERT_FALSE(progress.displays.empty());
    ASSERT_FALSE(progress.displays.back().reports.empty());
    EXPECT_EQ(progress.displays.back().reports.back(),
              std::make_pair(std::uint64_t{compact.size()}, std::uint64_t{compact.size()}));

    editFirstLeaf("2");
    dialogs.answers = {TMsgDlgBtn::mbNo};
    main->actFileSaveExecute();
    const std::string formatted = read(deep);
    EXPECT_GT(formatted.size(), 100 * compact.size());
    EXPECT_EQ(valueOf(formatted), std::string(kDepth, '[') + "2" + std::string(kDepth, ']'));

    // The compact layout has nothing to offer; nor has a shallow document.
    settings.json.generateFormatted = false;
    editFirstLeaf("3");
    main->actFileSaveExecute();
    EXPECT_EQ(dialogs.shown.size(), 3u);
    settings.json.generateFormatted = true;
    const std::string shallow = file("shallow.json", "[[[[[[[[[[0]]]]]]]]]]");
    main->OpenFile(shallow);
    editFirstLeaf("1", 1);
    main->actFileSaveExecute();
    EXPECT_EQ(dialogs.shown.size(), 3u);
}

// Yes in the close question saves a document that has a file to that file, as Save does;
// a save that cannot happen says why and keeps the document open.
TEST_F(DocumentSave, YesInTheCloseQuestionSavesToTheDocumentsFile) {
    const std::string a = file("a.json", "[1]");
    const std::string b = file("b.json", R"({"x":1,"y":2})");
    start({a});
    main->OpenFile(b);
    ASSERT_TRUE(editFirstLeaf("2", 0));
    TTreeControl& tree = view(1).tree;
    tree.SetText(tree.LastChild(tree.GetFirst()), kNameColumn, "x"); // a repeated name
    dialogs.answers = {TMsgDlgBtn::mbYes};
    main->CloseDocument(1);
    EXPECT_TRUE(fileDialogs.proposedNames.empty()) << "no save dialog";
    EXPECT_EQ(lastMessage(), "Failed to generate JSON. \nDuplicate object member \"x\" at $");
    EXPECT_EQ(tabs.TabCount(), 2) << "kept open";

    dialogs.answers = {TMsgDlgBtn::mbYes};
    main->CloseDocument(0);
    EXPECT_TRUE(fileDialogs.proposedNames.empty());
    EXPECT_EQ(read(a), "[\n\t2\n]");
    EXPECT_EQ(tabs.Names(), b + "*");

    // A file that is gone with its folder cannot be written: the reason shows.
    tree.SetText(tree.LastChild(tree.GetFirst()), kNameColumn, "y");
    fs::create_directory(path("gone"));
    const std::string gone = file("gone/c.json", "[1]");
    main->OpenFile(gone);
    editFirstLeaf("3", 1);
    fs::remove_all(path("gone"));
    dialogs.answers = {TMsgDlgBtn::mbYes};
    main->CloseDocument(1);
    EXPECT_TRUE(fileDialogs.proposedNames.empty());
    EXPECT_EQ(lastMessage(), "Failed to save file. \nCould not write \"" + gone +
                                 "\": its folder \"" + path("gone") + "\" does not exist");
    EXPECT_EQ(tabs.Names(), b + "*|" + gone + "*");
}

// Text typed on the Text page that is not JSON is saved only after the reader's message.
TEST_F(DocumentSave, TypedTextThatIsNotJsonIsSavedOnlyAfterAWarning) {
    const std::string a = file("a.json", "[1]");
    start({a});
    switchTo(TEditorPage::tsText);
    textView().TypeText("[1, 2");
    dialogs.answers = {TMsgDlgBtn::mbNo};
    main->actFileSaveExecute();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_THAT(lastMessage(), StartsWith("The text on the Text page is not valid JSON:\n"));
    EXPECT_THAT(lastMessage(), HasSubstr("line 1"));
    EXPECT_THAT(lastMessage(), ::testing::EndsWith("\nSave it anyway?"));
    EXPECT_EQ(read(a), "[1]");
    EXPECT_TRUE(view().GetModified());

    dialogs.answers = {TMsgDlgBtn::mbYes};
    main->actFileSaveExecute();
    EXPECT_EQ(read(a), "[1, 2");
    EXPECT_FALSE(view().GetModified());

    // The file's own text, not edited, and valid typed text go without a word.
    const std::size_t shown = dialogs.shown.size();
    main->actFileSaveExecute();
    textView().TypeText("[1, 2]");
    main->actFileSaveExecute();
    EXPECT_EQ(read(a), "[1, 2]");
    EXPECT_EQ(dialogs.shown.size(), shown);
}

// A save in place that stopped halfway leaves the whole new text in a rescue file; opening
// the file, or saving it, says where that is, once in a run.
TEST_F(DocumentSave, OpenAndSaveTellWhereAnUnfinishedSaveKeptItsText) {
    const std::string a = file("a.json", "[1]");
    fs::create_hard_link(a, path("link.json"));
    start({a});
    editFirstLeaf("2");
    {
        detail::FileSystemCalls calls = detail::RealFileSystemCalls();
        calls.ftruncate = [](int, off_t) {
            errno = EIO;
            return -1;
        };
        const detail::ScopedFileSystemCalls failing(calls);
        main->actFileSaveExecute();
    }
    const std::vector<std::string> rescues = FindRescueCopies(a);
    ASSERT_EQ(rescues.size(), 1u);
    EXPECT_THAT(lastMessage(), HasSubstr("its full new text is in \"" + rescues[0] + "\""));
    const std::size_t shown = dialogs.shown.size();

    // Told once in this run: the error named it. (The half-written file has changed.)
    dialogs.answers = {TMsgDlgBtn::mbYes};
    main->actFileSaveExecute();
    EXPECT_EQ(dialogs.shown.size(), shown + 1);
    EXPECT_THAT(lastMessage(), StartsWith("The file has changed on disk"));
    EXPECT_EQ(read(a), "[\n\t2\n]");

    // A later run tells at the open.
    main.reset();
    tabs.tabs.clear();
    start({a});
    EXPECT_EQ(lastMessage(), "An earlier save of " + a +
                                 " stopped while it wrote the file in place, so the file may be "
                                 "half written. The whole text that save wrote is kept in:\n" +
                                 rescues[0]);
    EXPECT_EQ(dialogs.shown.back().icon, TMsgDlgType::mtWarning);
    const std::size_t told = dialogs.shown.size();
    main->CloseDocument(0);
    main->OpenFile(a);
    EXPECT_EQ(dialogs.shown.size(), told);
}

// The sweep: every state an open can leave a document in, on either page, edited or not.
// A save writes what the user sees as the document (the typed text, the tree's text, or
// the file's own text), asks before it drops text after the first value, and a document
// nobody edited comes back with the same content.
TEST_F(DocumentSave, NoSaveFromAnyOpenedStateWritesLessThanTheDocument) {
    const std::string big = largeArray(kTextViewMaxLength + 100);
    std::string bigBroken = big;
    bigBroken.insert(bigBroken.size() - 5, ",");
    struct Opened {
        const char* name;
        std::string text;
        bool rest; // text after the first value
    };
    const Opened opened[] = {
        {"valid", "{\"a\": 1, \"list\": [1, 2.50, \"x\"]}", false},
        {"invalid", "{\"a\": 1,}", false},
        {"blank", " \n ", false},
        {"text after the value", "{\"a\": 1} {\"b\": 2}\n", true},
        {"valid over the limit", big, false},
        {"invalid over the limit", bigBroken, false},
        {"text after a value over the limit", big + " [2]\n[3]", true},
    };
    const std::string typed = "{\"typed\": [true]}";
    for (const Opened& o : opened) {
        for (const TEditorPage page : {TEditorPage::tsTree, TEditorPage::tsText}) {
            for (const bool edit : {false, true}) {
                for (const TMsgDlgBtn answer : {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) {
                    SCOPED_TRACE(std::string(o.name) +
                                 (page == TEditorPage::tsTree ? ", tree" : ", text") +
                                 (edit ? ", edited" : "") +
                                 (answer == TMsgDlgBtn::mbYes ? ", yes" : ", no"));
                    const std::string doc = file("doc.json", o.text);
                    start({doc});
                    ASSERT_EQ(tabs.TabCount(), 1);
                    switchTo(page);
                    std::optional<std::string> expected;
                    if (edit && tabs.tabs[0]->ports.pages.page == TEditorPage::tsText &&
                        !textView().readOnly) {
                        textView().TypeText(typed);
                        expected = typed;
                    } else if (edit && tabs.tabs[0]->ports.pages.page == TEditorPage::tsTree &&
                               editFirstLeaf("7")) {
                        expected = view().GetNodeJsonText(view().tree.GetFirst());
                    }
                    const std::size_t before = dialogs.shown.size();
                    dialogs.answers.assign(4, answer);
                    main->actFileSaveExecute();
                    const bool askedNow = dialogs.shown.size() > before;
                    const std::string out = read(doc);
                    if (out == o.text) {
                        // Nothing written, or the same bytes.
                    } else if (expected) {
                        EXPECT_TRUE(sameBytes(out, *expected)) << "the user's own document";
                    } else {
                        // Nobody edited: the same content, or a rest dropped after a Yes.
                        ASSERT_FALSE(valueOf(o.text).empty()) << "an unparsed text changed";
                        EXPECT_TRUE(valueOf(out) == valueOf(o.text));
                    }
                    if (o.rest && out != o.text && out != typed) {
                        EXPECT_TRUE(askedNow) << "text dropped without a question";
                    }
                    if (answer == TMsgDlgBtn::mbNo && askedNow) {
                        EXPECT_TRUE(sameBytes(out, o.text)) << "a No writes nothing";
                    }
                    main.reset();
                    tabs.tabs.clear();
                    dialogs.shown.clear();
                    dialogs.answers.clear();
                }
            }
        }
    }
}

} // namespace
} // namespace qn::test
