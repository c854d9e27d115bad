// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestFiles.h"

#include "platform/FileBytes.h"
#include "platform/RecordingPorts.h"
#include "json/JsonReader.h"

namespace qn {
namespace {

namespace fs = std::filesystem;
using test::ReadFileText;
using test::TempFolder;
using test::WriteFileText;
using testing::ElementsAre;
using testing::HasSubstr;

// Every line ends in CR LF; the last one has no line break.
const std::string kDefaultFile = "{\r\n"
                                 "  \"frmMain\" : {\r\n"
                                 "    \"x\" : 80,\r\n"
                                 "    \"y\" : 80,\r\n"
                                 "    \"width\" : 600,\r\n"
                                 "    \"height\" : 450,\r\n"
                                 "    \"maximized\" : false\r\n"
                                 "  },\r\n"
                                 "  \"mruJson\" : [\r\n"
                                 "  ],\r\n"
                                 "  \"general\" : {\r\n"
                                 "    \"loadLastFilesOnStart\" : false,\r\n"
                                 "    \"lastOpenFiles\" : [\r\n"
                                 "    ]\r\n"
                                 "  },\r\n"
                                 "  \"json\" : {\r\n"
                                 "    \"generateFormatted\" : true,\r\n"
                                 "    \"keepFileStyle\" : true,\r\n"
                                 "    \"jsonPathFormat\" : 0\r\n"
                                 "  },\r\n"
                                 "  \"tree\" : {\r\n"
                                 "    \"editDelay\" : 400,\r\n"
                                 "    \"multilineStringEnterHandling\" : 0,\r\n"
                                 "    \"multilineStringValueEditor\" : true,\r\n"
                                 "    \"multilineStringNameEditor\" : false,\r\n"
                                 "    \"autosizeValueColumn\" : true,\r\n"
                                 "    \"defaultNameColumnWidth\" : 200,\r\n"
                                 "    \"defaultTypeColumnWidth\" : 70,\r\n"
                                 "    \"autoExpandLevelsCount\" : 10,\r\n"
                                 "    \"autoExpandNodesCount\" : 100,\r\n"
                                 "    \"ctrlVAction\" : 0,\r\n"
                                 "    \"namedObjectCopy\" : false,\r\n"
                                 "    \"undoHistoryMiB\" : 512\r\n"
                                 "  }\r\n"
                                 "}";

/// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    // Only the pointer `name` is stored, so the name must outlive this object; string literals do.
    // `value` is read only here, and setenv copies it, so a temporary string is fine.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        // The value is copied at once because the text getenv points to can change with the setenv
        // or unsetenv just below.
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        // A null value removes the variable. The overwrite flag 1 replaces any value already set.
        value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // Puts back the saved copy, or removes the variable if it was unset before construction.
    ~ScopedEnv() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// Each test gets its own temporary folder. Settings are read from and written to files in it, and
// the window checks use the monitor list in m_monitors.
class SettingsFileTest : public testing::Test {
protected:
    [[nodiscard]] fs::path Dir() const { return m_dir; }
    // The name Read and ReadText use. Written switches a settings object away from it.
    [[nodiscard]] std::string CfgPath() const { return (m_dir / "quillnode.cfg").string(); }

    /// Settings read from a file holding `text`.
    [[nodiscard]] TAppSettings ReadText(std::string_view text) const {
        // The file is rewritten on every call, so a loop of cases reuses one path and each case
        // starts from a fresh TAppSettings.
        WriteFileText(CfgPath(), text);
        TAppSettings settings;
        settings.SetFileName(CfgPath());
        settings.Read(m_monitors);
        return settings;
    }
    /// The file Write produces for `settings`.
    [[nodiscard]] std::string Written(TAppSettings& settings) const {
        // This repoints `settings` to written.cfg for good. Any later Write on the same object
        // goes there, not to CfgPath().
        settings.SetFileName((m_dir / "written.cfg").string());
        settings.Write();
        return ReadFileText(m_dir / "written.cfg");
    }
    [[nodiscard]] std::vector<std::string> FilesInDir() const { return m_folder.Names(); }

