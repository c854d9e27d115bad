// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileBytes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h> // NOLINT(modernize-deprecated-headers): POSIX declares kill() here
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/HugePages.h"

namespace qn {

namespace {

TFileStamp stampOf(const struct stat& info) noexcept {
    return {
        .device = static_cast<std::uint64_t>(info.st_dev),
        .inode = static_cast<std::uint64_t>(info.st_ino),
        .size = static_cast<std::int64_t>(info.st_size),
        .modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                      static_cast<std::int64_t>(info.st_mtim.tv_nsec),
    };
}

} // namespace

std::optional<TFileStamp> FileStampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return stampOf(info);
}

bool ReadFileBytes(const std::string& path, std::string& bytes, const TReadProgress& progress,
                   TFileStamp* stamp) {
    // Looked at before opening, so that a pipe or a folder is never opened.
    std::error_code error;
    if (std::filesystem::file_size(path, error) == 0 || error) {
        return false;
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) {
        return false;
    }
    // The size and stamp of the file opened, which another program may have replaced since.
    struct stat info {};
    if (::fstat(::fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
        return false;
    }
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    if (size > std::string().max_size()) { // beyond what this machine can address
        throw std::bad_alloc();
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
    if (stamp != nullptr) {
        *stamp = stampOf(info);
    }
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
        // NOLINTNEXTLINE(performance-no-int-to-ptr): an address for madvise, never dereferenced
        (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
    }
}

namespace {

/// The first number in the file at `path`; none when it cannot be read or holds none
/// (cgroup's "max").
std::optional<std::uint64_t> numberIn(const std::string& path) {
    std::FILE* const file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return std::nullopt;
    }
    unsigned long long value = 0;
    const bool read = std::fscanf(file, "%llu", &value) == 1;
    std::fclose(file);
    return read ? std::optional<std::uint64_t>(value) : std::nullopt;
}

/// What the control group of this process may still take: its limit, and that of every
/// group above it, less what the group uses. Version 2 (memory.max), else version 1's
/// memory controller (memory.limit_in_bytes). None without a limit.
std::optional<std::uint64_t> controlGroupRoom(const std::string& root) {
    std::FILE* const groups = std::fopen((root + "/proc/self/cgroup").c_str(), "r");
    if (groups == nullptr) {
        return std::nullopt;
    }
    std::optional<std::uint64_t> room;
    const auto limit = [&room](const std::string& folder, const char* max, const char* used) {
        const std::optional<std::uint64_t> cap = numberIn(folder + max);
        // Version 1 writes "no limit" as a number near 2^63.
        if (!cap || *cap >= (std::uint64_t{1} << 60)) {
            return;
        }
        const std::uint64_t usage = numberIn(folder + used).value_or(0);
        const std::uint64_t left = *cap > usage ? *cap - usage : 0;
        room = room ? std::min(*room, left) : left;
    };
    char line[4096];
    while (std::fgets(line, sizeof line, groups) != nullptr) {
        std::string_view entry(line);
        while (!entry.empty() && (entry.back() == '\n' || entry.back() == '\r')) {
            entry.remove_suffix(1);
        }
        // "ID:CONTROLLERS:PATH"; version 2 has ID 0 and no controllers.
        const std::size_t first = entry.find(':');
        const std::size_t second = entry.find(':', first + 1);
        if (first == std::string_view::npos || second == std::string_view::npos) {
            continue;
        }
        const std::string_view controllers = entry.substr(first + 1, second - first - 1);
        std::string path(entry.substr(second + 1));
        const bool version2 = entry.substr(0, first) == "0" && controllers.empty();
        bool memory = false;
        for (std::size_t at = 0; at <= controllers.size();) {
            const std::size_t comma = std::min(controllers.find(',', at), controllers.size());
            memory = memory || controllers.substr(at, comma - at) == "memory";
            at = comma + 1;
        }
        if (!version2 && !memory) {
            continue;
        }
        const std::string base = root + (version2 ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory");
        // The group and each one above it, up to the root of the hierarchy.
        for (;;) {
            const std::string folder = base + (path == "/" ? "" : path) + "/";
            if (version2) {
                limit(folder, "memory.max", "memory.current");
            } else {
                limit(folder, "memory.limit_in_bytes", "memory.usage_in_bytes");
            }
            const std::size_t slash = path.rfind('/');
            if (path.empty() || path == "/" || slash == std::string::npos) {
                break;
            }
            path.resize(slash == 0 ? 1 : slash);
        }
    }
    std::fclose(groups);
    return room;
}

/// The address space this process may still map under its RLIMIT_AS; none without one.
std::optional<std::uint64_t> addressSpaceRoom(const std::string& root) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    // The first number of statm is the size of the address space in pages.
    const std::uint64_t pages = numberIn(root + "/proc/self/statm").value_or(0);
    const std::uint64_t used = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const auto cap = static_cast<std::uint64_t>(limit.rlim_cur);
    return cap > used ? cap - used : 0;
}

} // namespace

std::optional<std::uint64_t> AvailableMemory() {
    return detail::AvailableMemoryUnder("");
}

namespace detail {

std::optional<std::uint64_t> AvailableMemoryUnder(const std::string& root) {
    std::FILE* const info = std::fopen((root + "/proc/meminfo").c_str(), "r");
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
    std::uint64_t room = *available + swapFree;
    for (const std::optional<std::uint64_t> limit :
         {addressSpaceRoom(root), controlGroupRoom(root)}) {
        if (limit) {
            room = std::min(room, *limit);
        }
    }
    return room;
}

} // namespace detail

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
        .open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
        .write = &::write,
        .fsync = &::fsync,
        .close = &::close,
        .fchmod = &::fchmod,
        .fchown = &::fchown,
        .rename = &::rename,
        .faccessat = &::faccessat,
        .linkat = &::linkat,
        .fsetxattr = &::fsetxattr,
        .fallocate = &::fallocate,
        .pread = &::pread,
        .pwrite = &::pwrite,
        .ftruncate = &::ftruncate,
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
/// Names tried for a temporary or rescue file before giving up on a crowded folder.
constexpr int kNameAttempts = 100;
/// The access ACL, kept by the file system as this extended attribute.
constexpr const char* kAccessAcl = "system.posix_acl_access";
/// How much of the temporary file is copied into a file written in place at a time.
constexpr std::size_t kCopyPiece = std::size_t{1} << 20;

/// Names of ours in the target's folder: PREFIX, then PID-N, then SUFFIX. No rescue name
/// looks like a temporary one, so that the removal of stale temporary files spares it.
constexpr std::string_view kTemporaryPrefix = ".quillnode-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::string_view kRescuePrefix = ".quillnode-rescue-";
constexpr std::string_view kRescueSuffix = ".json";
/// The longest file name part a rescue name carries, so that the whole name stays within
/// NAME_MAX (255 bytes) with the prefix, a process id and a counter.
constexpr std::size_t kRescueNameRoom = 200;

[[noreturn]] void throwSaveError(const std::string& path, const std::string& cause) {
    throw std::runtime_error("Could not write \"" + path + "\": " + cause);
}

[[noreturn]] void throwSaveError(const std::string& path, const std::string& step, int error) {
    throwSaveError(path, step + ": " + std::strerror(error));
}

/// The file a save of `path` replaces: the end of its chain of symbolic links, which
/// need not exist yet. Relative links are taken from the folder of the link. Sets
/// `error` when the links cannot be followed.
std::string finalTarget(const std::string& path, int& error) {
    error = 0;
    fs::path current = path;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current.string(); // a later step reports why it cannot be written
        }
        if (links == kMaxLinks) {
            error = ELOOP;
            return {};
        }
        std::error_code ec;
        const fs::path next = fs::read_symlink(current, ec);
        if (ec) {
            error = ec.value();
            return {};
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

/// What a save meets at the end of a path's links, with that file's status.
struct TargetState {
    TSaveTarget save;
    struct stat info {};
};

TargetState lookAt(const std::string& target) {
    TargetState state;
    TSaveTarget& save = state.save;
    if (::stat(target.c_str(), &state.info) != 0) {
        if (errno != ENOENT) { // e.g. a folder on the way that the user may not enter
            save.access = TWriteAccess::denied;
            save.reason = std::strerror(errno);
        }
        return state;
    }
    save.stamp = stampOf(state.info);
    save.access = TWriteAccess::denied;
    // A rename would put a plain file in place of a folder, a device or a pipe.
    if (S_ISDIR(state.info.st_mode)) {
        save.reason = "it is a folder";
    } else if (!S_ISREG(state.info.st_mode)) {
        save.reason = "it is not a regular file";
    } else if (calls().faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        // Only the owner may make a file writable; anyone else must leave it alone, even
        // where the folder would let a rename replace it.
        const int error = errno;
        if ((error == EACCES || error == EPERM) && state.info.st_uid == ::geteuid()) {
            save.access = TWriteAccess::readOnly;
        } else {
            save.reason = std::strerror(error);
        }
    } else if ((state.info.st_mode & 0222) == 0) { // root passes the check for any file
        save.access = TWriteAccess::readOnly;
    } else {
        save.access = TWriteAccess::writable;
    }
    return state;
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

/// Makes a change of names in the folder durable, as far as the system lets it.
void syncFolder(const std::string& target) {
    const int fd = calls().open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd >= 0) {
        (void)calls().fsync(fd);
        (void)calls().close(fd);
    }
}

/// "PREFIX<pid>-<n>SUFFIX", a name no other save of this process uses.
std::string ownName(std::string_view prefix, std::string_view suffix) {
    static std::atomic<unsigned> counter = 0;
    std::string name(prefix);
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(counter.fetch_add(1));
    name += suffix;
    return name;
}

/// What a rescue name of the file named `fileName` starts with: the prefix, then the name
/// (cut at a character's start when it is long), then "-".
std::string rescuePrefixFor(std::string_view fileName) {
    std::size_t length = std::min(fileName.size(), kRescueNameRoom);
    while (length > 0 && length < fileName.size() &&
           (static_cast<unsigned char>(fileName[length]) & 0xC0) == 0x80) {
        --length; // not inside a UTF-8 sequence
    }
    std::string prefix(kRescuePrefix);
    prefix += fileName.substr(0, length);
    prefix += '-';
    return prefix;
}

/// Whether `rest`, what follows a rescue prefix, is "<pid>-<n>.json".
bool isRescueTail(std::string_view rest) {
    if (!rest.ends_with(kRescueSuffix)) {
        return false;
    }
    rest.remove_suffix(kRescueSuffix.size());
    const std::size_t dash = rest.find('-');
    const auto digits = [](std::string_view part) {
        return !part.empty() &&
               std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return dash != std::string_view::npos && digits(rest.substr(0, dash)) &&
           digits(rest.substr(dash + 1));
}

/// The user's folder for what this program keeps of files in `folder` when it may not
/// write there: under the user's cache folder, one folder per document folder. Empty when
/// the user has no home.
std::string outsideRescueFolder(const std::string& folder) {
    std::string base;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache == '/') {
        base = cache;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        base = std::string(home) + "/.cache";
    } else if (const passwd* user = ::getpwuid(::geteuid());
               user != nullptr && user->pw_dir != nullptr && *user->pw_dir == '/') {
        base = std::string(user->pw_dir) + "/.cache";
    } else {
        return {};
    }
    std::error_code ec;
    fs::path key = fs::canonical(folder, ec);
    if (ec) {
        key = fs::absolute(folder, ec).lexically_normal();
    }
    // FNV-1a: the same folder gives the same name in every run and build.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : key.string()) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return base + "/quillnode/rescue/" + hex;
}

/// Makes `folder` and its missing parents, private to the user; false with errno set.
bool makePrivateFolder(const std::string& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
        return true;
    }
    const fs::path parent = fs::path(folder).parent_path();
    if (!parent.empty() && parent != fs::path(folder) && !makePrivateFolder(parent.string())) {
        return false;
    }
    return ::mkdir(folder.c_str(), S_IRWXU) == 0 || errno == EEXIST;
}

/// The process that made the temporary file `name`; none for any other name.
std::optional<pid_t> temporaryFileProcess(std::string_view name) {
    if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) {
        return std::nullopt;
    }
    name.remove_prefix(kTemporaryPrefix.size());
    name.remove_suffix(kTemporarySuffix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size()) {
        return std::nullopt;
    }
    pid_t pid = 0;
    const char* const pidEnd = name.data() + dash;
    const auto [end, error] = std::from_chars(name.data(), pidEnd, pid);
    if (error != std::errc() || end != pidEnd || pid <= 0) {
        return std::nullopt;
    }
    const std::string_view number = name.substr(dash + 1);
    if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return pid;
}

