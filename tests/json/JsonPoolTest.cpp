// SPDX-License-Identifier: GPL-3.0-or-later
#include "json/JsonPool.h"

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "json/JsonReader.h"
#include "json/TJSONData.h"

namespace qn {
namespace {

// Each length is built, copied, moved and assigned, and every text that still owns the bytes must
// give them back unchanged, while the moved-from one must be empty.
TEST(PooledText, KeepsEveryLengthAndByte) {
    // Around the inline limit, a pooled block, and one beyond the largest size class.
    for (const std::size_t length :
         std::initializer_list<std::size_t>{0, 1, 14, 15, 16, 17, 255, 4089, 4090, 100000}) {
        SCOPED_TRACE(length);
        std::string bytes(length, '\0');
        for (std::size_t i = 0; i < length; ++i) {
            // Since 31 is odd, the pattern i*31+7 takes every byte value once in each run of 256
            // indices; at index 231 it gives 7168, a multiple of 256, so every length from 255 up
            // carries a zero byte that the text must keep.
            bytes[i] = static_cast<char>(i * 31 + 7);
        }
        const PooledText text(bytes);
        EXPECT_EQ(text.View(), bytes);

        PooledText copy(text);
        PooledText moved(std::move(copy));
        EXPECT_EQ(moved.View(), bytes);
        EXPECT_TRUE(copy.View().empty()); // NOLINT(bugprone-use-after-move): moved-from is empty
        // Starts as a one-byte text, takes the loop's text by copy assignment, then a five-byte
        // one by move assignment, so a short value is replaced by a long one and a long one by a
        // short one.
        PooledText assigned("x");
        assigned = moved;
        EXPECT_EQ(assigned.View(), bytes);
        assigned = PooledText("short");
        EXPECT_EQ(assigned.View(), "short");
    }
}

// Two thousand members, each an array holding a text of i % 300 bytes (0 to 299) and a null.
// BlocksInUse is compared with its count from before the tree, so blocks held elsewhere do not
// matter.
TEST(JsonPool, EveryBlockComesBackWhenATreeIsFreed) {
    const std::size_t before = JsonPool::BlocksInUse();
    {
        auto root = std::make_unique<TJSONObject>();
        for (int i = 0; i < 2000; ++i) {
            auto items = std::make_unique<TJSONArray>();
            items->AddText(std::string(static_cast<std::size_t>(i % 300), 'v'));
            items->Add(std::make_unique<TJSONNull>());
            root->AddMember("member name number " + std::to_string(i), std::move(items));
        }
        EXPECT_NE(root->Find("member name number 1999"), nullptr);
        // Find must still succeed after ReleaseIndex, and the blocks of whatever it dropped must
        // be back in the pool once the tree leaves its scope.
        root->ReleaseIndex();
        EXPECT_NE(root->Find("member name number 7"), nullptr);
    }
    EXPECT_EQ(JsonPool::BlocksInUse(), before);
}

// With count 2 the text is {"0":["s…s"],"1":["s…s"]}, each string 40 's' bytes; the comma goes
// before every member but the first.
std::string manyMembers(int count) {
    std::string text = "{";
    for (int i = 0; i < count; ++i) {
        text +=
            (i > 0 ? ",\"" : "\"") + std::to_string(i) + "\":[\"" + std::string(40, 's') + "\"]";
    }
    return text + "}";
}

TEST(JsonPool, ParsedTreesGiveBackEveryBlockHoweverTheyAreUsed) {
    // A parsed tree is dropped whole unless it changed after parsing; either way nothing
    // may stay behind (ASan builds check the same through the leak checker).
    const std::size_t before = JsonPool::BlocksInUse();
    const std::string text = manyMembers(100);
    // Five ways of using a parsed tree: untouched, given a new member, searched by name, given a
    // whole second parsed tree as a member, and moved into a new hand-built array beside another
    // parsed tree.
    const std::function<void(std::unique_ptr<TJSONData>&)> uses[] = {
        [](std::unique_ptr<TJSONData>&) {},
        [](std::unique_ptr<TJSONData>& root) { root->AsObject()->AddInteger("added", 1); },
        [](std::unique_ptr<TJSONData>& root) { EXPECT_NE(root->AsObject()->Find("99"), nullptr); },
        [&](std::unique_ptr<TJSONData>& root) {
            root->AsObject()->AddMember("nested", ParseJson(text));
        },
        [&](std::unique_ptr<TJSONData>& root) {
            // The parsed root moves into the array and the array becomes root, so the reset below
            // frees a hand-made container that owns two parsed trees.
            auto outer = std::make_unique<TJSONArray>();
            outer->Add(std::move(root));
            outer->Add(ParseJson(text));
            root = std::move(outer);
        },
    };
    for (const auto& use : uses) {
        std::unique_ptr<TJSONData> root = ParseJson(text);
        use(root);
        // Holds for every use: the object keeps its 100 members, and the outer array has two
        // items.
        EXPECT_GT(root->Count(), 0);
        root.reset();
        EXPECT_EQ(JsonPool::BlocksInUse(), before);
    }
    // Dropping the final '}' makes the parse throw; whatever it had built by then must go back as
    // well.
    EXPECT_THROW((void)ParseJson(text.substr(0, text.size() - 1)), EParserError);
    EXPECT_EQ(JsonPool::BlocksInUse(), before);
}

TEST(JsonPool, BlocksOfOneSizeDoNotOverlap) {
    std::vector<std::pair<unsigned char*, std::size_t>> blocks;
    for (std::size_t i = 0; i < 3000; ++i) {
        // Sizes run from 1 to 5000: i = 0 gives 1, i = 1 gives 38, i = 135 gives 4996.
        const std::size_t size = 1 + (i * 37) % 5000;
        auto* block = static_cast<unsigned char*>(JsonPool::Allocate(size));
        // Each block is filled with the low byte of its index, so a later block that overlapped it
        // would have changed its first or last byte before the checks below.
        std::memset(block, static_cast<int>(i & 0xFF), size);
        blocks.emplace_back(block, size);
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto [block, size] = blocks[i];
        ASSERT_EQ(block[0], static_cast<unsigned char>(i & 0xFF));
        ASSERT_EQ(block[size - 1], static_cast<unsigned char>(i & 0xFF));
        JsonPool::Free(block, size);
    }
}

TEST(JsonPool, FreedBlocksAreHandedOutWholeAgain) {
    // Every other block goes back to its free list and is taken again: the new owner may use
    // every byte it asked for, the list's link included, and the blocks kept are untouched.
    std::vector<std::pair<unsigned char*, std::size_t>> blocks;
    for (std::size_t i = 0; i < 600; ++i) {
        const std::size_t size = 8 + (i * 13) % 400;
        auto* block = static_cast<unsigned char*>(JsonPool::Allocate(size));
        std::memset(block, 0xAA, size);
        blocks.emplace_back(block, size);
    }
    // Even-indexed blocks go back to their free lists; the odd ones stay filled with 0xAA.
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
        JsonPool::Free(blocks[i].first, blocks[i].second);
    }
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
        // The reference binding writes the new address into the vector, since the block taken
        // again may come from a different place.
        auto& [block, size] = blocks[i];
        block = static_cast<unsigned char*>(JsonPool::Allocate(size));
        std::memset(block, 0x55, size);
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto [block, size] = blocks[i];
        const unsigned char expected = i % 2 == 0 ? 0x55 : 0xAA;
        for (std::size_t b = 0; b < size; ++b) {
            ASSERT_EQ(block[b], expected) << "block " << i << ", byte " << b;
        }
    }
    for (const auto& [block, size] : blocks) {
        JsonPool::Free(block, size);
    }
}

} // namespace
} // namespace qn

