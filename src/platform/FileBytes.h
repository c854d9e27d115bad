// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace qn {

/// Reads the whole file at `path` into `bytes`. False, with `bytes` untouched, for a
/// missing or empty file, one that cannot be opened, or one that delivers fewer bytes
/// than its size; never throws.
[[nodiscard]] bool ReadFileBytes(const std::string& path, std::string& bytes) noexcept;

} // namespace qn
