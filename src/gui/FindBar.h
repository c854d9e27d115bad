// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "editor/NodeFind.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace qn {

class ScintillaTextView;
class TfrmJsonEditor;

/// The find bar of a document: the text to find and its options, the count and a status,
/// and below them the replace row (the replacement, Replace and Replace all), shown only
/// for Replace. It only collects what the user asks; FindController acts on it.
class FindBar final : public QWidget {
    Q_OBJECT

public:
    explicit FindBar(QWidget* parent = nullptr);

    [[nodiscard]] TFindOptions Options() const;
    [[nodiscard]] QLineEdit* FindEdit() const noexcept { return m_edFind; }
    [[nodiscard]] QLineEdit* ReplaceEdit() const noexcept { return m_edReplace; }
    [[nodiscard]] QString Replacement() const;
    /// Shows or hides the replace row.
    void SetReplaceShown(bool shown);
    [[nodiscard]] bool ReplaceShown() const;
    [[nodiscard]] QVBoxLayout* Rows() const noexcept { return m_rows; }
    /// Shows the bar and puts the keyboard in the find box, its text selected.
    void Open();
    /// Hides what only the Tree page has (In names / In values / Both); on a change of
    /// page the statuses of the other page go.
    void SetTextPage(bool textPage);
    /// "3 of 12", "No match" or a pattern's error.
    void SetCount(const QString& text);
    /// "Wrapped to the top" and the like; empty clears it.
    void SetStatus(const QString& text);
    /// What a replace did or why it was refused, beside the replace buttons.
    void SetReplaceStatus(const QString& text);
    [[nodiscard]] QString CountText() const;
    [[nodiscard]] QString StatusText() const;
    [[nodiscard]] QString ReplaceStatusText() const;

signals:
    void findRequested(bool forward);
    void replaceRequested();
    void replaceAllRequested();
    void optionsChanged();
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QVBoxLayout* m_rows = nullptr;
    QLineEdit* m_edFind = nullptr;
    QCheckBox* m_chbMatchCase = nullptr;
    QCheckBox* m_chbWholeText = nullptr;
    QComboBox* m_cbFindIn = nullptr;
    QCheckBox* m_chbRegex = nullptr;
    QLabel* m_lblCount = nullptr;
    QLabel* m_lblStatus = nullptr;
    QWidget* m_replaceRow = nullptr;
    QLineEdit* m_edReplace = nullptr;
    QLabel* m_lblReplaceStatus = nullptr;
    bool m_textPage = false;
};

/// Runs the find bar's requests: on the Tree page over the document's nodes (the core's
/// matcher, the found node made current) with the count running on a timer in pieces; on
/// the Text page over the text with the text editor's own search.
class FindController final : public QObject, private ITreeObserver {
    Q_OBJECT

public:
    /// `onTextPage` tells which page is active; `backToView` gives the keyboard back to
    /// the page's view when the bar closes.
    FindController(FindBar& bar, TfrmJsonEditor& editor, ScintillaTextView& text,
                   std::function<bool()> onTextPage, std::function<void()> backToView);
    ~FindController() override;
    Q_DISABLE_COPY_MOVE(FindController)

    /// Ctrl+F (`replace` false) opens the bar without the replace row, Ctrl+H with it.
    void ShowBar(bool replace = false);
    /// F3 and Shift+F3: the next or previous match; opens the bar while it has no text.
    void Find(bool forward);
    /// Recounts the matches on the Tree page (a page switch, a change of the tree).
    void ScheduleCount();

private:
    void treeRowsChanged() override;
    void treeNodeChanged(TNode node) override;
    void optionsChanged();
    void findInTree(bool forward);
    void findInText(bool forward);
    /// The matcher of the bar's options, made anew after they changed; null after its
    /// error has been shown.
    const TNodeMatcher* matcher();
    void replace();
    void replaceAll();
    void replaceInText();
    void replaceAllInText();
    void countPiece();
    /// Shows what a replace in the tree did, until the document's steps move on.
    void showReplaceStatus(const QString& text);
    void dropStaleReplaceStatus();

    FindBar& m_bar;
    TfrmJsonEditor& m_editor;
    ScintillaTextView& m_text;
    std::function<bool()> m_onTextPage;
    std::function<void()> m_backToView;
    std::unique_ptr<TNodeMatcher> m_matcher;
    TFindCounter m_counter;
    QTimer* m_countTimer = nullptr;
    /// The document's last step when the tree's replace status was set: once another
    /// step is the last (an undo, a new change), the status tells of nothing shown.
    std::optional<std::uint64_t> m_replaceStep;
};

} // namespace qn