namespace qn {
namespace {

/// Records what ConsumeTree shows; throws at the `throwAt`-th value when set.
class RecordingConsumer : public IJsonTreeConsumer {
public:
    // entered is counted before the check, so throwAt 1 throws on the first value, and the default
    // -1 never matches because entered only grows from 0; the value that throws is not added to
    // the trace.
    void Enter(const TJSONData& value, std::string_view name) override {
        if (++entered == throwAt) {
            throw std::runtime_error("stop");
        }
        // A container adds only its name; a scalar adds its name and its JSON text.
        trace += "<" + std::string(name) + ":" + (value.IsContainer() ? "" : value.JsonText());
    }
    void Leave() override { trace += ">"; }
    std::string trace;
    int entered = 0;
    int throwAt = -1;
};

TEST(ConsumeTree, VisitsInDocumentOrderAndFreesEverything) {
    const std::size_t before = JsonPool::BlocksInUse();
    RecordingConsumer consumer;
    // The parsed tree is handed over as a temporary, so ConsumeTree owns it and must have freed it
    // by the time it returns.
    ConsumeTree(ParseJson(R"({"a":[1,{"b":null},[]],"c":"x","d":{}})"), consumer);
    EXPECT_EQ(consumer.trace, "<:<a:<:1<:<b:null><:><c:\"x\"<d:>");
    EXPECT_EQ(JsonPool::BlocksInUse(), before);

    // A tree changed after parsing (no whole-zone drop), and a consumer that gives up.
    for (const int throwAt : {-1, 1, 3, 6}) {
        SCOPED_TRACE(throwAt);
        std::unique_ptr<TJSONData> root = ParseJson(R"([[1,2],{"k":[3]},4])");
        root->AsArray()->Add(std::make_unique<TJSONNull>());
        RecordingConsumer failing;
        failing.throwAt = throwAt;
        if (throwAt < 0) {
            ConsumeTree(std::move(root), failing);
        } else {
            EXPECT_THROW(ConsumeTree(std::move(root), failing), std::runtime_error);
        }
        EXPECT_EQ(JsonPool::BlocksInUse(), before);
    }
}

} // namespace
} // namespace qn
