// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/JsonDocument.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <utility>

#include "diagnostics/Log.h"
#include "editor/NodeTreeBuilder.h"
#include "editor/UpdateBracket.h"
#include "json/JsonCensus.h"

namespace qn {
namespace {

/// Room for one more item before a change is made, so that recording it cannot fail
/// half way; grows by doubling, as push_back would (reserve(size() + 1) would copy the
/// whole vector for each change of a step of a million).
template <class T> void reserveOneMore(std::vector<T>& items) {
    // Growing only when full leaves the following push_back nothing to allocate, so it cannot
    // throw after the change is made; capacity goes 8, 16, 32 and so on.
    if (items.size() == items.capacity()) {
        items.reserve(std::max<std::size_t>(8, items.size() * 2));
    }
}

/// The heap bytes a text of this length takes beyond its owner (node texts and strings
/// keep up to 15 bytes in place), rounded to the allocator's grain.
std::uint64_t heapBytes(std::string_view text) noexcept {
    // Worked: 15 bytes give 0, 16 give 16, 20 give (35 & ~15) = 32.
    return text.size() <= 15 ? 0 : (text.size() + 15) & ~std::uint64_t{15};
}

/// The bytes a detached run keeps: its nodes and their values outside the arena.
std::uint64_t heldBytes(const TDetachedRun& run) noexcept {
    return static_cast<std::uint64_t>(run.nodes) * TTreeControl::NodeBytes() + run.valueBytes;
}

} // namespace

bool IsJsonLinesFileName(std::string_view fileName) noexcept {
    // Folds ASCII upper case to lower before comparing, so "DATA.JSONL" matches; the tails passed
    // in must therefore be lower case.
    const auto endsWith = [fileName](std::string_view tail) {
        if (fileName.size() < tail.size()) {
            return false;
        }
        const std::string_view end = fileName.substr(fileName.size() - tail.size());
        return std::equal(end.begin(), end.end(), tail.begin(), [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
        });
    };
    return endsWith(".jsonl") || endsWith(".ndjson");
}

bool IsEmptyJsonLinesFile(const std::string& path) {
    std::error_code error;
    // The error_code overloads do not throw; file_size signals failure only through `error`, hence
    // the final check.
    return IsJsonLinesFileName(path) && std::filesystem::is_regular_file(path, error) &&
           std::filesystem::file_size(path, error) == 0 && !error;
}

JsonDocument::JsonDocument(ITreeEvents* events) : m_tree(events) {}

JsonDocument::~JsonDocument() {
    // The tree frees every node, the detached ones included.
    ClearHistory(true);
}

void JsonDocument::SetFileName(std::string name, bool isFile) {
    m_fileName = std::move(name);
    m_hasFile = isFile;
}

bool JsonDocument::Modified() const noexcept {
    // Modified when the tree was marked dirty outside the history, the text view holds edits, or
    // the undo position is not the saved one; an m_saved of -1 matches no position.
    return m_dirty || m_textEdited || m_saved != static_cast<std::int64_t>(m_position);
}

void JsonDocument::modifiedMayChange() {
    if (onModifiedChange) {
        onModifiedChange();
    }
}

void JsonDocument::SetModified() {
    m_dirty = true;
    modifiedMayChange();
}

void JsonDocument::SetTextEdited(bool edited) {
    m_textEdited = edited;
    modifiedMayChange();
}

void JsonDocument::MarkUnmodified() {
    m_dirty = false;
    m_textEdited = false;
    m_saved = static_cast<std::int64_t>(m_position);
    modifiedMayChange();
}

// --- content ------------------------------------------------------------------------

bool JsonDocument::ReadNodes(std::string_view text, const TParseProgress& progress,
                             TTextAfterValue& after) {
    UpdateBracket bracket(m_tree);
    // The root's last child before the read lets a refused read remove exactly the nodes appended
    // after it.
    const TNode lastBefore = m_tree.LastChild(m_tree.RootNode());
    // The arena is reserved up front only for an empty root; a read appended to existing nodes
    // grows the arena as it goes.
    if (lastBefore == kNoNode) {
        reserveFor(text);
    }
    // Learnt before the read, which may give the bytes it has read back.
    const TJsonLayoutSample layout = SampleJsonLayout(text);
    try {
        TNodeTreeBuilder builder(m_tree, "root", true);
        const bool read = ReadJsonLinesEvents(text, builder, LinesMode(), progress, after);
        if (read) {
            DocumentTextState state;
            state.style = FileTextStyle(layout, after.escapesSeen);
            state.jsonLines = after.jsonLines;
            if (after.jsonLines) {
                state.style = JsonLinesStyle(*state.style); // a record may span lines
            }
            // restLine is set only when the reader stopped before the end of the text.
            if (after.offset < text.size()) {
                state.restLine = after.line;
            }
            SetTextState(std::move(state));
        }
        return read;
    } catch (...) {
        // A refused text changes nothing: the nodes made so far go.
        while (m_tree.LastChild(m_tree.RootNode()) != lastBefore) {
            m_tree.DeleteNode(m_tree.LastChild(m_tree.RootNode()));
        }
        throw;
    }
}

void JsonDocument::reserveFor(std::string_view text) {
    try {
        // Room for the nodes the text's first mebibyte promises, and some, so that the
        // arena does not move while it grows (moving it would hold two copies at once);
        // pages never used cost nothing. No text has more values than half its bytes.
        const JsonCensus census = ScaleJsonCensus(
            CountJsonValues(text.substr(0, kCensusSampleBytes), kInlineTextBytes), text.size());
        // Worked: 800 values estimated for a 1000-byte text give room 916, which the half-size cap
        // lowers to 501.
        const std::uint64_t room = census.values + census.values / 8 + 16;
        m_tree.Reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>({room, text.size() / 2 + 1, std::uint64_t{1} << 31})));
    } catch (const std::bad_alloc&) {
        // No room for the whole estimate: the arena grows as needed.
    } catch (const std::length_error&) {
    }
}

