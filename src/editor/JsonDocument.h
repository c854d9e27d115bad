// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TTreeControl.h"
#include "json/JsonReader.h"
#include "json/JsonStyle.h"

namespace qn {

/// The leading bytes of a document counted to estimate its nodes and texts.
inline constexpr std::size_t kCensusSampleBytes = std::size_t{1} << 20;
/// The longest text a node keeps inline; longer ones take a block of the tree's text store.
inline constexpr std::uint64_t kInlineTextBytes = 7;

/// The default of the history's budget: the bytes only the history holds.
inline constexpr std::uint64_t kDefaultHistoryBudget = std::uint64_t{512} << 20;

/// True when a file's name says it holds JSON Lines: it ends in ".jsonl" or ".ndjson",
/// in any letter case.
[[nodiscard]] bool IsJsonLinesFileName(std::string_view fileName) noexcept;
/// True for an empty regular file whose name says JSON Lines: a document of no records,
/// which is what saving one writes (other empty files are no document).
[[nodiscard]] bool IsEmptyJsonLinesFile(const std::string& path);

/// What reading a text leaves in a document besides its nodes; a step that reads one
/// keeps the state before it, for undo to give back.
struct DocumentTextState {
    /// The style of the text the tree was made from, for a save that keeps it.
    std::optional<TJsonTextStyle> style;
    bool jsonLines = false;
    /// The line where that text goes on after its first value; none when only white
    /// space follows it.
    std::optional<std::int64_t> restLine;
    /// A file's text that did not parse and is too large for the text view, kept whole
    /// as the document (see TfrmJsonEditor::HoldsUnparsedText).
    std::shared_ptr<const std::string> heldText;

    friend bool operator==(const DocumentTextState&, const DocumentTextState&) = default;
};

/// One open document's content and state: the node tree, the file it belongs to, the
/// flags that tell which view is out of date and whether it was changed, and the history
/// of its changes.
///
/// Every change of the content goes through the mutation operations inside a step
/// (BeginStep .. EndStep, see DocumentStep), and each records its inverse: a record is
/// swapped with the one it replaced, removed nodes are detached and kept, not freed, so
/// that undoing a step of millions of nodes relinks them instead of copying anything.
/// Nodes made for a step are made in the tree by the caller and then handed to Inserted.
class JsonDocument {
public:
    explicit JsonDocument(ITreeEvents* events = nullptr);
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;
    ~JsonDocument();

    [[nodiscard]] TTreeControl& Tree() noexcept { return m_tree; }
    [[nodiscard]] const TTreeControl& Tree() const noexcept { return m_tree; }

    // --- file and flags ---------------------------------------------------------------
    [[nodiscard]] const std::string& FileName() const noexcept { return m_fileName; }
    [[nodiscard]] bool HasFile() const noexcept { return m_hasFile; }
    void SetFileName(std::string name, bool isFile);
    /// Changed since it was last loaded or saved: the history is not where it was then,
    /// or something outside the history changed (typed text, a text formatted anew).
    [[nodiscard]] bool Modified() const noexcept;
    /// A change outside the history; it lasts until the next MarkUnmodified.
    void SetModified();
    /// The text view was edited (a change that becomes a step when the tree takes the text).
    void SetTextEdited(bool edited);
    [[nodiscard]] bool TextEdited() const noexcept { return m_textEdited; }
    /// The document was loaded or saved: its current state is the one on disk.
    void MarkUnmodified();
    /// The text view does not show the tree's content.
    [[nodiscard]] bool TextViewStale() const noexcept { return m_textViewStale; }
    void SetTextViewStale(bool stale) noexcept { m_textViewStale = stale; }
    /// The tree does not hold the text view's content.
    [[nodiscard]] bool TreeStale() const noexcept { return m_treeStale; }
    void SetTreeStale(bool stale) noexcept { m_treeStale = stale; }
    /// Called after anything that may change Modified().
    std::function<void()> onModifiedChange;

