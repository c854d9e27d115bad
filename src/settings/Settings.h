// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Ports.h"
#include "json/TJSONData.h"

namespace qn {

// Each group's Read(value) copies the members it knows from `value`, each under its
// field's rule, and does nothing when `value` is not an object (or none). A member of the
// wrong JSON type leaves its field as it was. Write() returns a new object with every
// field, in the settings file's order; the caller owns it.

/// The main window's last normal bounds and maximized state ("frmMain").
struct TfrmMainSettings {
    std::int32_t x = 80;
    std::int32_t y = 80;
    std::int32_t width = 600;
    std::int32_t height = 450;
    bool maximized = false;

    /// The smallest size a stored one is raised to (unless a screen is smaller).
    static constexpr std::int32_t kMinWidth = 200;
    static constexpr std::int32_t kMinHeight = 150;

    /// Also moves a position that no monitor shows back to 80, 80 (the defaults too), and
    /// brings the size within kMinWidth x kMinHeight and the largest monitor's.
    void Read(const TJSONData* value, const IMonitors& monitors);
    [[nodiscard]] std::unique_ptr<TJSONObject> Write() const;
};

/// The longest path the system opens (PATH_MAX, its NUL included).
inline constexpr std::size_t kMaxPathBytes = 4096;

/// True for a stored path that the system could open: shorter than kMaxPathBytes and
/// without NUL. Longer entries (a damaged settings file) would cost seconds at every use.
[[nodiscard]] bool IsStorablePath(std::string_view path) noexcept;

/// "general"
struct TGeneralSettings {
    bool loadLastFilesOnStart = false;
    /// Paths of the documents open at the last end, in tab order; duplicates allowed.
    std::vector<std::string> lastOpenFiles;

    /// Appends the stored paths to `lastOpenFiles`: strings as they are, numbers and
    /// booleans in their text form; null, array and object elements, and texts that are
    /// no storable path (IsStorablePath), are skipped.
    void Read(const TJSONData* value);
    [[nodiscard]] std::unique_ptr<TJSONObject> Write() const;
};

/// "json"
struct TJsonSettings {
    /// The layout of new documents, and of every document unless keepFileStyle.
    bool generateFormatted = true;
    /// A document from a file is saved in the file's own style ("as in the file").
    bool keepFileStyle = true;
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
    /// Mebibytes of nodes that a document's undo history may hold beyond the document.
    std::int32_t undoHistoryMiB = 512;

    void Read(const TJSONData* value);
    [[nodiscard]] std::unique_ptr<TJSONObject> Write() const;
};

/// The recent files list ("mruJson"): paths, oldest first, at most 21, no two equal
/// (exact byte comparison).
class TMru {
public:
    /// Records `fileName` as the most recent path, moving it to the end when present.
    void AddRecent(std::string_view fileName);
    /// Refills the list from a JSON array through AddRecent; anything else leaves the list
    /// as it is. Null, array and object elements, and texts that are no storable path
    /// (IsStorablePath), are skipped.
    void LoadFromJson(const TJSONData* value);
    /// A new array of the paths in list order; the caller owns it.
    [[nodiscard]] std::unique_ptr<TJSONArray> SaveToJson() const;
    /// Keeps only the entries that name an existing file (a symbolic link to a file
    /// counts, a folder does not).
    void RemoveObsolete();
    void Clear() { m_list.clear(); }
    /// Oldest first.
    [[nodiscard]] const std::vector<std::string>& Items() const noexcept { return m_list; }

private:
    std::vector<std::string> m_list;
};

/// All user preferences, stored in one JSON settings file.
class TAppSettings {
public:
    /// Defaults, and the settings file path for the executable at `executablePath`,
    /// decided here once (see SettingsFilePath). An empty `executablePath` gives no file:
    /// Read keeps the defaults and Write throws.
    explicit TAppSettings(std::string_view executablePath = {});

    /// Loads the settings file; never reports a failure (a field keeps its value when
    /// the file, the group or the member is missing, mistyped or out of range).
    void Read(const IMonitors& monitors);
    /// Writes every group to the settings file: a temporary file in the same folder,
    /// synced, then renamed over the old one, so the old file stays whole on failure.
    /// Creates the file's folder when missing. Throws std::runtime_error naming the path.
    void Write() const;

    /// The path Read and Write use.
    [[nodiscard]] const std::string& FileName() const noexcept { return m_fileName; }
    void SetFileName(std::string fileName) { m_fileName = std::move(fileName); }

    /// The executable's path with its extension replaced by ".cfg" (appended when it has
    /// none); when the executable's folder is not writable (an installed program) and
    /// `configHome` is known, "quillnode/quillnode.cfg" under `configHome` instead.
    [[nodiscard]] static std::string SettingsFilePath(std::string_view executablePath,
                                                      bool folderWritable,
                                                      std::string_view configHome);
    /// The user's configuration folder: $XDG_CONFIG_HOME when absolute, else ~/.config;
    /// empty when neither is known.
    [[nodiscard]] static std::string UserConfigHome();

    TfrmMainSettings frmMain;
    TGeneralSettings general;
    TJsonSettings json;
    TTreeSettings tree;
    TMru mruJson;

private:
    std::string m_fileName;
};

/// The program's one settings object, created on first use for the running executable.
[[nodiscard]] TAppSettings& AppSettings();

} // namespace qn
