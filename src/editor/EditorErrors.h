// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>

namespace qn {

/// A failure of the file system or another input/output device while a document is read
/// or taken over. LoadFile reports it to the user; other error classes pass through.
class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace qn