    // --- content ----------------------------------------------------------------------
    /// Makes the nodes of `text` as the text is read, after the tree's top nodes: false
    /// when the text holds no value. A text is read as JSON Lines in the mode LinesMode
    /// names (see ReadJsonLinesEvents), and the document becomes JSON Lines or not as it
    /// was read (SetJsonLines). Throws as ReadJsonEvents, with the nodes made so far gone
    /// again and the document's state unchanged. A text read takes the place of
    /// TextState(), inside a step as a part of it.
    bool ReadNodes(std::string_view text, const TParseProgress& progress, TTextAfterValue& after);
    /// The style of the text the tree was last made from as a whole (the file's, or the
    /// Text page's), for a save that keeps it; none before any such text.
    [[nodiscard]] const std::optional<TJsonTextStyle>& TextStyle() const noexcept {
        return m_textState.style;
    }
    [[nodiscard]] const DocumentTextState& TextState() const noexcept { return m_textState; }
    /// Inside a step the change is part of it, undone with it.
    void SetTextState(DocumentTextState state);
    /// How a text of this document is read: always as JSON Lines when the file name says
    /// so, else when its values show it.
    [[nodiscard]] TJsonLinesMode LinesMode() const noexcept;
    /// A JSON Lines document: its one top-level node, an Array the view shows as "lines",
    /// holds the records, and its text is one record per line.
    [[nodiscard]] bool JsonLines() const noexcept { return m_textState.jsonLines; }
    /// The top-level node that holds the records, or kNoNode for a document that is not
    /// JSON Lines.
    [[nodiscard]] TNode LinesNode() const noexcept {
        return m_textState.jsonLines ? m_tree.GetFirst() : kNoNode;
    }
    /// Inside a step the change is part of it, undone with it.
    void SetJsonLines(bool lines);

    // --- steps ------------------------------------------------------------------------
    /// Opens a step named `name` (shown as "Undo <name>"); a step opened inside another
    /// belongs to the outer one.
    void BeginStep(std::string_view name);
    /// Closes the step; one that changed nothing leaves no trace. The redo steps go.
    void EndStep();
    /// Undoes what the open step changed so far and forgets it (a cancelled command).
    void CancelStep();
    /// Adds the changes that follow to the last step again, when it is the step
    /// `serial` names and nothing came after it; else opens a new step named `name`.
    void ContinueStep(std::uint64_t serial, std::string_view name);
    /// The serial number of the last step done, 0 when none.
    [[nodiscard]] std::uint64_t LastStepSerial() const noexcept;
    [[nodiscard]] bool InStep() const noexcept { return m_openDepth > 0; }

    // --- mutations (inside a step) ----------------------------------------------------
    /// Replaces `node`'s record with `data`.
    void SetData(TNode node, TTreeData data);
    /// The siblings `first` .. `last` were just made, with their subtrees.
    void Inserted(TNode first, TNode last);
    /// Takes the siblings `first` .. `last` out of the tree with their subtrees.
    void Remove(TNode first, TNode last);

    // --- undo and redo ----------------------------------------------------------------
    [[nodiscard]] bool CanUndo() const noexcept { return m_position > 0; }
    [[nodiscard]] bool CanRedo() const noexcept { return m_position < m_steps.size(); }
    [[nodiscard]] std::string_view UndoName() const noexcept;
    [[nodiscard]] std::string_view RedoName() const noexcept;
    /// Undoes (redoes) the last step (the next one); returns the node the step is about,
    /// to become the current one, or kNoNode. When memory runs out half way, what was
    /// undone is done again and std::bad_alloc passes on: the document is as before.
    TNode Undo();
    TNode Redo();
    /// A run of siblings the last Undo or Redo put back, with the view stamp of the time
    /// it was taken out (see SetViewStamp).
    struct RestoredRun {
        TDetachedRun run;
        std::uint64_t stamp = 0;
    };
    /// What the last Undo or Redo put back into the tree: runs of siblings with their
    /// subtrees, and nodes whose records changed. A view brings their filter states up to
    /// date from these instead of passing over the whole tree.
    [[nodiscard]] const std::vector<RestoredRun>& RestoredRuns() const noexcept {
        return m_restoredRuns;
    }
    /// A number the view changes whenever the states it gives nodes change (a filter
    /// pass); each run taken out keeps the number of its time, so that a run put back
    /// under the same number needs no new states.
    void SetViewStamp(std::uint64_t stamp) noexcept { m_viewStamp = stamp; }
    [[nodiscard]] const std::vector<TNode>& RestoredRecords() const noexcept {
        return m_restoredRecords;
    }
    /// Forgets every step; their detached nodes are freed unless `treeCleared` says the
    /// tree is about to be cleared anyway.
    void ClearHistory(bool treeCleared = false);
    /// The bytes only the history holds (the nodes it keeps detached with their texts, the
    /// records it swapped out, its steps' own lists), and the most it may hold: beyond it
    /// the oldest steps go (never the last one done).
    [[nodiscard]] std::uint64_t HistoryBytes() const noexcept;
    void SetHistoryBudget(std::uint64_t bytes);
    [[nodiscard]] std::size_t StepCount() const noexcept { return m_steps.size(); }

private:
    /// Reserves the arena for the nodes `text` is estimated to make.
    void reserveFor(std::string_view text);

