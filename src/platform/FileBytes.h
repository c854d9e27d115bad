// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace qn {

/// Told how many of a file's bytes have been read so far, of how many.
using TReadProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

/// Reads the whole file at `path` into `bytes`. False, with `bytes` untouched, for a
/// missing or empty file, one that cannot be opened, or one that delivers fewer bytes
/// than its size. Throws std::bad_alloc, with `bytes` untouched, when there is no memory
/// for the file's bytes: that is no fault of the file. With a `progress`, tells it after
/// every few mebibytes; what it throws ends the read, with `bytes` untouched, and passes
/// on.
[[nodiscard]] bool ReadFileBytes(const std::string& path, std::string& bytes,
                                 const TReadProgress& progress = {});

/// Gives the memory of the whole 2 MiB pages within `text`'s first `upTo` bytes back to
/// the system; those bytes read as zeros afterwards. For a large text read once from start
/// to end and dropped after, so that its bytes do not stay beside what is made of them.
void ReleaseTextPrefix(std::string& text, std::size_t upTo) noexcept;

/// The memory the system can still give this process without swapping out others
/// (MemAvailable plus free swap), in bytes; none when it cannot tell.
[[nodiscard]] std::optional<std::uint64_t> AvailableMemory();

/// What ReplaceFileContent does when the folder of the file does not exist.
enum class TMissingFolder {
    fail,   ///< a document is never saved into folders the user did not make
    create, ///< the settings file makes its own folder
};

/// Replaces the file at `path` with `bytes` so that a crash or a failure never leaves it
/// half written: a temporary file in the same folder is written, synced and renamed over
/// it, then the folder is synced. The file keeps its permission bits, and its owner and
/// group where the user may set them. A symbolic link is followed to its final target
/// (even a target that does not exist yet), which is replaced; the link stays a link.
/// Anything but a regular file in the target's place is refused.
/// On failure the temporary file is removed, the old file is untouched and
/// std::runtime_error says, in one line, which path could not be written and why.
void ReplaceFileContent(const std::string& path, std::string_view bytes,
                        TMissingFolder missingFolder = TMissingFolder::fail);

/// Hands each piece of a file's new content, in order, to the temporary file.
using TContentSink = std::function<void(std::string_view)>;

/// As ReplaceFileContent(path, bytes, missingFolder), with the content written piece by
/// piece as `produce` hands it to its sink, so that it never has to stand whole in
/// memory. Whatever `produce` throws ends the save as a failure of the file would (the
/// temporary file removed, the old file untouched) and passes on as it is.
void ReplaceFileContent(const std::string& path,
                        const std::function<void(const TContentSink&)>& produce,
                        TMissingFolder missingFolder = TMissingFolder::fail);

namespace detail {

/// The system calls ReplaceFileContent makes on the file and its temporary file, so that
/// a test can make any step fail, even for root.
struct FileSystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*rename)(const char* from, const char* to);
};

/// The operating system's calls.
[[nodiscard]] FileSystemCalls RealFileSystemCalls() noexcept;

/// Makes ReplaceFileContent use `calls` for its lifetime and puts the previous calls
/// back when it ends. Not for use across threads.
class ScopedFileSystemCalls {
public:
    explicit ScopedFileSystemCalls(const FileSystemCalls& calls) noexcept;
    ~ScopedFileSystemCalls();
    ScopedFileSystemCalls(const ScopedFileSystemCalls&) = delete;
    ScopedFileSystemCalls& operator=(const ScopedFileSystemCalls&) = delete;

private:
    FileSystemCalls m_previous;
};

} // namespace detail

} // namespace qn
