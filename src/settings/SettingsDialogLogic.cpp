// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsDialogLogic.h"

#include <charconv>
#include <string>
#include <system_error>

namespace qn {
namespace {

// Only space and tab count as blanks; a newline or other whitespace makes the text no number.
bool IsBlank(char c) noexcept {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

/// Selects `index` when the list has such an entry; otherwise the selection stays.
void SelectIfPresent(int& selection, std::int32_t index, int entries) noexcept {
    // Both -1 and an index past the last entry leave the previous selection: a jsonPathFormat of 5
    // with 3 entries keeps it.
    if (index >= 0 && index < entries) {
        selection = static_cast<int>(index);
    }
}

/// Stores `text`'s number into `field` when it is one and lies in min..max.
void StoreInRange(std::string_view text, std::int32_t min, std::int32_t max,
                  std::int32_t& field) noexcept {
    const std::optional<std::int32_t> value = ReadWholeNumber(text);
    // Both bounds are inclusive, and a text that is no number leaves the field unchanged.
    if (value && *value >= min && *value <= max) {
        field = *value;
    }
}

/// Stores a list's selection unless it has none.
void StoreSelection(int selection, std::int32_t& field) noexcept {
    // -1 stands for no selection. The upper end is not checked here, since a list yields only its
    // own indices.
    if (selection >= 0) {
        field = selection;
    }
}

} // namespace

std::optional<std::int32_t> ReadWholeNumber(std::string_view text) noexcept {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    // One sign at most, and digits after it; from_chars takes "-" but not "+".
    const bool hasSign = !text.empty() && (text.front() == '+' || text.front() == '-');
    const std::string_view digits = hasSign ? text.substr(1) : text;
    if (digits.empty()) {
        return std::nullopt;
    }
    for (const char c : digits) {
        if (!IsDigit(c)) {
            return std::nullopt;
        }
    }
    // Only the plus sign is stripped, because from_chars parses "-" itself: " +042 " becomes "042"
    // and then 42.
    if (text.front() == '+') {
        text = digits;
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow yields result_out_of_range: "2147483648" gives none, while "-2147483648" gives
    // INT32_MIN.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

void FillSettingsDialog(const TAppSettings& settings, TSettingsDialogControls& controls) {
    const TGeneralSettings& general = settings.general;
    const TJsonSettings& json = settings.json;
    const TTreeSettings& tree = settings.tree;

    controls.chbGeneralLoadLastFilesOnStartup = general.loadLastFilesOnStart;

    controls.cbJsonOutputFormat =
        json.keepFileStyle ? kOutputFormatAsInFile : (json.generateFormatted ? 0 : 1);
    SelectIfPresent(controls.cbJsonPathFormat, json.jsonPathFormat, kPathFormatEntries);

    // The edit boxes receive the stored values as decimal text without range checks; ranges are
    // applied only when storing.
    controls.edTreeEditDelay = std::to_string(tree.editDelay);
    controls.chbMultilineStringValueEditor = tree.multilineStringValueEditor;
    controls.chbMultilineStringNameEditor = tree.multilineStringNameEditor;
    SelectIfPresent(controls.cbTreeMultilineStringEnterHandling, tree.multilineStringEnterHandling,
                    kEnterHandlingEntries);
    controls.chbTreeAutosizeValueColumn = tree.autosizeValueColumn;
    controls.edTreeDefaultNameColumnWidth = std::to_string(tree.defaultNameColumnWidth);
    controls.edTreeDefaultTypeColumnWidth = std::to_string(tree.defaultTypeColumnWidth);
    SelectIfPresent(controls.cbTreeCtrlVAction, tree.ctrlVAction, kCtrlVActionEntries);
    // Compared before subtracting: INT32_MIN - 1 would overflow.
    if (tree.autoExpandLevelsCount >= 1 && tree.autoExpandLevelsCount <= kAutoExpandLevelsEntries) {
        // The entry index is the level count minus one: 4 levels selects entry 3. Counts above 10
        // keep the previous selection.
        controls.cbTreeAutoExpandLevelsCount = static_cast<int>(tree.autoExpandLevelsCount) - 1;
    }
    // The node count becomes the combo box's text, not a list index.
    controls.cbTreeAutoExpandNodesCount = std::to_string(tree.autoExpandNodesCount);
    controls.chbTreeNamedObjectCopy = tree.namedObjectCopy;
}

void StoreSettingsDialog(const TSettingsDialogControls& controls, TAppSettings& settings) {
    TGeneralSettings& general = settings.general;
    TJsonSettings& json = settings.json;
    TTreeSettings& tree = settings.tree;

    general.loadLastFilesOnStart = controls.chbGeneralLoadLastFilesOnStartup;
    // "As in the file" leaves the layout of new documents as it was.
    if (controls.cbJsonOutputFormat >= 0 && controls.cbJsonOutputFormat < kOutputFormatEntries) {
        json.keepFileStyle = controls.cbJsonOutputFormat == kOutputFormatAsInFile;
        if (!json.keepFileStyle) {
            // Only entry 0 means formatted, so entry 1 stores compact.
            json.generateFormatted = controls.cbJsonOutputFormat == 0;
        }
    }
    StoreSelection(controls.cbJsonPathFormat, json.jsonPathFormat);

    StoreInRange(controls.edTreeEditDelay, kEditDelayMin, kEditDelayMax, tree.editDelay);
    StoreInRange(controls.edTreeDefaultNameColumnWidth, kColumnWidthMin, kColumnWidthMax,
                 tree.defaultNameColumnWidth);
    StoreInRange(controls.edTreeDefaultTypeColumnWidth, kColumnWidthMin, kColumnWidthMax,
                 tree.defaultTypeColumnWidth);

    StoreSelection(controls.cbTreeMultilineStringEnterHandling, tree.multilineStringEnterHandling);
    tree.multilineStringValueEditor = controls.chbMultilineStringValueEditor;
    tree.multilineStringNameEditor = controls.chbMultilineStringNameEditor;
    tree.autosizeValueColumn = controls.chbTreeAutosizeValueColumn;
    StoreSelection(controls.cbTreeCtrlVAction, tree.ctrlVAction);
    tree.namedObjectCopy = controls.chbTreeNamedObjectCopy;

    if (controls.cbTreeAutoExpandLevelsCount >= 0) {
        // Entry 3 stores 4 levels, the inverse of the fill above.
        tree.autoExpandLevelsCount = controls.cbTreeAutoExpandLevelsCount + 1;
    }
    // Any whole number is stored, 0 and negative ones included, since the nodes box has no range.
    if (const std::optional<std::int32_t> nodes =
            ReadWholeNumber(controls.cbTreeAutoExpandNodesCount)) {
        tree.autoExpandNodesCount = *nodes;
    }
}

} // namespace qn
