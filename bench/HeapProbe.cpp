// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeapProbe.h"

#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {
// Single-threaded benchmark: a plain counter keeps the replaced operator new as cheap as
// the library's own.
std::uint64_t g_allocations = 0;

void* allocate(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace qn::bench {

HeapState heapNow() noexcept {
    const struct mallinfo2 info = mallinfo2();
    return {info.uordblks + info.hblkhd, g_allocations};
}

} // namespace qn::bench
