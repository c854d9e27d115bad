// SPDX-License-Identifier: GPL-3.0-or-later
// Built only under AddressSanitizer: pool memory outside the blocks in use is poisoned, so
// a stray access into it ends the program with a report.
#include "json/JsonPool.h"

#include <cstddef>
#include <memory>
#include <string_view>

#include <gtest/gtest.h>

#include "json/JsonReader.h"
#include "json/TJSONData.h"

namespace qn {
namespace {

constexpr std::string_view kReport = "AddressSanitizer: (use-after-poison|heap-use-after-free)";

// Volatile, so that the compiler keeps a read whose value nobody uses.
void touch(const void* at) {
    (void)*static_cast<const volatile unsigned char*>(at);
}

TEST(JsonPoolPoisonDeathTest, UseOfAFreedBlockIsReported) {
    // A block on its zone's free list, with a neighbour still in use so the chunk stays.
    EXPECT_DEATH(
        {
            void* kept = JsonPool::Allocate(40);
            void* freed = JsonPool::Allocate(40);
            JsonPool::Free(freed, 40);
            touch(static_cast<const char*>(freed) + 20);
            JsonPool::Free(kept, 40);
        },
        kReport.data());

    // A string kept past its tree, freed block by block (the tree changed after parsing)
    // and freed whole.
    for (const bool changed : {true, false}) {
        SCOPED_TRACE(changed);
        EXPECT_DEATH(
            {
                std::unique_ptr<TJSONData> root = ParseJson(R"(["a text longer than inline", 1])");
                const std::string_view text =
                    static_cast<const TJSONString*>(root->Item(0))->Value();
                if (changed) {
                    root->AsArray()->Add(std::make_unique<TJSONNull>());
                }
                root.reset();
                touch(text.data());
            },
            kReport.data());
    }
}

TEST(JsonPoolPoisonDeathTest, ReadingPastABlocksEndIsReported) {
    // Past the bytes asked for but inside the size class, into the gap before a neighbour
    // in use, and into chunk space never handed out.
    for (const std::size_t offset : std::initializer_list<std::size_t>{24, 32, 200}) {
        SCOPED_TRACE(offset);
        EXPECT_DEATH(
            {
                const JsonPool::ZoneScope scope;
                auto* first = static_cast<char*>(JsonPool::Allocate(32));
                void* neighbour = JsonPool::Allocate(32);
                auto* last = static_cast<char*>(JsonPool::Allocate(24));
                touch((offset == 32 ? first : last) + offset);
                JsonPool::Free(last, 24);
                JsonPool::Free(neighbour, 32);
                JsonPool::Free(first, 32);
            },
            "AddressSanitizer: use-after-poison");
    }
}

} // namespace
} // namespace qn