    // Read checks the window's position and size against these monitors. Tests that need
    // particular screens assign the list before their first read.
    FixedMonitors m_monitors;

private:
    // Must stay declared before m_dir. Members are initialized in declaration order, so m_dir
    // binds to the path of an already-built folder.
    TempFolder m_folder{"qn-settings"};
    const fs::path& m_dir = m_folder.Path();
};

// With no file, Read leaves every default in place. Write then reproduces kDefaultFile byte for
// byte, CR LF breaks and no final break included.
TEST_F(SettingsFileTest, MissingFileKeepsDefaultsAndWritesTheExactLayout) {
    TAppSettings settings;
    settings.SetFileName((Dir() / "none.cfg").string());
    settings.Read(m_monitors);
    EXPECT_EQ(Written(settings), kDefaultFile);
}

// Empty text, non-object roots, a syntax error, groups of the wrong type and bytes that are not
// JSON all leave every default in place.
TEST_F(SettingsFileTest, FilesWithoutUsableSettingsKeepDefaults) {
    const std::string_view kTexts[] = {
        "",
        "[]",
        "5",
        "{}",
        "\"frmMain\"",
        R"({"frmMain": {"x": 300}, "tree": {"editDelay": 100)", // syntax error
        R"({"frmMain": [], "mruJson": 5, "general": "x", "json": null, "tree": 7})",
        "\x01\xff\xfe garbage",
    };
    for (std::string_view text : kTexts) {
        SCOPED_TRACE(text);
        TAppSettings settings = ReadText(text);
        EXPECT_EQ(Written(settings), kDefaultFile);
    }
}

// A folder at the settings path cannot be read as a file, and Read still leaves every default in
// place.
TEST_F(SettingsFileTest, FolderInPlaceOfTheFileKeepsDefaults) {
    fs::create_directory(CfgPath());
    TAppSettings settings;
    settings.SetFileName(CfgPath());
    settings.Read(m_monitors);
    EXPECT_EQ(Written(settings), kDefaultFile);
}

// One case reads `file` and compares the member picked out by `field` with `expected`.
struct IntegerCase {
    const char* file;
    std::int32_t (*field)(const TAppSettings&);
    std::int32_t expected;
};

std::int32_t editDelay(const TAppSettings& s) {
    return s.tree.editDelay;
}
std::int32_t nameWidth(const TAppSettings& s) {
    return s.tree.defaultNameColumnWidth;
}
std::int32_t typeWidth(const TAppSettings& s) {
    return s.tree.defaultTypeColumnWidth;
}
std::int32_t levels(const TAppSettings& s) {
    return s.tree.autoExpandLevelsCount;
}
std::int32_t nodes(const TAppSettings& s) {
    return s.tree.autoExpandNodesCount;
}
std::int32_t pathFormat(const TAppSettings& s) {
    return s.json.jsonPathFormat;
}
std::int32_t enterHandling(const TAppSettings& s) {
    return s.tree.multilineStringEnterHandling;
}

// Taken together, the cases show editDelay accepts 50 to 2000 and falls back to 400 otherwise. A
// string is rejected and 700.4 gives 700. defaultNameColumnWidth is clamped to 10 to 2000, so 5
// gives 10. defaultTypeColumnWidth outside its range falls back to 70. Both auto-expand counts
// reject values below 1. jsonPathFormat accepts 0 to 2. multilineStringEnterHandling is taken
// without a range check, so -7 stays.
const IntegerCase kIntegerCases[] = {
    {R"({"tree": {"editDelay": 20}})", editDelay, 400},
    {R"({"tree": {"editDelay": 2001}})", editDelay, 400},
    {R"({"tree": {"editDelay": 50}})", editDelay, 50},
    {R"({"tree": {"editDelay": 2000}})", editDelay, 2000},
    {R"({"tree": {"editDelay": "500"}})", editDelay, 400},
    {R"({"tree": {"editDelay": 700.4}})", editDelay, 700},
    {R"({"tree": {"defaultNameColumnWidth": 5}})", nameWidth, 10},
    {R"({"tree": {"defaultNameColumnWidth": 5000}})", nameWidth, 2000},
    {R"({"tree": {"defaultNameColumnWidth": 10}})", nameWidth, 10},
    {R"({"tree": {"defaultTypeColumnWidth": 5}})", typeWidth, 70},
    {R"({"tree": {"defaultTypeColumnWidth": 5000}})", typeWidth, 70},
    {R"({"tree": {"defaultTypeColumnWidth": 2000}})", typeWidth, 2000},
    {R"({"tree": {"autoExpandLevelsCount": 0}})", levels, 10},
    {R"({"tree": {"autoExpandLevelsCount": 1}})", levels, 1},
    {R"({"tree": {"autoExpandNodesCount": -1}})", nodes, 100},
    {R"({"tree": {"multilineStringEnterHandling": -7}})", enterHandling, -7},
    {R"({"json": {"jsonPathFormat": 3}})", pathFormat, 0},
    {R"({"json": {"jsonPathFormat": -1}})", pathFormat, 0},
    {R"({"json": {"jsonPathFormat": 2}})", pathFormat, 2},
    {R"({"json": {"jsonPathFormat": true}})", pathFormat, 0},
};

TEST_F(SettingsFileTest, IntegerFieldsAreCheckedOneByOne) {
    for (const IntegerCase& c : kIntegerCases) {
        SCOPED_TRACE(c.file);
        // ReadText rewrites the same file for each case, and each case reads into a new settings
        // object.
        EXPECT_EQ(c.field(ReadText(c.file)), c.expected);
    }
}

// A flag is taken only from a JSON boolean, so 1, "true", 0 and null leave the defaults. A wrong
// member does not stop the rest of its group: width 1000 and namedObjectCopy true are still read.
TEST_F(SettingsFileTest, MistypedFlagsAreIgnoredAndOtherMembersStillRead) {
    const TAppSettings settings = ReadText(R"({
        "frmMain": {"maximized": 1, "width": 1000},
        "general": {"loadLastFilesOnStart": "true"},
        "json": {"generateFormatted": 0},
        "tree": {"namedObjectCopy": true, "autosizeValueColumn": null}})");
    EXPECT_FALSE(settings.frmMain.maximized);
    EXPECT_EQ(settings.frmMain.width, 1000);
    EXPECT_FALSE(settings.general.loadLastFilesOnStart);
    EXPECT_TRUE(settings.json.generateFormatted);
    EXPECT_TRUE(settings.tree.namedObjectCopy);
    EXPECT_TRUE(settings.tree.autosizeValueColumn);
}

TEST_F(SettingsFileTest, WindowPositionMustLieOnSomeMonitor) {
    struct Case {
        const char* frmMain;
        std::int32_t x, y;
    };
    // Primary 1920 x 1080 at 0,0; a second monitor at 1920,-200.
    const Case kCases[] = {
        {R"({"x": -5000, "y": -5000, "width": 700, "height": 500})", 80, 80},
        {R"({"x": 1959, "y": 1119})", 1959, 1119}, // inside the 40 pixel margin
        {R"({"x": 0, "y": 1120})", 80, 80},
        {R"({"x": 100, "y": -1})", 80, 80},        // above the first, left of the second
        {R"({"x": 3879, "y": -200})", 3879, -200}, // second monitor, primary's size
        {R"({"x": 3880, "y": 0})", 80, 80},        // beyond both
        {R"({"x": 100, "y": -201})", 80, 80},
    };
    // Both monitors are given as x, y, width, height. The position limits follow from them: 1959 =
    // 1920 + 40 - 1 and 1119 = 1080 + 40 - 1 are the last accepted values past the primary's
    // corner.
    m_monitors.monitors = {TRect{0, 0, 1920, 1080}, TRect{1920, -200, 1280, 1024}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.frmMain);
        // Each case's object becomes the frmMain group of an otherwise empty file.
        const TAppSettings settings = ReadText(std::string(R"({"frmMain": )") + c.frmMain + "}");
        EXPECT_EQ(settings.frmMain.x, c.x);
        EXPECT_EQ(settings.frmMain.y, c.y);
    }
    // A position off every monitor is replaced by 80, 80, but the width and height read with it
    // are kept.
    const TAppSettings moved = ReadText(R"({"frmMain": {"x": -5000, "y": -5000, "width": 700,
                                           "height": 500}})");
    EXPECT_EQ(moved.frmMain.width, 700);
    EXPECT_EQ(moved.frmMain.height, 500);
}