/// Removes the named temporary files of ours in `folder` that a save which never ended
/// left behind: those of this user whose process no longer runs.
void removeStaleTemporaryFiles(const std::string& folder) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) {
        return; // creating the temporary file tells what is wrong with the folder
    }
    const int dirFd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::optional<pid_t> pid = temporaryFileProcess(entry->d_name);
        if (!pid || *pid == ::getpid() || ::kill(*pid, 0) == 0 || errno != ESRCH) {
            continue;
        }
        struct stat info {};
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
            (void)::unlinkat(dirFd, entry->d_name, 0);
        }
    }
}

/// Whether `error` from open(O_TMPFILE) says that the file system or kernel has no
/// unnamed files.
bool noUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

/// Reads a list of extended attribute names or a value into `out`, however its size changes
/// meanwhile; `get(buffer, size)` is the system call. False, with errno set, on failure.
template <typename Get> bool readAttributeText(std::string& out, const Get& get) {
    for (;;) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0) {
            return false;
        }
        out.resize(static_cast<std::size_t>(size));
        const ssize_t got = size == 0 ? 0 : get(out.data(), out.size());
        if (got >= 0) {
            out.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) { // ERANGE: it grew between the two calls
            return false;
        }
    }
}

/// The extended attributes of `target`, name and value, as far as they can be read.
std::vector<std::pair<std::string, std::string>> readAttributes(const std::string& path,
                                                                const std::string& target) {
    std::string names;
    if (!readAttributeText(names, [&target](char* buffer, std::size_t size) {
            return ::llistxattr(target.c_str(), buffer, size);
        })) {
        if (errno == ENOTSUP) {
            return {}; // a file system without them
        }
        throwSaveError(path, "cannot read its extended attributes", errno);
    }
    std::vector<std::pair<std::string, std::string>> attributes;
    for (std::size_t at = 0; at < names.size();) {
        std::string name(names.c_str() + at);
        at += name.size() + 1;
        std::string value;
        if (!readAttributeText(value, [&target, &name](char* buffer, std::size_t size) {
                return ::lgetxattr(target.c_str(), name.c_str(), buffer, size);
            })) {
            if (errno == ENODATA) {
                continue; // removed meanwhile
            }
            throwSaveError(path, "cannot read its extended attribute \"" + name + "\"", errno);
        }
        attributes.emplace_back(std::move(name), std::move(value));
    }
    return attributes;
}

