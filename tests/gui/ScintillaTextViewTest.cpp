// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/ScintillaTextView.h"

#include <QTest>

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace qn {
namespace {

using namespace std::string_literals;

// A shown view with the keyboard focus, so that QTest key clicks arrive as typing.
class ScintillaTextViewTest : public testing::Test {
protected:
    void SetUp() override {
        view.resize(600, 400);
        view.show();
        view.setFocus();
        view.SetOnUserChange([this] { ++userChanges; });
    }

    // SCI_MARKERGET returns a mask of the markers on a line, with marker n at bit n; the line
    // counts as changed only when the changed-line marker's bit is set.
    bool markedAsChanged(int line) const {
        return (view.SendScintilla(QsciScintillaBase::SCI_MARKERGET,
                                   static_cast<unsigned long>(line)) &
                (1L << ScintillaTextView::kChangedLineMarker)) != 0;
    }

    ScintillaTextView view;
    int userChanges = 0;
};

TEST_F(ScintillaTextViewTest, GivesBackExactlyTheBytesItGot) {
    // The s suffix keeps the embedded NUL bytes, which a plain literal would cut off; the set
    // covers empty text, CRLF line ends, two- to four-byte UTF-8 and text with no final line
    // break.
    const std::string texts[] = {
        ""s,
        "{\r\n  \"name\": \"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"\r\n}"s,
        "[\"a\0b\", 1]\n\0\n"s,
        "no line break at the end"s,
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        view.SetText(text);
        EXPECT_EQ(view.GetText(), text);
    }
    EXPECT_EQ(view.objectName(), "textEdit");
}

// Typing, Delete and undo each count once; SetText never counts.
TEST_F(ScintillaTextViewTest, OnlyUserEditsRaiseTheHandler) {
    view.SetText("[1]\n");
    EXPECT_EQ(userChanges, 0);

    view.setCursorPosition(0, 1);
    QTest::keyClicks(&view, "0");
    EXPECT_EQ(view.GetText(), "[01]\n");
    EXPECT_EQ(userChanges, 1);

    // Delete removes the character after the caret, the "1", leaving "[0]".
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(view.GetText(), "[0]\n");
    EXPECT_EQ(userChanges, 2);

    view.undo();
    EXPECT_EQ(view.GetText(), "[01]\n");
    // An undo counts as a user change too, raising the count to 3.
    EXPECT_EQ(userChanges, 3);

    view.SetText("[2]\n");
    EXPECT_EQ(userChanges, 3);
}

TEST_F(ScintillaTextViewTest, AThrowingHandlerStaysInsideTheView) {
    view.SetText("");
    view.SetOnUserChange([] { throw std::runtime_error("handler failed"); });
    QTest::keyClicks(&view, "ab");
    EXPECT_EQ(view.GetText(), "ab");
}

TEST_F(ScintillaTextViewTest, SetTextLeavesNothingToUndo) {
    view.SetText("{}");
    QTest::keyClicks(&view, "x");
    view.SetText("[]");
    // SetText clears the undo history, so the earlier typed "x" cannot come back.
    EXPECT_FALSE(view.isUndoAvailable());
    view.undo();
    EXPECT_EQ(view.GetText(), "[]");
}

TEST_F(ScintillaTextViewTest, ReadOnlyRefusesTypingButNotSetText) {
    view.SetText("[]");
    view.SetReadOnly(true);
    EXPECT_TRUE(view.ReadOnly());
    QTest::keyClicks(&view, "x");
    EXPECT_EQ(view.GetText(), "[]");
    EXPECT_EQ(userChanges, 0);

    view.SetText("{}");
    EXPECT_EQ(view.GetText(), "{}");
    EXPECT_TRUE(view.ReadOnly());

    view.SetReadOnly(false);
    EXPECT_FALSE(view.ReadOnly());
    QTest::keyClicks(&view, "x");
    // Typing lands at the start, so the caret is at position 0 after SetText.
    EXPECT_EQ(view.GetText(), "x{}");
}

TEST_F(ScintillaTextViewTest, ChangeBarsMarkTypedLinesUntilSetText) {
    view.SetText("[\n1,\n2\n]");
    view.setCursorPosition(1, 2);
    QTest::keyClicks(&view, " ");
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_EQ(view.GetText(), "[\n1, \n\n2\n]");
    EXPECT_FALSE(markedAsChanged(0));
    EXPECT_TRUE(markedAsChanged(1));
    EXPECT_TRUE(markedAsChanged(2));
    EXPECT_FALSE(markedAsChanged(3));
    EXPECT_FALSE(markedAsChanged(4));

    // SetText clears every change marker.
    view.SetText("[\n1,\n2\n]");
    for (int line = 0; line < 4; ++line) {
        EXPECT_FALSE(markedAsChanged(line)) << line;
    }
}

// A line of megabytes is measured whole by Scintilla: its layout must outlive the caret's
// blinks and edits elsewhere, and a later ordinary text must not keep the large caches.
TEST_F(ScintillaTextViewTest, KeepsTheLayoutOfTextsWithLongLines) {
    // One line of 20002 characters, against texts of short lines; 100 empty lines still get the
    // caret cache, so the choice follows line length, not line count.
    const std::string longLine = "[" + std::string(20000, '1') + "]";
    const struct {
        std::string text;
        long layoutCache;
    } cases[] = {
        {longLine, QsciScintillaBase::SC_CACHE_DOCUMENT},
        {"[\n1\n]\n", QsciScintillaBase::SC_CACHE_CARET},
        {"{\n\"a\": " + longLine + "\n}", QsciScintillaBase::SC_CACHE_DOCUMENT},
        {std::string(100, '\n'), QsciScintillaBase::SC_CACHE_CARET},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        view.SetText(c.text);
        EXPECT_EQ(view.SendScintilla(QsciScintillaBase::SCI_GETLAYOUTCACHE), c.layoutCache);
        // A position cache larger than 1024 entries is expected exactly when the document-wide
        // layout cache is chosen, and the short texts show it is shrunk again.
        EXPECT_EQ(view.SendScintilla(QsciScintillaBase::SCI_GETPOSITIONCACHE) > 1024,
                  c.layoutCache == QsciScintillaBase::SC_CACHE_DOCUMENT);
    }
}

TEST_F(ScintillaTextViewTest, TenMebibytesGoInAndOutQuickly) {
    const std::string item = "  {\n    \"id\": 12345,\n    \"name\": \"n\xC3\xA4me\",\n"
                             "    \"tags\": [\"a\", \"b\"]\n  },\n";
    std::string text = "[\n";
    // Items are added while the total stays under 10 MiB; the closing bytes are appended after the
    // loop.
    while (text.size() + item.size() < 10U * 1024 * 1024) {
        text += item;
    }
    text += "  {}\n]\n";

    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
    };
    const auto start = Clock::now();
    view.SetText(text);
    const auto set = Clock::now();
    const std::string back = view.GetText();
    const auto got = Clock::now();
    // The page switch refills a view that already holds a large text.
    view.SetText(text);
    const auto replaced = Clock::now();
    std::cout << "SetText " << text.size() << " bytes: " << ms(start, set)
              << " ms, GetText: " << ms(set, got) << " ms, SetText over it: " << ms(got, replaced)
              << " ms\n";

    // EXPECT_TRUE on the comparison avoids printing two 10 MiB strings when they differ.
    EXPECT_TRUE(back == text);
    EXPECT_LT(ms(start, set), 1000);
    EXPECT_LT(ms(set, got), 1000);
    EXPECT_LT(ms(got, replaced), 1000);
    // Neither SetText nor GetText raised the user-change handler.
    EXPECT_EQ(userChanges, 0);
}

} // namespace
} // namespace qn
