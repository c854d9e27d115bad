// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>

namespace qn {

/// The size of a transparent huge page.
inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

/// Asks the system for huge pages under the whole huge pages of [start, start + bytes).
/// Large arrays that are filled once are then touched with one page fault per 2 MiB
/// instead of one per 4 KiB, which on virtual machines costs more than the writing. The
/// system may decline; nothing else changes.
inline void AdviseHugePages(const void* start, std::size_t bytes) noexcept {
    constexpr std::uintptr_t kMask = kHugePageSize - 1;
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t first = (begin + kMask) & ~kMask;
    const std::uintptr_t end = (begin + bytes) & ~kMask;
    if (end > first) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): an address for madvise, never dereferenced
        (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
}

} // namespace qn
