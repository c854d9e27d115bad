// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/HeapRelease.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "ResidentMemory.h"

namespace qn {

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

TEST(HeapRelease, TheFreeMiddleOfTheHeapGoesBackToTheSystem) {
    if (!kHeapGivesBack) {
        GTEST_SKIP() << "no glibc heap to watch";
    }
    // Small blocks come from the heap itself; one kept at the end keeps the heap from
    // shrinking by itself when the others are freed, as a document's nodes do.
    std::vector<void*> blocks(64 * 1024);
    for (void*& block : blocks) {
        block = std::malloc(1024);
        std::memset(block, 1, 1024);
    }
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
        std::free(blocks[i]);
    }
    const std::size_t held = ResidentBytes();
    ReleaseFreeHeap();
    EXPECT_LT(ResidentBytes() + 48 * kMiB, held);
    std::free(blocks.back());
}

} // namespace
} // namespace qn
