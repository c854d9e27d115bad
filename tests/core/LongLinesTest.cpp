// SPDX-License-Identifier: GPL-3.0-or-later
// A text with a line of megabytes on the text page: shown cut and read-only, the document's
// own text kept whole, and the two ways to edit it.
#include "editor/LongLines.h"

#include <string>
#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EditorFixture.h"

namespace qn::test {
namespace {

using ::testing::HasSubstr;

struct CutCase {
    std::string_view text;
    std::size_t piece;
    std::string_view cut;
};

TEST(LongLines, CutsOnlyLongLinesAfterACommaOrOnACharacterBoundary) {
    const CutCase kCases[] = {
        {"[1,2]", 5, "[1,2]"},                       // not longer than a piece
        {"[1,2,3]", 5, "[1,2,\n3]"},                 // after the last comma in reach
        {"\"abcdefghij\"", 5, "\"abcd\nefghi\nj\""}, // no comma: at the piece length
        {"\"\xc3\xa9\xc3\xa9\xc3\xa9\"", 4, "\"\xc3\xa9\n\xc3\xa9\xc3\xa9\n\""}, // é never split
        {"[1,2,3]\r\n[4]\r[5,6,7,8]\n", 5, "[1,2,\n3]\r\n[4]\r[5,6,\n7,8]\n"},   // line ends kept
        {"", 5, ""},
    };
    for (const CutCase& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CutLongLines(c.text, c.piece), c.cut);
    }
}

TEST(LongLines, FindsTheLongestLineWhateverItsLineEnds) {
    EXPECT_EQ(FindLongestLine("ab\r\nabcd\rabc\nabcd").line, 2);
    EXPECT_EQ(FindLongestLine("ab\r\nabcd\rabc\nabcde").line, 4);
    EXPECT_EQ(FindLongestLine("ab\r\nabcd\rabc\nabcde").length, 5u);
    EXPECT_EQ(FindLongestLine("").length, 0u);
}

TEST(LongLines, EveryPlaceOfTheTextIsFoundInTheCutText) {
    // A place shown in the cut text must show the same byte as in the text.
    const std::string text =
        "[10,200,3000,\"x\xc3\xa9yz\"]\r\n\"abcdefghijklmnop\"\r[1]\n,,,,,,,,,";
    const std::size_t piece = 6;
    const std::string cut = CutLongLines(text, piece);
    const auto lineStarts = [](std::string_view t) {
        std::vector<std::size_t> starts{0};
        for (std::size_t i = 0; i < t.size(); ++i) {
            const bool crlf = t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n';
            if (t[i] == '\n' || (t[i] == '\r' && !crlf)) {
                starts.push_back(i + 1);
            }
        }
        return starts;
    };
    const std::vector<std::size_t> textLines = lineStarts(text);
    const std::vector<std::size_t> cutLines = lineStarts(cut);
    for (std::size_t line = 0; line < textLines.size(); ++line) {
        const std::size_t end = line + 1 < textLines.size() ? textLines[line + 1] : text.size();
        for (std::size_t at = textLines[line]; at < end; ++at) {
            const TTextPlace shown =
                CutPlace(text, piece, {std::int64_t(line + 1), std::int64_t(at - textLines[line])});
            SCOPED_TRACE(std::to_string(line + 1) + ":" + std::to_string(at - textLines[line]));
            ASSERT_LE(std::size_t(shown.line), cutLines.size());
            EXPECT_EQ(cut[cutLines[std::size_t(shown.line - 1)] + std::size_t(shown.pos)],
                      text[at]);
        }
    }
}

class LongLineView : public EditorFixture {
protected:
    LongLineView() { settings.json.generateFormatted = false; }

