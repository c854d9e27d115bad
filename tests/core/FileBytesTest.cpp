// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileBytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestFiles.h"

namespace qn {
namespace {

namespace fs = std::filesystem;
using detail::FileSystemCalls;
using detail::RealFileSystemCalls;
using detail::ScopedFileSystemCalls;
using test::ReadFileText;
using test::TempFolder;
using test::WriteFileText;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::ThrowsMessage;

constexpr fs::perms kOwnerRwGroupR =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read; // 0640

/// Runs in a fresh folder holding "doc.json" ("old content", mode 0640).
class ReplaceFileContentTest : public testing::Test {
protected:
    void SetUp() override {
        WriteFileText(Doc(), "old content");
        fs::permissions(Doc(), kOwnerRwGroupR);
    }

    [[nodiscard]] const fs::path& Dir() const { return m_dir; }
    [[nodiscard]] std::string Doc() const { return (m_dir / "doc.json").string(); }
    [[nodiscard]] std::vector<std::string> FilesInDir() const { return m_folder.Names(); }
    /// The old document, untouched, and nothing else in the folder.
    void ExpectOldDocumentOnly() const {
        EXPECT_EQ(ReadFileText(Doc()), "old content");
        EXPECT_EQ(fs::status(Doc()).permissions(), kOwnerRwGroupR);
        EXPECT_THAT(FilesInDir(), ElementsAre("doc.json"));
    }

private:
    TempFolder m_folder{"qn-filebytes"};
    const fs::path& m_dir = m_folder.Path();
};

TEST_F(ReplaceFileContentTest, ReplacesTheContentAndKeepsPermissions) {
    ReplaceFileContent(Doc(), "{\"new\": true}");
    EXPECT_EQ(ReadFileText(Doc()), "{\"new\": true}");
    EXPECT_EQ(fs::status(Doc()).permissions(), kOwnerRwGroupR);
    EXPECT_THAT(FilesInDir(), ElementsAre("doc.json"));

    ReplaceFileContent(Doc(), "");
    EXPECT_EQ(fs::file_size(Doc()), 0u);

    const std::string fresh = (Dir() / "fresh.json").string();
    ReplaceFileContent(fresh, "[]");
    EXPECT_EQ(ReadFileText(fresh), "[]");
}

TEST_F(ReplaceFileContentTest, KeepsOwnerAndGroupWhereAllowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can hand a file to another owner";
    }
    ASSERT_EQ(::chown(Doc().c_str(), 4242, 4343), 0);
    ReplaceFileContent(Doc(), "new");
    struct stat info {};
    ASSERT_EQ(::stat(Doc().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4242u);
    EXPECT_EQ(info.st_gid, 4343u);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // A user who may not give the file away still saves it.
    FileSystemCalls calls = RealFileSystemCalls();
    calls.fchown = [](int, uid_t, gid_t) {
        errno = EPERM;
        return -1;
    };
    const ScopedFileSystemCalls scoped(calls);
    ReplaceFileContent(Doc(), "newer");
    EXPECT_EQ(ReadFileText(Doc()), "newer");
    EXPECT_EQ(fs::status(Doc()).permissions(), kOwnerRwGroupR);
}

// Each step of a save fails in turn; the old file must survive every one.
TEST_F(ReplaceFileContentTest, AFailingStepKeepsTheOldFileAndRemovesTheTemporaryFile) {
    struct Case {
        const char* step;
        void (*breakStep)(FileSystemCalls&);
        const char* cause;
    };
    const Case kCases[] = {
        {"create",
         [](FileSystemCalls& c) {
             c.open = [](const char*, int, mode_t) {
                 errno = EMFILE;
                 return -1;
             };
         },
         "cannot create a temporary file in its folder: Too many open files"},
        {"chmod",
         [](FileSystemCalls& c) {
             c.fchmod = [](int, mode_t) {
                 errno = EROFS;
                 return -1;
             };
         },
         "cannot keep its permissions: Read-only file system"},
        {"write after a part went out",
         [](FileSystemCalls& c) {
             c.write = [](int fd, const void* data, std::size_t size) -> ssize_t {
                 if (size > 4) {
                     return ::write(fd, data, 4);
                 }
                 errno = ENOSPC;
                 return -1;
             };
         },
         "cannot write the temporary file: No space left on device"},
        {"fsync",
         [](FileSystemCalls& c) {
             c.fsync = [](int) {
                 errno = EIO;
                 return -1;
             };
         },
         "cannot flush the temporary file to disk: Input/output error"},
        {"close",
         [](FileSystemCalls& c) {
             c.close = [](int fd) {
                 ::close(fd);
                 errno = EDQUOT;
                 return -1;
             };
         },
         "cannot close the temporary file: Disk quota exceeded"},
        {"rename",
         [](FileSystemCalls& c) {
             c.rename = [](const char*, const char*) {
                 errno = EXDEV;
                 return -1;
             };
         },
         "cannot replace it with the temporary file: Invalid cross-device link"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.step);
        FileSystemCalls calls = RealFileSystemCalls();
        c.breakStep(calls);
        const ScopedFileSystemCalls scoped(calls);
        // 0600 makes the permission step run.
        fs::permissions(Doc(), fs::perms::owner_read | fs::perms::owner_write);
        const std::string expected = "Could not write \"" + Doc() + "\": " + c.cause;
        EXPECT_THAT([&] { ReplaceFileContent(Doc(), std::string(100, 'n')); },
                    ThrowsMessage<std::runtime_error>(expected));
        EXPECT_EQ(ReadFileText(Doc()), "old content");
        EXPECT_EQ(fs::status(Doc()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_THAT(FilesInDir(), ElementsAre("doc.json"));
    }
}

TEST_F(ReplaceFileContentTest, ShortAndInterruptedWritesStillWriteEverything) {
    FileSystemCalls calls = RealFileSystemCalls();
    calls.write = [](int fd, const void* data, std::size_t size) -> ssize_t {
        static int call = 0;
        if (++call % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return ::write(fd, data, std::min<std::size_t>(size, 7));
    };
    const ScopedFileSystemCalls scoped(calls);
    std::string bytes;
    for (int i = 0; i < 100; ++i) {
        bytes += std::to_string(i) + ",";
    }
    ReplaceFileContent(Doc(), bytes);
    EXPECT_EQ(ReadFileText(Doc()), bytes);
}

TEST_F(ReplaceFileContentTest, ContentInPiecesIsWrittenInOrderAndAThrowingProducerKeepsTheOldFile) {
    ReplaceFileContent(Doc(), [](const TContentSink& sink) {
        sink("[1,");
        sink("");
        sink("2]");
    });
    EXPECT_EQ(ReadFileText(Doc()), "[1,2]");

    WriteFileText(Doc(), "old content");
    EXPECT_THAT(
        [&] {
            ReplaceFileContent(Doc(), [](const TContentSink& sink) {
                sink("half of it");
                throw std::invalid_argument("generation failed");
            });
        },
        ThrowsMessage<std::invalid_argument>("generation failed"));
    ExpectOldDocumentOnly();
}

TEST_F(ReplaceFileContentTest, TheScopedCallsArePutBack) {
    {
        FileSystemCalls calls = RealFileSystemCalls();
        calls.rename = [](const char*, const char*) {
            errno = EIO;
            return -1;
        };
        const ScopedFileSystemCalls scoped(calls);
        EXPECT_THROW(ReplaceFileContent(Doc(), "new"), std::runtime_error);
    }
    ReplaceFileContent(Doc(), "new");
    EXPECT_EQ(ReadFileText(Doc()), "new");
}

TEST_F(ReplaceFileContentTest, ReadOnlyFolderFailsAndKeepsTheOldFile) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    fs::permissions(Dir(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THAT(
        [&] { ReplaceFileContent(Doc(), "new"); },
        ThrowsMessage<std::runtime_error>(AllOf(HasSubstr(Doc()), HasSubstr("Permission denied"))));
    fs::permissions(Dir(), fs::perms::owner_all);
    ExpectOldDocumentOnly();
}

TEST_F(ReplaceFileContentTest, SavesThroughSymbolicLinks) {
    // link -> sub/middle -> ../doc.json: relative links are taken from their own folder.
    fs::create_directory(Dir() / "sub");
    fs::create_symlink("../doc.json", Dir() / "sub" / "middle");
    fs::create_symlink("sub/middle", Dir() / "link");
    ReplaceFileContent((Dir() / "link").string(), "through the link");
    EXPECT_TRUE(fs::is_symlink(Dir() / "link"));
    EXPECT_TRUE(fs::is_symlink(Dir() / "sub" / "middle"));
    EXPECT_EQ(ReadFileText(Doc()), "through the link");
    EXPECT_EQ(fs::status(Doc()).permissions(), kOwnerRwGroupR);
    EXPECT_THAT(FilesInDir(), ElementsAre("doc.json", "link", "sub"));
    EXPECT_EQ(fs::directory_iterator(Dir() / "sub")->path().filename(), "middle");

    // A dangling link makes the file it names.
    fs::create_symlink(Dir() / "sub" / "new.json", Dir() / "dangling");
    ReplaceFileContent((Dir() / "dangling").string(), "created");
    EXPECT_TRUE(fs::is_symlink(Dir() / "dangling"));
    EXPECT_EQ(ReadFileText(Dir() / "sub" / "new.json"), "created");
}

TEST_F(ReplaceFileContentTest, RefusesWhatCannotBeReplacedByTheFile) {
    fs::create_symlink("loop-b", Dir() / "loop-a");
    fs::create_symlink("loop-a", Dir() / "loop-b");
    fs::create_directory(Dir() / "folder");
    WriteFileText(Dir() / "folder" / "inside", "kept");
    ASSERT_EQ(::mkfifo((Dir() / "pipe").c_str(), 0600), 0);
    fs::create_symlink("pipe", Dir() / "to-pipe");
    struct Case {
        const char* name;
        const char* cause;
    };
    const Case kCases[] = {
        {"loop-a", "Too many levels of symbolic links"},
        {"folder", "it is a folder"},
        {"to-pipe", "it is not a regular file"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = (Dir() / c.name).string();
        EXPECT_THAT([&] { ReplaceFileContent(path, "new"); },
                    ThrowsMessage<std::runtime_error>(
                        AllOf(HasSubstr("\"" + path + "\""), HasSubstr(c.cause))));
    }
    EXPECT_EQ(ReadFileText(Dir() / "folder" / "inside"), "kept");
    EXPECT_TRUE(fs::is_fifo(Dir() / "pipe"));
    EXPECT_THAT(FilesInDir(),
                ElementsAre("doc.json", "folder", "loop-a", "loop-b", "pipe", "to-pipe"));
}

TEST_F(ReplaceFileContentTest, AMissingFolderIsCreatedOnlyWhenAsked) {
    const fs::path nested = Dir() / "a" / "b" / "doc.json";
    EXPECT_THAT([&] { ReplaceFileContent(nested.string(), "new"); },
                ThrowsMessage<std::runtime_error>(
                    "Could not write \"" + nested.string() + "\": its folder \"" +
                    nested.parent_path().string() + "\" does not exist"));
    EXPECT_FALSE(fs::exists(Dir() / "a"));

    ReplaceFileContent(nested.string(), "new", TMissingFolder::create);
    EXPECT_EQ(ReadFileText(nested), "new");

    // A dangling link into a missing folder: the folder of the target is made.
    fs::create_symlink("c/d/target.json", Dir() / "link");
    ReplaceFileContent((Dir() / "link").string(), "linked", TMissingFolder::create);
    EXPECT_EQ(ReadFileText(Dir() / "c" / "d" / "target.json"), "linked");

    // A file where a folder should be cannot be worked around.
    const std::string underFile = (fs::path(Doc()) / "x.json").string();
    EXPECT_THAT([&] { ReplaceFileContent(underFile, "new", TMissingFolder::create); },
                ThrowsMessage<std::runtime_error>(HasSubstr(underFile)));
    EXPECT_EQ(ReadFileText(Doc()), "old content");
}

TEST_F(ReplaceFileContentTest, APathWithoutAFolderIsInTheWorkingFolder) {
    const fs::path previous = fs::current_path();
    fs::current_path(Dir());
    ReplaceFileContent("doc.json", "relative", TMissingFolder::create);
    ReplaceFileContent("other.json", "made");
    fs::current_path(previous);
    EXPECT_EQ(ReadFileText(Doc()), "relative");
    EXPECT_EQ(ReadFileText(Dir() / "other.json"), "made");
    EXPECT_THAT(FilesInDir(), ElementsAre("doc.json", "other.json"));
}

} // namespace
} // namespace qn

TEST(ReleaseTextPrefix, ZeroesOnlyWholeHugePagesBeforeTheLimit) {
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    std::string text(6 * kHuge, 'x');
    const std::size_t upTo = 3 * kHuge + kHuge / 2;
    qn::ReleaseTextPrefix(text, upTo);
    const auto start = reinterpret_cast<std::uintptr_t>(text.data());
    const std::size_t firstPage = (kHuge - start % kHuge) % kHuge; // the first whole one
    const std::size_t releasedEnd = (start + upTo) / kHuge * kHuge - start;
    ASSERT_LT(firstPage, releasedEnd);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool released = i >= firstPage && i < releasedEnd;
        ASSERT_EQ(text[i], released ? '\0' : 'x') << "byte " << i;
    }
}
