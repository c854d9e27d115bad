// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/Settings.h"

namespace qn {

/// The values of the settings dialog's controls, without the controls. A list's value is
/// its selected index, -1 for none. The initial values are those the dialog shows before
/// it is first filled; one instance lives as long as the dialog, so what a fill does not
/// set stays from the last opening.
struct TSettingsDialogControls {
    bool chbGeneralLoadLastFilesOnStartup = false;

    /// "Output format": 0 "formatted", 1 "compact", 2 "as in the file".
    int cbJsonOutputFormat = -1;
    /// 0 "JSONPath - dot notation", 1 "JSONPath - bracket notation", 2 "JsonCpp expression".
    int cbJsonPathFormat = -1;

    std::string edTreeEditDelay = "400";
    bool chbMultilineStringValueEditor = false;
    bool chbMultilineStringNameEditor = false;
    /// 0 "[Enter] to end editing, ...", 1 "[Enter] for newline, ...".
    int cbTreeMultilineStringEnterHandling = 0;
    bool chbTreeAutosizeValueColumn = false;
    std::string edTreeDefaultNameColumnWidth;
    std::string edTreeDefaultTypeColumnWidth;
    /// 0 "paste as child", 1 "paste as sibling".
    int cbTreeCtrlVAction = -1;
    /// Entry i means i + 1 levels; 3 is "up to 4 levels".
    int cbTreeAutoExpandLevelsCount = 3;
    /// The nodes box's text, typed or chosen.
    std::string cbTreeAutoExpandNodesCount = "100";
    bool chbTreeNamedObjectCopy = false;
};

/// Entries of the dialog's lists.
inline constexpr int kPathFormatEntries = 3;
inline constexpr int kOutputFormatEntries = 3;
inline constexpr int kOutputFormatAsInFile = 2;
inline constexpr int kEnterHandlingEntries = 2;
inline constexpr int kCtrlVActionEntries = 2;
inline constexpr int kAutoExpandLevelsEntries = 10;

/// Inclusive ranges the dialog accepts for the edit boxes.
inline constexpr std::int32_t kEditDelayMin = 50;
inline constexpr std::int32_t kEditDelayMax = 2000;
inline constexpr std::int32_t kColumnWidthMin = 10;
inline constexpr std::int32_t kColumnWidthMax = 2000;

/// A whole decimal number typed into a box: blanks (spaces and tabs) around it are
/// ignored; then an optional "+" or "-" directly followed by one or more ASCII digits
/// (leading zeros allowed). Anything else (an empty text, a fraction, an exponent, a
/// blank after the sign, a value outside the 32-bit signed range) gives none.
[[nodiscard]] std::optional<std::int32_t> ReadWholeNumber(std::string_view text) noexcept;

/// Sets every control from the general, JSON and tree settings. A list whose setting has
/// no entry (negative, or past the last entry) keeps its previous selection.
void FillSettingsDialog(const TAppSettings& settings, TSettingsDialogControls& controls);

/// Stores the controls into the general, JSON and tree settings, field by field. An edit
/// box that holds no whole number, or one outside its range, leaves its setting as it
/// was; the nodes box has no range. A list with no selection leaves its setting as it
/// was. The window group and the recent files list are never touched.
void StoreSettingsDialog(const TSettingsDialogControls& controls, TAppSettings& settings);

} // namespace qn