TJsonLinesMode JsonDocument::LinesMode() const noexcept {
    return IsJsonLinesFileName(m_fileName) ? TJsonLinesMode::Always : TJsonLinesMode::Detect;
}

void JsonDocument::SetJsonLines(bool lines) {
    // Setting the mode it already has records nothing.
    if (lines != m_textState.jsonLines) {
        DocumentTextState state = m_textState;
        state.jsonLines = lines;
        SetTextState(std::move(state));
    }
}

void JsonDocument::SetTextState(DocumentTextState state) {
    // An unchanged state adds no Text action, so a step made only of such calls stays empty and
    // EndStep drops it.
    if (state == m_textState) {
        return;
    }
    // Outside a step the state is replaced with no history; inside, the old state is kept in
    // `texts` and the action finds it by index, both vectors reserved before either push_back.
    if (m_openDepth > 0) {
        reserveOneMore(m_open.texts);
        reserveOneMore(m_open.actions);
        m_open.texts.push_back(std::move(m_textState));
        m_open.actions.push_back(
            Action{ActionKind::Text, kNoNode, kNoNode, TDetachedRun{}, 0, m_open.texts.size() - 1});
        m_textViewStale = true;
    }
    m_textState = std::move(state);
}

// --- steps ------------------------------------------------------------------------------

void JsonDocument::BeginStep(std::string_view name) {
    // Only the outermost BeginStep starts a step; nested calls just deepen m_openDepth, so their
    // changes join the outer step under the outer name.
    if (m_openDepth++ == 0) {
        m_open = Step{std::string(name), 0, {}, {}, {}, 0};
        // Kept so that CancelStep can restore the flag.
        m_textViewStaleBefore = m_textViewStale;
    }
}

JsonDocument::Step& JsonDocument::openStep() {
    if (m_openDepth == 0) {
        throw std::logic_error("A document change outside a step");
    }
    return m_open;
}

void JsonDocument::EndStep() {
    // Without an open step this does nothing; an inner EndStep only lowers the depth.
    if (m_openDepth == 0 || --m_openDepth > 0) {
        return;
    }
    Step step = std::exchange(m_open, Step{});
    // An empty step leaves no history entry and keeps the redo steps.
    if (step.actions.empty()) {
        return;
    }
    // A new step after undos makes the undone steps unreachable, so they go first.
    dropRedoSteps();
    step.serial = m_nextSerial++;
    step.bytes = stepBytes(step);
    m_steps.push_back(std::move(step));
    m_stepBytes += m_steps.back().bytes;
    ++m_position;
    keepWithinBudget();
    modifiedMayChange();
}

