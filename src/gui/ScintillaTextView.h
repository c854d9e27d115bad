// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <Qsci/qsciscintilla.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Ports.h"

namespace qn {

class LongLineBar;

/// The Text page's editor: a QScintilla view with JSON colouring, line numbers, folding,
/// brace matching and change bars. The text goes in and out as UTF-8 bytes without any
/// conversion (NUL bytes and CR LF line ends included). Owned by its Qt parent.
class ScintillaTextView final : public QsciScintilla, public ITextView {
    Q_OBJECT

public:
    /// Margins from left to right.
    static constexpr int kMarksMargin = 0;
    static constexpr int kLineNumberMargin = 1;
    static constexpr int kChangeBarMargin = 2;
    static constexpr int kSeparatorMargin = 3;
    static constexpr int kFoldMargin = 4;
    /// Marker drawn in the change-bar margin on lines the user changed since the last SetText.
    static constexpr int kChangedLineMarker = 0;

    explicit ScintillaTextView(QWidget* parent = nullptr);

    /// Replaces the whole text, silently: no user-change handler, no undo step back to the
    /// old text, no change bars. Keeps the read-only state.
    void SetText(std::string_view text) override;
    /// The whole text as the bytes the view holds.
    [[nodiscard]] std::string GetText() const override;
    void SetReadOnly(bool readOnly) override;
    [[nodiscard]] bool ReadOnly() const override;
    /// Runs for every change the user makes (typing, paste, delete, undo, redo), from inside
    /// the editor's change notice: the handler must not change the text itself.
    void SetOnUserChange(std::function<void()> handler) override;
    void ShowPlace(std::int64_t line, std::int64_t pos) override;
    /// Through the bar given to SetLongLineBar; without one, nothing shows.
    void ShowLongLineBar(const std::optional<std::string>& message) override;
    void SetLongLineBar(LongLineBar* bar) noexcept { m_longLineBar = bar; }
    void Undo() override { undo(); }
    void Redo() override { redo(); }
    [[nodiscard]] bool Edited() const override { return SendScintilla(SCI_GETMODIFY) != 0; }

protected:
    /// Dropped files are for the main window to open, not text to insert.
    void dragEnterEvent(QDragEnterEvent* event) override;

private:
    void setUpLook();
    void setUpMargins();
    void notifyUserChange();
    void onModified(int position, int modificationType, const char* text, int length,
                    int linesAdded);
    void markChangedLines(int position, int linesAdded);
    void fitLineNumberMargin();
    void fitLayoutCaches(std::string_view text);

    std::function<void()> m_onUserChange;
    /// SetText runs: its save point is no edit of the user's.
    bool m_settingText = false;
    LongLineBar* m_longLineBar = nullptr;
    int m_lineNumberDigits = 0;
};

} // namespace qn
