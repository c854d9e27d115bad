// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <string>

namespace qn {

/// The text an error box shows for an unexpected error: "Out of memory" for an allocation
/// failure, the message of a standard exception, "Unknown error" for anything else.
[[nodiscard]] std::string ErrorMessageOf(const std::exception_ptr& error) noexcept;

} // namespace qn
