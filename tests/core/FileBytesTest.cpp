// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileBytes.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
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
using testing::MatchesRegex;
using testing::StartsWith;
using testing::ThrowsMessage;

constexpr fs::perms kOwnerRwGroupR =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read; // 0640
// The ACLs are read and written directly as these extended attributes, in the byte layout that
// AclAttribute builds.
constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kDefaultAcl = "system.posix_acl_default";
constexpr const char* kNeedsRoot = "only root can act as another user or give files away";
/// The user and group "nobody" and "nogroup".
constexpr uid_t kNobody = 65534;

/// The ways a save can go: through an unnamed temporary file, through a named one (where
/// the file system has no unnamed files), or in place (a file with another hard link).
enum class Way { unnamed, named, inPlace };
// kRenamingWays leaves out in place: those saves replace the file by renaming a temporary file
// over it.
constexpr Way kWays[] = {Way::unnamed, Way::named, Way::inPlace};
constexpr Way kRenamingWays[] = {Way::unnamed, Way::named};

const char* NameOf(Way way) {
    switch (way) {
    case Way::unnamed:
        return "unnamed temporary file";
    case Way::named:
        return "named temporary file";
    case Way::inPlace:
        return "in place";
    }
    // This is reached only for a value outside the three enumerators.
    return "";
}

/// The real calls, except that the file system has no unnamed files.
FileSystemCalls WithoutUnnamedFiles() {
    FileSystemCalls calls = RealFileSystemCalls();
    calls.open = [](const char* path, int flags, mode_t mode) {
        // On Linux, O_TMPFILE includes the O_DIRECTORY bit, so the whole mask is compared. Testing
        // any single bit would also catch plain directory opens.
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return ::open(path, flags, mode);
    };
    return calls;
}

/// The calls a save takes `way` with (in place needs a hard link besides).
FileSystemCalls CallsFor(Way way) {
    // Both the unnamed and the in-place ways use the real calls. In place differs only by the
    // extra hard link that PrepareFor makes.
    return way == Way::named ? WithoutUnnamedFiles() : RealFileSystemCalls();
}

struct stat StatusOf(const std::string& path) {
    struct stat info {};
    // A failed stat is recorded as a test failure, but a zeroed struct is still returned so the
    // caller can go on.
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

mode_t ModeOf(const std::string& path) {
    // The 07777 mask keeps the permission, set-user-ID, set-group-ID and sticky bits, and drops
    // the file type bits.
    return StatusOf(path).st_mode & 07777;
}

/// The value of an extended attribute; "<none>" when the file has none of that name.
std::string AttributeOf(const std::string& path, const char* name) {
    std::string value(4096, '\0');
    const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (size < 0) {
        return "<none>";
    }
    value.resize(static_cast<std::size_t>(size));
    return value;
}

/// An ACL as the file system keeps it in an extended attribute: version 2, then each entry
/// as tag, permissions and id, little-endian.
std::string AclAttribute(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
    std::string value;
    // Writes the low `bytes` bytes of a number, least significant first; for example put(2, 4)
    // appends 02 00 00 00.
    const auto put = [&value](std::uint32_t number, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            value += static_cast<char>((number >> (8 * i)) & 0xff);
        }
    };
    put(2, 4);
    for (const auto& [tag, permissions, id] : entries) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    }
    return value;
}

// kNoId fills the id field of the entries that name no particular user or group.
constexpr std::uint32_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10,
                        kOther = 0x20, kNoId = 0xffffffff;

/// Runs `work` in a child process as the user and group "nobody" and gives back what it
/// returned, or "threw: " and the message of what it threw.
std::string AsNobody(const std::function<std::string()>& work) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        // The groups are dropped while still root, and setgid must come before setuid, because
        // after setuid the process may no longer change its group. If any step fails, the work
        // does not run and this text is returned instead.
        std::string result = "cannot become nobody";
        if (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0) {
            try {
                result = work();
            } catch (const std::exception& e) {
                result = std::string("threw: ") + e.what();
            }
        }
        // The loop resends the remainder after a short write and gives up on an error, so the
        // parent still gets whatever went out.
        for (std::size_t done = 0; done < result.size();) {
            const ssize_t written = ::write(pipeFds[1], result.data() + done, result.size() - done);
            if (written <= 0) {
                break;
            }
            done += static_cast<std::size_t>(written);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buffer[4096];
    // End of file arrives only once every write end is closed. The parent closed its own above,
    // and the child's closes when it exits.
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        result.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child always ends with _exit(0), so any other status means it crashed or was killed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return result;
}

/// Runs in a fresh folder holding "doc.json" ("old content", mode 0640).
class ReplaceFileContentTest : public testing::Test {
protected:
    void SetUp() override {
        WriteFileText(Doc(), "old content");
        // The mode is set explicitly because the umask may have trimmed what WriteFileText
        // created.
        fs::permissions(Doc(), kOwnerRwGroupR);
    }

    [[nodiscard]] const fs::path& Dir() const { return m_dir; }
    [[nodiscard]] std::string Doc() const { return (m_dir / "doc.json").string(); }
    [[nodiscard]] std::string Link() const { return (m_dir / "link.json").string(); }
    [[nodiscard]] std::vector<std::string> FilesInDir() const { return m_folder.Names(); }
    /// The old document, untouched, and nothing else in the folder.
    void ExpectOldDocumentOnly() const {
        EXPECT_EQ(ReadFileText(Doc()), "old content");
        EXPECT_EQ(fs::status(Doc()).permissions(), kOwnerRwGroupR);
        EXPECT_THAT(FilesInDir(), ElementsAre("doc.json"));
    }
    /// Gives "doc.json" the hard link "link.json" where the save goes in place; the names
    /// in the folder then.
    std::vector<std::string> PrepareFor(Way way) const {
        // The link is made only once, so several in-place rounds in one test share it. The
        // renaming ways remove it so that the file has a single link again; fs::remove on a
        // missing path just returns false.
        if (way == Way::inPlace) {
            if (!fs::exists(Link())) {
                fs::create_hard_link(Doc(), Link());
            }
            return {"doc.json", "link.json"};
        }
        fs::remove(Link());
        return {"doc.json"};
    }

private:
    TempFolder m_folder{"qn-filebytes"};
    // m_folder is declared first, so it is constructed before this reference binds to its path.
    const fs::path& m_dir = m_folder.Path();
};

TEST_F(ReplaceFileContentTest, ReplacesTheContentAndKeepsPermissions) {
    ReplaceFileContent(Doc(), "{\"new\": true}");
    EXPECT_EQ(ReadFileText(Doc()), "{\"new\": true}");
    EXPECT_EQ(fs::status(Doc()).permissions(), kOwnerRwGroupR);
    EXPECT_THAT(FilesInDir(), ElementsAre("doc.json"));

    // Empty content leaves an empty file rather than failing.
    ReplaceFileContent(Doc(), "");
    EXPECT_EQ(fs::file_size(Doc()), 0u);

    const std::string fresh = (Dir() / "fresh.json").string();
    // A path that does not exist yet is created.
    ReplaceFileContent(fresh, "[]");
    EXPECT_EQ(ReadFileText(fresh), "[]");
}

TEST_F(ReplaceFileContentTest, KeepsOwnerAndGroupExactly) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << kNeedsRoot;
    }
    // The owner and group ids belong to no account in particular; only root can give a file to
    // them.
    ASSERT_EQ(::chown(Doc().c_str(), 4242, 4343), 0);
    ReplaceFileContent(Doc(), "new");
    struct stat info = StatusOf(Doc());
    EXPECT_EQ(info.st_uid, 4242u);
    EXPECT_EQ(info.st_gid, 4343u);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // A user who may not give a new file away writes the old one in place instead.
    const ino_t inode = info.st_ino;
    FileSystemCalls calls = RealFileSystemCalls();
    // When fchown fails with EPERM, the temporary file cannot take the old owner, and the test
    // expects the save to fall back to writing the old file in place.
    calls.fchown = [](int, uid_t, gid_t) {
        errno = EPERM;
        return -1;
    };
    const ScopedFileSystemCalls scoped(calls);
    ReplaceFileContent(Doc(), "newer");
    EXPECT_EQ(ReadFileText(Doc()), "newer");
    info = StatusOf(Doc());
    // The same inode number shows that the file was rewritten rather than replaced.
    EXPECT_EQ(info.st_ino, inode);
    EXPECT_EQ(info.st_uid, 4242u);
    EXPECT_EQ(info.st_gid, 4343u);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_THAT(FilesInDir(), ElementsAre("doc.json"));
}

