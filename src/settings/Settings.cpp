// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Settings.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include "platform/FileBytes.h"
#include "json/JsonReader.h"
#include "json/JsonWriter.h"

namespace qn {
namespace {

// Both bounds are inclusive.
bool inRange(std::int32_t value, std::int32_t low, std::int32_t high) {
    return value >= low && value <= high;
}

/// True when some monitor's origin starts an area of the primary screen's size plus a
/// margin that holds (x, y).
bool positionIsShown(std::int32_t x, std::int32_t y, const IMonitors& monitors) {
    const TRect primary = monitors.PrimaryScreen();
    // The span is computed in 64 bits, so monitor.left + spanX cannot overflow int32. Every
    // monitor is given the primary screen's size, not its own: with a 1920-wide primary, a monitor
    // at left 1920 accepts x from 1920 to 3879.
    const std::int64_t spanX = std::int64_t{primary.width} + 40;
    const std::int64_t spanY = std::int64_t{primary.height} + 40;
    for (const TRect& monitor : monitors.Monitors()) {
        if (monitor.left <= x && x < monitor.left + spanX && monitor.top <= y &&
            y < monitor.top + spanY) {
            return true;
        }
    }
    return false;
}

/// The text form of a stored path; none for values that have no text form of their own.
bool elementText(const TJSONData& element, std::string& text) {
    // On false, `text` keeps its previous contents; callers must check the result before using it.
    switch (element.ValueType()) {
    case JsonType::String:
    case JsonType::Number:
    case JsonType::Boolean:
        text = element.ToText();
        return true;
    default:
        return false;
    }
}

bool folderIsWritable(std::string_view executablePath) {
    std::string folder = std::filesystem::path(executablePath).parent_path().string();
    // parent_path of a bare file name is empty, so the current folder is tested instead. access
    // checks with the process's real user and group ids.
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}

} // namespace

// --- Groups ------------------------------------------------------------------------------

void TfrmMainSettings::Read(const TJSONData* value, const IMonitors& monitors) {
    const TJSONObject* object = value != nullptr ? value->AsObject() : nullptr;
    if (object == nullptr) {
        return;
    }
    x = object->GetInteger("x", x);
    y = object->GetInteger("y", y);
    // Only the top-left corner is tested, and both coordinates are reset even when just one is off
    // every monitor.
    if (!positionIsShown(x, y, monitors)) {
        x = 80;
        y = 80;
    }
    width = object->GetInteger("width", width);
    height = object->GetInteger("height", height);
    // A size beyond every screen (a hand-edited or damaged file) would make the system
    // allocate a window of gigabytes at every start.
    std::int32_t widest = 0;
    std::int32_t tallest = 0;
    // With no monitors, widest and tallest stay 0, the clamp below is skipped, and the stored size
    // is kept as read.
    for (const TRect& monitor : monitors.Monitors()) {
        widest = std::max(widest, monitor.width);
        tallest = std::max(tallest, monitor.height);
    }
    if (widest > 0 && tallest > 0) {
        // std::min keeps the lower bound at or below the upper one, as clamp requires: on a
        // 180-wide screen the range is 180..180. On a 1920-wide screen, 5000 becomes 1920 and 100
        // becomes 200.
        width = std::clamp(width, std::min(kMinWidth, widest), widest);
        height = std::clamp(height, std::min(kMinHeight, tallest), tallest);
    }
    maximized = object->GetBoolean("maximized", maximized);
}

std::unique_ptr<TJSONObject> TfrmMainSettings::Write() const {
    auto object = CreateJSONObject();
    object->AddInteger("x", x);
    object->AddInteger("y", y);
    object->AddInteger("width", width);
    object->AddInteger("height", height);
    object->AddBoolean("maximized", maximized);
    return object;
}

void TGeneralSettings::Read(const TJSONData* value) {
    const TJSONObject* object = value != nullptr ? value->AsObject() : nullptr;
    if (object == nullptr) {
        return;
    }
    loadLastFilesOnStart = object->GetBoolean("loadLastFilesOnStart", loadLastFilesOnStart);
    const TJSONData* files = object->Find("lastOpenFiles", JsonType::Array);
    if (files == nullptr) {
        return;
    }
    // One string is reused for every element; elementText overwrites it only when it returns true.
    std::string text;
    for (int i = 0; i < files->Count(); ++i) {
        if (elementText(*files->Item(i), text) && IsStorablePath(text)) {
            // Entries are appended to whatever lastOpenFiles already holds, so reading into a
            // filled group adds to it.
            lastOpenFiles.push_back(text);
        }
    }
}

std::unique_ptr<TJSONObject> TGeneralSettings::Write() const {
    auto object = CreateJSONObject();
    object->AddBoolean("loadLastFilesOnStart", loadLastFilesOnStart);
    auto files = CreateJSONArray();
    for (const std::string& file : lastOpenFiles) {
        files->AddText(file);
    }
    object->AddMember("lastOpenFiles", std::move(files));
    return object;
}

void TJsonSettings::Read(const TJSONData* value) {
    const TJSONObject* object = value != nullptr ? value->AsObject() : nullptr;
    if (object == nullptr) {
        return;
    }
    generateFormatted = object->GetBoolean("generateFormatted", generateFormatted);
    keepFileStyle = object->GetBoolean("keepFileStyle", keepFileStyle);
    const std::int32_t format = object->GetInteger("jsonPathFormat", jsonPathFormat);
    // An out-of-range format keeps the current value, not the default.
    if (inRange(format, 0, 2)) {
        jsonPathFormat = format;
    }
}

std::unique_ptr<TJSONObject> TJsonSettings::Write() const {
    auto object = CreateJSONObject();
    object->AddBoolean("generateFormatted", generateFormatted);
    object->AddBoolean("keepFileStyle", keepFileStyle);
    object->AddInteger("jsonPathFormat", jsonPathFormat);
    return object;
}

void TTreeSettings::Read(const TJSONData* value) {
    const TJSONObject* object = value != nullptr ? value->AsObject() : nullptr;
    if (object == nullptr) {
        return;
    }
    const std::int32_t delay = object->GetInteger("editDelay", editDelay);
    // Unlike the other fields, an out-of-range delay falls back to 400 instead of the current
    // value: 10 gives 400, 2001 gives 400.
    editDelay = inRange(delay, 50, 2000) ? delay : 400;
    multilineStringEnterHandling =
        object->GetInteger("multilineStringEnterHandling", multilineStringEnterHandling);
    multilineStringValueEditor =
        object->GetBoolean("multilineStringValueEditor", multilineStringValueEditor);
    multilineStringNameEditor =
        object->GetBoolean("multilineStringNameEditor", multilineStringNameEditor);
    autosizeValueColumn = object->GetBoolean("autosizeValueColumn", autosizeValueColumn);

    const std::int32_t nameWidth =
        object->GetInteger("defaultNameColumnWidth", defaultNameColumnWidth);
    // The name width is clamped (5 gives 10, 3000 gives 2000), while the type width below keeps
    // its current value when out of range.
    defaultNameColumnWidth = nameWidth < 10 ? 10 : nameWidth > 2000 ? 2000 : nameWidth;
    const std::int32_t typeWidth =
        object->GetInteger("defaultTypeColumnWidth", defaultTypeColumnWidth);
    if (inRange(typeWidth, 10, 2000)) {
        defaultTypeColumnWidth = typeWidth;
    }
    const std::int32_t levels = object->GetInteger("autoExpandLevelsCount", autoExpandLevelsCount);
    if (levels >= 1) {
        autoExpandLevelsCount = levels;
    }
    const std::int32_t nodes = object->GetInteger("autoExpandNodesCount", autoExpandNodesCount);
    if (nodes >= 1) {
        autoExpandNodesCount = nodes;
    }
    ctrlVAction = object->GetInteger("ctrlVAction", ctrlVAction);
    namedObjectCopy = object->GetBoolean("namedObjectCopy", namedObjectCopy);
    const std::int32_t history = object->GetInteger("undoHistoryMiB", undoHistoryMiB);
    // 0 is accepted; only negative values are ignored.
    if (history >= 0) {
        undoHistoryMiB = history;
    }
}

std::unique_ptr<TJSONObject> TTreeSettings::Write() const {
    auto object = CreateJSONObject();
    object->AddInteger("editDelay", editDelay);
    object->AddInteger("multilineStringEnterHandling", multilineStringEnterHandling);
    object->AddBoolean("multilineStringValueEditor", multilineStringValueEditor);
    object->AddBoolean("multilineStringNameEditor", multilineStringNameEditor);
    object->AddBoolean("autosizeValueColumn", autosizeValueColumn);
    object->AddInteger("defaultNameColumnWidth", defaultNameColumnWidth);
    object->AddInteger("defaultTypeColumnWidth", defaultTypeColumnWidth);
    object->AddInteger("autoExpandLevelsCount", autoExpandLevelsCount);
    object->AddInteger("autoExpandNodesCount", autoExpandNodesCount);
    object->AddInteger("ctrlVAction", ctrlVAction);
    object->AddBoolean("namedObjectCopy", namedObjectCopy);
    object->AddInteger("undoHistoryMiB", undoHistoryMiB);
    return object;
}

// --- Settings object and file ------------------------------------------------------------

TAppSettings::TAppSettings(std::string_view executablePath) {
    if (!executablePath.empty()) {
        // The path is decided once here; the folder's writability and the environment are not read
        // again by Read or Write.
        m_fileName =
            SettingsFilePath(executablePath, folderIsWritable(executablePath), UserConfigHome());
    }
}

std::string TAppSettings::SettingsFilePath(std::string_view executablePath, bool folderWritable,
                                           std::string_view configHome) {
    // The config home is used only when the folder is not writable and a home is known; otherwise
    // the .cfg file sits next to the executable even in a read-only folder.
    if (!folderWritable && !configHome.empty()) {
        return (std::filesystem::path(configHome) / "quillnode" / "quillnode.cfg").string();
    }
    // replace_extension replaces the last extension or appends one: "/opt/q/app.bin" gives
    // "/opt/q/app.cfg", and "/opt/q/app" gives "/opt/q/app.cfg".
    return std::filesystem::path(executablePath).replace_extension(".cfg").string();
}

std::string TAppSettings::UserConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    if (xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return (std::filesystem::path(home) / ".config").string();
    }
    return {};
}

