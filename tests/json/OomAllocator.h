// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qn::test {

/// Which calls of operator new an AllocationLimit refuses.
struct AllocationFailures {
    std::size_t allowed = SIZE_MAX; ///< calls that succeed before the first refusal
    std::size_t failing = SIZE_MAX; ///< calls refused after them; later ones succeed again
    std::size_t largest = SIZE_MAX; ///< a block larger than this is always refused
};

/// Makes memory run out on purpose: while an object of this class lives, the global
/// operator new of this thread (every form, the pool's chunks included) throws
/// std::bad_alloc for the calls `failures` names. With `failing` unlimited that is a
/// process at its memory limit; with 1, one request too large for what is left. Operator
/// delete keeps working. One at a time.
class AllocationLimit {
public:
    explicit AllocationLimit(const AllocationFailures& failures) noexcept;
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

    /// Calls of operator new since the limit was set, the refused ones included.
    [[nodiscard]] std::size_t Calls() const noexcept;
    /// The calls refused so far.
    [[nodiscard]] std::size_t Refused() const noexcept;
};

/// For EXPECT_EXIT(..., ExitedWithCode(0), ""): runs `work` once for each number of
/// allocations from 0 to the number it makes (in at most about `runs` even steps, the
/// first and the last always), with memory running out after that many: the next
/// `failing` calls are refused. `work` must end by returning or by throwing
/// std::bad_alloc; after each run, with memory back, `check` says what is wrong (empty
/// when nothing is) and is told whether any allocation was refused. Exits with 0 when
/// every run passed, else with 1 after printing what failed. Forked by the death test, an
/// abort (an exception leaving a noexcept function) fails the calling test instead of
/// ending the test program.
[[noreturn]] void
SweepAllocationFailuresAndExit(const std::function<void()>& work,
                               const std::function<std::string(bool ranOut)>& check,
                               std::size_t runs, std::size_t failing = SIZE_MAX);

} // namespace qn::test
