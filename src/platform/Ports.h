// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qn {

// What the toolkit-free core asks of the outside world. The Qt layer implements each
// port; tests and quillnode-cli use the recording versions in RecordingPorts.h.

/// Icon of a message dialog.
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

/// Buttons of a message dialog, and the button the user chose.
enum class TMsgDlgBtn { mbOK, mbCancel, mbYes, mbNo };
using TMsgDlgButtons = std::vector<TMsgDlgBtn>;

/// Modal message boxes. Blocks until the user chose a button.
class IMessageDialogs {
public:
    virtual ~IMessageDialogs() = default;
    /// Shows `text` under `caption` with `icon` and `buttons`; returns the button chosen
    /// (the last button when the box was closed without a choice).
    virtual TMsgDlgBtn MessageDlg(std::string_view caption, std::string_view text,
                                  TMsgDlgType icon, const TMsgDlgButtons& buttons) = 0;
};

/// The standard file dialogs. Paths are UTF-8; none when the user cancelled.
class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;
    /// One existing file. `filter` lists "Caption|*.ext;*.ext" entries separated by "|".
    virtual std::optional<std::string> OpenFileName(std::string_view filter) = 0;
    /// A file name to save under, starting from `proposedName`.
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

/// Everything a document view asks of the outside, borrowed from its owner.
struct TEditorPorts {
    IMessageDialogs* dialogs = nullptr;
    IClipboard* clipboard = nullptr;
    ITextView* textView = nullptr;
    IPageControl* pages = nullptr;
    ITimerFactory* timers = nullptr;
};

} // namespace qn
