// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "OomAllocator.h"
#include "json/JsonPool.h"
#include "json/JsonReader.h"
#include "json/JsonWriter.h"
#include "json/TJSONData.h"

namespace qn {
namespace {

/// Every kind of value and block: an object large enough for a name index, texts inline,
/// pooled and beyond the largest size class, nesting, and every number kind.
std::string varietyDocument() {
    std::string text = R"({"big":{)";
    for (int i = 0; i < 40; ++i) {
        text += "\"member " + std::to_string(i) + "\":[" + std::to_string(i) + ",\"v\"],";
    }
    text += R"("last":{}},"long":")" + std::string(5000, 'x') + R"(","nest":)";
    text += std::string(30, '[') + "\"deep\"" + std::string(30, ']');
    text += R"(,"scalars":[1,-2,3000000000,18446744073709551615,1.5e300,true,false,null,)"
            R"("a\n\u00e9 text of more than fifteen bytes"]})";
    return text;
}

class Counter final : public IJsonTreeConsumer {
public:
    void Enter(const TJSONData& /*value*/, std::string_view /*name*/) override { ++values; }
    void Leave() override {}
    std::size_t values = 0;
};

// Open, edit, copy, save and take apart, as the editor does, with memory running out at
// every point: each step either completes or throws std::bad_alloc, and whatever was
// half made is freed while memory is still exhausted.
TEST(JsonOutOfMemory, EveryStepFailsCleanlyAndFreesWhatItMade) {
    const std::string text = varietyDocument();
    const std::size_t blocksBefore = JsonPool::BlocksInUse();
    bool visitedAll = true;
    const auto work = [&] {
        std::unique_ptr<TJSONData> root = ParseJson(text);
        TJSONObject* big = root->AsObject()->Find("big")->AsObject();
        big->AddMember("added", CreateJSONString(std::string(100, 'y'))); // no longer whole
        big->Find("member 3")->AsArray()->Add(ParseJson(R"({"inner":[1,2,3]})"));
        std::unique_ptr<TJSONData> copy = root->Clone();
        std::string compact;
        WriteCompact(*copy, compact);
        std::string formatted;
        std::string indentation;
        WriteFormatted(*root, formatted, indentation);
        const std::size_t values = CountValues(*copy);
        Counter counter;
        ConsumeTree(std::move(copy), counter);
        visitedAll = counter.values == values;
    };
    const auto check = [&](bool /*ranOut*/) -> std::string {
        if (JsonPool::BlocksInUse() != blocksBefore) {
            return "blocks left in use: " + std::to_string(JsonPool::BlocksInUse() - blocksBefore);
        }
        return visitedAll ? "" : "ConsumeTree missed values";
    };
    // Forked: a free that asks for memory aborts, which must fail this test, not end the run.
    EXPECT_EXIT(test::SweepAllocationFailuresAndExit(work, check, 400),
                ::testing::ExitedWithCode(0), "");
}

// Freeing never asks for memory, whatever the tree's shape: a changed parsed tree (freed
// value by value), and a hand-made deep one that holds a whole parsed tree at its bottom.
TEST(JsonOutOfMemory, FreeingATreeAllocatesNothing) {
    const std::size_t blocksBefore = JsonPool::BlocksInUse();
    std::unique_ptr<TJSONData> parsed = ParseJson(varietyDocument());
    parsed->AsObject()->AddBoolean("changed", true);
    auto deep = std::make_unique<TJSONArray>();
    TJSONArray* level = deep.get();
    for (int i = 0; i < 100000; ++i) {
        auto object = std::make_unique<TJSONObject>();
        object->AddInteger("n", i);
        auto next = std::make_unique<TJSONArray>();
        TJSONArray* nextLevel = next.get();
        object->AddMember("next", std::move(next));
        level->Add(std::move(object));
        level = nextLevel;
    }
    level->Add(ParseJson(varietyDocument()));
    EXPECT_EXIT(
        {
            {
                const test::AllocationLimit none({.allowed = 0});
                parsed.reset();
                deep.reset();
            }
            std::_Exit(JsonPool::BlocksInUse() == blocksBefore ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace qn
