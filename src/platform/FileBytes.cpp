// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileBytes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/HugePages.h"

namespace qn {

bool ReadFileBytes(const std::string& path, std::string& bytes, const TReadProgress& progress) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size == 0) {
        return false;
    }
    if (size > std::string().max_size()) { // beyond what this machine can address
        throw std::bad_alloc();
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) {
        return false;
    }
    std::string read;
    read.reserve(static_cast<std::size_t>(size));
    // One page fault per 2 MiB instead of per 4 KiB while the file is read.
    AdviseHugePages(read.data(), read.capacity());
    read.resize(static_cast<std::size_t>(size));
    // Pieces small enough for the progress display to move smoothly.
    constexpr std::size_t kPiece = std::size_t{8} << 20;
    for (std::size_t done = 0; done < read.size();) {
        const std::size_t piece = std::min(kPiece, read.size() - done);
        if (std::fread(read.data() + done, 1, piece, file.get()) != piece) {
            return false;
        }
        done += piece;
        if (progress) {
            progress(done, read.size());
        }
    }
    bytes = std::move(read);
    return true;
}

void ReleaseTextPrefix(std::string& text, std::size_t upTo) noexcept {
    const auto start = reinterpret_cast<std::uintptr_t>(text.data());
    constexpr std::uintptr_t kMask = kHugePageSize - 1;
    const std::uintptr_t first = (start + kMask) & ~kMask;
    const std::uintptr_t end = (start + std::min(upTo, text.size())) & ~kMask;
    if (end > first) {
        // The pages stay mapped (they are inside the string's allocation); the system
        // takes back their frames and gives zero pages if they are ever touched again.
        // Whole huge pages only, so that none has to be split.
        (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
    }
}

std::optional<std::uint64_t> AvailableMemory() {
    std::FILE* const info = std::fopen("/proc/meminfo", "r");
    if (info == nullptr) {
        return std::nullopt;
    }
    std::optional<std::uint64_t> available;
    std::uint64_t swapFree = 0;
    char line[256];
    while (std::fgets(line, sizeof line, info) != nullptr) {
        unsigned long long kib = 0;
        if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
            available = std::uint64_t{kib} * 1024;
        } else if (std::sscanf(line, "SwapFree: %llu kB", &kib) == 1) {
            swapFree = std::uint64_t{kib} * 1024;
        }
    }
    std::fclose(info);
    if (!available) {
        return std::nullopt;
    }
    return *available + swapFree;
}

namespace {

/// The calls ReplaceFileContent makes; the real ones unless a test swapped them.
detail::FileSystemCalls& calls() noexcept {
    static detail::FileSystemCalls current = detail::RealFileSystemCalls();
    return current;
}

} // namespace

