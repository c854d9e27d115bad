// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsDialogLogic.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "json/JsonWriter.h"

namespace qn {
namespace {

/// The groups the dialog carries, as one compact text.
std::string Dump(const TAppSettings& settings) {
    std::string text;
    // The three groups are written one after another, so any change in any field alters the dump.
    WriteCompact(*settings.general.Write(), text);
    WriteCompact(*settings.json.Write(), text);
    WriteCompact(*settings.tree.Write(), text);
    return text;
}

/// Settings that differ in every field from the defaults and from what a fresh dialog
/// shows, so a field that a fill or a store forgets shows up.
TAppSettings Unusual() {
    TAppSettings settings;
    // Every field differs from both the defaults and a fresh dialog's contents.
    settings.general.loadLastFilesOnStart = true;
    settings.json.generateFormatted = false;
    settings.json.keepFileStyle = false;
    settings.json.jsonPathFormat = 2;
    TTreeSettings& tree = settings.tree;
    tree.editDelay = 1234;
    tree.multilineStringEnterHandling = 1;
    tree.multilineStringValueEditor = false;
    tree.multilineStringNameEditor = true;
    tree.autosizeValueColumn = false;
    tree.defaultNameColumnWidth = 321;
    tree.defaultTypeColumnWidth = 55;
    tree.autoExpandLevelsCount = 7;
    tree.autoExpandNodesCount = 750;
    tree.ctrlVAction = 1;
    tree.namedObjectCopy = true;
    return settings;
}

// Each entry names one text box the dialog reads as a number.
enum class Box { editDelay, nameWidth, typeWidth, nodes };

struct TextCase {
    Box box;
    std::string_view text;
    std::optional<std::int32_t> stored; // none: the setting stays
};

// The edit delay accepts 50 to 2000, the widths 10 to 2000 and the node count any int32.
// Surrounding whitespace, a plus sign and leading zeros are accepted. Empty text, decimals,
// exponents, hex, a sign set apart by a space, a full-width digit and values past int32 all keep
// the setting.
const TextCase kTexts[] = {
    {Box::editDelay, "50", 50},
    {Box::editDelay, "2000", 2000},
    {Box::editDelay, "49", {}},
    {Box::editDelay, "20", {}},
    {Box::editDelay, "2001", {}},
    {Box::editDelay, "3000", {}},
    {Box::editDelay, " 750\t", 750},
    {Box::editDelay, "+60", 60},
    {Box::editDelay, "0100", 100},
    {Box::editDelay, "", {}},
    {Box::editDelay, "   ", {}},
    {Box::editDelay, "abc", {}},
    {Box::editDelay, "500ms", {}},
    {Box::editDelay, "5 00", {}},
    {Box::editDelay, "100.0", {}},
    {Box::editDelay, "1e3", {}},
    {Box::editDelay, "0x64", {}},
    {Box::editDelay, "+ 60", {}},
    // 2^32 + 500: a reader that wraps around would see 500 and store it.
    {Box::editDelay, "4294967796", {}},
    {Box::nameWidth, "10", 10},
    {Box::nameWidth, "9", {}},
    {Box::nameWidth, "2000", 2000},
    {Box::nameWidth, "2001", {}},
    {Box::nameWidth, "abc", {}},
    {Box::typeWidth, "10", 10},
    {Box::typeWidth, "9", {}},
    {Box::typeWidth, "2000", 2000},
    {Box::typeWidth, "-100", {}},
    {Box::nodes, "750", 750},
    {Box::nodes, "0", 0},
    {Box::nodes, "-1", -1},
    {Box::nodes, "2147483647", 2147483647},
    {Box::nodes, "-2147483648", INT32_MIN},
    {Box::nodes, "2147483648", {}},
    {Box::nodes, "-2147483649", {}},
    {Box::nodes, "99999999999999999999", {}},
    {Box::nodes, "-", {}},
    {Box::nodes, "+", {}},
    {Box::nodes, "+-5", {}},
    {Box::nodes, "--5", {}},
    {Box::nodes, "12abc", {}},
    {Box::nodes, "\xef\xbc\x95", {}}, // a full-width digit five
};

TEST(SettingsDialog, StoresAWholeNumberInRangeAndKeepsTheSettingOtherwise) {
    for (const TextCase& c : kTexts) {
        SCOPED_TRACE(testing::Message()
                     << "box " << static_cast<int>(c.box) << " text \"" << c.text << '"');
        // Each case starts from fresh Unusual settings.
        TAppSettings settings = Unusual();
        TSettingsDialogControls controls;
        // The dialog is filled first, so every other box holds its setting's own text and storing
        // it changes nothing.
        FillSettingsDialog(settings, controls);
        std::int32_t* field = nullptr;
        switch (c.box) {
        case Box::editDelay:
            controls.edTreeEditDelay = c.text;
            field = &settings.tree.editDelay;
            break;
        case Box::nameWidth:
            controls.edTreeDefaultNameColumnWidth = c.text;
            field = &settings.tree.defaultNameColumnWidth;
            break;
        case Box::typeWidth:
            controls.edTreeDefaultTypeColumnWidth = c.text;
            field = &settings.tree.defaultTypeColumnWidth;
            break;
        case Box::nodes:
            controls.cbTreeAutoExpandNodesCount = c.text;
            field = &settings.tree.autoExpandNodesCount;
            break;
        }
        const std::int32_t before = *field;
        StoreSettingsDialog(controls, settings);
        // A refused text must leave the field exactly as it was.
        EXPECT_EQ(*field, c.stored.value_or(before));
        // Only this box's setting may move.
        *field = before;
        EXPECT_EQ(Dump(settings), Dump(Unusual()));
    }
}

TEST(SettingsDialog, FillSetsEveryControl) {
    TSettingsDialogControls controls;
    FillSettingsDialog(Unusual(), controls);
    EXPECT_TRUE(controls.chbGeneralLoadLastFilesOnStartup);
    // Formatted output with file style off shows as entry 1.
    EXPECT_EQ(controls.cbJsonOutputFormat, 1); // compact
    EXPECT_EQ(controls.cbJsonPathFormat, 2);
    EXPECT_EQ(controls.edTreeEditDelay, "1234");
    EXPECT_FALSE(controls.chbMultilineStringValueEditor);
    EXPECT_TRUE(controls.chbMultilineStringNameEditor);
    EXPECT_EQ(controls.cbTreeMultilineStringEnterHandling, 1);
    EXPECT_FALSE(controls.chbTreeAutosizeValueColumn);
    EXPECT_EQ(controls.edTreeDefaultNameColumnWidth, "321");
    EXPECT_EQ(controls.edTreeDefaultTypeColumnWidth, "55");
    EXPECT_EQ(controls.cbTreeCtrlVAction, 1);
    EXPECT_EQ(controls.cbTreeAutoExpandLevelsCount, 6) << "\"up to 7 levels\"";
    EXPECT_EQ(controls.cbTreeAutoExpandNodesCount, "750");
    EXPECT_TRUE(controls.chbTreeNamedObjectCopy);
}

// The lists map values to entries: enter handling and Ctrl+V take 0 and 1, and levels 1 to 10 take
// entries 0 to 9. A value with no entry leaves the selection at 1.
TEST(SettingsDialog, AListKeepsItsSelectionWhenTheSettingHasNoEntry) {
    struct Case {
        const char* name;
        std::int32_t TTreeSettings::*setting;
        int TSettingsDialogControls::*list;
        std::int32_t value;
        int expected; // the selection after a fill that started at 1
    };
    const Case cases[] = {
        {"enter handling", &TTreeSettings::multilineStringEnterHandling,
         &TSettingsDialogControls::cbTreeMultilineStringEnterHandling, 0, 0},
        {"enter handling", &TTreeSettings::multilineStringEnterHandling,
         &TSettingsDialogControls::cbTreeMultilineStringEnterHandling, 2, 1},
        {"enter handling", &TTreeSettings::multilineStringEnterHandling,
         &TSettingsDialogControls::cbTreeMultilineStringEnterHandling, -1, 1},
        {"ctrl+v", &TTreeSettings::ctrlVAction, &TSettingsDialogControls::cbTreeCtrlVAction, 0, 0},
        {"ctrl+v", &TTreeSettings::ctrlVAction, &TSettingsDialogControls::cbTreeCtrlVAction, 2, 1},
        {"ctrl+v", &TTreeSettings::ctrlVAction, &TSettingsDialogControls::cbTreeCtrlVAction,
         INT32_MIN, 1},
        {"levels", &TTreeSettings::autoExpandLevelsCount,
         &TSettingsDialogControls::cbTreeAutoExpandLevelsCount, 1, 0},
        {"levels", &TTreeSettings::autoExpandLevelsCount,
         &TSettingsDialogControls::cbTreeAutoExpandLevelsCount, 10, 9},
        {"levels", &TTreeSettings::autoExpandLevelsCount,
         &TSettingsDialogControls::cbTreeAutoExpandLevelsCount, 11, 1},
        {"levels", &TTreeSettings::autoExpandLevelsCount,
         &TSettingsDialogControls::cbTreeAutoExpandLevelsCount, 0, 1},
        {"levels", &TTreeSettings::autoExpandLevelsCount,
         &TSettingsDialogControls::cbTreeAutoExpandLevelsCount, INT32_MIN, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.value);
        TAppSettings settings;
        settings.tree.*c.setting = c.value;
        TSettingsDialogControls controls;
        // Starting the list at 1 makes a kept selection visible.
        controls.*c.list = 1;
        FillSettingsDialog(settings, controls);
        EXPECT_EQ(controls.*c.list, c.expected);
    }

    // The path format list follows the same rule.
    TAppSettings settings;
    // Path format 3 has no entry, so the list stays at 1.
    settings.json.jsonPathFormat = 3;
    TSettingsDialogControls controls;
    controls.cbJsonPathFormat = 1;
    FillSettingsDialog(settings, controls);
    EXPECT_EQ(controls.cbJsonPathFormat, 1);
}

TEST(SettingsDialog, FillThenStoreLeavesTheSettingsAsTheyWere) {
    // Fresh controls, and controls last filled from other settings (the dialog is reused).
    TSettingsDialogControls fresh;
    TSettingsDialogControls reused;
    // The reused controls are filled from the defaults and then given other texts, so the later
    // fill must overwrite every box.
    FillSettingsDialog(TAppSettings(), reused);
    reused.edTreeEditDelay = "999";
    reused.cbTreeAutoExpandNodesCount = "abc";
    for (TSettingsDialogControls* controls : {&fresh, &reused}) {
        TAppSettings settings = Unusual();
        FillSettingsDialog(settings, *controls);
        StoreSettingsDialog(*controls, settings);
        EXPECT_EQ(Dump(settings), Dump(Unusual()));
    }

    // Values the settings file accepts but the dialog could not have stored survive too.
    TAppSettings odd;
    odd.tree.editDelay = 50;
    // A node count of INT32_MIN fits the range the node box accepts, and 50 is the lowest edit
    // delay it accepts.
    odd.tree.autoExpandNodesCount = INT32_MIN;
    odd.tree.ctrlVAction = 7; // a fresh dialog has no Ctrl+V entry selected to store
    const std::string before = Dump(odd);
    TSettingsDialogControls controls;
    FillSettingsDialog(odd, controls);
    StoreSettingsDialog(controls, odd);
    EXPECT_EQ(Dump(odd), before);
}

// "Output format": formatted and compact name the layout; "as in the file" keeps the
// layout of new documents as it was.
TEST(SettingsDialog, OutputFormatChoices) {
    struct Case {
        bool formattedBefore;
        int choice;
        bool keepFileStyle;
        bool formatted;
    };
    // Choice 0 is formatted, 1 compact and 2 "as in the file", which turns file style on and
    // leaves the formatted flag as it was. No selection (-1) is handled like 2.
    const Case cases[] = {{true, 0, false, true},  {true, 1, false, false}, {false, 0, false, true},
                          {false, 2, true, false}, {true, 2, true, true},   {true, -1, true, true}};
    for (const Case& c : cases) {
        TAppSettings settings;
        settings.json.generateFormatted = c.formattedBefore;
        TSettingsDialogControls controls;
        FillSettingsDialog(settings, controls);
        // With file style on by default, the fill shows entry 2.
        EXPECT_EQ(controls.cbJsonOutputFormat, 2) << "the default";
        controls.cbJsonOutputFormat = c.choice;
        StoreSettingsDialog(controls, settings);
        EXPECT_EQ(settings.json.keepFileStyle, c.keepFileStyle) << c.choice;
        EXPECT_EQ(settings.json.generateFormatted, c.formatted) << c.choice;
    }
}

TEST(SettingsDialog, StoreLeavesTheWindowAndRecentFilesAlone) {
    TAppSettings settings;
    settings.frmMain.x = 300;
    settings.general.lastOpenFiles = {"/a.json"};
    settings.mruJson.AddRecent("/b.json");
    TSettingsDialogControls controls;
    FillSettingsDialog(Unusual(), controls);
    // The store takes only dialog fields: the window position and the file lists stay. The
    // start-up flag comes from controls filled from Unusual.
    StoreSettingsDialog(controls, settings);
    EXPECT_TRUE(settings.general.loadLastFilesOnStart);
    EXPECT_EQ(settings.frmMain.x, 300);
    EXPECT_EQ(settings.general.lastOpenFiles, std::vector<std::string>{"/a.json"});
    EXPECT_EQ(settings.mruJson.Items(), std::vector<std::string>{"/b.json"});
}

} // namespace
} // namespace qn
