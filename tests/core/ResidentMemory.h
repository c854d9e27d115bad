// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <fstream>

#include <unistd.h>

namespace qn {

/// The bytes of the process that are in memory now.
inline std::size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

/// Whether the C heap is glibc's own, whose give-back the tests can see in the resident
/// bytes (AddressSanitizer keeps freed memory in its quarantine).
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
inline constexpr bool kHeapGivesBack = true;
#else
inline constexpr bool kHeapGivesBack = false;
#endif

} // namespace qn