TEST_F(ReplaceFileContentTest, ModeBitsAreKeptExactly) {
    for (const Way way : kWays) {
        SCOPED_TRACE(NameOf(way));
        PrepareFor(way);
        for (const mode_t mode :
             std::initializer_list<mode_t>{0640, 0444, 0000, 04755, 02750, 01600, 0777}) {
            SCOPED_TRACE(mode);
            ASSERT_EQ(::chmod(Doc().c_str(), mode), 0);
            const ScopedFileSystemCalls scoped(CallsFor(way));
            const std::string text = "new " + std::to_string(mode);
            // The true flag confirms writing a file that is read-only. Without it, 0444 and 0000
            // would be refused as "it is read-only".
            ReplaceFileContent(Doc(), text, {TMissingFolder::fail, true});
            EXPECT_EQ(ModeOf(Doc()), mode);
            // The mode is set to 0600 so that ReadFileText can open the file even after the 0000
            // round.
            ASSERT_EQ(::chmod(Doc().c_str(), 0600), 0); // readable by its owner to check
            EXPECT_EQ(ReadFileText(Doc()), text);
        }
    }
}

// Each step of a save fails in turn; the old file must survive every one.
TEST_F(ReplaceFileContentTest, AFailingStepKeepsTheOldFileAndRemovesTheTemporaryFile) {
    struct Case {
        const char* step;
        // Each breakStep replaces one call in a copy of the calls, so every case starts from the
        // unbroken set of its way.
        void (*breakStep)(FileSystemCalls&);
        const char* cause;
        bool unnamedOnly;
    };
    const Case kCases[] = {
        {"create",
         [](FileSystemCalls& c) {
             c.open = [](const char*, int, mode_t) {
                 errno = EMFILE;
                 return -1;
             };
         },
         "cannot create a temporary file in its folder: Too many open files", false},
        {"chmod",
         [](FileSystemCalls& c) {
             c.fchmod = [](int, mode_t) {
                 errno = EROFS;
                 return -1;
             };
         },
         "cannot keep its permissions: Read-only file system", false},
        {"write after a part went out",
         [](FileSystemCalls& c) {
             c.write = [](int fd, const void* data, std::size_t size) -> ssize_t {
                 // For the 100-byte content, 24 calls each write 4 bytes, 96 in all. The call for
                 // the last 4 bytes then fails, so the failure comes after part of the data is
                 // written.
                 if (size > 4) {
                     return ::write(fd, data, 4);
                 }
                 errno = ENOSPC;
                 return -1;
             };
         },
         "cannot write the temporary file: No space left on device", false},
        {"fsync",
         [](FileSystemCalls& c) {
             c.fsync = [](int) {
                 errno = EIO;
                 return -1;
             };
         },
         "cannot flush the temporary file to disk: Input/output error", false},
        {"close",
         [](FileSystemCalls& c) {
             c.close = [](int fd) {
                 ::close(fd);
                 errno = EDQUOT;
                 return -1;
             };
         },
         "cannot close the temporary file: Disk quota exceeded", false},
        {"rename",
         [](FileSystemCalls& c) {
             c.rename = [](const char*, const char*) {
                 errno = EXDEV;
                 return -1;
             };
         },
         "cannot replace it with the temporary file: Invalid cross-device link", false},
        {"name the unnamed file",
         [](FileSystemCalls& c) {
             // linkat is how an unnamed temporary file gets a name, so this case is run only for
             // the unnamed way.
             c.linkat = [](int, const char*, int, const char*, int) {
                 errno = EMLINK;
                 return -1;
             };
         },
         "cannot name the temporary file: Too many links", true},
    };
    for (const Way way : kRenamingWays) {
        for (const Case& c : kCases) {
            if (c.unnamedOnly && way != Way::unnamed) {
                continue;
            }
            SCOPED_TRACE(std::string(c.step) + ", " + NameOf(way));
            FileSystemCalls calls = CallsFor(way);
            c.breakStep(calls);
            const ScopedFileSystemCalls scoped(calls);
            // A mode other than the temporary file's own 0600 makes the permission step run.
            fs::permissions(Doc(), kOwnerRwGroupR);
            // Every failure is reported as the quoted path, then ": ", then the cause.
            const std::string expected = "Could not write \"" + Doc() + "\": " + c.cause;
            EXPECT_THAT([&] { ReplaceFileContent(Doc(), std::string(100, 'n')); },
                        ThrowsMessage<std::runtime_error>(expected));
            EXPECT_EQ(ReadFileText(Doc()), "old content");
            EXPECT_EQ(fs::status(Doc()).permissions(), kOwnerRwGroupR);
            // The temporary file must not be left behind, whether it was unnamed or named.
            EXPECT_THAT(FilesInDir(), ElementsAre("doc.json"));
        }
    }
}