// A size from a damaged file once made a window of 32767 x 32767 pixels at every start.
TEST_F(SettingsFileTest, WindowSizeStaysWithinTheLargestMonitor) {
    // Width and height are checked apart from the position. Every case here uses the default
    // position 80, 80.
    struct Case {
        const char* frmMain;
        std::int32_t width, height;
    };
    // The size is clamped between 200 x 150 and 1920 x 1080, the largest monitor. So the largest
    // int gives 1920 x 1080, the smallest gives 200, 0 gives 150, and 199 x 151 gives 200 x 151.
    const Case kCases[] = {
        {R"({"width": 2147483647, "height": 2147483647})", 1920, 1080},
        {R"({"width": 1920, "height": 1024})", 1920, 1024},
        {R"({"width": -2147483648, "height": 0})", 200, 150},
        {R"({"width": 199, "height": 151})", 200, 151},
    };
    // The largest of the two monitors is the primary, 1920 x 1080, which gives the upper size
    // bound.
    m_monitors.monitors = {TRect{0, 0, 1920, 1080}, TRect{1920, -200, 1280, 1024}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.frmMain);
        const TAppSettings settings = ReadText(std::string(R"({"frmMain": )") + c.frmMain + "}");
        EXPECT_EQ(settings.frmMain.width, c.width);
        EXPECT_EQ(settings.frmMain.height, c.height);
    }
}

