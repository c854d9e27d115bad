// SPDX-License-Identifier: GPL-3.0-or-later
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "../support/CollidingNames.h"
#include "OomAllocator.h"
#include "json/JsonReader.h"
#include "json/NameIndex.h"
#include "json/TJSONData.h"

namespace qn {
namespace {

using test::collidingNames;
using test::jsonName;

// A file whose member names were chosen to collide in a fixed hash must not turn the
// name index into a list, which makes reading them, and looking them up once the reader
// has dropped the index, quadratic: tens of seconds for these 50,000 names.
TEST(NameIndex, NamesChosenToCollideStayFast) {
    const std::vector<std::string> names = collidingNames(50000);
    const std::hash<std::string_view> libraryHash;
    if (libraryHash(names[0]) != libraryHash(names[1])) {
        GTEST_SKIP() << "the names collide only under the 64-bit MurmurHash2 string hash";
    }
    std::string text = "{";
    for (const std::string& name : names) {
        text += (text.size() > 1 ? "," : "") + jsonName(name) + ":0";
    }
    text += "}";

    const auto started = std::chrono::steady_clock::now();
    const std::unique_ptr<TJSONData> root = ParseJson(text);
    const TJSONObject* object = root->AsObject();
    ASSERT_EQ(object->Count(), 50000);
    int found = 0;
    for (const std::string& name : names) {
        found += object->Find(name) != nullptr ? 1 : 0;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(found, 50000);
    // Ordinary names of this count take a few tens of milliseconds, sanitizers included.
    EXPECT_LT(took.count(), 2.0);
}

using Index = MemberNameIndex<>;

/// The index's view of the names: ids are positions in a vector of names.
struct NameTable {
    std::vector<std::string> names;
    std::string_view operator()(std::uint32_t id) const noexcept { return names[id]; }
    std::size_t hash(std::uint32_t id) const noexcept { return MemberNameHash(names[id]); }
};

// Every growth moves the entries into a table twice as large: none may be lost on the way,
// and the ids need not be positions (the node builder enters node numbers).
TEST(NameIndex, FindsEveryEnteredIdAfterEachGrowth) {
    constexpr std::uint32_t kCount = 5000;
    NameTable table;
    table.names.resize(3 * kCount);
    Index index;
    index.Reset(0);
    for (std::uint32_t i = 0; i < kCount; ++i) {
        const std::uint32_t id = 3 * i + 2;
        table.names[id] = "member" + std::to_string(i);
        ASSERT_EQ(index.Find(table.names[id], table.hash(id), table), Index::kNone) << i;
        index.Add(id, table.hash(id));
        if (std::has_single_bit(i + 1) || i + 1 == kCount) {
            for (std::uint32_t j = 0; j <= i; ++j) {
                ASSERT_EQ(index.Find(table.names[3 * j + 2], table.hash(3 * j + 2), table),
                          3 * j + 2)
                    << j << " of " << i + 1;
            }
        }
    }
    for (const std::string_view absent : {"", "member", "member5000", "member1 ", "Member1"}) {
        EXPECT_EQ(index.Find(absent, MemberNameHash(absent), table), Index::kNone) << absent;
    }
    index.Reset(kCount);
    EXPECT_EQ(index.Find("member1", MemberNameHash("member1"), table), Index::kNone);
}

// The value tree drops an index whose growth failed and scans instead; the promise that it
// is left whole keeps any other user from answering with half a table.
TEST(NameIndex, AGrowthWithoutMemoryLeavesTheIndexAsItWas) {
    NameTable table;
    Index index;
    index.Reset(kNameScanLimit);
    std::uint32_t id = 0;
    for (;; ++id) {
        ASSERT_LT(id, 100000u) << "the index never grew";
        table.names.push_back("n" + std::to_string(id));
        const std::size_t hash = table.hash(id);
        bool refused = false;
        {
            const test::AllocationLimit none({.allowed = 0});
            try {
                index.Add(id, hash);
            } catch (const std::bad_alloc&) {
                refused = true;
            }
        }
        if (refused) {
            break;
        }
    }
    EXPECT_GE(id, kNameScanLimit) << "Reset makes room for this many names";
    for (std::uint32_t j = 0; j < id; ++j) {
        EXPECT_EQ(index.Find(table.names[j], table.hash(j), table), j);
    }
    EXPECT_EQ(index.Find(table.names[id], table.hash(id), table), Index::kNone);
    index.Add(id, table.hash(id));
    EXPECT_EQ(index.Find(table.names[id], table.hash(id), table), id);
}

} // namespace
} // namespace qn
