// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

namespace qn::bench {

/// Heap use of the process at one moment. `bytes` is what the C allocator holds for the
/// program (mallinfo2: bytes in use in the arena, chunk headers and rounding included,
/// plus memory-mapped blocks); `allocations` counts calls of the global operator new since
/// start (the benchmark replaces it). Allocations made with malloc directly, as RapidJSON's
/// pool does, show in `bytes` but not in `allocations`.
struct HeapState {
    std::size_t bytes = 0;
    std::uint64_t allocations = 0;
};

[[nodiscard]] HeapState heapNow() noexcept;

} // namespace qn::bench