void JsonDocument::CancelStep() {
    if (m_openDepth == 0 || --m_openDepth > 0) {
        return;
    }
    Step step = std::exchange(m_open, Step{});
    UpdateBracket bracket(m_tree);
    // Reverse order: later actions rest on the tree that earlier ones left, so they are reverted
    // first.
    for (auto action = step.actions.rbegin(); action != step.actions.rend(); ++action) {
        apply(step, *action, false);
    }
    // Once reverted, the step's Insert runs are the detached ones, and release with undone set
    // frees them.
    release(step, true);
    m_textViewStale = m_textViewStaleBefore; // the text view shows what it showed
}

void JsonDocument::ContinueStep(std::uint64_t serial, std::string_view name) {
    // Reopens the last step only when no step is open, the serial is not 0, no redo steps exist,
    // and that step carries the serial.
    if (m_openDepth == 0 && serial != 0 && m_position == m_steps.size() && m_position > 0 &&
        m_steps.back().serial == serial) {
        // Its bytes leave the total here because EndStep adds them back, recounted.
        m_stepBytes -= m_steps.back().bytes;
        m_open = std::move(m_steps.back());
        m_steps.pop_back();
        --m_position;
        // At depth 1 the next EndStep closes it and pushes it back under a new serial.
        m_openDepth = 1;
        return;
    }
    BeginStep(name);
}

std::uint64_t JsonDocument::LastStepSerial() const noexcept {
    // 0 when no step is done, a serial ContinueStep never matches.
    return m_position > 0 ? m_steps[m_position - 1].serial : 0;
}

// --- mutations --------------------------------------------------------------------------

void JsonDocument::SetData(TNode node, TTreeData data) {
    Step& step = openStep();
    // Both vectors are reserved before the tree changes, so the push_backs after SetData cannot
    // throw and leave a change unrecorded.
    reserveOneMore(step.records);
    reserveOneMore(step.actions);
    TTreeData old = m_tree.Record(node);
    m_tree.SetData(node, data);
    // The step keeps the old record; apply later swaps it with the current one.
    data = std::move(old);
    m_textViewStale = true;
    step.records.push_back(std::move(data));
    step.actions.push_back(
        Action{ActionKind::Data, node, kNoNode, TDetachedRun{}, 0, step.records.size() - 1});
    m_tree.InvalidateNode(node);
}

void JsonDocument::Inserted(TNode first, TNode last) {
    Step& step = openStep();
    m_textViewStale = true;
    // Parent and previous sibling are read while the run is in place; they tell attach where to
    // put it back on redo.
    const TNode parent = m_tree.Parent(first);
    const TNode after = m_tree.PrevSibling(first);
    // Copies made one after another next to each other extend one run.
    if (!step.actions.empty()) {
        Action& previous = step.actions.back();
        if (previous.kind == ActionKind::Insert && previous.node == parent) {
            // The new run ends just before the previous run: that run grows at its front and takes
            // the new run's predecessor as its place.
            if (m_tree.NextSibling(last) == previous.run.first) {
                previous.run.first = first;
                previous.after = after;
                return;
            }
            // The new run starts just after the previous run's last node: that run grows at its
            // end.
            if (m_tree.NextSibling(previous.run.last) == first) {
                previous.run.last = last;
                return;
            }
        }
    }
    step.actions.push_back(
        Action{ActionKind::Insert, parent, after, TDetachedRun{first, last}, m_viewStamp, 0});
}

void JsonDocument::Remove(TNode first, TNode last) {
    Step& step = openStep();
    reserveOneMore(step.actions);
    // Parent and previous sibling are taken before detach, which takes the run out of the tree.
    Action action{ActionKind::Remove,
                  m_tree.Parent(first),
                  m_tree.PrevSibling(first),
                  TDetachedRun{first, last},
                  0,
                  0};
    detach(action);
    m_textViewStale = true;
    step.actions.push_back(action);
}

void JsonDocument::detach(Action& action) {
    // The run Detach returns carries the node count and value bytes that heldBytes reads.
    action.run = m_tree.Detach(action.run.first, action.run.last);
    action.stamp = m_viewStamp;
    m_heldBytes += heldBytes(action.run);
}

void JsonDocument::attach(Action& action) {
    // Reserved before Attach so that recording the run cannot fail once the tree has changed.
    reserveOneMore(m_restoredRuns);
    m_tree.Attach(action.run, action.node, action.after);
    m_heldBytes -= heldBytes(action.run);
    // m_restoredRuns gathers the runs put back by one undo or redo; each Undo and Redo clears it
    // first.
    m_restoredRuns.push_back(RestoredRun{action.run, action.stamp});
}