// The file has no x or y, yet the position check still runs after reading and resets the stale x.
TEST_F(SettingsFileTest, PositionCheckRunsWhenTheGroupHoldsNoPosition) {
    WriteFileText(CfgPath(), R"({"frmMain": {"width": 640}})");
    TAppSettings settings;
    settings.SetFileName(CfgPath());
    settings.frmMain.x = 5000; // off every monitor, as a stale position would be
    settings.Read(m_monitors);
    EXPECT_EQ(settings.frmMain.x, 80);
    EXPECT_EQ(settings.frmMain.y, 80);
    EXPECT_EQ(settings.frmMain.width, 640);
}

// Strings, numbers and booleans become text, with booleans as "True" and "False". Null, arrays and
// objects are skipped. Unlike the recent files list, duplicates are kept in place.
TEST_F(SettingsFileTest, LastOpenFilesTakeTextFormsAndSkipValuesWithoutOne) {
    const TAppSettings settings = ReadText(
        R"({"general": {"lastOpenFiles": ["a.json", 5, true, null, [], {}, "a.json", false]}})");
    EXPECT_THAT(settings.general.lastOpenFiles,
                ElementsAre("a.json", "5", "True", "a.json", "False"));
}

// A path the system cannot open (over PATH_MAX, or with a NUL) is dropped on load: a
// damaged file's entry of megabytes made each use of the list take seconds.
TEST_F(SettingsFileTest, PathsNoSystemCouldOpenAreDropped) {
    // `longest` is kMaxPathBytes - 1 bytes long, leaving room for a terminating NUL. `tooLong`
    // reaches kMaxPathBytes and is dropped from both lists.
    const std::string longest = "/" + std::string(kMaxPathBytes - 2, 'a');
    const std::string tooLong = longest + "a";
    const TAppSettings settings = ReadText(
        R"({"general": {"lastOpenFiles": [")" + tooLong + R"(", "a\u0000b", ")" + longest + R"("]},
                                             "mruJson": [")" +
        tooLong + R"(", "x", ")" + longest + R"(", "a\u0000b"]})");
    EXPECT_THAT(settings.general.lastOpenFiles, ElementsAre(longest));
    EXPECT_THAT(settings.mruJson.Items(), ElementsAre("x", longest));
}

// Members the settings do not know, at the root or in a group, are not carried over. The written
// file equals the default layout.
TEST_F(SettingsFileTest, UnknownMembersAreGoneAfterWrite) {
    TAppSettings settings = ReadText(R"({"extra": 1, "frmMain": {"x": 80, "colour": "red"},
        "general": {"lastOpenFiles": [], "more": {"deep": [1]}},
        "json": {"jsonPathFormat": 0, "x": null}, "tree": {"?": true}, "mruJson": []})");
    EXPECT_EQ(Written(settings), kDefaultFile);
}

