// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qn {
namespace {

// Every write failure in this file ends here, so the message always names the target path, the
// step that failed and the system's text for the error number.
[[noreturn]] void throwWriteError(const std::string& path, std::string_view step, int error) {
    throw std::runtime_error("Could not write file \"" + path + "\": " + std::string(step) + ": " +
                             std::strerror(error));
}

// A bare file name has an empty folder part, and then nothing is created; create_directories
// reports no error for a folder that already exists.
void ensureFolder(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) {
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        throwWriteError(path, "cannot create folder \"" + folder.string() + "\"", ec.value());
    }
}

// A write may take fewer bytes than asked, so the loop writes the rest from where it stopped. An
// interrupted call is retried, and any other failure leaves errno set for the caller's message.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

/// The temporary file beside the target; removed unless committed.
class TemporaryFile {
public:
    // The name joins the process id with a counter shared by every instance in the process, so two
    // saves never try the same name. O_EXCL makes an existing name fail with EEXIST, which moves
    // on to the next counter value, for at most 100 tries.
    explicit TemporaryFile(const std::string& target) : m_target(target) {
        static unsigned counter = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            m_name = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
            // 0666 lets the user's umask decide, as for any newly created file.
            m_fd = ::open(m_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd >= 0 || errno != EEXIST) {
                break;
            }
        }
        // After the loop, errno still holds the cause of the last failed open, including EEXIST
        // when all 100 names were taken.
        if (m_fd < 0) {
            throwWriteError(m_target, "cannot create temporary file", errno);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    // Until commit succeeds the temporary file is unlinked here, so an exception from write or
    // commit leaves nothing beside the target.
    ~TemporaryFile() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        if (!m_committed) {
            ::unlink(m_name.c_str());
        }
    }

    void write(std::string_view bytes) {
        // A replaced file keeps its permissions; failing to copy them is no reason to fail.
        struct stat old {};
        // Only a regular target's mode is copied; the mask keeps the permission, setuid, setgid
        // and sticky bits and drops the file type.
        if (::stat(m_target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
            (void)::fchmod(m_fd, old.st_mode & 07777);
        }
        if (!writeAll(m_fd, bytes)) {
            throwWriteError(m_target, "cannot write temporary file", errno);
        }
        // The data is synced before the rename makes it the target, so the new name never points
        // at content that has not reached the disk.
        if (::fsync(m_fd) != 0) {
            throwWriteError(m_target, "cannot flush temporary file", errno);
        }
        // m_fd is cleared before close, so the destructor never closes the descriptor a second
        // time, even when close fails.
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) {
            throwWriteError(m_target, "cannot close temporary file", errno);
        }
    }

    // The rename replaces the target in one step within the same folder; only after it succeeds
    // does the destructor keep the file.
    void commit() {
        if (::rename(m_name.c_str(), m_target.c_str()) != 0) {
            throwWriteError(m_target, "cannot replace it", errno);
        }
        m_committed = true;
    }

private:
    std::string m_target;
    std::string m_name;
    int m_fd = -1;
    bool m_committed = false;
};

/// Makes a rename durable; the new content is already in place, so a failure is ignored.
void syncFolderOf(const std::string& path) {
    // An empty folder part means the path is relative to the current folder, which is opened as
    // ".".
    std::string folder = std::filesystem::path(path).parent_path().string();
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// The folder must exist before the temporary file is created in it. The folder is synced only
// after the rename has put the new file in place.
void ReplaceFileContent(const std::string& path, std::string_view bytes) {
    ensureFolder(path);
    TemporaryFile temporary(path);
    temporary.write(bytes);
    temporary.commit();
    syncFolderOf(path);
}

} // namespace qn