    /// An array of numbers on one line, longer than the limit.
    static std::string longLine() {
        std::string text = "[0";
        for (int i = 1; text.size() <= kLongLineLimit; ++i) {
            text += "," + std::to_string(i);
        }
        return text + "]";
    }
};

TEST_F(LongLineView, ShowsTheTextCutReadOnlyAndSavesItWhole) {
    const std::string text = "{\"a\": 1}\n" + longLine() + "\n";
    ASSERT_EQ(editor.LoadFile(writeFile("long.json", text)), 0);
    EXPECT_TRUE(editor.TextViewCut());
    EXPECT_EQ(ports.textView.text, CutLongLines(text, kCutPieceBytes));
    EXPECT_TRUE(ports.textView.readOnly);
    ASSERT_TRUE(ports.textView.longLineBar);
    EXPECT_EQ(*ports.textView.longLineBar,
              "Line 2 is " + std::to_string(text.size() - 10) +
                  " bytes long, too long to edit here quickly: the text is shown cut into "
                  "lines of 1000 bytes, read-only.");
    EXPECT_FALSE(editor.GetModified());
    // The text after the first value stays in the document, as the file had it.
    EXPECT_TRUE(editor.GetJsonText() == text);
    std::string written;
    editor.WriteJsonText([&](std::string_view part) { written += part; }, nullptr);
    EXPECT_TRUE(written == text);
    EXPECT_EQ(editor.TextDroppedBySave(), std::nullopt);

    // A short text takes the bar away and is editable again.
    editor.SetJsonText("[1]");
    EXPECT_FALSE(editor.TextViewCut());
    EXPECT_FALSE(ports.textView.longLineBar);
    EXPECT_FALSE(ports.textView.readOnly);
}

TEST_F(LongLineView, EditingAsItIsShowsTheLineWholeFromThenOn) {
    const std::string text = longLine();
    ASSERT_EQ(editor.LoadFile(writeFile("long.json", text)), 0);
    editor.btnEditLongLinesClick();
    EXPECT_FALSE(editor.TextViewCut());
    EXPECT_TRUE(ports.textView.text == text);
    EXPECT_FALSE(ports.textView.readOnly);
    EXPECT_FALSE(ports.textView.longLineBar);
    EXPECT_FALSE(editor.GetModified());

    // A tree edit writes the text again, compact and on one line: it stays whole.
    editor.tree.ClearSelection();
    editor.tree.SetSelected(node({0}), true);
    editor.miDeleteNodeClick();
    editor.pageControlChange();
    EXPECT_FALSE(editor.TextViewCut());
    EXPECT_TRUE(ports.textView.text == "[" + text.substr(3));
}

TEST_F(LongLineView, FormattingEditsTheTreesFormattedText) {
    ASSERT_EQ(editor.LoadFile(writeFile("long.json", longLine())), 0);
    editor.btnFormatLongLinesClick();
    EXPECT_FALSE(editor.TextViewCut());
    EXPECT_FALSE(ports.textView.readOnly);
    EXPECT_FALSE(ports.textView.longLineBar);
    EXPECT_THAT(ports.textView.text, ::testing::StartsWith("[\n\t0,\n\t1,\n"));
    // A layout for reading: the document is still the file's text.
    EXPECT_FALSE(editor.GetModified());
    EXPECT_TRUE(editor.GetJsonText() == longLine());
}

TEST_F(LongLineView, FormattingATextThatDoesNotParseShowsTheFaultInTheCutText) {
    std::string text = longLine();
    text.insert(text.size() - 1, ",x");
    ASSERT_EQ(editor.LoadFile(writeFile("broken.json", text)), 0);
    ASSERT_TRUE(editor.TextViewCut());
    ports.dialogs.shown.clear();
    editor.btnFormatLongLinesClick();
    ASSERT_EQ(ports.dialogs.shown.size(), 1u);
    EXPECT_EQ(ports.dialogs.shown[0].caption, "Text parsing failed");
    EXPECT_TRUE(editor.TextViewCut()); // nothing changed
    EXPECT_FALSE(editor.GetModified());
    // The caret is where the reader stopped, just after the 'x', in the cut text.
    const std::string& cut = ports.textView.text;
    std::size_t lineStart = 0;
    for (std::int64_t line = 1; line < ports.textView.placeLine; ++line) {
        lineStart = cut.find('\n', lineStart) + 1;
    }
    EXPECT_EQ(cut[lineStart + std::size_t(ports.textView.placePos) - 1], 'x');
}

TEST_F(LongLineView, AFormattedTextOverTheTextPagesLimitIsRefused) {
    // Every item one digit: formatted, each byte of the text becomes about three.
    std::string text = "[0";
    while (text.size() < kTextViewMaxLength / 2) {
        text += ",0";
    }
    text += "]";
    ASSERT_EQ(editor.LoadFile(writeFile("dense.json", text)), 0);
    ports.dialogs.shown.clear();
    editor.btnFormatLongLinesClick();
    ASSERT_EQ(ports.dialogs.shown.size(), 1u);
    EXPECT_THAT(ports.dialogs.shown[0].text, HasSubstr("more than the Text page edits (10 MiB)"));
    EXPECT_TRUE(editor.TextViewCut());
    EXPECT_FALSE(editor.GetModified());
    EXPECT_TRUE(editor.GetJsonText() == text);
}

} // namespace
} // namespace qn::test