namespace detail {

FileSystemCalls RealFileSystemCalls() noexcept {
    return {
        [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
        &::write,
        &::fsync,
        &::close,
        &::fchmod,
        &::fchown,
        &::rename,
    };
}

ScopedFileSystemCalls::ScopedFileSystemCalls(const FileSystemCalls& replacement) noexcept
    : m_previous(calls()) {
    calls() = replacement;
}

ScopedFileSystemCalls::~ScopedFileSystemCalls() {
    calls() = m_previous;
}

} // namespace detail

namespace {

namespace fs = std::filesystem;

/// Longest chain of symbolic links followed, as the kernel allows.
constexpr int kMaxLinks = 40;

[[noreturn]] void throwSaveError(const std::string& path, const std::string& cause) {
    throw std::runtime_error("Could not write \"" + path + "\": " + cause);
}

[[noreturn]] void throwSaveError(const std::string& path, const std::string& step, int error) {
    throwSaveError(path, step + ": " + std::strerror(error));
}

/// The file a save of `path` replaces: the end of its chain of symbolic links, which
/// need not exist yet. Relative links are taken from the folder of the link.
std::string finalTarget(const std::string& path) {
    fs::path current = path;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current.string(); // a later step reports why it cannot be written
        }
        if (links == kMaxLinks) {
            throwSaveError(path, "cannot follow its symbolic link", ELOOP);
        }
        std::error_code ec;
        const fs::path next = fs::read_symlink(current, ec);
        if (ec) {
            throwSaveError(path, "cannot follow its symbolic link", ec.value());
        }
        // Not normalized: "link/.." must mean what the kernel makes of it.
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
}

/// The folder of `target` as a path that can be opened.
std::string folderOf(const std::string& target) {
    const fs::path folder = fs::path(target).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

/// The status of the file being replaced; none when there is no file yet. Anything but
/// a regular file is refused: a rename would put a plain file in place of a folder,
/// a device or a pipe.
std::optional<struct stat> replacedFileStatus(const std::string& path, const std::string& target) {
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) {
        return std::nullopt; // missing, or unreachable: creating the temporary file tells
    }
    if (S_ISDIR(info.st_mode)) {
        throwSaveError(path, "it is a folder");
    }
    if (!S_ISREG(info.st_mode)) {
        throwSaveError(path, "it is not a regular file");
    }
    return info;
}

void createFolder(const std::string& path, const std::string& target) {
    const fs::path folder = fs::path(target).parent_path();
    if (folder.empty()) {
        return;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        throwSaveError(path, "cannot create its folder \"" + folder.string() + "\"", ec.value());
    }
}

/// The temporary file beside the target; removed unless it was renamed over the target.
class TemporaryFile {
public:
    TemporaryFile(const std::string& path, const std::string& target)
        : m_path(path), m_target(target) {
        static std::atomic<unsigned> counter = 0;
        int error = 0;
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            m_name = target + ".tmp" + std::to_string(::getpid()) + "-" +
                     std::to_string(counter.fetch_add(1));
            // 0666 lets the user's umask decide, as for any newly created file.
            m_fd = calls().open(m_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            error = errno;
            if (m_fd < 0 && error != EEXIST) {
                break;
            }
        }
        if (m_fd < 0) {
            if (error == ENOENT) {
                throwSaveError(path, "its folder \"" + folderOf(target) + "\" does not exist");
            }
            throwSaveError(path, "cannot create a temporary file in its folder", error);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (m_fd >= 0) {
            (void)calls().close(m_fd);
        }
        if (!m_renamed) {
            (void)::unlink(m_name.c_str());
        }
    }

    /// Gives the temporary file the owner, group and permission bits of `old`.
    void takeAttributes(const struct stat& old) {
        struct stat own {};
        if (::fstat(m_fd, &own) != 0) {
            throwSaveError(m_path, "cannot read the temporary file's attributes", errno);
        }
        // Only what differs is set: file systems without owners refuse any change.
        // Owner first, since a change of owner clears the set-user-ID bit.
        if (own.st_uid != old.st_uid || own.st_gid != old.st_gid) {
            keepOwner(old);
        }
        const mode_t mode = old.st_mode & 07777;
        if ((own.st_mode & 07777) != mode && calls().fchmod(m_fd, mode) != 0) {
            throwSaveError(m_path, "cannot keep its permissions", errno);
        }
    }

    void write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t written = calls().write(m_fd, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                throwSaveError(m_path, "cannot write the temporary file",
                               written == 0 ? ENOSPC : errno);
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    /// Makes what was written durable and closes the file.
    void finish() {
        if (calls().fsync(m_fd) != 0) {
            throwSaveError(m_path, "cannot flush the temporary file to disk", errno);
        }
        const int fd = m_fd;
        m_fd = -1; // closed even when close reports an error
        if (calls().close(fd) != 0) {
            throwSaveError(m_path, "cannot close the temporary file", errno);
        }
    }

    void renameOverTarget() {
        if (calls().rename(m_name.c_str(), m_target.c_str()) != 0) {
            throwSaveError(m_path, "cannot replace it with the temporary file", errno);
        }
        m_renamed = true;
    }

private:
    void keepOwner(const struct stat& old) {
        if (calls().fchown(m_fd, old.st_uid, old.st_gid) == 0) {
            return;
        }
        // Only root may give a file away; a member of its group may still keep the group.
        if (errno != EPERM ||
            (calls().fchown(m_fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM)) {
            throwSaveError(m_path, "cannot keep its owner", errno);
        }
    }

    std::string m_path;
    std::string m_target;
    std::string m_name;
    int m_fd = -1;
    bool m_renamed = false;
};

/// Makes the rename durable. The new content is already in place, so a failure here
/// is not reported: the save did happen.
void syncFolder(const std::string& target) {
    const int fd = calls().open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd >= 0) {
        (void)calls().fsync(fd);
        (void)calls().close(fd);
    }
}

} // namespace

void ReplaceFileContent(const std::string& path, std::string_view bytes,
                        TMissingFolder missingFolder) {
    ReplaceFileContent(
        path, [bytes](const TContentSink& sink) { sink(bytes); }, missingFolder);
}

void ReplaceFileContent(const std::string& path,
                        const std::function<void(const TContentSink&)>& produce,
                        TMissingFolder missingFolder) {
    const std::string target = finalTarget(path);
    const std::optional<struct stat> old = replacedFileStatus(path, target);
    if (!old && missingFolder == TMissingFolder::create) {
        createFolder(path, target);
    }
    TemporaryFile temporary(path, target);
    if (old) {
        temporary.takeAttributes(*old);
    }
    produce([&temporary](std::string_view piece) { temporary.write(piece); });
    temporary.finish();
    temporary.renameOverTarget();
    syncFolder(target);
}

} // namespace qn