void TAppSettings::Read(const IMonitors& monitors) {
    // A broken or foreign settings file must never stop the program: every failure ends
    // the reading silently and keeps what was copied so far.
    try {
        std::string text; // stays empty when the file cannot be read
        if (!m_fileName.empty()) {
            (void)ReadFileBytes(m_fileName, text);
        }
        const std::unique_ptr<TJSONData> root = ParseJson(text);
        const TJSONObject* object = root != nullptr ? root->AsObject() : nullptr;
        if (object == nullptr) {
            return;
        }
        // frmMain and mruJson are read only when their member exists. general, json and tree are
        // given Find's result directly, since their Read returns at once on null.
        if (const TJSONData* value = object->Find("frmMain")) {
            frmMain.Read(value, monitors);
        }
        if (const TJSONData* value = object->Find("mruJson")) {
            mruJson.LoadFromJson(value);
        }
        general.Read(object->Find("general"));
        json.Read(object->Find("json"));
        tree.Read(object->Find("tree"));
    } catch (const std::exception&) {
    }
}

void TAppSettings::Write() const {
    if (m_fileName.empty()) {
        throw std::runtime_error("Could not write the settings: no settings file path");
    }
    auto root = CreateJSONObject();
    root->AddMember("frmMain", frmMain.Write());
    root->AddMember("mruJson", mruJson.SaveToJson());
    root->AddMember("general", general.Write());
    root->AddMember("json", json.Write());
    root->AddMember("tree", tree.Write());
    // The whole text is built before the file is touched, and the JSON tree is freed before the
    // write.
    const std::string text = IndentedText(*root, 2);
    root.reset();
    // TMissingFolder::create lets the first save create the quillnode folder under the config
    // home.
    ReplaceFileContent(m_fileName, text, TMissingFolder::create);
}

TAppSettings& AppSettings() {
    // The function-local static is initialized on the first call only. If read_symlink fails it
    // returns an empty path, which leaves the settings with no file.
    static TAppSettings settings([] {
        std::error_code ec;
        return std::filesystem::read_symlink("/proc/self/exe", ec).string();
    }());
    return settings;
}

} // namespace qn
