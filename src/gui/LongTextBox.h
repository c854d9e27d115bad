// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <string_view>

namespace qn {

/// The in-place text box for a value with a line of many thousands of characters. Qt lays
/// a paragraph out whole at every change of it, and a paragraph of megabytes takes minutes;
/// so a long line is held as pieces of kPiece characters, each a paragraph of its own, and
/// the box lays out only the pieces it shows. The break between two pieces is no part of
/// the text: Text() leaves it out, copying leaves it out, Backspace and Delete step over
/// it. A paragraph that marks its end as such a break has the user state kPieceBreak; any
/// other paragraph end is a line break of the text. Undo is off, because it would bring a
/// piece break back as a line break.
class LongTextBox final : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr int kPiece = 1000;
    /// A text with a line of more than this many bytes gets this box.
    static constexpr std::size_t kLongLineBytes = 10000;
    static constexpr int kPieceBreak = 1;

    /// A one-line box (`singleLine`) turns the line breaks of pasted text into blanks.
    LongTextBox(QWidget* parent, bool singleLine);

    /// True when `text` has a line of more than kLongLineBytes bytes.
    [[nodiscard]] static bool Needs(std::string_view text) noexcept;

    void SetText(const QString& text);
    /// The text with its line breaks as "\n", the piece breaks left out.
    [[nodiscard]] QString Text() const;
    /// Breaks the line at the caret, replacing the selection.
    void InsertLineBreak();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    [[nodiscard]] QMimeData* createMimeDataFromSelection() const override;
    [[nodiscard]] bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    /// The text between two positions of the document, piece breaks left out.
    [[nodiscard]] QString textBetween(int from, int to) const;
    /// Puts the text at the caret, as typed text would go, its line breaks as breaks.
    void insertAtCaret(const QString& text);
    /// Cuts the paragraphs between two positions that have grown beyond two pieces.
    void cutLongParagraphs(int from, int to);
    /// After a step of the caret onto a piece break, the same step again: one key, one character.
    void stepOverPieceBreak(int key, bool extend);

    bool m_singleLine;
};

} // namespace qn