TEST_F(ReplaceFileContentTest, ShortAndInterruptedWritesStillWriteEverything) {
    FileSystemCalls calls = RealFileSystemCalls();
    calls.write = [](int fd, const void* data, std::size_t size) -> ssize_t {
        // Each lambda has its own static counter, so every third write, pread or pwrite fails with
        // EINTR. The other calls move at most 7, 11 or 5 bytes, and the save must retry until all
        // bytes are through.
        static int call = 0;
        if (++call % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return ::write(fd, data, std::min<std::size_t>(size, 7));
    };
    calls.pread = [](int fd, void* data, std::size_t size, off_t offset) -> ssize_t {
        static int call = 0;
        if (++call % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return ::pread(fd, data, std::min<std::size_t>(size, 11), offset);
    };
    calls.pwrite = [](int fd, const void* data, std::size_t size, off_t offset) -> ssize_t {
        static int call = 0;
        if (++call % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return ::pwrite(fd, data, std::min<std::size_t>(size, 5), offset);
    };
    const ScopedFileSystemCalls scoped(calls);
    std::string bytes;
    for (int i = 0; i < 100; ++i) {
        bytes += std::to_string(i) + ",";
    }
    // The text is "0,1,...,99,", which is 10×2 + 90×3 = 290 bytes.
    ReplaceFileContent(Doc(), bytes);
    EXPECT_EQ(ReadFileText(Doc()), bytes);

    // The in-place save copies through pread and pwrite, so their short and interrupted calls are
    // exercised too.
    PrepareFor(Way::inPlace);
    ReplaceFileContent(Doc(), bytes + "in place");
    EXPECT_EQ(ReadFileText(Link()), bytes + "in place");
}

TEST_F(ReplaceFileContentTest, ContentInPiecesIsWrittenInOrderAndAThrowingProducerKeepsTheOldFile) {
    ReplaceFileContent(Doc(), [](const TContentSink& sink) {
        sink("[1,");
        // An empty piece is accepted and adds nothing.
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
    // The exception from the producer passes through unchanged, and both the file and the folder
    // are as they were.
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
        // The failed rename throws inside the scope. After the scope ends, the next save must
        // succeed with the real calls.
        EXPECT_THROW(ReplaceFileContent(Doc(), "new"), std::runtime_error);
    }
    ReplaceFileContent(Doc(), "new");
    EXPECT_EQ(ReadFileText(Doc()), "new");
}

/// An environment variable set for the object's lifetime.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name) {
        // The old value is copied, because the string getenv returns may change once setenv runs.
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    // Copying is forbidden so that no two objects restore the same variable.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so `name` must outlive the object; the tests pass string literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

/// The folder whose creations LockedFolderCalls refuse.
std::string s_lockedFolder;

/// The calls of `way` (unnamed or named), in a file system where nothing may be created in
/// s_lockedFolder, as for a user without write permission on it (root included).
FileSystemCalls LockedFolderCalls(Way way) {
    FileSystemCalls calls = CallsFor(way);
    if (way == Way::named) {
        // On the named way, unnamed files never exist (EOPNOTSUPP), and creating a file in the
        // locked folder is denied.
        calls.open = [](const char* path, int flags, mode_t mode) {
            const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
            if (unnamed || ((flags & O_CREAT) != 0 &&
                            fs::path(path).parent_path().string() == s_lockedFolder)) {
                errno = unnamed ? EOPNOTSUPP : EACCES;
                return -1;
            }
            return ::open(path, flags, mode);
        };
    } else {
        calls.open = [](const char* path, int flags, mode_t mode) {
            // An O_TMPFILE open names the folder itself, so it is compared with the folder. An
            // O_CREAT open names the new file, so its parent is compared.
            if (((flags & O_TMPFILE) == O_TMPFILE && path == s_lockedFolder) ||
                ((flags & O_CREAT) != 0 &&
                 fs::path(path).parent_path().string() == s_lockedFolder)) {
                errno = EACCES;
                return -1;
            }
            return ::open(path, flags, mode);
        };
    }
    // Linking into the locked folder is also denied, so an unnamed temporary file cannot get a
    // name there.
    calls.linkat = [](int fromFd, const char* from, int toFd, const char* to, int flags) {
        // The paths are compared as plain strings, so they must be spelled exactly as
        // Dir().string() is.
        if (fs::path(to).parent_path().string() == s_lockedFolder) {
            errno = EACCES;
            return -1;
        }
        return ::linkat(fromFd, from, toFd, to, flags);
    };
    return calls;
}

/// The regular files under `folder`, as paths relative to it, sorted.
std::vector<std::string> FilesUnder(const fs::path& folder) {
    std::vector<std::string> files;
    // Only regular files are listed, so the empty folders a save may leave in the cache do not
    // count.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(fs::relative(entry.path(), folder).string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The user may write the file but not its folder: the new text waits in the user's cache
// folder, and the file is written in place.
TEST_F(ReplaceFileContentTest, AFileInAFolderTheUserMayNotWriteIsWrittenInPlace) {
    const TempFolder cache{"qn-cache"};
    const ScopedVariable cacheHome("XDG_CACHE_HOME", cache.Path().string());
    s_lockedFolder = Dir().string();
    const ino_t inode = StatusOf(Doc()).st_ino;
    for (const Way way : kRenamingWays) {
        SCOPED_TRACE(NameOf(way));
        const ScopedFileSystemCalls scoped(LockedFolderCalls(way));
        // Each way writes its own name, so a stale text from the previous round would be caught.
        ReplaceFileContent(Doc(), NameOf(way));
        EXPECT_EQ(ReadFileText(Doc()), NameOf(way));
        EXPECT_EQ(StatusOf(Doc()).st_ino, inode);
        EXPECT_EQ(ModeOf(Doc()), 0640u);
        EXPECT_THAT(FilesInDir(), ElementsAre("doc.json"));
        // After a save that succeeds, nothing is left in the cache folder.
        EXPECT_THAT(FilesUnder(cache.Path()), ElementsAre());
    }

    const ScopedFileSystemCalls locked(LockedFolderCalls(Way::unnamed));
    // A new file cannot be made there.
    const std::string fresh = (Dir() / "fresh.json").string();
    // Writing in place needs an existing file. A missing one has to be created in the folder,
    // which is locked.
    EXPECT_THAT([&] { ReplaceFileContent(fresh, "new"); },
                ThrowsMessage<std::runtime_error>(
                    "Could not write \"" + fresh +
                    "\": cannot create a temporary file in its folder: Permission denied"));

    // A failure halfway keeps the new text in the cache folder, where the error and the
    // next look for rescue files find it.
    FileSystemCalls failing = LockedFolderCalls(Way::unnamed);
    // With ftruncate failing after the in-place write has started, the file may be half written,
    // so the whole new text must be kept.
    failing.ftruncate = [](int, off_t) {
        errno = EIO;
        return -1;
    };
    const ScopedFileSystemCalls scoped(failing);
    std::string message;
    try {
        ReplaceFileContent(Doc(), "kept aside");
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    const std::vector<std::string> rescues = FindRescueCopies(Doc());
    ASSERT_EQ(rescues.size(), 1u);
    EXPECT_THAT(rescues[0], StartsWith(cache.Path().string() + "/quillnode/rescue/"));
    EXPECT_THAT(message, HasSubstr("its full new text is in \"" + rescues[0] + "\""));
    EXPECT_EQ(ReadFileText(rescues[0]), "kept aside");
    // Only the owner may read the rescue copy (0600).
    EXPECT_EQ(ModeOf(rescues[0]), 0600u);
    EXPECT_THAT(FilesInDir(), ElementsAre("doc.json"));
}

// Without root, the same through the folder's real permissions.
TEST_F(ReplaceFileContentTest, AReadOnlyFolderStillSavesItsWritableFile) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    const TempFolder cache{"qn-cache"};
    const ScopedVariable cacheHome("XDG_CACHE_HOME", cache.Path().string());
    // The folder becomes readable and searchable but not writable for its owner, so nothing can be
    // created in it.
    fs::permissions(Dir(), fs::perms::owner_read | fs::perms::owner_exec);
    ReplaceFileContent(Doc(), "new");
    EXPECT_THAT([&] { ReplaceFileContent((Dir() / "fresh.json").string(), "new"); },
                ThrowsMessage<std::runtime_error>(HasSubstr("Permission denied")));
    // Write permission is given back before the checks, so the folder can be listed and later
    // removed.
    fs::permissions(Dir(), fs::perms::owner_all);
    EXPECT_EQ(ReadFileText(Doc()), "new");
    EXPECT_THAT(FilesInDir(), ElementsAre("doc.json"));
}

TEST_F(ReplaceFileContentTest, SavesThroughSymbolicLinks) {
    // link -> sub/middle -> ../doc.json: relative links are taken from their own folder.
    fs::create_directory(Dir() / "sub");
    // The relative target "../doc.json" is resolved from sub/, the folder of the link, not from
    // the working folder.
    fs::create_symlink("../doc.json", Dir() / "sub" / "middle");
    fs::create_symlink("sub/middle", Dir() / "link");
    ReplaceFileContent((Dir() / "link").string(), "through the link");
    EXPECT_TRUE(fs::is_symlink(Dir() / "link"));
    EXPECT_TRUE(fs::is_symlink(Dir() / "sub" / "middle"));
    EXPECT_EQ(ReadFileText(Doc()), "through the link");
    EXPECT_EQ(fs::status(Doc()).permissions(), kOwnerRwGroupR);
    // Both links stay links; the save wrote through them to doc.json.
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
    // to-pipe leads to a FIFO, so following the link still ends at something other than a regular
    // file.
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
    // Nothing inside the folder, and no special file, is changed by a refused save.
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
    // The refusal happens before any folder is made.
    EXPECT_FALSE(fs::exists(Dir() / "a"));

    // TMissingFolder::create makes both a/ and a/b/.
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
    // The working folder is restored before the checks, so that a failed check does not leave
    // later tests running from the wrong place.
    fs::current_path(previous);
    EXPECT_EQ(ReadFileText(Doc()), "relative");
    EXPECT_EQ(ReadFileText(Dir() / "other.json"), "made");
    EXPECT_THAT(FilesInDir(), ElementsAre("doc.json", "other.json"));
}

// The write access check decides before anything is written; the system's answer is
// injected where only another user or file system would give it.
TEST_F(ReplaceFileContentTest, WriteAccessDecidesWhatASaveMayDo) {
    // The value is static because the captureless lambda below cannot capture it.
    static int s_accessError = 0;
    fs::create_directory(Dir() / "folder");
    ASSERT_EQ(::mkfifo((Dir() / "pipe").c_str(), 0600), 0);
    fs::create_symlink("loop", Dir() / "loop");
    WriteFileText(Dir() / "readonly.json", "old content");
    ASSERT_EQ(::chmod((Dir() / "readonly.json").c_str(), 0444), 0);
    WriteFileText(Dir() / "theirs.json", "old content");
    const bool root = ::geteuid() == 0;
    if (root) {
        // Only root can give this file to user 4242, so the rootOnly case is run only as root.
        ASSERT_EQ(::chown((Dir() / "theirs.json").c_str(), 4242, 4242), 0);
    }
    struct Case {
        const char* name;
        int error; ///< what the access check says; 0: the real check
        TWriteAccess access;
        const char* reason;
        const char* refusal; ///< why a save is refused; none: not tried here
        bool rootOnly;
    };
    // EACCES on the user's own file means read-only. EACCES on another user's file means denied.
    // EROFS and ETXTBSY are denied with their own text. A folder, a FIFO and a loop are denied
    // whatever the access check says.
    const Case kCases[] = {
        {"fresh.json", 0, TWriteAccess::missing, "", nullptr, false},
        {"doc.json", 0, TWriteAccess::writable, "", nullptr, false},
        {"readonly.json", 0, TWriteAccess::readOnly, "", "it is read-only", false},
        {"doc.json", EACCES, TWriteAccess::readOnly, "", "it is read-only", false},
        {"doc.json", EROFS, TWriteAccess::denied, "Read-only file system", "Read-only file system",
         false},
        {"doc.json", ETXTBSY, TWriteAccess::denied, "Text file busy", "Text file busy", false},
        {"theirs.json", EACCES, TWriteAccess::denied, "Permission denied", "Permission denied",
         true},
        {"folder", 0, TWriteAccess::denied, "it is a folder", nullptr, false},
        {"pipe", 0, TWriteAccess::denied, "it is not a regular file", nullptr, false},
        {"loop", 0, TWriteAccess::denied, "Too many levels of symbolic links", nullptr, false},
    };
    for (const Case& c : kCases) {
        if (c.rootOnly && !root) {
            continue;
        }
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.error));
        const std::string path = (Dir() / c.name).string();
        FileSystemCalls calls = RealFileSystemCalls();
        if (c.error != 0) {
            s_accessError = c.error;
            calls.faccessat = [](int, const char*, int, int) {
                errno = s_accessError;
                return -1;
            };
        }
        const ScopedFileSystemCalls scoped(calls);
        const TSaveTarget target = ProbeSaveTarget(path);
        EXPECT_EQ(target.access, c.access);
        EXPECT_EQ(target.reason, c.reason);
        // The probe's stamp must match a fresh FileStampOf, also for a missing file or a non-file.
        EXPECT_EQ(target.stamp, FileStampOf(path));
        if (c.refusal != nullptr) {
            bool produced = false;
            EXPECT_THAT(
                [&] {
                    ReplaceFileContent(path, [&produced](const TContentSink&) { produced = true; });
                },
                ThrowsMessage<std::runtime_error>("Could not write \"" + path +
                                                  "\": " + c.refusal));
            // The refusal happens before the content producer runs, so nothing is generated for
            // nothing.
            EXPECT_FALSE(produced);
            EXPECT_EQ(ReadFileText(path), "old content");
        }
    }
    EXPECT_THAT(FilesInDir(),
                ElementsAre("doc.json", "folder", "loop", "pipe", "readonly.json", "theirs.json"));
}

TEST_F(ReplaceFileContentTest, AReadOnlyFileIsWrittenOnlyWhenTheUserConfirmsAndStaysReadOnly) {
    ASSERT_EQ(::chmod(Doc().c_str(), 0444), 0);
    for (const Way way : kWays) {
        SCOPED_TRACE(NameOf(way));
        const std::vector<std::string> names = PrepareFor(way);
        const ScopedFileSystemCalls scoped(CallsFor(way));
        EXPECT_THAT([&] { ReplaceFileContent(Doc(), "new"); },
                    ThrowsMessage<std::runtime_error>("Could not write \"" + Doc() +
                                                      "\": it is read-only"));
        EXPECT_EQ(ReadFileText(Doc()), "old content");
        // Once confirmed, the file is written and keeps its 0444 mode.
        ReplaceFileContent(Doc(), "confirmed", {TMissingFolder::fail, true});
        EXPECT_EQ(ReadFileText(Doc()), "confirmed");
        EXPECT_EQ(ModeOf(Doc()), 0444u);
        EXPECT_EQ(FilesInDir(), names);
        // The file is made writable to restore the old text for the next way, then read-only
        // again.
        ASSERT_EQ(::chmod(Doc().c_str(), 0644), 0);
        WriteFileText(Doc(), "old content");
        ASSERT_EQ(::chmod(Doc().c_str(), 0444), 0);
    }
}

// A user who may write the folder but not the file once replaced it through a rename
// and so took it over.
TEST_F(ReplaceFileContentTest, AnotherUsersFileIsNeverReplacedThroughItsFolder) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << kNeedsRoot;
    }
    // The folder is world-writable, so nobody could create a file and rename it over doc.json.
    ASSERT_EQ(::chmod(Dir().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(Doc().c_str(), 0644), 0);
    const std::string path = Doc();
    // The probe and the save run as nobody, who may write the folder but not the file owned by
    // root.
    const std::string result = AsNobody([&path] {
        const TSaveTarget target = ProbeSaveTarget(path);
        std::string seen = target.access == TWriteAccess::denied ? "denied: " : "not denied: ";
        seen += target.reason + "; ";
        try {
            ReplaceFileContent(path, "taken over");
            seen += "saved";
        } catch (const std::runtime_error& e) {
            seen += e.what();
        }
        return seen;
    });
    EXPECT_EQ(result,
              "denied: Permission denied; Could not write \"" + path + "\": Permission denied");
    EXPECT_EQ(ReadFileText(Doc()), "old content");
    // The owner is still root, so the file was not replaced by a file of nobody's.
    EXPECT_EQ(StatusOf(Doc()).st_uid, 0u);
    EXPECT_THAT(FilesInDir(), ElementsAre("doc.json"));
}

// A member of the file's group may write it but not give a new file its owner.
TEST_F(ReplaceFileContentTest, AFileWhoseOwnerCannotBeKeptIsWrittenInPlace) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << kNeedsRoot;
    }
    ASSERT_EQ(::chmod(Dir().c_str(), 0777), 0);
    // Root owns the file, and nobody writes it through its group, with mode 0664.
    ASSERT_EQ(::chown(Doc().c_str(), 0, kNobody), 0);
    ASSERT_EQ(::chmod(Doc().c_str(), 0664), 0);
    const ino_t inode = StatusOf(Doc()).st_ino;
    const std::string path = Doc();
    const std::string result = AsNobody([&path] {
        if (ProbeSaveTarget(path).access != TWriteAccess::writable) {
            return std::string("not writable");
        }
        const TFileStamp stamp = ReplaceFileContent(path, "by a member of the group");
        // The returned stamp must describe the file as it is after the save.
        return stamp == FileStampOf(path) ? std::string("saved") : std::string("wrong stamp");
    });
    EXPECT_EQ(result, "saved");
    EXPECT_EQ(ReadFileText(Doc()), "by a member of the group");
    const struct stat info = StatusOf(Doc());
    EXPECT_EQ(info.st_ino, inode);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_gid, kNobody);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
    EXPECT_THAT(FilesInDir(), ElementsAre("doc.json"));
}

