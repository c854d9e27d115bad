// SPDX-License-Identifier: GPL-3.0-or-later
#include "OomAllocator.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// All four are thread_local, so a limit affects and counts only allocations made by the thread
// that set it.
thread_local bool t_limited = false;
thread_local qn::test::AllocationFailures t_failures;
// Counts every call while a limit is set, refused ones included, since it is incremented before
// the refusal test.
thread_local std::size_t t_calls = 0;
thread_local std::size_t t_refused = 0;

void checkLimit(std::size_t size) {
    if (!t_limited) {
        return;
    }
    // Calls are numbered from 0. With allowed 3 and failing 2, calls 3 and 4 are refused and call
    // 5 onward succeed; writing the test as a difference avoids overflowing allowed + failing when
    // both are SIZE_MAX.
    const std::size_t call = t_calls++;
    const bool inFailingRun =
        call >= t_failures.allowed && call - t_failures.allowed < t_failures.failing;
    if (inFailingRun || size > t_failures.largest) {
        ++t_refused;
        throw std::bad_alloc();
    }
}

void* allocate(std::size_t size) {
    checkLimit(size);
    // A zero-byte request asks malloc for one byte, because operator new must return a distinct
    // non-null pointer even for size 0.
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    checkLimit(size);
    std::size_t align = static_cast<std::size_t>(alignment);
    // posix_memalign rejects alignments smaller than sizeof(void*), so smaller requested
    // alignments are raised to it.
    align = align < sizeof(void*) ? sizeof(void*) : align;
    void* block = nullptr;
    if (::posix_memalign(&block, align, size == 0 ? 1 : size) == 0) {
        return block;
    }
    throw std::bad_alloc();
}

} // namespace

// Every replaceable form, so that all memory, new and deleted, goes through malloc/free.
void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t a) {
    return allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return allocateAligned(size, a);
}
// Every operator new here takes its memory from malloc or posix_memalign, so plain free releases
// every form.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t /*size*/) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t /*size*/) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t /*a*/) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t /*a*/) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t /*size*/, std::align_val_t /*a*/) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t /*size*/, std::align_val_t /*a*/) noexcept {
    std::free(p);
}

namespace qn::test {

// Counters are reset so Calls and Refused count only from this limit on; refusals start once
// t_limited is set.
AllocationLimit::AllocationLimit(const AllocationFailures& failures) noexcept {
    t_failures = failures;
    t_calls = 0;
    t_refused = 0;
    t_limited = true;
}

// Only switches refusing off; the counters keep their values.
AllocationLimit::~AllocationLimit() {
    t_limited = false;
}

std::size_t AllocationLimit::Calls() const noexcept {
    return t_calls;
}

std::size_t AllocationLimit::Refused() const noexcept {
    return t_refused;
}

void SweepAllocationFailuresAndExit(const std::function<void()>& work,
                                    const std::function<std::string(bool ranOut)>& check,
                                    std::size_t runs, std::size_t failing) {
    int failures = 0;
    const auto report = [&](const std::string& problem) {
        if (!problem.empty()) {
            std::fprintf(stderr, "  %s\n", problem.c_str());
            ++failures;
        }
    };
    std::size_t total = 0;
    {
        // Default AllocationFailures are all SIZE_MAX, so nothing is refused and Calls gives the
        // total a full run needs.
        const AllocationLimit unlimited({});
        work();
        total = unlimited.Calls();
    }
    report(check(false));
    // With total 1000 and runs 10 the step is 101, giving runs at 0, 101, …, 909 and then 1000;
    // runs 0 tries every count.
    const std::size_t step = runs == 0 ? 1 : total / runs + 1;
    // The next count is clamped to total, so the final run always allows every allocation and the
    // loop stops after it.
    for (std::size_t allowed = 0;; allowed = allowed + step < total ? allowed + step : total) {
        std::fprintf(stderr, "memory runs out after %zu of %zu allocations\n", allowed, total);
        bool ranOut = false;
        {
            const AllocationLimit limit({.allowed = allowed, .failing = failing});
            try {
                work();
            } catch (const std::bad_alloc&) {
            }
            // Whether memory ran out comes from the refusal count, not from catching bad_alloc,
            // since work may catch it itself.
            ranOut = limit.Refused() != 0;
        }
        report(check(ranOut));
        if (allowed == total) {
            break;
        }
    }
#if defined(__SANITIZE_ADDRESS__)
    // _Exit skips the leak check that would run at exit.
    if (__lsan_do_recoverable_leak_check() != 0) {
        ++failures;
    }
#endif
    std::fflush(stderr);
    std::_Exit(failures == 0 ? 0 : 1);
}

} // namespace qn::test
