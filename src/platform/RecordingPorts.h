// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Ports.h"

namespace qn {

// In-memory ports that record what the core showed and answer as scripted. Tests use
// them to drive the core without a window; quillnode-cli uses them to run a document
// headless.

struct TShownMessage {
    std::string caption;
    std::string text;
    TMsgDlgType icon;
    TMsgDlgButtons buttons;
};

class RecordingDialogs : public IMessageDialogs {
public:
    TMsgDlgBtn MessageDlg(std::string_view caption, std::string_view text, TMsgDlgType icon,
                          const TMsgDlgButtons& buttons) override;
    /// Every box shown, oldest first.
    std::vector<TShownMessage> shown;
    /// Answers for the next boxes, in order; when none is left a box is answered with
    /// its first button.
    std::deque<TMsgDlgBtn> answers;
};

class RecordingFileDialogs : public IFileDialogs {
public:
    std::optional<std::string> OpenFileName(std::string_view filter,
                                            std::string_view folder) override;
    std::optional<std::string> SaveFileName(std::string_view filter,
                                            std::string_view proposedName) override;
    /// Names the next dialogs return, in order; none (cancelled) when empty.
    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> proposedNames;
    /// The folders the open dialogs started in.
    std::vector<std::string> openFolders;
    /// The filter of every dialog, open and save, in order.
    std::vector<std::string> filters;
};

class RecordingClipboard : public IClipboard {
public:
    std::string GetText() override { return text; }
    void SetText(std::string_view value) override {
        text = value;
        ++writes;
    }
    std::string text;
    int writes = 0;
};

/// Holds the text like a real view would; `TypeText` plays a user's edit.
class RecordingTextView : public ITextView {
public:
    void SetText(std::string_view value) override {
        text = value;
        givenText = value;
        ++setTextCalls;
    }
    std::string GetText() const override { return text; }
    void SetReadOnly(bool value) override { readOnly = value; }
    bool ReadOnly() const override { return readOnly; }
    void SetOnUserChange(std::function<void()> handler) override {
        onUserChange = std::move(handler);
    }
    void ShowPlace(std::int64_t line, std::int64_t pos) override {
        placeLine = line;
        placePos = pos;
    }
    void ShowLongLineBar(const std::optional<std::string>& message) override {
        longLineBar = message;
    }
    void Undo() override { ++undoCalls; }
    void Redo() override { ++redoCalls; }
    bool Edited() const override { return text != givenText; }
    /// Replaces the text as a user edit and raises the user-change handler.
    void TypeText(std::string_view value);

    std::string text;
    /// The text SetText gave last.
    std::string givenText;
    bool readOnly = false;
    /// The place last shown (line 0: none).
    std::int64_t placeLine = 0;
    std::int64_t placePos = 0;
    std::optional<std::string> longLineBar;
    int setTextCalls = 0;
    int undoCalls = 0;
    int redoCalls = 0;
    std::function<void()> onUserChange;
};

/// A timer that fires only when a test calls Fire().
class ManualTimer : public ITimer {
public:
    void SetInterval(int milliseconds) override { interval = milliseconds; }
    int Interval() const override { return interval; }
    void Start() override {
        enabled = true;
        ++starts;
    }
    void Stop() override { enabled = false; }
    bool Enabled() const override { return enabled; }
    void SetOnTimer(std::function<void()> handler) override { onTimer = std::move(handler); }
    /// Runs the handler as the message loop would when the interval has passed; does
    /// nothing while the timer is stopped.
    void Fire();