// A user who is not root writes a read-only file of their own in place only by making it
// writable for a moment, and a write of theirs clears the set-ID bits.
TEST_F(ReplaceFileContentTest, AUsersOwnFileWrittenInPlaceKeepsItsModeExactly) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << kNeedsRoot;
    }
    ASSERT_EQ(::chmod(Dir().c_str(), 0777), 0);
    ASSERT_EQ(::chown(Doc().c_str(), kNobody, kNobody), 0);
    // The hard link forces the in-place way, whatever the folder permits.
    fs::create_hard_link(Doc(), Link());
    const ino_t inode = StatusOf(Doc()).st_ino;
    const std::string path = Doc();
    // 0444 is read-only for its owner. 06755 has both set-ID bits, which a write by someone other
    // than root clears; both must come back exactly.
    for (const mode_t mode : std::initializer_list<mode_t>{0444, 06755}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(Doc().c_str(), mode), 0);
        const std::string result = AsNobody([&path] {
            // The process id makes each round's text different from the last.
            ReplaceFileContent(path, "by its owner " + std::to_string(::getpid()),
                               {TMissingFolder::fail, true});
            return std::string("saved");
        });
        EXPECT_EQ(result, "saved");
        EXPECT_THAT(ReadFileText(Link()), HasSubstr("by its owner"));
        const struct stat info = StatusOf(Doc());
        EXPECT_EQ(info.st_ino, inode);
        EXPECT_EQ(info.st_uid, kNobody);
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_THAT(FilesInDir(), ElementsAre("doc.json", "link.json"));
    }
}