    enum class ActionKind : std::uint8_t { Data, Insert, Remove, Text };
    struct Action {
        ActionKind kind;
        /// Data: the node; Insert and Remove: the parent and the sibling before the run.
        TNode node = kNoNode;
        TNode after = kNoNode;
        TDetachedRun run;
        /// The view stamp of the time the run was last taken out.
        std::uint64_t stamp = 0;
        /// Data: the other record, in `records`; Text: the other state, in `texts`.
        std::size_t record = 0;
    };
    struct Step {
        std::string name;
        std::uint64_t serial = 0;
        std::vector<Action> actions;
        std::vector<TTreeData> records;
        std::vector<DocumentTextState> texts;
        /// What the step holds besides detached nodes (see stepBytes), while in m_steps.
        std::uint64_t bytes = 0;
    };

    /// Undoes (`forward` false) or does again one action.
    void apply(Step& step, Action& action, bool forward);
    void detach(Action& action);
    void attach(Action& action);
    /// Frees the nodes a step holds detached: on the undo side its removals, on the redo
    /// side its insertions.
    void release(Step& step, bool undone);
    void dropRedoSteps();
    /// The bytes `step` holds itself: its lists and the records and states in them.
    [[nodiscard]] static std::uint64_t stepBytes(const Step& step) noexcept;
    /// Counts `step` (in m_steps) anew after its records changed places.
    void recount(Step& step) noexcept;
    void keepWithinBudget();
    void modifiedMayChange();
    /// The step's first (last) action about nodes, which the step's focus comes from.
    [[nodiscard]] static const Action* nodeAction(const Step& step, bool last) noexcept;
    [[nodiscard]] Step& openStep();

    TTreeControl m_tree;
    std::string m_fileName;
    bool m_hasFile = false;
    bool m_dirty = false;
    bool m_textEdited = false;
    bool m_textViewStale = false;
    DocumentTextState m_textState;
    bool m_treeStale = false;
    /// TextViewStale when the open step began, for a cancel to put back.
    bool m_textViewStaleBefore = false;

    std::deque<Step> m_steps;
    /// Steps done: m_steps[0 .. m_position) can be undone, the rest redone.
    std::size_t m_position = 0;
    /// The position of the state on disk; -1 when no position holds it any more.
    std::int64_t m_saved = 0;
    Step m_open;
    int m_openDepth = 0;
    std::uint64_t m_nextSerial = 1;
    /// Bytes of the nodes the history keeps detached, their values included.
    std::uint64_t m_heldBytes = 0;
    /// The sum of the steps' own bytes.
    std::uint64_t m_stepBytes = 0;
    std::vector<RestoredRun> m_restoredRuns;
    std::uint64_t m_viewStamp = 0;
    std::vector<TNode> m_restoredRecords;
    std::uint64_t m_budget = kDefaultHistoryBudget;
};

/// Keeps a document step open for a scope: Commit ends it; leaving the scope without
/// Commit (an error, a cancel) undoes what it changed.
class DocumentStep {
public:
    DocumentStep(JsonDocument& document, std::string_view name) : m_document(document) {
        m_document.BeginStep(name);
    }
    ~DocumentStep() {
        if (!m_done) {
            try {
                m_document.CancelStep();
            } catch (...) { // NOLINT(bugprone-empty-catch): nothing to do while unwinding
            }
        }
    }
    DocumentStep(const DocumentStep&) = delete;
    DocumentStep& operator=(const DocumentStep&) = delete;
    void Commit() {
        m_done = true;
        m_document.EndStep();
    }

private:
    JsonDocument& m_document;
    bool m_done = false;
};

} // namespace qn
