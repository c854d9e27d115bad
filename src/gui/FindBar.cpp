// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FindBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "editor/FormJsonEditor.h"
#include "editor/NodeReplace.h"
#include "gui/QtPorts.h"
#include "gui/ScintillaTextView.h"

namespace qn {
namespace {

/// Quiet time after a change before counting starts, so that typing never waits for it.
constexpr int kCountDelayMs = 150;
/// Time a piece of the count may take before the event loop gets its turn again.
constexpr qint64 kCountPieceMs = 12;
/// Nodes tested between two looks at the clock.
constexpr std::size_t kNodesPerCheck = 8192;

} // namespace

// --- the bar ---------------------------------------------------------------------------------

FindBar::FindBar(QWidget* parent) : QWidget(parent) {
    setObjectName("pnlFind");
    // The bar holds two rows stacked in this layout: the find row built below, and the replace row
    // added at its end.
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(4, 2, 4, 2);
    m_rows->setSpacing(2);

    auto* findRow = new QHBoxLayout();
    m_rows->addLayout(findRow);
    auto* label = new QLabel("Find:", this);
    m_edFind = new QLineEdit(this);
    m_edFind->setObjectName("edFind");
    m_edFind->setClearButtonEnabled(true);
    label->setBuddy(m_edFind);
    m_chbMatchCase = new QCheckBox("Match case", this);
    m_chbMatchCase->setObjectName("chbFindMatchCase");
    m_chbWholeText = new QCheckBox("Whole text", this);
    m_chbWholeText->setObjectName("chbFindWholeText");
    m_cbFindIn = new QComboBox(this);
    m_cbFindIn->setObjectName("cbFindIn");
    m_cbFindIn->addItems({"In names", "In values", "Both"});
    // Index 2 is "Both"; Options() maps indexes 0 and 1 to names and values and every other index,
    // this one included, to TFindIn::Both.
    m_cbFindIn->setCurrentIndex(2);
    m_chbRegex = new QCheckBox("Regular expression", this);
    m_chbRegex->setObjectName("chbFindRegex");
    m_lblCount = new QLabel(this);
    m_lblCount->setObjectName("lblFindCount");
    m_lblStatus = new QLabel(this);
    m_lblStatus->setObjectName("lblFindStatus");
    auto* close = new QToolButton(this);
    close->setObjectName("btnFindClose");
    close->setText("\u00D7");
    close->setToolTip("Close (Escape)");
    close->setAutoRaise(true);

    // The count and the status next to the box, where the eye is; the options after them.
    // The box keeps its width and the room between the status and the options takes up
    // what changes, so that a status appearing never squeezes the box.
    m_edFind->setMinimumWidth(220);
    findRow->addWidget(label);
    findRow->addWidget(m_edFind);
    findRow->addWidget(m_lblCount);
    findRow->addSpacing(6);
    findRow->addWidget(m_lblStatus);
    findRow->addStretch(1);
    findRow->addSpacing(8);
    findRow->addWidget(m_chbMatchCase);
    findRow->addWidget(m_chbWholeText);
    findRow->addWidget(m_cbFindIn);
    findRow->addWidget(m_chbRegex);
    findRow->addWidget(close);

    // Enter and Shift+Enter in the find box are caught in eventFilter before the line edit sees
    // them.
    m_edFind->installEventFilter(this);
    // Every edit of the text and every option change raises optionsChanged, on which the
    // controller drops its matcher, clears the labels and recounts.
    connect(m_edFind, &QLineEdit::textChanged, this, &FindBar::optionsChanged);
    for (QCheckBox* box : {m_chbMatchCase, m_chbWholeText, m_chbRegex}) {
        connect(box, &QCheckBox::toggled, this, &FindBar::optionsChanged);
    }
    connect(m_cbFindIn, &QComboBox::currentIndexChanged, this, &FindBar::optionsChanged);
    // The close button goes the same way as Escape in keyPressEvent, so the controller alone
    // decides what closing does.
    connect(close, &QToolButton::clicked, this, &FindBar::closeRequested);

    m_replaceRow = new QWidget(this);
    m_replaceRow->setObjectName("pnlReplace");
    auto* replaceRow = new QHBoxLayout(m_replaceRow);
    replaceRow->setContentsMargins(0, 0, 0, 0);
    auto* replaceLabel = new QLabel("Replace:", m_replaceRow);
    m_edReplace = new QLineEdit(m_replaceRow);
    m_edReplace->setObjectName("edReplace");
    m_edReplace->setClearButtonEnabled(true);
    replaceLabel->setBuddy(m_edReplace);
    auto* replace = new QPushButton("Replace", m_replaceRow);
    replace->setObjectName("btnReplace");
    auto* replaceAll = new QPushButton("Replace all", m_replaceRow);
    replaceAll->setObjectName("btnReplaceAll");
    // The two boxes line up, one above the other.
    label->setMinimumWidth(std::max(label->sizeHint().width(), replaceLabel->sizeHint().width()));
    replaceLabel->setMinimumWidth(label->minimumWidth());
    replaceRow->addWidget(replaceLabel);
    replaceRow->addWidget(m_edReplace, 1);
    replaceRow->addWidget(replace);
    replaceRow->addWidget(replaceAll);
    m_lblReplaceStatus = new QLabel(m_replaceRow);
    m_lblReplaceStatus->setObjectName("lblReplaceStatus");
    // A long reason is cut rather than squeezing the box; its tooltip holds it whole.
    m_lblReplaceStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_edReplace->setMinimumWidth(160);
    replaceRow->addSpacing(6);
    replaceRow->addWidget(m_lblReplaceStatus, 1);
    m_rows->addWidget(m_replaceRow);
    // The replace row starts hidden; SetReplaceShown shows it for Replace.
    m_replaceRow->hide();
    // Enter in the replacement box replaces the current match rather than finding the next one.
    m_edReplace->installEventFilter(this);
    connect(replace, &QPushButton::clicked, this, &FindBar::replaceRequested);
    connect(replaceAll, &QPushButton::clicked, this, &FindBar::replaceAllRequested);
}

QString FindBar::Replacement() const {
    return m_edReplace->text();
}

void FindBar::SetReplaceShown(bool shown) {
    m_replaceRow->setVisible(shown);
}

bool FindBar::ReplaceShown() const {
    // isHidden reads the row's own flag, so the answer holds even while the whole bar is hidden.
    return !m_replaceRow->isHidden();
}

TFindOptions FindBar::Options() const {
    TFindOptions options;
    options.text = ToStdString(m_edFind->text());
    options.matchCase = m_chbMatchCase->isChecked();
    options.wholeText = m_chbWholeText->isChecked();
    options.regularExpression = m_chbRegex->isChecked();
    options.in = m_cbFindIn->currentIndex() == 0   ? TFindIn::Names
                 : m_cbFindIn->currentIndex() == 1 ? TFindIn::Values
                                                   : TFindIn::Both;
    return options;
}

void FindBar::Open() {
    show();
    m_edFind->setFocus(Qt::ShortcutFocusReason);
    m_edFind->selectAll();
}

void FindBar::SetTextPage(bool textPage) {
    // The combo box's visibility is set on every call, but the statuses are cleared only when the
    // page really changes, so repeated calls for the same page keep them.
    m_cbFindIn->setVisible(!textPage); // the text has no names and values of its own
    if (textPage != m_textPage) {
        m_textPage = textPage;
        SetStatus({});
        SetReplaceStatus({});
    }
}

void FindBar::SetCount(const QString& text) {
    m_lblCount->setText(text);
}

void FindBar::SetStatus(const QString& text) {
    m_lblStatus->setText(text);
}

void FindBar::SetReplaceStatus(const QString& text) {
    m_lblReplaceStatus->setText(text);
    // The label may be cut because of its Ignored size policy, so the tooltip carries the same
    // text in full.
    m_lblReplaceStatus->setToolTip(text);
}

QString FindBar::ReplaceStatusText() const {
    return m_lblReplaceStatus->text();
}

QString FindBar::CountText() const {
    return m_lblCount->text();
}

QString FindBar::StatusText() const {
    return m_lblStatus->text();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses in the two boxes are looked at; returning true consumes Enter so the line
    // edit never acts on it.
    if ((watched == m_edFind || watched == m_edReplace) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == m_edReplace) {
                emit replaceRequested();
            } else {
                // Shift reverses the direction: Shift+Enter asks for the previous match.
                emit findRequested(!key->modifiers().testFlag(Qt::ShiftModifier));
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    // Escape from any control of the bar, which none of them uses itself.
    if (event->key() == Qt::Key_Escape) {
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

// --- the controller ----------------------------------------------------------------------------

FindController::FindController(FindBar& bar, TfrmJsonEditor& editor, ScintillaTextView& text,
                               std::function<bool()> onTextPage, std::function<void()> backToView)
    : m_bar(bar), m_editor(editor), m_text(text), m_onTextPage(std::move(onTextPage)),
      m_backToView(std::move(backToView)) {
    // Single-shot: countPiece starts it again itself while the count is unfinished.
    m_countTimer = new QTimer(this);
    m_countTimer->setSingleShot(true);
    connect(m_countTimer, &QTimer::timeout, this, &FindController::countPiece);
    connect(&m_bar, &FindBar::optionsChanged, this, &FindController::optionsChanged);
    connect(&m_bar, &FindBar::findRequested, this, &FindController::Find);
    connect(&m_bar, &FindBar::replaceRequested, this, &FindController::replace);
    connect(&m_bar, &FindBar::replaceAllRequested, this, &FindController::replaceAll);
    // Closing stops any pending count piece before hiding, then hands the keyboard back to the
    // page's view.
    connect(&m_bar, &FindBar::closeRequested, this, [this] {
        m_countTimer->stop();
        m_bar.hide();
        m_backToView();
    });
    // Paired with RemoveObserver in the destructor; the tree must outlive this controller.
    m_editor.tree.AddObserver(this);
}

FindController::~FindController() {
    m_editor.tree.RemoveObserver(this);
}

void FindController::ShowBar(bool replace) {
    // Read before Open shows the bar, so only a newly shown bar starts a recount and an open one
    // keeps its count.
    const bool wasHidden = m_bar.isHidden();
    m_bar.SetReplaceShown(replace);
    m_bar.Open();
    // With a text to find already there, Replace asks for the replacement.
    if (replace && !m_bar.FindEdit()->text().isEmpty()) {
        m_bar.ReplaceEdit()->setFocus(Qt::ShortcutFocusReason);
        m_bar.ReplaceEdit()->selectAll();
    }
    if (wasHidden) {
        ScheduleCount();
    }
}

void FindController::Find(bool forward) {
    if (m_bar.FindEdit()->text().isEmpty()) {
        // ShowBar with its default opens the bar without the replace row.
        ShowBar(); // nothing to find yet: ask for it
        return;
    }
    // Shown without Open, so the focus is not taken from the view.
    if (m_bar.isHidden()) { // its count and status show, the keyboard stays where it is
        m_bar.show();
        ScheduleCount();
    }
    if (m_onTextPage()) {
        findInText(forward);
    } else {
        findInTree(forward);
    }
}

void FindController::optionsChanged() {
    // The replace status is untracked and cleared outright, since it belonged to the old options.
    m_replaceStep.reset();
    m_bar.SetStatus({});
    m_bar.SetReplaceStatus({});
    m_bar.SetCount({});
    // Dropped so that the next matcher() or countPiece builds one from the new options.
    m_matcher.reset();
    ScheduleCount();
}

const TNodeMatcher* FindController::matcher() {
    if (!m_matcher) {
        m_matcher = std::make_unique<TNodeMatcher>(m_bar.Options());
    }
    // The matcher with an error is kept, so every call until the options change shows the error
    // again and returns null.
    if (!m_matcher->Error().empty()) {
        m_bar.SetCount(ToQString(m_matcher->Error()));
        return nullptr;
    }
    return m_matcher.get();
}

void FindController::findInTree(bool forward) {
    const TNodeMatcher* const matcher = this->matcher();
    if (matcher == nullptr) {
        return;
    }
    TTreeControl& tree = m_editor.tree;
    // The search starts at the focused node; the result tells whether it went past the end and
    // came round.
    const TFindResult found = FindNode(tree, *matcher, tree.FocusedNode(), forward);
    if (found.node == kNoNode) {
        m_bar.SetStatus({});
        m_bar.SetCount("No match");
        return;
    }
    m_bar.SetStatus(!found.wrapped ? QString()
                    : forward      ? QStringLiteral("Wrapped to the top")
                                   : QStringLiteral("Wrapped to the bottom"));
    m_editor.GoToNode(found.node);
}

void FindController::findInText(bool forward) {
    // Scintilla's own search: "Whole text" finds whole words, and its regular expressions
    // are Scintilla's simple ones, not RE2's.
    const TFindOptions options = m_bar.Options();
    // The -1 values mark "no selection": when lineFrom stays negative, the cursor position is the
    // start.
    int lineFrom = -1;
    int indexFrom = -1;
    int lineTo = -1;
    int indexTo = -1;
    m_text.getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    int line = -1;
    int index = -1;
    m_text.getCursorPosition(&line, &index);
    if (lineFrom >= 0) { // forward from the selection's end, back from its start
        line = forward ? lineTo : lineFrom;
        index = forward ? indexTo : indexFrom;
    }
    // The absolute start position, kept to tell afterwards whether the search wrapped.
    const int startAt = m_text.positionFromLineIndex(line, index);
    const bool found =
        m_text.findFirst(ToQString(options.text), options.regularExpression, options.matchCase,
                         options.wholeText, true, forward, line, index);
    if (!found) {
        m_bar.SetStatus({});
        m_bar.SetCount("No match");
        return;
    }
    m_text.getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    const int foundAt = m_text.positionFromLineIndex(lineFrom, indexFrom);
    // A forward match before the start, or a backward match at or after it, means the search came
    // round: starting at 100, a forward match at 40 counts as wrapped.
    const bool wrapped = forward ? foundAt < startAt : foundAt >= startAt;
    // The Text page has no count, so the count label is only cleared of a former "No match".
    m_bar.SetCount({});
    m_bar.SetStatus(!wrapped  ? QString()
                    : forward ? QStringLiteral("Wrapped to the top")
                              : QStringLiteral("Wrapped to the bottom"));
}

void FindController::ScheduleCount() {
    // No counting while the bar is hidden or on the Text page; a pending piece is stopped.
    if (m_bar.isHidden() || m_onTextPage()) {
        m_countTimer->stop();
        return;
    }
    // The counter restarts from the focused node; starting the timer again while typing pushes the
    // first piece 150 ms past the last change.
    m_counter.Start(m_editor.tree, m_editor.tree.FocusedNode());
    m_countTimer->start(kCountDelayMs);
}

void FindController::countPiece() {
    if (!m_matcher) {
        m_matcher = std::make_unique<TNodeMatcher>(m_bar.Options());
    }
    if (!m_matcher->Error().empty()) {
        m_bar.SetCount(ToQString(m_matcher->Error()));
        return;
    }
    // When the matcher can match nothing the count is left blank and no pieces run.
    if (!m_matcher->CanMatch()) {
        m_bar.SetCount({});
        return;
    }
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    // Each Continue tests at most 8192 nodes and the clock is read only between calls, so a piece
    // runs at least one call and may overrun 12 ms by the length of one.
    while (!done && clock.elapsed() < kCountPieceMs) {
        done = m_counter.Continue(m_editor.tree, *m_matcher, kNodesPerCheck);
    }
    if (done) {
        m_bar.SetCount(ToQString(FindCountText(m_counter)));
    } else {
        // A zero delay lets the event loop run before the next piece; the counter keeps its place
        // in the meantime.
        m_countTimer->start(0);
    }
}

// A change of rows makes the count stale; ScheduleCount starts it over from the beginning.
void FindController::treeRowsChanged() {
    dropStaleReplaceStatus();
    ScheduleCount();
}

void FindController::treeNodeChanged(TNode /*node*/) {
    dropStaleReplaceStatus();
    ScheduleCount();
}

void FindController::showReplaceStatus(const QString& text) {
    m_bar.SetReplaceStatus(text);
    // The serial recorded here is what dropStaleReplaceStatus compares against.
    m_replaceStep = m_editor.Document().LastStepSerial();
}

void FindController::dropStaleReplaceStatus() {
    // Only a tracked status is dropped, and only once the document's last step is another one,
    // such as after an undo or a new change.
    if (m_replaceStep && *m_replaceStep != m_editor.Document().LastStepSerial()) {
        m_replaceStep.reset();
        m_bar.SetReplaceStatus({});
    }
}

// --- replacing ---------------------------------------------------------------------------------

void FindController::replace() {
    // With nothing to find, the keyboard goes to the find box instead of replacing.
    if (m_bar.FindEdit()->text().isEmpty()) {
        m_bar.FindEdit()->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (m_onTextPage()) {
        replaceInText();
        return;
    }
    const TNodeMatcher* const matcher = this->matcher();
    if (matcher == nullptr) {
        return;
    }
    const TReplaceResult result =
        m_editor.ReplaceCurrent(*matcher, ToStdString(m_bar.Replacement()));
    // Shown even when empty, which clears an older refusal and still records the current step.
    showReplaceStatus(ToQString(result.refusal));
    if (!result.error.empty()) {
        m_bar.SetCount(ToQString(result.error));
    } else if (!result.refusal.empty() && result.counts.values + result.counts.names == 0) {
        m_bar.SetStatus({}); // the node stays current
    } else if (result.next.node == kNoNode) {
        m_bar.SetStatus({});
        m_bar.SetCount("No match");
    } else {
        // Only a wrap to the top is reported.
        m_bar.SetStatus(result.next.wrapped ? QStringLiteral("Wrapped to the top") : QString());
    }
}

void FindController::replaceAll() {
    if (m_bar.FindEdit()->text().isEmpty()) {
        m_bar.FindEdit()->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (m_onTextPage()) {
        replaceAllInText();
        return;
    }
    const TNodeMatcher* const matcher = this->matcher();
    if (matcher == nullptr) {
        return;
    }
    const TReplaceResult result = m_editor.ReplaceAll(*matcher, ToStdString(m_bar.Replacement()));
    // An error goes to the count label; otherwise the counts of what was replaced become the
    // tracked replace status.
    if (!result.error.empty()) {
        m_bar.SetCount(ToQString(result.error));
    } else {
        showReplaceStatus(ToQString(ReplaceStatusText(result.counts)));
    }
}

void FindController::replaceInText() {
    const TFindOptions options = m_bar.Options();
    // Without a selection, or in a read-only text, nothing is replaced and the call only moves to
    // the next match.
    if (!m_text.isReadOnly() && m_text.hasSelectedText()) {
        // Only a selection that is a match is replaced: a search from its start must find
        // it again. That search is also the one the replacement's groups refer to.
        int lineFrom = -1;
        int indexFrom = -1;
        int lineTo = -1;
        int indexTo = -1;
        m_text.getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
        // A forward search from the selection's start without wrapping; it selects what it finds.
        if (m_text.findFirst(ToQString(options.text), options.regularExpression, options.matchCase,
                             options.wholeText, false, true, lineFrom, indexFrom, false)) {
            int foundLineFrom = -1;
            int foundIndexFrom = -1;
            int foundLineTo = -1;
            int foundIndexTo = -1;
            m_text.getSelection(&foundLineFrom, &foundIndexFrom, &foundLineTo, &foundIndexTo);
            // Only identical bounds replace. A selection of "abc" at 2:0 to 2:3 searched for "ab"
            // finds 2:0 to 2:2, so the user's selection is put back and nothing changes.
            if (foundLineFrom == lineFrom && foundIndexFrom == indexFrom && foundLineTo == lineTo &&
                foundIndexTo == indexTo) {
                m_text.replace(m_bar.Replacement());
            } else {
                m_text.setSelection(lineFrom, indexFrom, lineTo, indexTo);
            }
        }
    }
    // Afterwards the next match is found forward from the end of the replacement or of the
    // selection.
    findInText(true);
}

void FindController::replaceAllInText() {
    // Refused with a reason in the replace status; the count is left as it was.
    if (m_text.isReadOnly()) {
        m_bar.SetReplaceStatus(QStringLiteral("The text is read-only"));
        return;
    }
    const TFindOptions options = m_bar.Options();
    const QString replacement = m_bar.Replacement();
    int count = 0;
    // One action of the text editor's undo.
    m_text.beginUndoAction();
    // A search from the very start without wrapping, so each match is replaced once and the loop
    // ends at the end of the text.
    bool found = m_text.findFirst(ToQString(options.text), options.regularExpression,
                                  options.matchCase, options.wholeText, false, true, 0, 0, false);
    // An empty match is left alone: the search would find it again and again.
    while (found && m_text.hasSelectedText()) {
        m_text.replace(replacement);
        ++count;
        found = m_text.findNext();
    }
    m_text.endUndoAction();
    // "No match" only when nothing was replaced; otherwise the count label is cleared.
    m_bar.SetCount(count == 0 ? QStringLiteral("No match") : QString());
    // The count of replacements, with "match" for exactly one and "matches" otherwise; nothing is
    // shown when none was made.
    m_bar.SetReplaceStatus(count == 0   ? QString()
                           : count == 1 ? QStringLiteral("Replaced 1 match")
                                        : QStringLiteral("Replaced %1 matches").arg(count));
}

} // namespace qn