// Both the user attribute and the access ACL must survive every way of saving.
TEST_F(ReplaceFileContentTest, ExtendedAttributesAndTheAccessAclAreKept) {
    // user::rw-, user:nobody:rw-, group::r--, mask::rw-, other::---
    const std::string acl = AclAttribute({{kUserObj, 6, kNoId},
                                          {kUser, 6, kNobody},
                                          {kGroupObj, 4, kNoId},
                                          {kMask, 6, kNoId},
                                          {kOther, 0, kNoId}});
    if (::setxattr(Doc().c_str(), "user.origin", "keep me", 7, 0) != 0 ||
        ::setxattr(Doc().c_str(), kAccessAcl, acl.data(), acl.size(), 0) != 0) {
        GTEST_SKIP() << "the file system here keeps no user attributes or ACLs";
    }
    // With an ACL that has a mask entry, the group bits of the mode show the mask (rw), hence 0660
    // rather than 0640.
    ASSERT_EQ(ModeOf(Doc()), 0660u); // the group bits are the mask's
    for (const Way way : kWays) {
        SCOPED_TRACE(NameOf(way));
        const std::vector<std::string> names = PrepareFor(way);
        const ScopedFileSystemCalls scoped(CallsFor(way));
        ReplaceFileContent(Doc(), "new");
        EXPECT_EQ(ReadFileText(Doc()), "new");
        EXPECT_EQ(AttributeOf(Doc(), "user.origin"), "keep me");
        EXPECT_EQ(AttributeOf(Doc(), kAccessAcl), acl);
        EXPECT_EQ(ModeOf(Doc()), 0660u);
        EXPECT_EQ(FilesInDir(), names);
    }
}

TEST_F(ReplaceFileContentTest,
       AnAttributeThatCannotBeKeptFailsTheSaveUnlessOnlyPrivilegeCouldSetIt) {
    if (::setxattr(Doc().c_str(), "user.origin", "keep me", 7, 0) != 0) {
        GTEST_SKIP() << "the file system here keeps no user attributes";
    }
    // Only root may set these; they are skipped where the new file cannot take them.
    const bool privileged = ::setxattr(Doc().c_str(), "trusted.origin", "t", 1, 0) == 0 &&
                            ::setxattr(Doc().c_str(), "security.origin", "s", 1, 0) == 0;
    if (privileged) {
        FileSystemCalls calls = RealFileSystemCalls();
        calls.fsetxattr = [](int fd, const char* name, const void* value, std::size_t size,
                             int flags) {
            if (std::string_view(name).starts_with("user.")) {
                return ::fsetxattr(fd, name, value, size, flags);
            }
            // trusted.* names fail with EPERM and security.* names with ENOTSUP; the test expects
            // the save to succeed without them.
            errno = *name == 't' ? EPERM : ENOTSUP;
            return -1;
        };
        const ScopedFileSystemCalls scoped(calls);
        ReplaceFileContent(Doc(), "new");
        EXPECT_EQ(ReadFileText(Doc()), "new");
        EXPECT_EQ(AttributeOf(Doc(), "user.origin"), "keep me");
        EXPECT_EQ(AttributeOf(Doc(), "trusted.origin"), "<none>");
        // Putting the old text back also leaves the trusted and security attributes set on the
        // file for the next part.
        WriteFileText(Doc(), "old content");
    }

    FileSystemCalls calls = RealFileSystemCalls();
    calls.fsetxattr = [](int fd, const char* name, const void* value, std::size_t size, int flags) {
        // Only user.origin fails, with EIO, which the test expects to fail the whole save.
        if (std::string_view(name) != "user.origin") {
            return ::fsetxattr(fd, name, value, size, flags);
        }
        errno = EIO;
        return -1;
    };
    const ScopedFileSystemCalls scoped(calls);
    EXPECT_THAT([&] { ReplaceFileContent(Doc(), "new"); },
                ThrowsMessage<std::runtime_error>(
                    "Could not write \"" + Doc() +
                    "\": cannot keep its extended attribute \"user.origin\": Input/output error"));
    ExpectOldDocumentOnly();
    EXPECT_EQ(AttributeOf(Doc(), "user.origin"), "keep me");
}

TEST_F(ReplaceFileContentTest, TheFoldersDefaultAclIsNotGivenToAReplacedFile) {
    const std::string folderAcl = AclAttribute({{kUserObj, 7, kNoId},
                                                {kUser, 7, kNobody},
                                                {kGroupObj, 5, kNoId},
                                                {kMask, 7, kNoId},
                                                {kOther, 0, kNoId}});
    if (::setxattr(Dir().c_str(), kDefaultAcl, folderAcl.data(), folderAcl.size(), 0) != 0) {
        GTEST_SKIP() << "the file system here keeps no ACLs";
    }
    for (const Way way : kRenamingWays) {
        SCOPED_TRACE(NameOf(way));
        const ScopedFileSystemCalls scoped(CallsFor(way));
        ReplaceFileContent(Doc(), "new");
        // A temporary file made in the folder would inherit its default ACL. The replaced file
        // instead ends with no access ACL and its old 0640 mode.
        EXPECT_EQ(AttributeOf(Doc(), kAccessAcl), "<none>");
        EXPECT_EQ(fs::status(Doc()).permissions(), kOwnerRwGroupR);
    }
    // The folder's own default ACL is left as it was.
    EXPECT_EQ(AttributeOf(Dir().string(), kDefaultAcl), folderAcl);
    // A new file takes the folder's ACL, as any new file there does.
    const std::string fresh = (Dir() / "fresh.json").string();
    ReplaceFileContent(fresh, "new");
    EXPECT_NE(AttributeOf(fresh, kAccessAcl), "<none>");
}

TEST_F(ReplaceFileContentTest, AHardLinkedFileIsWrittenInPlaceAndStaysOneFile) {
    fs::create_hard_link(Doc(), Link());
    const ino_t inode = StatusOf(Doc()).st_ino;
    // Longer than a piece of the copy, and then shorter than before.
    std::string big;
    // 5 << 19 is 2621440 bytes (2.5 MiB); the text grows until it reaches that.
    for (int i = 0; big.size() < (std::size_t{5} << 19); ++i) {
        big += std::to_string(i) + ",";
    }
    for (const std::string& text : {big, std::string("short")}) {
        const TFileStamp stamp = ReplaceFileContent(Link(), text);
        EXPECT_EQ(ReadFileText(Doc()), text);
        const struct stat info = StatusOf(Doc());
        EXPECT_EQ(info.st_ino, inode);
        // A link count of 2 shows both names still point at the one inode.
        EXPECT_EQ(info.st_nlink, 2u);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_EQ(FileStampOf(Doc()), stamp);
        EXPECT_THAT(FilesInDir(), ElementsAre("doc.json", "link.json"));
    }

    // A file system that cannot reserve space is written all the same.
    FileSystemCalls calls = RealFileSystemCalls();
    // When fallocate reports EOPNOTSUPP, the file system cannot reserve space, and the test
    // expects the save to go on without reserving.
    calls.fallocate = [](int, int, off_t, off_t) {
        errno = EOPNOTSUPP;
        return -1;
    };
    const ScopedFileSystemCalls scoped(calls);
    ReplaceFileContent(Doc(), "without reserving");
    EXPECT_EQ(ReadFileText(Link()), "without reserving");
}