TEST_F(SettingsFileTest, EveryFieldSurvivesARoundTrip) {
    TAppSettings settings;
    // Braced values fill the members in their declaration order.
    settings.frmMain = {120, 90, 1024, 768, true};
    settings.general.loadLastFilesOnStart = true;
    // A quote, a backslash, UTF-8 bytes and a duplicate entry test escaping and order on the way
    // back in.
    settings.general.lastOpenFiles = {"/tmp/\"quoted\"\\x.json", "/tmp/caf\xC3\xA9.json",
                                      "/tmp/\"quoted\"\\x.json"};
    settings.json = {false, false, 2};
    // The ninth value, 5000, is the one checked as autoExpandNodesCount after reading back.
    settings.tree = {1500, 1, false, true, false, 300, 90, 3, 5000, 1, true};
    settings.mruJson.AddRecent("/data/b.json");
    settings.mruJson.AddRecent("/data/tab\there.json");
    // The first written text serves as the reference. Reading it and writing again must give the
    // same bytes.
    const std::string first = Written(settings);

    // ReadText writes `first` to CfgPath(). `settings` itself points to written.cfg by now.
    TAppSettings reread = ReadText(first);
    EXPECT_EQ(Written(reread), first);
    EXPECT_EQ(reread.tree.autoExpandNodesCount, 5000);
    EXPECT_THAT(reread.mruJson.Items(), ElementsAre("/data/b.json", "/data/tab\there.json"));
    EXPECT_EQ(reread.general.lastOpenFiles, settings.general.lastOpenFiles);
    EXPECT_TRUE(reread.frmMain.maximized);
}

