// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace qn {

/// Told how many of a file's bytes have been read so far, of how many.
using TReadProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

/// Identity and version of a file on disk, as this program last read or wrote it: a save
/// compares it with the file's present stamp to learn whether another program changed
/// or replaced the file meanwhile.
struct TFileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0; ///< modification time, nanoseconds since the epoch
    friend bool operator==(const TFileStamp&, const TFileStamp&) = default;
};

/// The stamp of the file `path` names (symbolic links followed); none when there is no
/// file there or it cannot be reached.
[[nodiscard]] std::optional<TFileStamp> FileStampOf(const std::string& path);

/// Reads the whole file at `path` into `bytes`. False, with `bytes` untouched, for a
/// missing or empty file, one that cannot be opened, or one that delivers fewer bytes
/// than its size. Throws std::bad_alloc, with `bytes` untouched, when there is no memory
/// for the file's bytes: that is no fault of the file. With a `progress`, tells it after
/// every few mebibytes; what it throws ends the read, with `bytes` untouched, and passes
/// on. With a `stamp`, a successful read puts the stamp of the file it read there.
[[nodiscard]] bool ReadFileBytes(const std::string& path, std::string& bytes,
                                 const TReadProgress& progress = {}, TFileStamp* stamp = nullptr);

/// Gives the memory of the whole 2 MiB pages within `text`'s first `upTo` bytes back to
/// the system; those bytes read as zeros afterwards. For a large text read once from start
/// to end and dropped after, so that its bytes do not stay beside what is made of them.
void ReleaseTextPrefix(std::string& text, std::size_t upTo) noexcept;

/// The memory the system can still give this process without swapping out others
/// (MemAvailable plus free swap), in bytes, and no more than what its limits leave: the
/// address-space limit (RLIMIT_AS, `ulimit -v`) less the address space it uses, and the
/// memory limit of its control group and of those above it (cgroup version 2's
/// memory.max, or version 1's memory.limit_in_bytes) less their usage. None when it
/// cannot tell.
[[nodiscard]] std::optional<std::uint64_t> AvailableMemory();

/// What ReplaceFileContent does when the folder of the file does not exist.
enum class TMissingFolder {
    fail,   ///< a document is never saved into folders the user did not make
    create, ///< the settings file makes its own folder
};

/// Whether this user may replace the file a path names with a save.
enum class TWriteAccess {
    missing,  ///< nothing there yet: a save creates the file
    writable, ///< the user may write the file
    readOnly, ///< the user's own file without write permission (for root: any file
              ///< without a write bit): written only when the user confirms it
    denied,   ///< the user may not write the file, or it is no regular file
};

/// What a save to a path would meet, learnt before anything is written.
struct TSaveTarget {
    TWriteAccess access = TWriteAccess::missing;
    /// For `denied`: why, as the system says it ("Permission denied", "Read-only file
    /// system", "it is a folder").
    std::string reason;
    /// The stamp of the file there now; none for `missing`.
    std::optional<TFileStamp> stamp;
};

/// Looks at the file a save of `path` would replace (the end of its chain of symbolic
/// links), without changing anything. The write access is the system's answer for the
/// effective user (faccessat with AT_EACCESS). A chain of links that cannot be followed,
/// or a folder on the way that cannot be entered, is `denied` with the system's reason.
[[nodiscard]] TSaveTarget ProbeSaveTarget(const std::string& path);

/// The rescue files that saves of the file at `path` (its symbolic links followed) left
/// when they did not finish writing it in place, each holding the whole text that save
/// wrote: full paths, sorted by name. They lie beside the file, or, for a file in a folder
/// the user may not write, in "$XDG_CACHE_HOME/quillnode/rescue/HASH/" (~/.cache without
/// the variable), one folder for each document folder.
[[nodiscard]] std::vector<std::string> FindRescueCopies(const std::string& path);

/// How ReplaceFileContent may go about its work.
struct TReplaceOptions {
    // Implicit, so that a bare TMissingFolder still names the options.
    TReplaceOptions(TMissingFolder folder = TMissingFolder::fail, bool readOnly = false) noexcept
        : missingFolder(folder), writeReadOnly(readOnly) {}
    TMissingFolder missingFolder;
    /// The user confirmed that a read-only file of their own is to be written; it keeps
    /// its mode. Without it such a file is refused.
    bool writeReadOnly;
};

