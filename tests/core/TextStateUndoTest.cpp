// SPDX-License-Identifier: GPL-3.0-or-later
// What a document keeps besides its nodes (its text's style, JSON Lines, the text after
// its value, a held text) through the steps that read a text, their undo and a save; the
// Text page's layout for reading and its edits undone in the text editor.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "editor/JsonDocument.h"
#include "editor/LongLines.h"

namespace qn::test {
namespace {

class TextStateUndo : public EditorFixture {
protected:
    /// Opens `text` as the file `name`; the boxes shown while opening are cleared.
    void open(std::string_view name, std::string_view text) {
        ASSERT_EQ(editor.LoadFile(writeFile(name, text)), 0);
        ports.dialogs.shown.clear();
    }
    void showPage(TEditorPage page) {
        ports.pages.page = page;
        editor.pageControlChange();
    }
};

constexpr std::string_view kIndented =
    "{\n    \"a\": 1.50,\n    \"b\": [1, 2],\n    \"c\": \"\\u00e9\\/\"\n}\n";

// Undoing a Text page edit gives back the file's style and JSON Lines state with its
// nodes: the undone document saves the file's bytes, and a later edit only its change.
TEST_F(TextStateUndo, UndoingATextEditGivesBackTheStyleItReplaced) {
    struct Case {
        std::string_view file;
        std::string_view typed;
        std::string_view path; // edited on the Tree page after the undo
        std::string_view value;
        std::string_view expected;
    };
    const Case cases[] = {
        {kIndented, R"({"a":1.50,"b":[1,2],"c":"x"})", "$.b[1]", "7",
         "{\n    \"a\": 1.50,\n    \"b\": [1, 7],\n    \"c\": \"\\u00e9\\/\"\n}\n"},
        // A second value makes the document JSON Lines.
        {"{\"a\": 1}\n", "{\"a\": 1}\n{\"b\": 5}\n", "$.a", "5", "{\"a\": 5}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        open("doc.json", c.file);
        editOnTextPage(c.typed);
        ASSERT_EQ(editor.UndoCaption(), "Undo Edit text");
        const bool typedLines = editor.Document().JsonLines();
        const std::string typedSave = saved();

        editor.miUndoClick();
        EXPECT_FALSE(editor.GetModified());
        EXPECT_FALSE(editor.Document().JsonLines());
        EXPECT_EQ(saved(), c.file);
        editor.miRedoClick();
        EXPECT_EQ(editor.Document().JsonLines(), typedLines);
        EXPECT_EQ(saved(), typedSave);
        editor.miUndoClick();

        editor.tree.SetText(at(c.path), kValueColumn, c.value);
        EXPECT_EQ(saved(), c.expected);
        EXPECT_TRUE(ports.dialogs.shown.empty());
    }
}

// Every other step that reads a text puts back, on undo, what the read replaced: Paste
// as root the style, a Text page edit the text after the value that a save would drop,
// and both the text of a large file that did not parse.
TEST_F(TextStateUndo, StepsThatReadATextGiveBackWhatTheReadReplaced) {
    open("doc.json", kIndented);
    ports.clipboard.text = "[1,2]";
    editor.miPasteAsRootClick();
    ASSERT_EQ(saved(), "[1,2]");
    editor.miUndoClick();
    EXPECT_EQ(saved(), kIndented);

    open("rest.json", "{\"a\": 1} tail\n");
    ASSERT_EQ(editor.TextDroppedBySave(), std::nullopt) << "the text view holds the rest";
    editOnTextPage("{\"a\": 2}");
    EXPECT_EQ(editor.TextDroppedBySave(), std::nullopt);
    editor.miUndoClick();
    EXPECT_EQ(editor.TextDroppedBySave(), 1) << "a save of the tree drops the rest again";
}

TEST_F(TextStateUndo, UndoingAPasteOverAHeldTextGivesTheTextBack) {
    std::string text = "[" + std::string(kTextViewMaxLength, ' ') + "1,]";
    open("large.json", text);
    ASSERT_TRUE(editor.HoldsUnparsedText());
    ports.clipboard.text = "[true]";
    editor.miPasteAsRootClick();
    ASSERT_FALSE(editor.HoldsUnparsedText());
    EXPECT_EQ(saved(), "[true]");
    editor.miUndoClick();
    EXPECT_TRUE(editor.HoldsUnparsedText());
    EXPECT_FALSE(editor.GetModified());
    EXPECT_TRUE(saved() == text);
    editor.miRedoClick();
    EXPECT_FALSE(editor.HoldsUnparsedText());
}

// "Format the text" shows a minified file formatted for reading: no change of the
// document, nothing to undo, and a save writes the file as it was. An edit of that text is
// one step, saved in the file's own style with its number texts.
TEST_F(TextStateUndo, FormattingALongLineForReadingChangesNothing) {
    std::string file = "[1.50";
    while (file.size() <= kLongLineLimit) {
        file += ",10";
    }
    file += "]";
    open("min.json", file);
    showPage(TEditorPage::tsText);
    ASSERT_TRUE(editor.TextViewCut());
    editor.btnFormatLongLinesClick();
    ASSERT_FALSE(editor.TextViewCut());
    EXPECT_EQ(ports.textView.text.substr(0, 14), "[\n\t1.50,\n\t10,\n");
    EXPECT_FALSE(editor.GetModified());
    EXPECT_FALSE(editor.CanUndo());
    EXPECT_TRUE(saved() == file);

    // Back and forth between the pages: still the layout for reading, still unchanged.
    showPage(TEditorPage::tsTree);
    editor.tree.SetText(at("$[1]"), kValueColumn, "11");
    showPage(TEditorPage::tsText);
    EXPECT_EQ(ports.textView.text.substr(0, 14), "[\n\t1.50,\n\t11,\n");
    editor.miUndoClick();
    EXPECT_FALSE(editor.GetModified());
    EXPECT_TRUE(saved() == file);

    std::string typed = ports.textView.text;
    typed.replace(typed.find("\t10,"), 4, "\t12,");
    ports.textView.TypeText(typed);
    showPage(TEditorPage::tsTree);
    EXPECT_EQ(editor.UndoCaption(), "Undo Edit text");
    std::string edited = file;
    edited.replace(edited.find(",10"), 3, ",12");
    EXPECT_TRUE(saved() == edited) << saved().substr(0, 40);
    editor.miUndoClick();
    EXPECT_FALSE(editor.GetModified());
    EXPECT_TRUE(saved() == file);
}

// Typing undone in the text editor back to the text it was given leaves no edit: the
// mark goes at once, and the Tree page takes no step.
TEST_F(TextStateUndo, TypingUndoneBackToTheGivenTextIsNoEdit) {
    open("doc.json", kIndented);
    showPage(TEditorPage::tsText);
    ports.textView.TypeText("{}");
    EXPECT_TRUE(editor.GetModified());
    ports.textView.TypeText(std::string(kIndented)); // the text editor's undo
    EXPECT_FALSE(editor.GetModified());
    EXPECT_FALSE(editor.Document().TreeStale());
    showPage(TEditorPage::tsTree);
    EXPECT_FALSE(editor.CanUndo());
    EXPECT_FALSE(editor.GetModified());
    EXPECT_EQ(saved(), kIndented);

    // A text that did not parse stays one the tree has yet to take.
    open("bad.json", "{\"a\":");
    ASSERT_TRUE(editor.Document().TreeStale());
    ports.textView.TypeText("{\"a\":1");
    ports.textView.TypeText("{\"a\":");
    EXPECT_TRUE(editor.Document().TreeStale());
    EXPECT_FALSE(editor.GetModified());
}

// Reloading is one step: Undo gives back the changes the reload dropped.
TEST_F(TextStateUndo, AReloadIsOneStepThatUndoTakesBack) {
    const std::string path = writeFile("doc.json", kIndented);
    ASSERT_EQ(editor.LoadFile(path), 0);
    editor.tree.SetText(at("$.a"), kValueColumn, "9");
    editOnTextPage(R"({"a":9,"b":[1,2],"c":"x"})");
    const std::string changed = saved();
    writeFile("doc.json", "[1]\n");
    ASSERT_EQ(editor.ReloadFile(), 0);
    EXPECT_FALSE(editor.GetModified());
    EXPECT_EQ(saved(), "[1]\n");
    EXPECT_EQ(editor.UndoCaption(), "Undo Reload file");
    editor.miUndoClick();
    EXPECT_TRUE(editor.GetModified());
    EXPECT_EQ(saved(), changed);
    editor.miUndoClick();
    editor.miUndoClick();
    EXPECT_EQ(saved(), kIndented);
    editor.miRedoClick();
    editor.miRedoClick();
    editor.miRedoClick();
    EXPECT_FALSE(editor.GetModified());
    EXPECT_EQ(saved(), "[1]\n");

    // A file that no longer parses is no step: the history goes, as on a load.
    writeFile("doc.json", "[1,");
    ASSERT_EQ(editor.ReloadFile(), 0);
    EXPECT_FALSE(editor.CanUndo());
    EXPECT_FALSE(editor.GetModified());
    EXPECT_EQ(saved(), "[1,");
}

} // namespace
} // namespace qn::test
