// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/LongTextBox.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace qn {
namespace {

/// Where a piece of `line` that starts at `from` ends: kPiece characters on, moved past a
/// low surrogate so that a character is never cut in two.
qsizetype pieceEnd(const QString& line, qsizetype from) {
    // Example, a line of 2500 characters: from 0 gives 1000, from 1000 gives 2000, from 2000 gives
    // min(2500, 3000) = 2500. If the character at 1000 is a low surrogate, the end moves to 1001,
    // so the pair stays in one piece and the next piece starts at 1001.
    qsizetype end = std::min(line.size(), from + LongTextBox::kPiece);
    if (end < line.size() && line.at(end).isLowSurrogate()) {
        ++end;
    }
    return end;
}

bool endsInPieceBreak(const QTextBlock& block) {
    // The last paragraph has no next one to join, so a mark on it counts for nothing.
    return block.userState() == LongTextBox::kPieceBreak && block.next().isValid();
}

} // namespace

LongTextBox::LongTextBox(QWidget* parent, bool singleLine)
    : QPlainTextEdit(parent), m_singleLine(singleLine) {
    // Wrapping at the widget width, at a word boundary where there is one and anywhere otherwise,
    // lets a piece of 1000 characters with no blank still wrap.
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

// Counts bytes between '\n' characters, so a '\r' before '\n' counts with its line. Example
// "ab\ncd": the first find gives 2, a length of 2; from 3 find gives npos, clamped to 5, a length
// of 2. Empty text and text ending in '\n' stop the loop without a long line.
bool LongTextBox::Needs(std::string_view text) noexcept {
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        if (end - from > kLongLineBytes) {
            return true;
        }
        from = end + 1;
    }
    return false;
}

void LongTextBox::SetText(const QString& text) {
    // The whole text is built in one edit block and the caret goes to the start afterwards.
    document()->clear();
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    qsizetype lineStart = 0;
    while (true) {
        const qsizetype found = text.indexOf(QLatin1Char('\n'), lineStart);
        const qsizetype lineEnd = found < 0 ? text.size() : found;
        const QString line = text.mid(lineStart, lineEnd - lineStart);
        // An empty line writes no piece but still gets its own paragraph from the insertBlock
        // below.
        for (qsizetype from = 0; from < line.size();) {
            const qsizetype end = pieceEnd(line, from);
            cursor.insertText(line.mid(from, end - from));
            // Only a cut inside the line gets a piece break; a line of exactly kPiece characters
            // stays one paragraph with no mark.
            if (end < line.size()) {
                cursor.block().setUserState(kPieceBreak);
                cursor.insertBlock();
            }
            from = end;
        }
        if (found < 0) {
            break;
        }
        cursor.insertBlock();
        lineStart = found + 1;
    }
    cursor.endEditBlock();
    setTextCursor(QTextCursor(document()));
}

QString LongTextBox::Text() const {
    // characterCount counts the final paragraph separator, so one less is the end of the text.
    return textBetween(0, document()->characterCount() - 1);
}

// Each paragraph that overlaps the range gives its part of the range; length() includes the
// separator, hence the -1. Example: "abc" at 0 marked kPieceBreak and "de" at 4; Text() asks for 0
// to 6; the first gives "abc" with no '\n' because of the mark, the second gives "de" and ends at
// `to`, so the result is "abcde".
QString LongTextBox::textBetween(int from, int to) const {
    QString text;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        const int start = std::max(from, block.position());
        const int end = std::min(to, block.position() + block.length() - 1);
        text += block.text().mid(start - block.position(), end - start);
        if (end < to && !endsInPieceBreak(block)) {
            text += QLatin1Char('\n');
        }
    }
    return text;
}

void LongTextBox::InsertLineBreak() {
    insertAtCaret(QStringLiteral("\n"));
}