/// The new content's file beside the target: unnamed where the file system has such
/// files, so that a crash leaves nothing behind, otherwise ".quillnode-PID-N.tmp". It is
/// removed unless it took the target's place or was kept for rescue.
class TemporaryFile {
public:
    /// `replacing`: the content is that of an existing file, whose mode it takes once
    /// written; until then nobody else may read it (a named temporary file is visible).
    TemporaryFile(const std::string& path, const std::string& target, bool replacing)
        : m_path(path), m_target(target), m_folder(folderOf(target)),
          m_rescuePrefix(rescuePrefixFor(fs::path(target).filename().string())),
          m_createMode(replacing ? S_IRUSR | S_IWUSR : 0666) {
        create();
        if (m_fd >= 0) {
            return;
        }
        int error = errno;
        // A file the user may write in a folder they may not: the new content waits in the
        // user's own folder, and the file is written in place.
        if (replacing && (error == EACCES || error == EPERM)) {
            const std::string outside = outsideRescueFolder(m_folder);
            if (!outside.empty() && makePrivateFolder(outside)) {
                m_folder = outside;
                m_outside = true;
                create();
            }
            if (m_fd >= 0) {
                return;
            }
            error = EACCES; // the folder's refusal is the reason the user can act on
        }
        if (error == ENOENT) {
            throwSaveError(path, "its folder \"" + m_folder + "\" does not exist");
        }
        throwSaveError(path, "cannot create a temporary file in its folder", error);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (m_fd >= 0) {
            (void)calls().close(m_fd);
        }
        if (!m_name.empty() && !m_replaced) {
            (void)::unlink(m_name.c_str());
        }
    }

