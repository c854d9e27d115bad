// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json/TJSONData.h"
#include "platform/Ports.h"

namespace qn {

/// The main window's last normal bounds and maximized state ("frmMain").
struct TfrmMainSettings {
    std::int32_t x = 80;
    std::int32_t y = 80;
    std::int32_t width = 600;
    std::int32_t height = 450;
    bool maximized = false;

    /// Copies the members it knows from `value` when it is an object, then moves a
    /// position no monitor shows back to 80, 80.
    void Read(const TJSONData* value, const IMonitors& monitors);
    [[nodiscard]] std::unique_ptr<TJSONObject> Write() const;
};

/// "general"
struct TGeneralSettings {
    bool loadLastFilesOnStart = false;
    std::vector<std::string> lastOpenFiles;

    void Read(const TJSONData* value);
    [[nodiscard]] std::unique_ptr<TJSONObject> Write() const;
};

/// "json"
struct TJsonSettings {
    bool generateFormatted = true;
    /// 0 JSONPath dot notation, 1 JSONPath bracket notation, 2 JsonCpp expression.
    std::int32_t jsonPathFormat = 0;

    void Read(const TJSONData* value);
    [[nodiscard]] std::unique_ptr<TJSONObject> Write() const;
};

/// "tree"
struct TTreeSettings {
    std::int32_t editDelay = 400;
    std::int32_t multilineStringEnterHandling = 0;
    bool multilineStringValueEditor = true;
    bool multilineStringNameEditor = false;
    bool autosizeValueColumn = true;
    std::int32_t defaultNameColumnWidth = 200;
    std::int32_t defaultTypeColumnWidth = 70;
    std::int32_t autoExpandLevelsCount = 10;
    std::int32_t autoExpandNodesCount = 100;
    std::int32_t ctrlVAction = 0;
    bool namedObjectCopy = false;

    void Read(const TJSONData* value);
    [[nodiscard]] std::unique_ptr<TJSONObject> Write() const;
};

/// The recent files list ("mruJson"): paths, oldest first, at most 21, no two equal.
class TMru {
public:
    /// Records `fileName` as the most recent path.
    void AddRecent(std::string_view fileName);
    /// Refills the list from a JSON array (anything else leaves the list as it is).
    void LoadFromJson(const TJSONData* value);
    [[nodiscard]] std::unique_ptr<TJSONArray> SaveToJson() const;
    /// Drops the entries whose file no longer exists.
    void RemoveObsolete();
    void Clear() { m_list.clear(); }
    [[nodiscard]] const std::vector<std::string>& Items() const noexcept { return m_list; }

private:
    std::vector<std::string> m_list;
};

/// All user preferences, stored in one JSON settings file.
class TAppSettings {
public:
    /// Defaults, and the settings file path for the executable at `executablePath`.
    explicit TAppSettings(std::string executablePath = {});

    /// Loads the settings file; never reports a failure (a field keeps its value when
    /// the file, the group or the member is missing, mistyped or out of range).
    void Read(const IMonitors& monitors);
    /// Writes every group to the settings file, safely (a temporary file renamed over
    /// the old one). Throws std::runtime_error when the file cannot be written.
    void Write() const;

    /// The path Read and Write use.
    [[nodiscard]] const std::string& FileName() const noexcept { return m_fileName; }
    void SetFileName(std::string fileName) { m_fileName = std::move(fileName); }

    TfrmMainSettings frmMain;
    TGeneralSettings general;
    TJsonSettings json;
    TTreeSettings tree;
    TMru mruJson;

private:
    std::string m_fileName;
};

/// The program's one settings object (created on first use with the path of the running
/// executable).
[[nodiscard]] TAppSettings& AppSettings();

} // namespace qn
