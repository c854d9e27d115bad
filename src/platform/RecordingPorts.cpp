// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingPorts.h"

namespace qn {

// Records each box before answering, so it is in `shown` even when the answer ends the flow. A
// scripted answer is returned even if it is not among `buttons`; with none left, the first button
// is chosen, or mbOK for a box with no buttons.
TMsgDlgBtn RecordingDialogs::MessageDlg(std::string_view caption, std::string_view text,
                                        TMsgDlgType icon, const TMsgDlgButtons& buttons) {
    shown.push_back(TShownMessage{std::string(caption), std::string(text), icon, buttons});
    if (!answers.empty()) {
        const TMsgDlgBtn answer = answers.front();
        answers.pop_front();
        return answer;
    }
    return buttons.empty() ? TMsgDlgBtn::mbOK : buttons.front();
}

namespace {

// An empty queue plays a cancelled dialog; a queued nullopt does the same.
std::optional<std::string> nextName(std::deque<std::optional<std::string>>& answers) {
    if (answers.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

} // namespace

// Open and save dialogs share `filters` and one answer queue, so answers go out in call order
// across both kinds.
std::optional<std::string> RecordingFileDialogs::OpenFileName(std::string_view filter,
                                                              std::string_view folder) {
    filters.emplace_back(filter);
    openFolders.emplace_back(folder);
    return nextName(answers);
}

std::optional<std::string> RecordingFileDialogs::SaveFileName(std::string_view filter,
                                                              std::string_view proposedName) {
    filters.emplace_back(filter);
    proposedNames.emplace_back(proposedName);
    return nextName(answers);
}

namespace {

// Works like nextName for any answer type; a cancel is either a queued nullopt or an empty queue.
template <class T> std::optional<T> nextAnswer(std::deque<std::optional<T>>& answers) {
    if (answers.empty()) {
        return std::nullopt;
    }
    std::optional<T> answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

} // namespace

// Counted before the answer is taken, so a cancelled dialog still counts as shown.
std::optional<TParentKindChoice> RecordingEditorDialogs::ChangeParentType() {
    ++changeParentShown;
    return nextAnswer(parentKindAnswers);
}

std::optional<std::string> RecordingEditorDialogs::CloneCount() {
    ++cloneCountShown;
    return nextAnswer(cloneCountAnswers);
}

// Unlike SetText, leaves `givenText` alone, so Edited() turns true unless the typed text equals
// the last given one. The handler runs after the text is stored and reads the new text.
void RecordingTextView::TypeText(std::string_view value) {
    text = value;
    if (onUserChange) {
        onUserChange();
    }
}

void RecordingFilterPanel::SetControls(const TFilterControls& value) {
    const TFilterControls old = controls; // `value` may be `controls` itself
    controls = value;
    ++setControlsCalls;
    // The flags follow the field order of TFilterControls. The handler runs only once all values
    // are stored, so every call sees the final controls. For example, changing edFilter and
    // chbFilterNull raises it twice.
    const bool changed[] = {
        old.edFilter != value.edFilter,
        old.chbFilterCaseSensitive != value.chbFilterCaseSensitive,
        old.chbFilterWholeText != value.chbFilterWholeText,
        old.cbFilterSearchFor != value.cbFilterSearchFor,
        old.chbFilterString != value.chbFilterString,
        old.chbFilterNumbers != value.chbFilterNumbers,
        old.chbFilterBool != value.chbFilterBool,
        old.chbFilterObject != value.chbFilterObject,
        old.chbFilterArray != value.chbFilterArray,
        old.chbFilterNull != value.chbFilterNull,
    };
    for (const bool control : changed) {
        if (control && onChange) {
            onChange();
        }
    }
}

// Leaves the timer enabled, so it can be fired again like a repeating timer.
void ManualTimer::Fire() {
    if (enabled && onTimer) {
        onTimer();
    }
}

// `made` only borrows; the caller's unique_ptr owns the timer, and an entry must not be used once
// its owner destroys it.
std::unique_ptr<ITimer> ManualTimerFactory::CreateTimer() {
    auto timer = std::make_unique<ManualTimer>();
    made.push_back(timer.get());
    return timer;
}

std::unique_ptr<IProgress> RecordingProgressFactory::Begin(std::string_view caption) {
    class Recording final : public IProgress {
    public:
        // A display finds its record by index into the deque, whose push_back keeps earlier
        // records in place; the display must not outlive its factory.
        Recording(RecordingProgressFactory& owner, std::size_t index)
            : m_owner(owner), m_index(index) {}
        ~Recording() override { m_owner.displays[m_index].closed = true; }
        Recording(const Recording&) = delete;
        Recording& operator=(const Recording&) = delete;
        // The counter spans all displays. With cancelAtReport 3, the third report overall throws
        // unless its display had ForbidCancel; the counter then passes 3, so no later report
        // throws. With 0 it never matches, since the counter is at least 1 here.
        void Report(std::uint64_t done, std::uint64_t total) override {
            m_owner.displays[m_index].reports.emplace_back(done, total);
            if (++m_owner.m_reports == m_owner.cancelAtReport &&
                !m_owner.displays[m_index].cancelForbidden) {
                throw EOperationCancelled();
            }
        }
        void Hide() override { m_owner.displays[m_index].hidden = true; }
        void ForbidCancel() override { m_owner.displays[m_index].cancelForbidden = true; }

    private:
        RecordingProgressFactory& m_owner;
        std::size_t m_index;
    };
    // Each record starts open, shown and cancellable.
    displays.push_back(Display{std::string(caption), {}, false, false, false});
    return std::make_unique<Recording>(*this, displays.size() - 1);
}

} // namespace qn