// Before the file itself is touched, a failure keeps it as it was; after, the new content
// stays whole in a rescue file that the message names.
TEST_F(ReplaceFileContentTest, AFailingSaveInPlaceKeepsTheOldFileOrTheNewContent) {
    struct Case {
        const char* step;
        void (*breakStep)(FileSystemCalls&);
        const char* cause;
        bool rescued;
    };
    const Case kCases[] = {
        {"temporary file full",
         [](FileSystemCalls& c) {
             // When the temporary file cannot be written at all, the target has not been touched
             // yet.
             c.write = [](int, const void*, std::size_t) -> ssize_t {
                 errno = ENOSPC;
                 return -1;
             };
         },
         "cannot write the temporary file: No space left on device", false},
        {"open the file",
         [](FileSystemCalls& c) {
             c.open = [](const char* path, int flags, mode_t mode) {
                 // Only write-only opens fail; the test expects the target to be opened that way
                 // and the temporary file otherwise.
                 if ((flags & O_ACCMODE) == O_WRONLY) {
                     errno = ETXTBSY;
                     return -1;
                 }
                 return ::open(path, flags, mode);
             };
         },
         "cannot open it for writing: Text file busy", false},
        {"reserve its space",
         [](FileSystemCalls& c) {
             c.fallocate = [](int, int, off_t, off_t) {
                 errno = ENOSPC;
                 return -1;
             };
         },
         "cannot reserve space for it: No space left on device", false},
        {"read back",
         [](FileSystemCalls& c) {
             c.pread = [](int, void*, std::size_t, off_t) -> ssize_t {
                 errno = EIO;
                 return -1;
             };
         },
         "cannot read back the temporary file: Input/output error", true},
        {"write after a part went in",
         [](FileSystemCalls& c) {
             c.pwrite = [](int fd, const void* data, std::size_t size, off_t offset) -> ssize_t {
                 // The first piece gets 4 bytes into the file before the next write fails, so the
                 // file is left half new and half old.
                 if (offset == 0) {
                     return ::pwrite(fd, data, std::min<std::size_t>(size, 4), offset);
                 }
                 errno = ENOSPC;
                 return -1;
             };
         },
         "cannot write it in place: No space left on device", true},
        {"cut to length",
         [](FileSystemCalls& c) {
             c.ftruncate = [](int, off_t) {
                 errno = EIO;
                 return -1;
             };
         },
         "cannot cut it to its new length: Input/output error", true},
        {"flush the file",
         [](FileSystemCalls& c) {
             c.fsync = [](int fd) {
                 // Only write-only descriptors fail to flush, so flushing the temporary file still
                 // works and the failure hits the target.
                 if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY) {
                     errno = EIO;
                     return -1;
                 }
                 return ::fsync(fd);
             };
         },
         "cannot flush it to disk: Input/output error", true},
    };
    // The text is 104 bytes, longer than "old content", so a partial write leaves neither text.
    const std::string text = "new " + std::string(100, 'n');
    for (const Way way : kRenamingWays) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.step) + ", " + NameOf(way));
            // The link makes every case an in-place save; `way` chooses only how the temporary
            // file is made.
            PrepareFor(Way::inPlace);
            FileSystemCalls calls = CallsFor(way);
            c.breakStep(calls);
            const ScopedFileSystemCalls scoped(calls);
            const std::string prefix = "Could not write \"" + Doc() + "\": " + c.cause;
            if (!c.rescued) {
                EXPECT_THAT([&] { ReplaceFileContent(Doc(), text); },
                            ThrowsMessage<std::runtime_error>(prefix));
                EXPECT_EQ(ReadFileText(Link()), "old content");
                EXPECT_THAT(FilesInDir(), ElementsAre("doc.json", "link.json"));
                continue;
            }
            std::string message;
            try {
                ReplaceFileContent(Doc(), text);
            } catch (const std::runtime_error& e) {
                message = e.what();
            }
            const std::vector<std::string> names = FilesInDir();
            // The rescue name starts with '.', so it sorts before doc.json and link.json.
            ASSERT_EQ(names.size(), 3u);
            const std::string rescue = (Dir() / names[0]).string();
            EXPECT_THAT(names[0],
                        MatchesRegex("\\.quillnode-rescue-doc\\.json-[0-9]+-[0-9]+\\.json"));
            // The rescue file is found through the path the save was given, not through another
            // hard link.
            EXPECT_EQ(FindRescueCopies(Link()), std::vector<std::string>{})
                << "another name of the file has rescue files of its own";
            EXPECT_EQ(FindRescueCopies(Doc()), std::vector<std::string>{rescue});
            EXPECT_EQ(message, prefix + "; it may be half written, its full new text is in \"" +
                                   rescue + "\"");
            EXPECT_EQ(ReadFileText(rescue), text);
            EXPECT_EQ(ModeOf(rescue), 0600u);
            // The rescue file is removed and the old text restored, so the next case starts from
            // two names.
            fs::remove(rescue);
            WriteFileText(Doc(), "old content");
        }
    }

    // Where not even the rescue file can be made, the file is not touched.
    FileSystemCalls calls = RealFileSystemCalls();
    calls.pwrite = [](int, const void*, std::size_t, off_t) -> ssize_t {
        // Any pwrite here means the target was written with no rescue copy in place.
        ADD_FAILURE() << "the file was written without a rescue file";
        errno = EIO;
        return -1;
    };
    // When linkat fails with ENOSPC, the rescue copy cannot be named, so the save must stop before
    // the file is touched.
    calls.linkat = [](int, const char*, int, const char*, int) {
        errno = ENOSPC;
        return -1;
    };
    const ScopedFileSystemCalls scoped(calls);
    EXPECT_THAT([&] { ReplaceFileContent(Doc(), text); },
                ThrowsMessage<std::runtime_error>(
                    "Could not write \"" + Doc() +
                    "\": cannot keep its new text in a file of its own: No space left on device"));
    EXPECT_EQ(ReadFileText(Doc()), "old content");
    EXPECT_THAT(FilesInDir(), ElementsAre("doc.json", "link.json"));
}