TEST_F(SettingsFileTest, WriteReplacesTheWholeFileAndLeavesNoTemporaryFile) {
    // The old file is much longer than the new content, so any leftover tail would show in the
    // comparison below.
    WriteFileText(CfgPath(), std::string(10000, 'x'));
    // These unusual permissions must survive the replace, so Write keeps the old file's mode on
    // the new one.
    fs::permissions(CfgPath(),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    TAppSettings settings;
    settings.SetFileName(CfgPath());
    settings.Write();
    EXPECT_EQ(ReadFileText(CfgPath()), kDefaultFile);
    // Only the settings file is left, so no temporary file remains beside it.
    EXPECT_THAT(FilesInDir(), ElementsAre("quillnode.cfg"));
    EXPECT_EQ(fs::status(CfgPath()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(SettingsFileTest, FailedWriteReportsThePathAndKeepsTheOldFile) {
    // A replace that fails at its last step, even for root; the old file must stay as it
    // was.
    detail::FileSystemCalls calls = detail::RealFileSystemCalls();
    // Only rename fails, with EIO. The other file system calls stay real, so the temporary file is
    // written before the failing last step.
    calls.rename = [](const char*, const char*) {
        errno = EIO;
        return -1;
    };
    // The replaced calls apply while `scoped` lives, which covers this test's Write.
    const detail::ScopedFileSystemCalls scoped(calls);
    WriteFileText(CfgPath(), "old content");
    TAppSettings settings;
    settings.SetFileName(CfgPath());
    EXPECT_THAT([&] { settings.Write(); },
                testing::ThrowsMessage<std::runtime_error>(HasSubstr(CfgPath())));
    EXPECT_EQ(ReadFileText(CfgPath()), "old content");
    // Only the old file is left, so the temporary written before the failing rename was removed.
    EXPECT_EQ(FilesInDir().size(), 1u);
}

TEST_F(SettingsFileTest, FailedRenameRemovesTheTemporaryFile) {
    // A folder that is not empty sits at the target path, so the real rename fails without any
    // replaced call.
    fs::create_directories(fs::path(CfgPath()) / "inside"); // a folder where the file goes
    TAppSettings settings;
    settings.SetFileName(CfgPath());
    EXPECT_THAT([&] { settings.Write(); },
                testing::ThrowsMessage<std::runtime_error>(HasSubstr(CfgPath())));
    EXPECT_TRUE(fs::is_directory(fs::path(CfgPath()) / "inside"));
    // The folder is untouched and nothing else appears next to it.
    EXPECT_THAT(FilesInDir(), ElementsAre("quillnode.cfg"));
}

TEST_F(SettingsFileTest, WriteCreatesAMissingFolderButFailsWhereNoneCanBe) {
    TAppSettings settings;
    settings.SetFileName((Dir() / "a" / "b" / "quillnode.cfg").string());
    // Both missing folders, a and b, are created before the file is written.
    settings.Write();
    EXPECT_EQ(ReadFileText(Dir() / "a" / "b" / "quillnode.cfg"), kDefaultFile);

    // A plain file named "plain" means no folder "plain/sub" can be created. Write must throw with
    // the full file name in the message.
    WriteFileText(Dir() / "plain", "file");
    settings.SetFileName((Dir() / "plain" / "sub" / "quillnode.cfg").string());
    EXPECT_THAT([&] { settings.Write(); },
                testing::ThrowsMessage<std::runtime_error>(HasSubstr(settings.FileName())));

    // A settings object with no file name set also throws on Write.
    TAppSettings noFile;
    EXPECT_THROW(noFile.Write(), std::runtime_error);
}

TEST(SettingsFilePath, BesideTheExecutableOrInTheUserConfigFolder) {
    struct Case {
        const char* executable;
        bool writable;
        const char* configHome;
        const char* expected;
    };
    // A writable folder puts the file beside the executable, with only its last extension replaced
    // or ".cfg" appended. So "quillnode.tar.gz" gives "quillnode.tar.cfg", and the dot in "v1.2"
    // is left alone. An unwritable folder uses configHome/quillnode/quillnode.cfg whatever the
    // executable's name. An empty configHome falls back to the executable's folder.
    const Case kCases[] = {
        {"/opt/quillnode/bin/quillnode", true, "/home/u/.config",
         "/opt/quillnode/bin/quillnode.cfg"},
        {"/apps/Quillnode.exe", true, "", "/apps/Quillnode.cfg"},
        {"/apps/v1.2/quillnode", true, "", "/apps/v1.2/quillnode.cfg"},
        {"/apps/quillnode.tar.gz", true, "", "/apps/quillnode.tar.cfg"},
        {"/opt/quillnode/bin/quillnode", false, "/home/u/.config",
         "/home/u/.config/quillnode/quillnode.cfg"},
        {"/opt/quillnode/bin/Other.bin", false, "/x", "/x/quillnode/quillnode.cfg"},
        {"/opt/quillnode/bin/quillnode", false, "", "/opt/quillnode/bin/quillnode.cfg"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.executable);
        EXPECT_EQ(TAppSettings::SettingsFilePath(c.executable, c.writable, c.configHome),
                  c.expected);
    }
}

TEST(SettingsFilePath, UserConfigHomeFollowsXdgThenHome) {
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg/conf");
        ScopedEnv home("HOME", "/home/u");
        // An absolute XDG_CONFIG_HOME wins over HOME.
        EXPECT_EQ(TAppSettings::UserConfigHome(), "/xdg/conf");
    }
    {
        // Without a usable XDG_CONFIG_HOME, ".config" under HOME is used.
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/conf"); // not absolute: ignored
        ScopedEnv home("HOME", "/home/u");
        EXPECT_EQ(TAppSettings::UserConfigHome(), "/home/u/.config");
    }
    {
        // With neither variable set, the result is empty. SettingsFilePath then falls back to the
        // executable's folder.
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        EXPECT_EQ(TAppSettings::UserConfigHome(), "");
    }
}

TEST_F(SettingsFileTest, UnwritableExecutableFolderUsesTheUserConfigFolder) {
    // This fixes the user config folder for the whole test. The temporary path string is safe to
    // pass because ScopedEnv reads it only in its constructor.
    ScopedEnv xdg("XDG_CONFIG_HOME", (Dir() / "conf").c_str());
    fs::create_directory(Dir() / "bin");
    // The "bin" folder exists and the test can write to it, so the file goes beside the
    // executable.
    EXPECT_EQ(TAppSettings((Dir() / "bin" / "quillnode").string()).FileName(),
              (Dir() / "bin" / "quillnode.cfg").string());

    // A folder that does not exist cannot be written to, whoever runs the test.
    TAppSettings installed((Dir() / "gone" / "quillnode").string());
    // The "quillnode" folder under "conf" does not exist yet. Write creates it, as it does any
    // missing folder.
    const fs::path expected = Dir() / "conf" / "quillnode" / "quillnode.cfg";
    ASSERT_EQ(installed.FileName(), expected.string());
    installed.tree.editDelay = 900;
    installed.Write();
    // A second object built from the same executable path finds the same file and reads back the
    // value written.
    TAppSettings again((Dir() / "gone" / "quillnode").string());
    again.Read(m_monitors);
    EXPECT_EQ(again.tree.editDelay, 900);
}

// --- Recent files list -----------------------------------------------------------------

std::vector<std::string> mruOf(std::string_view json) {
    // A fresh list, so the result shows only what LoadFromJson added.
    TMru mru;
    // The parsed tree is a temporary that lives to the end of this statement, which covers the
    // whole LoadFromJson call.
    mru.LoadFromJson(ParseJson(json).get());
    return mru.Items();
}

TEST(Mru, KeepsTheLast21DistinctPathsMostRecentLast) {
    TMru mru;
    // 25 distinct paths in a row with a limit of 21 drop the oldest four, f1 to f4.
    for (int i = 1; i <= 25; ++i) {
        mru.AddRecent("f" + std::to_string(i));
    }
    ASSERT_EQ(mru.Items().size(), 21u);
    EXPECT_EQ(mru.Items().front(), "f5");
    EXPECT_EQ(mru.Items().back(), "f25");

    // An existing path moves to the end without growing the list.
    mru.AddRecent("f10"); // present: moves to the end, nothing dropped
    EXPECT_EQ(mru.Items().size(), 21u);
    EXPECT_EQ(mru.Items().front(), "f5");
    EXPECT_EQ(mru.Items().back(), "f10");

    mru.Clear();
    mru.AddRecent("/Data/a.json");
    // Paths are compared case-sensitively, so both spellings stay as separate entries.
    mru.AddRecent("/data/a.json");
    EXPECT_THAT(mru.Items(), ElementsAre("/Data/a.json", "/data/a.json"));
}

TEST(Mru, LoadsThroughAddRecent) {
    // Each item goes through AddRecent, so the repeated "a" moves after "b".
    EXPECT_THAT(mruOf(R"(["a", "b", "a", "c"])"), ElementsAre("b", "a", "c"));
    // Numbers and booleans become text. Null, arrays and objects are skipped.
    EXPECT_THAT(mruOf(R"(["x", null, 7, [], {}, false, "y"])"),
                ElementsAre("x", "7", "False", "y"));
    std::string many = "[";
    for (int i = 1; i <= 30; ++i) {
        // Builds ["p1","p2",...,"p30"], with commas only before the second and later items.
        many += (i > 1 ? ",\"p" : "\"p") + std::to_string(i) + "\"";
    }
    const std::vector<std::string> loaded = mruOf(many + "]");
    ASSERT_EQ(loaded.size(), 21u);
    // Of 30 distinct paths the last 21 are kept: p10 to p30.
    EXPECT_EQ(loaded.front(), "p10");
}

TEST(Mru, NonArrayLeavesTheListAsItWas) {
    for (std::string_view json : {"{}", "5", "\"a\"", "null"}) {
        SCOPED_TRACE(json);
        TMru mru;
        mru.AddRecent("kept");
        // A parsed value that is not an array changes nothing, and neither does a null pointer
        // below.
        mru.LoadFromJson(ParseJson(json).get());
        EXPECT_THAT(mru.Items(), ElementsAre("kept"));
    }
    TMru mru;
    mru.LoadFromJson(nullptr);
    EXPECT_TRUE(mru.Items().empty());
}

TEST_F(SettingsFileTest, MruThatIsNotAnArrayGivesAnEmptyList) {
    // A fresh settings object starts with an empty list. Since a non-array leaves the list
    // unchanged, the list stays empty.
    EXPECT_TRUE(ReadText(R"({"mruJson": {"a": "b"}})").mruJson.Items().empty());
    EXPECT_TRUE(ReadText(R"({"mruJson": 5})").mruJson.Items().empty());
}

TEST_F(SettingsFileTest, RemoveObsoleteKeepsExistingFilesInOrder) {
    const fs::path file = Dir() / "file.json";
    WriteFileText(file, "{}");
    fs::create_directory(Dir() / "folder");
    // One link leads to a file, one to a folder, and one to a path that does not exist.
    fs::create_symlink(file, Dir() / "link-to-file");
    fs::create_symlink(Dir() / "folder", Dir() / "link-to-folder");
    fs::create_symlink(Dir() / "missing", Dir() / "dangling");

    TMru mru;
    for (const char* name :
         {"link-to-file", "missing.json", "folder", "file.json", "link-to-folder", "dangling"}) {
        mru.AddRecent((Dir() / name).string());
    }
    // Only entries that lead to an existing regular file stay, directly or through a link, and in
    // their old order. Folders, the link to a folder, the dangling link and the missing path go.
    mru.RemoveObsolete();
    EXPECT_THAT(mru.Items(),
                ElementsAre((Dir() / "link-to-file").string(), (Dir() / "file.json").string()));

    // Deleting the file leaves its link dangling, so the next call removes both entries.
    fs::remove(file);
    mru.RemoveObsolete();
    EXPECT_TRUE(mru.Items().empty());
}

} // namespace
} // namespace qn