/// Replaces the file at `path` with `bytes` so that a failure never leaves it half
/// written: the whole new content goes to a temporary file in the same folder first (an
/// unnamed one where the file system has them, so that a crash leaves nothing behind;
/// otherwise ".quillnode-PID-N.tmp"; such files of this user whose process has ended are
/// removed at the next save into the folder), which is synced and renamed over the file;
/// then the folder is synced. The file keeps its owner, group, permission bits (all of
/// 07777), extended attributes and access ACL; the attributes that only a privileged user
/// may set ("security.", "trusted.") are left out where they cannot be set, and a new file
/// does not take the folder's default ACL in place of the old file's permissions.
/// A file that cannot keep its owner or group that way (the user is not root), that has
/// more than one hard link, or whose folder the user may not write (the temporary file is
/// then made in the user's cache folder, see FindRescueCopies) is written in place instead,
/// from the finished and synced temporary file, so that it stays the same file. Before its
/// first byte is overwritten, the new content is kept under a rescue name,
/// ".quillnode-rescue-NAME-PID-N.json" (owner-only permissions), synced with its folder,
/// and the file's space is reserved; the rescue file goes once the file is written and
/// synced. So a crash at any point leaves the old file, the new one, or the rescue file
/// with the whole new content; a failure after the first byte keeps the rescue file and
/// says in the error that the file may be half written and where the new content is.
/// A symbolic link is followed to its final target (even a target that does not exist
/// yet), which is replaced; the link stays a link.
/// Refused before anything is written: a file the user may not write (the system's
/// reason, "Permission denied"), a read-only file without `writeReadOnly` ("it is
/// read-only"), and anything but a regular file in the target's place (see
/// ProbeSaveTarget).
/// On any other failure the temporary file is removed, the old file is untouched (but for
/// the failure of a save in place described above) and std::runtime_error says, in one
/// line, which path could not be written and why: "Could not write "PATH": STEP: REASON".
/// Returns the stamp of the file as written, which FileStampOf(path) gives afterwards
/// until the file changes again.
TFileStamp ReplaceFileContent(const std::string& path, std::string_view bytes,
                              const TReplaceOptions& options = {});

/// Hands each piece of a file's new content, in order, to the temporary file.
using TContentSink = std::function<void(std::string_view)>;

/// As ReplaceFileContent(path, bytes, options), with the content written piece by piece
/// as `produce` hands it to its sink, so that it never has to stand whole in memory.
/// Whatever `produce` throws ends the save as a failure of the file would (the temporary
/// file removed, the old file untouched) and passes on as it is.
TFileStamp ReplaceFileContent(const std::string& path,
                              const std::function<void(const TContentSink&)>& produce,
                              const TReplaceOptions& options = {});

namespace detail {

/// The system calls ReplaceFileContent (and ProbeSaveTarget, for the access check) make
/// on the file, its folder and the temporary file, so that a test can make any step fail,
/// even for root.
struct FileSystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*rename)(const char* from, const char* to);
    /// The write access check of the file, with the effective user's rights.
    int (*faccessat)(int dirFd, const char* path, int mode, int flags);
    /// Names the unnamed temporary file, and keeps it under a rescue name.
    int (*linkat)(int fromDirFd, const char* from, int toDirFd, const char* to, int flags);
    int (*fsetxattr)(int fd, const char* name, const void* value, std::size_t size, int flags);
    /// The calls of a save in place: reserving the file's space, reading the temporary file
    /// back, writing it into the file, cutting the file to its new length.
    int (*fallocate)(int fd, int mode, off_t offset, off_t length);
    ssize_t (*pread)(int fd, void* data, std::size_t size, off_t offset);
    ssize_t (*pwrite)(int fd, const void* data, std::size_t size, off_t offset);
    int (*ftruncate)(int fd, off_t length);
};

/// AvailableMemory, reading /proc and /sys under `root` ("" for the system's own); the
/// address-space limit is this process's own.
[[nodiscard]] std::optional<std::uint64_t> AvailableMemoryUnder(const std::string& root);

/// The operating system's calls.
[[nodiscard]] FileSystemCalls RealFileSystemCalls() noexcept;

/// Makes ReplaceFileContent use `replacement` for its lifetime and puts the previous calls
/// back when it ends. Not for use across threads.
class ScopedFileSystemCalls {
public:
    explicit ScopedFileSystemCalls(const FileSystemCalls& replacement) noexcept;
    ~ScopedFileSystemCalls();
    ScopedFileSystemCalls(const ScopedFileSystemCalls&) = delete;
    ScopedFileSystemCalls& operator=(const ScopedFileSystemCalls&) = delete;

private:
    FileSystemCalls m_previous;
};

} // namespace detail

} // namespace qn
