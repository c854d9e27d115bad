// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <span>
#include <string_view>

namespace qn {

/// Exit codes of quillnode-cli.
enum class CliExit : int {
    Ok = 0,
    ParseFailed = 1,   // the text is not a JSON value
    ReadFailed = 2,    // missing, empty or unreadable file
    WriteFailed = 3,   // standard output could not take the result
    OutOfMemory = 4,   // the document does not fit in memory
    Usage = 64,        // unknown command or option
};

/// Runs quillnode-cli with `args` (without the program name); texts go to `out` and
/// `err`. Never throws for bad input: every failure becomes a message and an exit code.
int RunCli(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

} // namespace qn