void JsonDocument::apply(Step& step, Action& action, bool forward) {
    switch (action.kind) {
    case ActionKind::Data: {
        reserveOneMore(m_restoredRecords);
        // Swapping makes the action its own inverse: applied twice, the record is back where it
        // was.
        TTreeData current = m_tree.Record(action.node);
        m_tree.SetData(action.node, step.records[action.record]);
        step.records[action.record] = std::move(current);
        m_tree.InvalidateNode(action.node);
        m_restoredRecords.push_back(action.node);
        break;
    }
    case ActionKind::Insert:
        // Forward, an Insert puts its run back (redo); backward, it takes it out again.
        forward ? attach(action) : detach(action);
        break;
    case ActionKind::Remove:
        forward ? detach(action) : attach(action);
        break;
    case ActionKind::Text:
        // A swap as well, so the same action serves both directions.
        std::swap(m_textState, step.texts[action.record]);
        break;
    }
}

// --- undo and redo ----------------------------------------------------------------------

std::string_view JsonDocument::UndoName() const noexcept {
    return CanUndo() ? std::string_view(m_steps[m_position - 1].name) : std::string_view();
}

std::string_view JsonDocument::RedoName() const noexcept {
    return CanRedo() ? std::string_view(m_steps[m_position].name) : std::string_view();
}

namespace {

/// The node a step is about once it is undone or done again: a changed record's node, a
/// run put back, or the place a run left.
TNode focusAfter(const TTreeControl& tree, TNode node, TNode after, TNode first, bool present) {
    // A run that is back in the tree gets the focus on its first node; otherwise the focus goes to
    // the node before the place it left.
    if (present) {
        return first;
    }
    if (after != kNoNode) {
        return after;
    }
    const TNode next = tree.FirstChild(node);
    // Worked: a run removed as the only children of an object leaves no sibling, so the focus
    // falls on the object; under the root it falls on nothing.
    return next != kNoNode ? next : (node == tree.RootNode() ? kNoNode : node);
}

} // namespace

TNode JsonDocument::Undo() {
    // Nothing is undone while a step is open.
    if (!CanUndo() || InStep()) {
        return kNoNode;
    }
    Step& step = m_steps[m_position - 1];
    UpdateBracket bracket(m_tree);
    m_restoredRuns.clear();
    m_restoredRecords.clear();
    std::size_t undone = 0;
    try {
        for (auto action = step.actions.rbegin(); action != step.actions.rend(); ++action) {
            apply(step, *action, false);
            ++undone;
        }
    } catch (...) {
        // Rollback: the `undone` actions are the step's last ones; applying them forward again,
        // earliest first, leaves the step done as before the rethrow.
        for (auto action = step.actions.end() - static_cast<std::ptrdiff_t>(undone);
             action != step.actions.end(); ++action) {
            apply(step, *action, true);
        }
        throw;
    }
    --m_position;
    m_textViewStale = true;
    // Swapped records and texts may differ in size, so the step is counted again.
    recount(step);
    keepWithinBudget();
    modifiedMayChange();
    // The step's first node action is the last one undone; for a Remove, undoing puts its run
    // back, hence present.
    const Action* const focus = nodeAction(step, false);
    if (focus == nullptr) {
        return kNoNode;
    }
    const Action& first = *focus;
    return first.kind == ActionKind::Data
               ? first.node
               : focusAfter(m_tree, first.node, first.after, first.run.first,
                            first.kind == ActionKind::Remove);
}

TNode JsonDocument::Redo() {
    if (!CanRedo() || InStep()) {
        return kNoNode;
    }
    Step& step = m_steps[m_position];
    UpdateBracket bracket(m_tree);
    m_restoredRuns.clear();
    m_restoredRecords.clear();
    std::size_t done = 0;
    try {
        for (Action& action : step.actions) {
            apply(step, action, true);
            ++done;
        }
    } catch (...) {
        // Rollback: the first `done` actions are reverted, latest first, leaving the step undone
        // as before.
        for (auto action = step.actions.begin() + static_cast<std::ptrdiff_t>(done);
             action != step.actions.begin();) {
            --action;
            apply(step, *action, false);
        }
        throw;
    }
    ++m_position;
    m_textViewStale = true;
    recount(step);
    keepWithinBudget();
    modifiedMayChange();
    // The step's last node action is the last one redone; a redone Insert has its run in the tree.
    const Action* const focus = nodeAction(step, true);
    if (focus == nullptr) {
        return kNoNode;
    }
    const Action& last = *focus;
    return last.kind == ActionKind::Data ? last.node
                                         : focusAfter(m_tree, last.node, last.after, last.run.first,
                                                      last.kind == ActionKind::Insert);
}