    [[nodiscard]] int fd() const noexcept { return m_fd; }
    /// The file is not in the target's folder (the user may not write there): only a
    /// save in place can use it.
    [[nodiscard]] bool outside() const noexcept { return m_outside; }
    /// How many bytes have been written.
    [[nodiscard]] std::uint64_t size() const noexcept { return m_size; }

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
            m_size += static_cast<std::uint64_t>(written);
        }
    }

    /// Gives the temporary file exactly the owner and group of `old`; false when this user
    /// may not give it those.
    [[nodiscard]] bool takeOwner(const struct stat& old) {
        const struct stat own = status();
        // Only what differs is set: file systems without owners refuse any change.
        if ((own.st_uid == old.st_uid && own.st_gid == old.st_gid) ||
            calls().fchown(m_fd, old.st_uid, old.st_gid) == 0) {
            return true;
        }
        if (errno != EPERM) {
            throwSaveError(m_path, "cannot keep its owner", errno);
        }
        return false;
    }

    /// Gives the temporary file the extended attributes and access ACL of the file at
    /// `m_target`, then the permission bits of `old`. The bits come last: setting the ACL
    /// changes the group bits, which must come out as before.
    void takeAttributes(const struct stat& old) {
        bool hasAccessAcl = false;
        for (const auto& [name, value] : readAttributes(m_path, m_target)) {
            hasAccessAcl = hasAccessAcl || name == kAccessAcl;
            if (calls().fsetxattr(m_fd, name.c_str(), value.data(), value.size(), 0) == 0) {
                continue;
            }
            // Only privileged users (or the security module) may set these; the file system
            // or the security module gives the new file its own.
            const int error = errno;
            const bool privileged = name.starts_with("security.") || name.starts_with("trusted.");
            if (!privileged || (error != EPERM && error != EACCES && error != ENOTSUP)) {
                throwSaveError(m_path, "cannot keep its extended attribute \"" + name + "\"",
                               error);
            }
        }
        // A new file takes the folder's default ACL; the old file had none of its own.
        if (!hasAccessAcl && ::fremovexattr(m_fd, kAccessAcl) != 0 && errno != ENODATA &&
            errno != ENOTSUP) {
            throwSaveError(m_path, "cannot keep its permissions", errno);
        }
        const mode_t mode = old.st_mode & 07777;
        if ((status().st_mode & 07777) != mode && calls().fchmod(m_fd, mode) != 0) {
            throwSaveError(m_path, "cannot keep its permissions", errno);
        }
    }

    void flush() {
        if (calls().fsync(m_fd) != 0) {
            throwSaveError(m_path, "cannot flush the temporary file to disk", errno);
        }
    }

    [[nodiscard]] TFileStamp stamp() const { return stampOf(status()); }

    /// Puts the finished temporary file in the target's place.
    void replaceTarget() {
        if (m_name.empty()) {
            int error = 0;
            m_name = linkName(kTemporaryPrefix, kTemporarySuffix, error);
            if (m_name.empty()) {
                throwSaveError(m_path, "cannot name the temporary file", error);
            }
        }
        const int fd = m_fd;
        m_fd = -1; // closed even when close reports an error
        if (calls().close(fd) != 0) {
            throwSaveError(m_path, "cannot close the temporary file", errno);
        }
        if (calls().rename(m_name.c_str(), m_target.c_str()) != 0) {
            throwSaveError(m_path, "cannot replace it with the temporary file", errno);
        }
        m_replaced = true;
    }

    /// Gives the finished temporary file a lasting name in the folder, so that the new
    /// content outlives a failed save. Returns the name; empty, with `error` set, when no
    /// name could be given.
    std::string keepForRescue(int& error) {
        std::string name = linkName(m_rescuePrefix, kRescueSuffix, error);
        if (!name.empty()) {
            syncFolder(name);
        }
        return name;
    }