TEST_F(ReplaceFileContentTest, TheTemporaryFileIsUnnamedWhereTheFileSystemAllowsIt) {
    // A direct O_TMPFILE open of the folder tells whether this file system supports unnamed files
    // at all.
    const int probe = ::open(Dir().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (probe < 0) {
        GTEST_SKIP() << "the file system here has no unnamed files";
    }
    ::close(probe);
    std::vector<std::string> seen;
    // The folder is listed while the producer runs, that is, while the temporary file exists.
    const auto peek = [&](const TContentSink& sink) {
        seen = FilesInDir();
        sink("new");
    };
    ReplaceFileContent(Doc(), peek);
    EXPECT_THAT(seen, ElementsAre("doc.json"));

    // A named one shows its content to nobody else before it has the file's own mode.
    fs::permissions(Doc(), fs::perms::owner_read | fs::perms::owner_write);
    // With the umask at 0, any mode narrower than the file's own must come from the save itself.
    const ::mode_t umask = ::umask(0);
    const ScopedFileSystemCalls scoped(WithoutUnnamedFiles());
    mode_t whileWritten = 0;
    ReplaceFileContent(Doc(), [&](const TContentSink& sink) {
        seen = FilesInDir();
        whileWritten = ModeOf((Dir() / seen.front()).string());
        sink("new");
    });
    ::umask(umask);
    const std::string pid = std::to_string(::getpid());
    // The named temporary file, ".quillnode-<pid>-<n>.tmp", sorts before doc.json, so it comes
    // first in the list.
    EXPECT_THAT(seen,
                ElementsAre(MatchesRegex("\\.quillnode-" + pid + "-[0-9]+\\.tmp"), "doc.json"));
    EXPECT_EQ(whileWritten, 0600u);
    EXPECT_THAT(FilesInDir(), ElementsAre("doc.json"));
}

TEST_F(ReplaceFileContentTest, TheLongestFileNameSaves) {
    // The name is 250 + 5 = 255 bytes.
    const std::string name = std::string(250, 'n') + ".json"; // NAME_MAX bytes
    const std::string path = (Dir() / name).string();
    WriteFileText(path, "old content");
    for (const Way way : kRenamingWays) {
        SCOPED_TRACE(NameOf(way));
        const ScopedFileSystemCalls scoped(CallsFor(way));
        ReplaceFileContent(path, NameOf(way));
        EXPECT_EQ(ReadFileText(path), NameOf(way));
        EXPECT_THAT(FilesInDir(), ElementsAre("doc.json", name));
    }
}

TEST_F(ReplaceFileContentTest, TemporaryFilesOfSavesThatNeverEndedAreRemoved) {
    pid_t ended = 999999;
    // kill with signal 0 fails with ESRCH only when no such process exists; success or EPERM means
    // the id is in use.
    while (::kill(ended, 0) == 0 || errno != ESRCH) {
        ++ended;
    }
    const std::string stale = ".quillnode-" + std::to_string(ended) + "-0.tmp";
    const std::string theirs = ".quillnode-" + std::to_string(ended) + "-1.tmp";
    // Kept: a running process's, a rescue file, names that only look alike, another user's.
    std::vector<std::string> kept = {
        ".quillnode-" + std::to_string(::getppid()) + "-0.tmp",
        ".quillnode-rescue-" + std::to_string(ended) + "-0.json",
        ".quillnode-" + std::to_string(ended) + "-0.tmp.json",
        ".quillnode-" + std::to_string(ended) + "-x.tmp",
        "doc.json",
    };
    // Each kept name is created before the saves; after the saves, only the stale file may have
    // gone.
    for (const std::string& name : kept) {
        WriteFileText(Dir() / name, "kept");
    }
    // Only root can give a stale-looking file to user 4242; another user's file must be kept.
    if (::geteuid() == 0) {
        WriteFileText(Dir() / theirs, "kept");
        ASSERT_EQ(::chown((Dir() / theirs).c_str(), 4242, 4242), 0);
        kept.push_back(theirs);
    }
    std::sort(kept.begin(), kept.end());
    for (const Way way : kRenamingWays) {
        SCOPED_TRACE(NameOf(way));
        // The stale file is made again for each way, so both ways must remove it.
        WriteFileText(Dir() / stale, "left by a killed save");
        const ScopedFileSystemCalls scoped(CallsFor(way));
        ReplaceFileContent(Doc(), "new");
        EXPECT_EQ(FilesInDir(), kept);
    }
}

/// The count of file system calls a KillingCalls save has made, and the one it dies at
/// (0: none). An even call is made before the process dies, a write or pwrite only in part.
int s_callsMade = 0;
// With 0 no call dies, which is how the counting run measures a whole save.
int s_dieAt = 0;

[[noreturn]] void DieNow() {
    ::raise(SIGKILL);
    ::_exit(99); // not reached
}

/// Counts a call; true when the process is to die after making it (even calls).
bool KillPoint() {
    // On an odd number, the process dies before the call is made. On an even number, true is
    // returned and the wrapper dies after the call, or in the middle of a write or pwrite.
    if (++s_callsMade != s_dieAt) {
        return false;
    }
    if (s_dieAt % 2 == 1) {
        DieNow();
    }
    return true;
}

/// `calls` with a death at call number s_dieAt.
FileSystemCalls KillingCalls(FileSystemCalls calls) {
    // A captureless lambda cannot capture the wrapped calls, so they are kept in a static. Each
    // KillingCalls call replaces the one before.
    static FileSystemCalls s_inner;
    s_inner = calls;
    calls.open = [](const char* path, int flags, mode_t mode) {
        const bool die = KillPoint();
        const int fd = s_inner.open(path, flags, mode);
        // DieNow never returns, so the comma expression only gives the lambda a value of the right
        // type.
        return die ? (DieNow(), fd) : fd;
    };
    calls.write = [](int fd, const void* data, std::size_t size) -> ssize_t {
        if (KillPoint()) {
            (void)s_inner.write(fd, data, size / 2 + 1);
            DieNow();
        }
        return s_inner.write(fd, data, size);
    };
    calls.pwrite = [](int fd, const void* data, std::size_t size, off_t offset) -> ssize_t {
        if (KillPoint()) {
            (void)s_inner.pwrite(fd, data, size / 3 + 1, offset);
            DieNow();
        }
        return s_inner.pwrite(fd, data, size, offset);
    };
    calls.fsync = [](int fd) {
        const bool die = KillPoint();
        const int result = s_inner.fsync(fd);
        return die ? (DieNow(), result) : result;
    };
    calls.close = [](int fd) {
        const bool die = KillPoint();
        const int result = s_inner.close(fd);
        return die ? (DieNow(), result) : result;
    };
    calls.rename = [](const char* from, const char* to) {
        const bool die = KillPoint();
        const int result = s_inner.rename(from, to);
        return die ? (DieNow(), result) : result;
    };
    calls.linkat = [](int fromFd, const char* from, int toFd, const char* to, int flags) {
        const bool die = KillPoint();
        const int result = s_inner.linkat(fromFd, from, toFd, to, flags);
        return die ? (DieNow(), result) : result;
    };
    calls.fallocate = [](int fd, int mode, off_t offset, off_t length) {
        const bool die = KillPoint();
        const int result = s_inner.fallocate(fd, mode, offset, length);
        return die ? (DieNow(), result) : result;
    };
    calls.ftruncate = [](int fd, off_t length) {
        const bool die = KillPoint();
        const int result = s_inner.ftruncate(fd, length);
        return die ? (DieNow(), result) : result;
    };
    return calls;
}

/// Runs `work` in a child process; true when it ended by SIGKILL, false when it returned.
bool RunChild(const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            // An exception makes the child exit with 2, which fails the check below instead of
            // being taken for a kill.
            work();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
    // A child that returned normally means the save ended before call dieAt.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// A save killed at any step, with a write cut off halfway: the file holds its old text or
// its new one, or else a rescue file beside it (or in the cache folder) holds the whole
// new text.
TEST_F(ReplaceFileContentTest, ASaveKilledAtAnyPointLeavesTheOldTextTheNewTextOrAWholeCopy) {
    const TempFolder cache{"qn-cache"};
    const ScopedVariable cacheHome("XDG_CACHE_HOME", cache.Path().string());
    // Longer than two pieces of the copy in place, and shorter than the old text.
    std::string newText;
    for (int i = 0; newText.size() < (std::size_t{5} << 19); ++i) {
        newText += std::to_string(i) + ",";
    }
    // The old text is 12345 bytes longer than the new, so a file cut off or half overwritten
    // matches neither.
    const std::string oldText(newText.size() + 12345, 'o');
    enum class Kind { renamed, linked, lockedFolder };
    struct Case {
        const char* name;
        Way way;
        Kind kind;
    };
    const Case kCases[] = {
        {"unnamed", Way::unnamed, Kind::renamed},
        {"named", Way::named, Kind::renamed},
        {"hard link, unnamed", Way::unnamed, Kind::linked},
        {"hard link, named", Way::named, Kind::linked},
        {"folder not writable", Way::unnamed, Kind::lockedFolder},
    };
    s_lockedFolder = Dir().string();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const FileSystemCalls base =
            c.kind == Kind::lockedFolder ? LockedFolderCalls(c.way) : CallsFor(c.way);
        // Each run starts from doc.json alone with the old text, an empty cache, and the hard link
        // for the linked kind.
        const auto reset = [&] {
            for (const std::string& name : FilesInDir()) {
                if (name != "doc.json") {
                    fs::remove(Dir() / name);
                }
            }
            fs::remove_all(cache.Path() / "quillnode");
            // Truncating through ofstream keeps the existing inode, so the text is rewritten in
            // the file itself.
            std::ofstream(Doc(), std::ios::binary | std::ios::trunc) << oldText;
            if (c.kind == Kind::linked) {
                fs::create_hard_link(Doc(), Link());
            }
        };
        // How many calls a whole save makes.
        reset();
        {
            const ScopedFileSystemCalls scoped(KillingCalls(base));
            s_callsMade = 0;
            s_dieAt = 0;
            ReplaceFileContent(Doc(), newText);
        }
        // This is the number of counted calls in a whole save; the loop below kills at each of
        // them in turn.
        const int callCount = s_callsMade;
        ASSERT_GT(callCount, 5);
        int rescued = 0;
        for (int dieAt = 1; dieAt <= callCount; ++dieAt) {
            SCOPED_TRACE("killed at call " + std::to_string(dieAt));
            reset();
            const bool killed = RunChild([&] {
                const ScopedFileSystemCalls scoped(KillingCalls(base));
                s_callsMade = 0;
                s_dieAt = dieAt;
                ReplaceFileContent(Doc(), newText);
            });
            EXPECT_TRUE(killed);
            const std::string text = ReadFileText(Doc());
            const std::vector<std::string> rescues = FindRescueCopies(Doc());
            for (const std::string& rescue : rescues) {
                // A rescue file that exists must hold the whole new text, wherever the kill came.
                EXPECT_TRUE(ReadFileText(rescue) == newText) << "a rescue file is whole";
            }
            // When the file holds neither text, only a rescue copy can keep the new content.
            if (text != oldText && text != newText) {
                EXPECT_FALSE(rescues.empty()) << "neither text, and no copy: " << text.size();
                ++rescued;
            }
        }
        // The in-place kinds must at some point be killed halfway through the file, or the rescue
        // path was never tested.
        if (c.kind != Kind::renamed) {
            EXPECT_GT(rescued, 0) << "no kill came while the file was half written";
        }
    }

    // Killed from outside at random moments of saves that never stop.
    PrepareFor(Way::inPlace);
    // The seed is the process id, so the kill moments change from one run to the next.
    std::srand(static_cast<unsigned>(::getpid()));
    for (int run = 0; run < 8; ++run) {
        const pid_t child = ::fork();
        if (child == 0) {
            for (int i = 0;; ++i) {
                try {
                    // The texts alternate, so every save changes the file, and any exception ends
                    // the child.
                    ReplaceFileContent(Doc(), i % 2 == 0 ? newText : oldText);
                } catch (...) {
                    ::_exit(2);
                }
            }
        }
        ::usleep(static_cast<useconds_t>(1000 + std::rand() % 40000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string text = ReadFileText(Doc());
        if (text != oldText && text != newText) {
            const std::vector<std::string> rescues = FindRescueCopies(Doc());
            ASSERT_FALSE(rescues.empty()) << "neither text, and no copy";
            // The newest rescue copy must hold one of the two texts whole.
            const std::string copy = ReadFileText(rescues.back());
            EXPECT_TRUE(copy == oldText || copy == newText);
        }
        // Rescue copies are removed after each run, so the check in the next run sees only its
        // own.
        for (const std::string& rescue : FindRescueCopies(Doc())) {
            fs::remove(rescue);
        }
    }
}

TEST_F(ReplaceFileContentTest, StampsTellWhetherTheFileChanged) {
    std::string bytes;
    TFileStamp read;
    // Reading the file also returns its stamp, which must equal what FileStampOf and the probe
    // report.
    ASSERT_TRUE(ReadFileBytes(Doc(), bytes, {}, &read));
    EXPECT_EQ(FileStampOf(Doc()), read);
    EXPECT_EQ(ProbeSaveTarget(Doc()).stamp, read);
    fs::create_symlink("doc.json", Dir() / "symlink");
    // A link's stamp is that of the file it leads to.
    EXPECT_EQ(FileStampOf((Dir() / "symlink").string()), read);
    EXPECT_EQ(FileStampOf((Dir() / "none.json").string()), std::nullopt);

    // Another program appends, or writes as many bytes, or replaces the file.
    const auto append = [this] { std::ofstream(Doc(), std::ios::app) << "!"; };
    const auto touch = [this] {
        // The access time is left as it is, and the modification time is set to 12345 s and 678
        // ns. The size stays the same, so only the time tells the change.
        const timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Doc().c_str(), times, 0), 0);
    };
    // Same bytes and same size, but a new inode after the rename.
    const auto replace = [this] {
        WriteFileText(Dir() / "other", ReadFileText(Doc()));
        fs::rename(Dir() / "other", Doc());
    };
    for (const std::function<void()>& change :
         std::initializer_list<std::function<void()>>{append, touch, replace}) {
        const std::optional<TFileStamp> before = FileStampOf(Doc());
        change();
        EXPECT_NE(FileStampOf(Doc()), before);
    }

    // A save says what the file is afterwards, whichever way it went.
    for (const Way way : kWays) {
        SCOPED_TRACE(NameOf(way));
        PrepareFor(way);
        const ScopedFileSystemCalls scoped(CallsFor(way));
        const ino_t inode = StatusOf(Doc()).st_ino;
        const TFileStamp stamp = ReplaceFileContent(Doc(), NameOf(way));
        EXPECT_EQ(FileStampOf(Doc()), stamp);
        EXPECT_EQ(stamp.size, static_cast<std::int64_t>(std::string(NameOf(way)).size()));
        // The inode stays the same only when the file is written in place; the renaming ways give
        // it a new one.
        EXPECT_EQ(stamp.inode == inode, way == Way::inPlace);
    }
}

} // namespace
} // namespace qn

