// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <span>
#include <string_view>

namespace qn {

/// Exit codes of quillnode-cli.
enum class CliExit : int {
    Ok = 0,
    ParseFailed = 1, // the text is not a JSON value, or no JSON text could be made from it;
                     // or get's PATH is malformed or names no node
    ReadFailed = 2,  // missing, empty or unreadable file or standard input, or too large to
                     // read into memory
    WriteFailed = 3, // standard output or the --output file could not take the result
    OutOfMemory = 4, // the document does not fit in memory, or has too many nodes
    Usage = 64,      // unknown command or option, bad option value, wrong operands
    Internal = 70,   // a fault of the tool itself, reported with its message
};

/// Runs quillnode-cli with `args` (without the program name); texts go to `out` and
/// `err`, and a FILE of "-" is read from the process's standard input. Never throws for
/// bad input: every failure becomes a message and an exit code.
int RunCli(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

} // namespace qn
