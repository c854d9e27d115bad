// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qn {

// What the toolkit-free core asks of the outside world. The Qt layer implements each
// port; tests and quillnode-cli use the recording versions in RecordingPorts.h.

/// Icon of a message dialog.
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

/// Buttons of a message dialog, and the button the user chose. mbReload reads a
/// document's file again.
enum class TMsgDlgBtn { mbOK, mbCancel, mbYes, mbNo, mbReload };
using TMsgDlgButtons = std::vector<TMsgDlgBtn>;

/// Modal message boxes. Blocks until the user chose a button.
class IMessageDialogs {
public:
    virtual ~IMessageDialogs() = default;
    /// Shows `text` under `caption` with `icon` and `buttons`; returns the button chosen
    /// (the last button when the box was closed without a choice).
    virtual TMsgDlgBtn MessageDlg(std::string_view caption, std::string_view text, TMsgDlgType icon,
                                  const TMsgDlgButtons& buttons) = 0;
};

/// The standard file dialogs. Paths are UTF-8; none when the user cancelled.
class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;
    /// One existing file, the dialog starting in `folder` (the system's choice when empty).
    /// `filter` lists "Caption|*.ext;*.ext" entries separated by "|"; the first is chosen.
    virtual std::optional<std::string> OpenFileName(std::string_view filter,
                                                    std::string_view folder) = 0;
    /// A file name to save under, starting from `proposedName`, whose folder part (if any)
    /// is the folder the dialog opens in.
    virtual std::optional<std::string> SaveFileName(std::string_view filter,
                                                    std::string_view proposedName) = 0;
};

/// The system clipboard's plain text (UTF-8).
class IClipboard {
public:
    virtual ~IClipboard() = default;
    [[nodiscard]] virtual std::string GetText() = 0;
    virtual void SetText(std::string_view text) = 0;
};

/// The source text editor of a document's Text page. The text goes in and out whole, as
/// UTF-8 bytes. Changes made through SetText never raise the user-change handler.
class ITextView {
public:
    virtual ~ITextView() = default;
    virtual void SetText(std::string_view text) = 0;
    [[nodiscard]] virtual std::string GetText() const = 0;
    virtual void SetReadOnly(bool readOnly) = 0;
    [[nodiscard]] virtual bool ReadOnly() const = 0;
    /// Run for every edit the user makes (one handler; a new one replaces it).
    virtual void SetOnUserChange(std::function<void()> handler) = 0;
    /// Puts the caret `pos` bytes after the start of line `line` (from 1; lines end at LF,
    /// CR or CR LF), or at the end of a shorter line or text, and scrolls it into view.
    virtual void ShowPlace(std::int64_t line, std::int64_t pos) = 0;
    /// Shows the bar above the text with `message` and the two ways to edit a text shown
    /// cut (format it, or edit it as it is), or takes the bar away (nullopt).
    virtual void ShowLongLineBar(const std::optional<std::string>& message) = 0;
    /// The text editor's own undo and redo of the user's edits.
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    /// The user's edits have changed the text SetText gave: false again once they are
    /// undone back to it.
    [[nodiscard]] virtual bool Edited() const = 0;
};

/// A timer on the GUI thread's message loop: one interval, one handler.
class ITimer {
public:
    virtual ~ITimer() = default;
    virtual void SetInterval(int milliseconds) = 0;
    [[nodiscard]] virtual int Interval() const = 0;
    /// Starts, or restarts from zero when running.
    virtual void Start() = 0;
    virtual void Stop() = 0;
    [[nodiscard]] virtual bool Enabled() const = 0;
    virtual void SetOnTimer(std::function<void()> handler) = 0;
};

/// Makes timers; each document view owns the timers it makes.
class ITimerFactory {
public:
    virtual ~ITimerFactory() = default;
    [[nodiscard]] virtual std::unique_ptr<ITimer> CreateTimer() = 0;
};

/// The user cancelled a long operation through its progress display.
class EOperationCancelled : public std::runtime_error {
public:
    EOperationCancelled() : std::runtime_error("Cancelled") {}
};

/// The progress display of one long operation on the GUI thread (opening or saving a
/// document): it appears once the operation has taken half a second, offers Cancel, and
/// keeps the windows painted while the operation reports.
class IProgress {
public:
    virtual ~IProgress() = default;
    /// `done` of `total` (any unit). Called often (many times a second); lets the
    /// windows repaint. Throws EOperationCancelled once the user has cancelled.
    virtual void Report(std::uint64_t done, std::uint64_t total) = 0;
    /// Takes the display off the screen for good, before the operation shows a message:
    /// a progress box must never stand over it. Later reports show nothing and cannot
    /// be cancelled.
    virtual void Hide() = 0;
    /// The operation has passed the point from which it cannot go back: Cancel goes from
    /// the display, and later reports no longer throw.
    virtual void ForbidCancel() = 0;
};

