// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileBytes.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>

namespace qn {

bool ReadFileBytes(const std::string& path, std::string& bytes) noexcept {
    try {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (error || size == 0) {
            return false;
        }
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                                   &std::fclose);
        if (!file) {
            return false;
        }
        std::string read(static_cast<std::size_t>(size), '\0');
        if (std::fread(read.data(), 1, read.size(), file.get()) != read.size()) {
            return false;
        }
        bytes = std::move(read);
        return true;
    } catch (const std::exception&) { // no memory for the buffer
        return false;
    }
}

} // namespace qn