TEST(ReleaseTextPrefix, ZeroesOnlyWholeHugePagesBeforeTheLimit) {
    // kHuge is 2 << 20, that is 2 MiB.
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    std::string text(6 * kHuge, 'x');
    // The limit falls halfway through the fourth page past the text's start, 3.5 × kHuge bytes in.
    const std::size_t upTo = 3 * kHuge + kHuge / 2;
    qn::ReleaseTextPrefix(text, upTo);
    const auto start = reinterpret_cast<std::uintptr_t>(text.data());
    // This is the offset of the first page boundary in the text, 0 when the text starts on one.
    // For example, a start 4096 bytes past a boundary gives kHuge − 4096.
    const std::size_t firstPage = (kHuge - start % kHuge) % kHuge; // the first whole one
    // This is the last page boundary at or before start + upTo, taken relative to start, so a
    // partly covered page is not zeroed.
    const std::size_t releasedEnd = (start + upTo) / kHuge * kHuge - start;
    // With 6 pages of text and a limit of 3.5 pages, at least one whole page must lie between the
    // two.
    ASSERT_LT(firstPage, releasedEnd);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool released = i >= firstPage && i < releasedEnd;
        ASSERT_EQ(text[i], released ? '\0' : 'x') << "byte " << i;
    }
}

namespace qn {
namespace {

// The limits of the process and of its control groups cap what the system has to give.
TEST(AvailableMemory, TheProcessAndControlGroupLimitsCapTheSystemsMemory) {
    const test::TempFolder root{"qn-memory"};
    const auto put = [&root](const std::string& name, const std::string& text) {
        std::filesystem::create_directories((root.Path() / name).parent_path());
        test::WriteFileText(root.Path() / name, text);
    };
    put("proc/meminfo", "MemTotal: 8000000 kB\nMemAvailable: 4000000 kB\nSwapFree: 1000 kB\n");
    // System memory is (MemAvailable + SwapFree) in kB times 1024, that is 4001000 × 1024 bytes;
    // MemTotal plays no part.
    const std::uint64_t system = (4000000 + 1000) * std::uint64_t{1024};
    struct Case {
        const char* name;
        std::string groups;                                     ///< /proc/self/cgroup
        std::vector<std::pair<std::string, std::string>> files; ///< under sys/fs/cgroup
        std::uint64_t expected;
    };
    // For version 2, max − current gives 1000000 − 400000 = 600000. A parent's 500000 − 450000 =
    // 50000 is lower and wins. Usage above the limit gives 0, never a negative value. For version
    // 1, the memory line gives box 3000000 − 1000000 = 2000000, and the root group's far larger
    // limit does not lower it.
    const Case kCases[] = {
        {"no control group", "", {}, system},
        {"version 2 without a limit", "0::/app\n", {{"app/memory.max", "max\n"}}, system},
        {"version 2",
         "0::/user/app\n",
         {{"user/app/memory.max", "1000000\n"}, {"user/app/memory.current", "400000\n"}},
         600000},
        {"version 2, a parent's limit is lower",
         "0::/user/app\n",
         {{"user/app/memory.max", "1000000\n"},
          {"user/app/memory.current", "400000\n"},
          {"user/memory.max", "500000\n"},
          {"user/memory.current", "450000\n"}},
         50000},
        {"version 2, over its limit",
         "0::/\n",
         {{"memory.max", "10\n"}, {"memory.current", "20\n"}},
         0},
        {"version 1",
         "5:cpu,cpuacct:/x\n4:memory:/box\n",
         {{"memory/box/memory.limit_in_bytes", "3000000\n"},
          {"memory/box/memory.usage_in_bytes", "1000000\n"},
          {"memory/memory.limit_in_bytes", "9223372036854771712\n"}},
         2000000},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case removes the previous case's control group files first.
        std::filesystem::remove_all(root.Path() / "sys");
        put("proc/self/cgroup", c.groups);
        for (const auto& [name, text] : c.files) {
            put("sys/fs/cgroup/" + name, text);
        }
        EXPECT_EQ(detail::AvailableMemoryUnder(root.Path().string()), c.expected);
    }

    // ulimit -v: what the address-space limit leaves of it, in a child that sets one.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        std::uint64_t seen = 0;
        long pages = 0;
        // The first field of statm is the process's total size in pages.
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            (void)std::fscanf(statm, "%ld", &pages);
            std::fclose(statm);
        }
        const auto used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        // The address-space limit is the current size plus 300 MiB, so the memory reported must
        // not exceed 300 MiB.
        const rlimit limit{used + (rlim_t{300} << 20), used + (rlim_t{300} << 20)};
        if (::setrlimit(RLIMIT_AS, &limit) == 0) {
            // seen stays 0 if setrlimit fails.
            seen = AvailableMemory().value_or(0);
        }
        (void)::write(pipeFds[1], &seen, sizeof seen);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::uint64_t seen = 0;
    ASSERT_EQ(::read(pipeFds[0], &seen, sizeof seen), static_cast<ssize_t>(sizeof seen));
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_LE(seen, std::uint64_t{300} << 20);
    // The lower bound is checked only on a machine with more than 400 MiB available, where the
    // limit rather than the machine sets the value.
    if (AvailableMemory().value_or(0) > (std::uint64_t{400} << 20)) {
        EXPECT_GT(seen, std::uint64_t{250} << 20) << "the limit, not the machine, decides";
    }
}

} // namespace
} // namespace qn