    int interval = 1000;
    bool enabled = false;
    int starts = 0;
    std::function<void()> onTimer;
};

/// Makes ManualTimers and keeps a borrowed pointer to each, in creation order.
class ManualTimerFactory : public ITimerFactory {
public:
    std::unique_ptr<ITimer> CreateTimer() override;
    std::vector<ManualTimer*> made;
};

class RecordingPageControl : public IPageControl {
public:
    void SetActivePage(TEditorPage value) override { page = value; }
    TEditorPage ActivePage() const override { return page; }
    TEditorPage page = TEditorPage::tsTree;
};

class FixedMonitors : public IMonitors {
public:
    std::vector<TRect> Monitors() const override { return monitors; }
    TRect PrimaryScreen() const override { return primary; }
    std::vector<TRect> monitors{TRect{0, 0, 1920, 1080}};
    TRect primary{0, 0, 1920, 1080};
};

class RecordingEditorDialogs : public IEditorDialogs {
public:
    std::optional<TParentKindChoice> ChangeParentType() override;
    std::optional<std::string> CloneCount() override;
    void ShowStatistics(const void* /*document*/, std::string_view report) override {
        statistics.emplace_back(report);
    }

    /// Answers for the next change-parent dialogs; cancelled when none is left.
    std::deque<std::optional<TParentKindChoice>> parentKindAnswers;
    /// Answers for the next clone count dialogs; cancelled when none is left.
    std::deque<std::optional<std::string>> cloneCountAnswers;
    int changeParentShown = 0;
    int cloneCountShown = 0;
    /// The report of every statistics window opened, oldest first.
    std::vector<std::string> statistics;
};

/// Holds the panel's state like the real panel. SetControls stores all the new values, then
/// raises the change handler once per control whose value changed.
class RecordingFilterPanel : public IFilterPanel {
public:
    TFilterControls Controls() const override { return controls; }
    void SetControls(const TFilterControls& value) override;
    void SetOnChange(std::function<void()> handler) override { onChange = std::move(handler); }
    std::string FilterCaption() const override { return filterCaption; }
    void SetFilterCaption(std::string_view caption) override {
        filterCaption = caption;
        filterCaptions.emplace_back(caption);
    }
    void SetNodesCountCaption(std::string_view caption) override { nodesCountCaption = caption; }
    bool MoreButtonBold() const override { return moreButtonBold; }
    void SetMoreButton(std::string_view caption, bool bold) override {
        moreButtonCaption = caption;
        moreButtonBold = bold;
    }
    int PanelHeight() const override { return panelHeight; }
    void SetPanelHeight(int height) override { panelHeight = height; }

    TFilterControls controls;
    int setControlsCalls = 0;
    std::function<void()> onChange;
    std::string filterCaption = "Filter";
    /// Every caption the label was given, oldest first.
    std::vector<std::string> filterCaptions;
    std::string nodesCountCaption = "Nodes: 0";
    std::string moreButtonCaption = "More...";
    bool moreButtonBold = false;
    int panelHeight = 115; // all rows open; the view folds it to 30 when it is created
};

/// Records every report of the displays it makes; cancels at a scripted report.
class RecordingProgressFactory : public IProgressFactory {
public:
    struct Display {
        std::string caption;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> reports; // done, total
        bool closed = false;
        bool hidden = false;
        bool cancelForbidden = false;
    };
    std::unique_ptr<IProgress> Begin(std::string_view caption) override;
    /// Every display made, oldest first.
    std::deque<Display> displays;
    /// The report (counted from 1 over all displays) at which the user cancels; 0: never.
    /// A display whose Cancel is forbidden by then goes on.
    int cancelAtReport = 0;

private:
    int m_reports = 0;
};

/// One of each recording port, wired into a TEditorPorts.
struct RecordingEditorPorts {
    RecordingDialogs dialogs;
    RecordingClipboard clipboard;
    RecordingTextView textView;
    RecordingPageControl pages;
    ManualTimerFactory timers;
    RecordingEditorDialogs editorDialogs;
    RecordingFilterPanel filterPanel;
    RecordingProgressFactory progress;

    [[nodiscard]] TEditorPorts Ports() {
        return TEditorPorts{&dialogs, &clipboard,     &textView,    &pages,
                            &timers,  &editorDialogs, &filterPanel, &progress};
    }
};

} // namespace qn
