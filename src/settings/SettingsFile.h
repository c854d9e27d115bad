// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace qn {

/// Replaces the file at `path` with `bytes` so that a crash or a failure never leaves it
/// half written: a temporary file in the same folder is written, synced and renamed over
/// it. A missing folder is created. On failure the temporary file is removed, the old
/// file is untouched and std::runtime_error names `path` and the cause.
void ReplaceFileContent(const std::string& path, std::string_view bytes);

} // namespace qn