void LongTextBox::insertAtCaret(const QString& text) {
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    // Removing the selection joins its paragraphs; the joined one keeps the last one's end.
    cursor.removeSelectedText();
    // The paragraph's end is read before inserting, because an inserted line break carries that
    // end into a new paragraph.
    QTextBlock first = cursor.block();
    const int end = first.userState();
    cursor.insertText(text);
    if (cursor.block() != first) {
        // The paragraph was split: the first part now ends in a line break, the last part
        // where the paragraph ended.
        first.setUserState(-1);
        cursor.block().setUserState(end);
    }
    // The inserted text may leave paragraphs longer than two pieces anywhere from the first
    // touched paragraph to the caret.
    cutLongParagraphs(first.position(), cursor.position());
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void LongTextBox::cutLongParagraphs(int from, int to) {
    QTextDocument& doc = *document();
    // Cutting inserts breaks; the text after `to` stays as it is and marks the end.
    const int after =
        doc.characterCount() - doc.findBlock(to).position() - doc.findBlock(to).length();
    QTextCursor cursor(&doc);
    for (QTextBlock block = doc.findBlock(from);
         block.isValid() && block.position() < doc.characterCount() - after; block = block.next()) {
        // A paragraph is cut only beyond two pieces: typing into a piece lets it grow to 2000
        // characters untouched, and 2001 gets cut.
        if (block.length() - 1 <= 2 * kPiece) {
            continue;
        }
        const QString text = block.text();
        const int start = block.position();
        const int end = block.userState();
        // Each piece but the last ends in a piece break; the last where the paragraph did.
        int breaks = 0;
        // `at` counts in the paragraph's old text; each inserted break added one position, hence +
        // breaks. Example, 2500 characters: breaks at 1000 and 2001, giving pieces of 1000, 1000
        // and 500.
        for (qsizetype at = pieceEnd(text, 0); at < text.size(); at = pieceEnd(text, at)) {
            cursor.setPosition(start + static_cast<int>(at) + breaks);
            cursor.block().setUserState(kPieceBreak);
            cursor.insertBlock();
            ++breaks;
        }
        // The cursor now sits in the last piece, which takes the paragraph's old end; the outer
        // loop goes on from there.
        block = cursor.block();
        block.setUserState(end);
    }
}

void LongTextBox::keyPressEvent(QKeyEvent* event) {
    // The keypad modifier is ignored, so Delete and Backspace on the number pad take the same
    // path.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    QTextCursor cursor = textCursor();
    if (plain && !cursor.hasSelection() && event->key() == Qt::Key_Backspace) {
        // A piece break before the caret is no character: the one before it goes.
        while (cursor.atBlockStart() && endsInPieceBreak(cursor.block().previous())) {
            cursor.deletePreviousChar();
        }
        cursor.deletePreviousChar();
        setTextCursor(cursor);
        // Deleting a break joins two paragraphs, which may then exceed two pieces, so they are cut
        // again at the caret.
        cutLongParagraphs(cursor.position(), cursor.position());
        return;
    }
    if (plain && !cursor.hasSelection() && event->key() == Qt::Key_Delete) {
        while (cursor.atBlockEnd() && endsInPieceBreak(cursor.block())) {
            cursor.deleteChar();
        }
        cursor.deleteChar();
        setTextCursor(cursor);
        cutLongParagraphs(cursor.position(), cursor.position());
        return;
    }
    // For every other key, the selection start before and the caret after span whatever Qt
    // changed, and that span is cut again.
    const int from = cursor.selectionStart();
    QPlainTextEdit::keyPressEvent(event);
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Only plain or Shift steps are corrected; Ctrl moves by words are left as Qt makes them.
    if (mods == Qt::NoModifier || mods == Qt::ShiftModifier) {
        stepOverPieceBreak(event->key(), mods == Qt::ShiftModifier);
    }
    const int at = textCursor().position();
    cutLongParagraphs(std::min(from, at), std::max(from, at));
}

// The end of one piece and the start of the next show the same gap in the text. Example: the caret
// at the start of piece 2, at 1001; Left takes it to 1000, the end of piece 1, and the second step
// to 999 is one character back.
void LongTextBox::stepOverPieceBreak(int key, bool extend) {
    QTextCursor cursor = textCursor();
    const auto mode = extend ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    if (key == Qt::Key_Left && cursor.atBlockEnd() && endsInPieceBreak(cursor.block())) {
        cursor.movePosition(QTextCursor::PreviousCharacter, mode);
    } else if (key == Qt::Key_Right && cursor.atBlockStart() &&
               endsInPieceBreak(cursor.block().previous())) {
        cursor.movePosition(QTextCursor::NextCharacter, mode);
    } else {
        return;
    }
    setTextCursor(cursor);
}

QMimeData* LongTextBox::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto* mime = new QMimeData;
    // Copying and dragging give the text without piece breaks, through the same textBetween as
    // Text().
    mime->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return mime;
}

bool LongTextBox::canInsertFromMimeData(const QMimeData* source) const {
    // Any source with text is accepted; rich content is read only as its plain text.
    return source->hasText();
}

void LongTextBox::insertFromMimeData(const QMimeData* source) {
    QString text = source->text();
    // "\r\n" is replaced first so that it becomes one '\n' and not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (m_singleLine) {
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    // Pasted text goes through insertAtCaret, so a long pasted line is cut into pieces like typed
    // text.
    insertAtCaret(text);
}

} // namespace qn