private:
    /// Creates the file in m_folder, unnamed where it can; leaves errno set when it cannot.
    void create() {
        removeStaleTemporaryFiles(m_folder);
        // For a new file, 0666 lets the user's umask decide, as for any newly created file.
        m_fd = calls().open(m_folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, m_createMode);
        if (m_fd < 0 && noUnnamedFiles(errno)) {
            createNamed();
        }
    }

    /// Creates ".quillnode-PID-N.tmp"; leaves errno set when it cannot.
    void createNamed() {
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            std::string name = m_folder + "/" + ownName(kTemporaryPrefix, kTemporarySuffix);
            m_fd = calls().open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, m_createMode);
            if (m_fd >= 0) {
                m_name = std::move(name);
                return;
            }
            if (errno != EEXIST) {
                return;
            }
        }
    }

    [[nodiscard]] struct stat status() const {
        struct stat info {};
        if (::fstat(m_fd, &info) != 0) {
            throwSaveError(m_path, "cannot read the temporary file's attributes", errno);
        }
        return info;
    }

    /// Links the temporary file to a new name of ours in the folder; empty, with `error`
    /// set, when it cannot.
    std::string linkName(std::string_view prefix, std::string_view suffix, int& error) {
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            std::string name = m_folder + "/" + ownName(prefix, suffix);
            int result = 0;
            if (!m_name.empty()) {
                result = calls().linkat(AT_FDCWD, m_name.c_str(), AT_FDCWD, name.c_str(), 0);
            } else {
                result = calls().linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(),
                                        AT_SYMLINK_FOLLOW);
                if (result != 0 && errno == ENOENT) { // no /proc: name the descriptor itself
                    result = calls().linkat(m_fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
                }
            }
            if (result == 0) {
                return name;
            }
            error = errno;
            if (error != EEXIST) {
                break;
            }
        }
        return {};
    }

    std::string m_path;
    std::string m_target;
    std::string m_folder; ///< where the file is: the target's folder, unless m_outside
    std::string m_rescuePrefix;
    mode_t m_createMode;
    std::string m_name; ///< empty while the file has no name
    int m_fd = -1;
    bool m_outside = false;
    std::uint64_t m_size = 0;
    bool m_replaced = false;
};