const JsonDocument::Action* JsonDocument::nodeAction(const Step& step, bool last) noexcept {
    const auto aboutNodes = [](const Action& action) { return action.kind != ActionKind::Text; };
    if (last) {
        const auto found = std::find_if(step.actions.rbegin(), step.actions.rend(), aboutNodes);
        return found == step.actions.rend() ? nullptr : &*found;
    }
    const auto found = std::find_if(step.actions.begin(), step.actions.end(), aboutNodes);
    return found == step.actions.end() ? nullptr : &*found;
}

void JsonDocument::release(Step& step, bool undone) {
    // The runs out of the tree are an undone step's Inserts and a done step's Removes; the others
    // are attached and belong to the tree.
    const ActionKind detached = undone ? ActionKind::Insert : ActionKind::Remove;
    for (Action& action : step.actions) {
        if (action.kind == detached) {
            m_tree.FreeDetached(action.run);
            m_heldBytes -= heldBytes(action.run);
        }
    }
}

void JsonDocument::dropRedoSteps() {
    while (m_steps.size() > m_position) {
        // Redo steps are undone, so their Insert runs are the detached ones.
        release(m_steps.back(), true);
        m_stepBytes -= m_steps.back().bytes;
        m_steps.pop_back();
    }
    // A saved position among the dropped steps can no longer be reached.
    if (m_saved > static_cast<std::int64_t>(m_position)) {
        m_saved = -1;
    }
}

void JsonDocument::ClearHistory(bool treeCleared) {
    if (!treeCleared) {
        for (std::size_t i = 0; i < m_steps.size(); ++i) {
            // Steps before m_position are done, the rest undone, which decides which runs each
            // holds detached.
            release(m_steps[i], i >= m_position);
        }
    }
    const bool atSaved = m_saved == static_cast<std::int64_t>(m_position);
    m_steps.clear();
    m_position = 0;
    // The current tree becomes position 0, saved only if it was saved before.
    m_saved = atSaved ? 0 : -1;
    m_heldBytes = 0;
    m_stepBytes = 0;
}

std::uint64_t JsonDocument::HistoryBytes() const noexcept {
    return m_heldBytes + m_stepBytes;
}

std::uint64_t JsonDocument::stepBytes(const Step& step) noexcept {
    // Capacities rather than sizes, as reserved slots take memory too.
    std::uint64_t bytes = sizeof(Step) + heapBytes(step.name) +
                          step.actions.capacity() * sizeof(Action) +
                          step.records.capacity() * sizeof(TTreeData) +
                          step.texts.capacity() * sizeof(DocumentTextState);
    for (const TTreeData& record : step.records) {
        bytes += heapBytes(record.name.view()) + heapBytes(record.stringValue.view());
    }
    for (const DocumentTextState& state : step.texts) {
        if (state.heldText) {
            bytes += state.heldText->capacity();
        }
        if (state.style) {
            const TJsonTextStyle& style = *state.style;
            for (const std::string* text :
                 {&style.indent, &style.inlineComma, &style.colon, &style.comma, &style.lineEnd}) {
                bytes += heapBytes(*text);
            }
        }
    }
    return bytes;
}

void JsonDocument::recount(Step& step) noexcept {
    // m_stepBytes stays the sum of all steps' bytes.
    m_stepBytes -= step.bytes;
    step.bytes = stepBytes(step);
    m_stepBytes += step.bytes;
}

void JsonDocument::SetHistoryBudget(std::uint64_t bytes) {
    m_budget = bytes;
    keepWithinBudget();
}

void JsonDocument::keepWithinBudget() {
    // The last step stays whatever it holds: a command is always undoable once.
    while (HistoryBytes() > m_budget && m_position > 1) {
        Step& oldest = m_steps.front();
        Log("Undo history: the oldest step, \"", oldest.name,
            "\", is forgotten to keep the "
            "history within ",
            std::to_string(m_budget >> 20), " MiB");
        // The oldest step is done, so its Remove runs are the detached ones freed.
        release(oldest, false);
        m_stepBytes -= oldest.bytes;
        m_steps.pop_front();
        --m_position;
        // Worked: a saved position of 3 becomes 2; 0, the state before the oldest step, can no
        // longer be reached and becomes -1, as -1 stays.
        m_saved = m_saved <= 0 ? -1 : m_saved - 1;
    }
}

} // namespace qn