/// Makes progress displays; a display goes when its object is destroyed.
class IProgressFactory {
public:
    virtual ~IProgressFactory() = default;
    [[nodiscard]] virtual std::unique_ptr<IProgress> Begin(std::string_view caption) = 0;
};

/// The two pages of a document view.
enum class TEditorPage { tsTree, tsText };

/// The page control of a document view. The program's own page switches never raise
/// the page-change handler; only the user's do (the view then calls pageControlChange).
class IPageControl {
public:
    virtual ~IPageControl() = default;
    virtual void SetActivePage(TEditorPage page) = 0;
    [[nodiscard]] virtual TEditorPage ActivePage() const = 0;
};

struct TRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

/// The display: every monitor's rectangle in desktop coordinates, and the primary
/// screen's size.
class IMonitors {
public:
    virtual ~IMonitors() = default;
    [[nodiscard]] virtual std::vector<TRect> Monitors() const = 0;
    [[nodiscard]] virtual TRect PrimaryScreen() const = 0;
};

/// The container kind the change-parent dialog offers: its items "object" and "array".
enum class TParentKindChoice { object, array };

/// The document view's own modal dialogs and its statistics windows.
class IEditorDialogs {
public:
    virtual ~IEditorDialogs() = default;
    /// The change-parent dialog: the item chosen when it was closed with OK, else none.
    virtual std::optional<TParentKindChoice> ChangeParentType() = 0;
    /// The clone count dialog: the count box's text when it was closed with OK, else none.
    /// The one dialog keeps the last text between openings.
    virtual std::optional<std::string> CloneCount() = 0;
    /// Shows `report` in a non-modal statistics window: the window of `document` (an
    /// identity only, never used otherwise), raised with the new report, when one is open,
    /// else a new one.
    virtual void ShowStatistics(const void* document, std::string_view report) = 0;
};

/// The values of the filter panel's controls.
struct TFilterControls {
    std::string edFilter;
    bool chbFilterCaseSensitive = false;
    bool chbFilterWholeText = false;
    int cbFilterSearchFor = 0; // 0 names and values, 1 names only, 2 values only
    bool chbFilterString = true;
    bool chbFilterNumbers = true;
    bool chbFilterBool = true;
    bool chbFilterObject = true;
    bool chbFilterArray = true;
    bool chbFilterNull = true;
};

/// The filter panel below a document's tree.
class IFilterPanel {
public:
    virtual ~IFilterPanel() = default;
    [[nodiscard]] virtual TFilterControls Controls() const = 0;
    /// Puts values into the controls. Raises the change handler once for each control whose
    /// value actually changes; a control given its current value raises nothing.
    virtual void SetControls(const TFilterControls& controls) = 0;
    /// Run for every change of a filter control's value, by the user or by SetControls:
    /// once per control whose value changed. One handler; a new one replaces it.
    virtual void SetOnChange(std::function<void()> handler) = 0;
    [[nodiscard]] virtual std::string FilterCaption() const = 0;
    /// Sets the caption of the "Filter" label and paints it at once.
    virtual void SetFilterCaption(std::string_view caption) = 0;
    virtual void SetNodesCountCaption(std::string_view caption) = 0;
    /// The "More..." button: its caption and whether its type is bold.
    [[nodiscard]] virtual bool MoreButtonBold() const = 0;
    virtual void SetMoreButton(std::string_view caption, bool bold) = 0;
    [[nodiscard]] virtual int PanelHeight() const = 0;
    virtual void SetPanelHeight(int height) = 0;
};

/// Everything a document view asks of the outside, borrowed from its owner. Every port is
/// required: TfrmJsonEditor's constructor throws std::invalid_argument naming the first
/// null one ("Missing editor port: textView") before it uses any.
struct TEditorPorts {
    IMessageDialogs* dialogs = nullptr;
    IClipboard* clipboard = nullptr;
    ITextView* textView = nullptr;
    IPageControl* pages = nullptr;
    ITimerFactory* timers = nullptr;
    IEditorDialogs* editorDialogs = nullptr;
    IFilterPanel* filterPanel = nullptr;
    /// Optional: without it, long node commands run without a display and cannot be
    /// cancelled.
    IProgressFactory* progress = nullptr;
};

} // namespace qn