/// A descriptor closed when the object goes.
class OpenFile {
public:
    explicit OpenFile(int fd) noexcept : m_fd(fd) {}
    ~OpenFile() {
        if (m_fd >= 0) {
            (void)calls().close(m_fd);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    [[nodiscard]] int fd() const noexcept { return m_fd; }

private:
    int m_fd;
};

/// Opens the old file for writing in place. A read-only file of the user's own is made
/// writable only while it is opened: its mode is put back at once, and the open
/// descriptor stays writable.
int openInPlace(const std::string& path, const std::string& target, const struct stat& old,
                bool readOnly) {
    int fd = calls().open(target.c_str(), O_WRONLY | O_CLOEXEC, 0);
    if (fd < 0 && errno == EACCES && readOnly) {
        const mode_t mode = old.st_mode & 07777;
        if (::chmod(target.c_str(), mode | S_IWUSR) != 0) {
            throwSaveError(path, "cannot make it writable", errno);
        }
        fd = calls().open(target.c_str(), O_WRONLY | O_CLOEXEC, 0);
        const int openError = errno;
        // The mode goes back before anything is written, through the descriptor if it can.
        if ((fd < 0 || calls().fchmod(fd, mode) != 0) && ::chmod(target.c_str(), mode) != 0) {
            const int error = errno;
            if (fd >= 0) {
                (void)calls().close(fd);
            }
            throwSaveError(path, "cannot keep its permissions", error);
        }
        errno = openError;
    }
    if (fd < 0) {
        throwSaveError(path, "cannot open it for writing", errno);
    }
    return fd;
}

/// Writes the finished temporary file into the old file itself, so that its hard links
/// and its owner stay. Before the file's first byte is overwritten, the temporary file is
/// kept under a rescue name (synced with its folder), so that a crash at any point leaves
/// the old file or the whole new content on disk; its space is reserved, so that a full
/// disk is found first. A failure after that keeps the rescue file, which the error names;
/// a finished save removes it.
TFileStamp writeInPlace(const std::string& path, const std::string& target, const struct stat& old,
                        bool readOnly, TemporaryFile& temporary) {
    // The rescue file may hold what only the owner could read.
    (void)::fchmod(temporary.fd(), S_IRUSR | S_IWUSR);
    const std::unique_ptr<char[]> buffer(new char[kCopyPiece]);
    int keepError = 0;
    const std::string rescue = temporary.keepForRescue(keepError);
    if (rescue.empty()) {
        throwSaveError(path, "cannot keep its new text in a file of its own", keepError);
    }
    // Until the first byte goes in, a failure leaves the old file and nothing else.
    int fd = -1;
    try {
        fd = openInPlace(path, target, old, readOnly);
    } catch (...) {
        (void)::unlink(rescue.c_str());
        throw;
    }
    const OpenFile file(fd);
    const auto size = static_cast<off_t>(temporary.size());
    if (size > 0 && calls().fallocate(file.fd(), FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        const int error = errno;
        (void)::unlink(rescue.c_str());
        throwSaveError(path, "cannot reserve space for it", error);
    }

    const auto halfWritten = [&](const std::string& step, int error) {
        throwSaveError(path, step + ": " + std::strerror(error) +
                                 "; it may be half written, its full new text is in \"" + rescue +
                                 "\"");
    };
    for (off_t done = 0; done < size;) {
        const auto piece = static_cast<std::size_t>(std::min<off_t>(size - done, kCopyPiece));
        const ssize_t got = calls().pread(temporary.fd(), buffer.get(), piece, done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            halfWritten("cannot read back the temporary file", got == 0 ? EIO : errno);
        }
        for (ssize_t put = 0; put < got;) {
            const ssize_t written = calls().pwrite(file.fd(), buffer.get() + put,
                                                   static_cast<std::size_t>(got - put), done + put);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                halfWritten("cannot write it in place", written == 0 ? ENOSPC : errno);
            }
            put += written;
        }
        done += got;
    }
    if (calls().ftruncate(file.fd(), size) != 0) {
        halfWritten("cannot cut it to its new length", errno);
    }
    if (calls().fsync(file.fd()) != 0) {
        halfWritten("cannot flush it to disk", errno);
    }
    // The file holds the whole new content on disk: the copy has done its work.
    (void)::unlink(rescue.c_str());
    syncFolder(rescue);
    // A write by anyone but root clears the set-user-ID and set-group-ID bits.
    struct stat written {};
    if (::fstat(file.fd(), &written) != 0) {
        throwSaveError(path, "cannot read its attributes", errno);
    }
    const mode_t mode = old.st_mode & 07777;
    if ((written.st_mode & 07777) != mode) {
        if (calls().fchmod(file.fd(), mode) != 0 || ::fstat(file.fd(), &written) != 0) {
            throwSaveError(path, "cannot keep its permissions", errno);
        }
        (void)calls().fsync(file.fd());
    }
    return stampOf(written);
}

} // namespace

TSaveTarget ProbeSaveTarget(const std::string& path) {
    int error = 0;
    const std::string target = finalTarget(path, error);
    if (error != 0) {
        TSaveTarget save;
        save.access = TWriteAccess::denied;
        save.reason = std::strerror(error);
        return save;
    }
    return lookAt(target).save;
}

std::vector<std::string> FindRescueCopies(const std::string& path) {
    int error = 0;
    const std::string target = finalTarget(path, error);
    if (error != 0) {
        return {};
    }
    const std::string folder = folderOf(target);
    const std::string prefix = rescuePrefixFor(fs::path(target).filename().string());
    std::vector<std::string> found;
    for (const std::string& place : {folder, outsideRescueFolder(folder)}) {
        const std::unique_ptr<DIR, int (*)(DIR*)> dir(
            place.empty() ? nullptr : ::opendir(place.c_str()), &::closedir);
        if (!dir) {
            continue;
        }
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string_view name = entry->d_name;
            if (name.starts_with(prefix) && isRescueTail(name.substr(prefix.size()))) {
                found.push_back(place + "/" + std::string(name));
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

TFileStamp ReplaceFileContent(const std::string& path, std::string_view bytes,
                              const TReplaceOptions& options) {
    return ReplaceFileContent(
        path, [bytes](const TContentSink& sink) { sink(bytes); }, options);
}

TFileStamp ReplaceFileContent(const std::string& path,
                              const std::function<void(const TContentSink&)>& produce,
                              const TReplaceOptions& options) {
    int error = 0;
    const std::string target = finalTarget(path, error);
    if (error != 0) {
        throwSaveError(path, "cannot follow its symbolic link", error);
    }
    const TargetState state = lookAt(target);
    switch (state.save.access) {
    case TWriteAccess::denied:
        throwSaveError(path, state.save.reason);
    case TWriteAccess::readOnly:
        if (!options.writeReadOnly) {
            throwSaveError(path, "it is read-only");
        }
        break;
    case TWriteAccess::missing:
        if (options.missingFolder == TMissingFolder::create) {
            createFolder(path, target);
        }
        break;
    case TWriteAccess::writable:
        break;
    }
    const bool exists = state.save.access != TWriteAccess::missing;

    TemporaryFile temporary(path, target, exists);
    produce([&temporary](std::string_view piece) { temporary.write(piece); });
    // Another inode would part the file from its other names, or from its owner.
    const bool inPlace = exists && (temporary.outside() || state.info.st_nlink > 1 ||
                                    !temporary.takeOwner(state.info));
    if (exists && !inPlace) {
        temporary.takeAttributes(state.info);
    }
    temporary.flush();
    if (inPlace) {
        return writeInPlace(path, target, state.info, state.save.access == TWriteAccess::readOnly,
                            temporary);
    }
    const TFileStamp stamp = temporary.stamp();
    temporary.replaceTarget();
    syncFolder(target);
    return stamp;
}

} // namespace qn
