// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "editor/FormJsonEditor.h"
#include "platform/Ports.h"

namespace qn {

// What the main window's logic asks of its windows. The Qt main window implements both
// ports; tests use recording versions.

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

/// The tab control's mouse cursor during a tab drag.
enum class TTabCursor { crDefault, crDrag, crNo };

/// pcDocuments: one document view per tab; the tab order is the document order. Tabs are
/// addressed by their index.
class IDocumentTabs {
public:
    virtual ~IDocumentTabs() = default;
    /// Appends a tab holding a new, visible document view and returns its index; the tab
    /// is not activated.
    virtual int CreateDocumentTab() = 0;
    [[nodiscard]] virtual int TabCount() const = 0;
    /// The document view of tab `index`; it lives as long as its tab.
    [[nodiscard]] virtual TfrmJsonEditor& Document(int index) = 0;
    /// The active tab's index, -1 when there is no tab.
    [[nodiscard]] virtual int ActiveTab() const = 0;
    /// Activates tab `index`; the toolkit may report it through pcDocumentsChange.
    virtual void SetActiveTab(int index) = 0;
    /// Removes tab `index` and destroys its document view.
    virtual void RemoveTab(int index) = 0;
    /// Takes tab `from` out of the order and inserts it so that its index becomes `to`.
    virtual void MoveTab(int from, int to) = 0;
    virtual void SetTabCaption(int index, std::string_view caption) = 0;
    virtual void SetCursor(TTabCursor cursor) = 0;
    /// The settings of AppSettings applied to the document of tab `index` and its view.
    virtual void ApplySettings(int index) = 0;
};

/// The main window itself and the program's other windows.
class IMainFrame {
public:
    virtual ~IMainFrame() = default;
    /// The window caption and the program's title.
    virtual void SetTitle(std::string_view title) = 0;
    [[nodiscard]] virtual std::string Caption() const = 0;
    /// The window's bounds while not maximized.
    [[nodiscard]] virtual TRect Bounds() const = 0;
    [[nodiscard]] virtual bool Maximized() const = 0;
    virtual void SetBounds(const TRect& bounds) = 0;
    virtual void Maximize() = 0;
    /// Asks the window to close; the toolkit then runs FormCloseQuery.
    virtual void Close() = 0;
    /// Makes the log window the logger's line handler.
    virtual void AttachLogWindow() = 0;
    /// Shows the log window, not modal.
    virtual void ShowLogWindow() = 0;
    /// Shows the About box modally.
    virtual void ShowAbout() = 0;
    /// Shows the settings dialog modally; true when OK stored its values in AppSettings.
    virtual bool ShowSettings() = 0;
};

} // namespace qn
