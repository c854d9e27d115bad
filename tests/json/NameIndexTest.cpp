// SPDX-License-Identifier: GPL-3.0-or-later
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "json/JsonReader.h"
#include "json/TJSONData.h"

namespace qn {
namespace {

/// The multiplier of the standard library's string hash (64-bit MurmurHash2), and what
/// undoes it.
constexpr std::uint64_t kMul = 0xc6a4a7935bd1e995u;
constexpr std::uint64_t inverse(std::uint64_t odd) {
    std::uint64_t x = odd; // Newton's iteration: each step doubles the correct low bits
    for (int i = 0; i < 6; ++i) {
        x *= 2 - odd * x;
    }
    return x;
}
constexpr std::uint64_t kMulInverse = inverse(kMul);
static_assert(kMul * kMulInverse == 1);

/// What the hash mixes into its state for one 8-byte block, and its inverse.
std::uint64_t mixBlock(std::uint64_t block) {
    const std::uint64_t x = block * kMul;
    return (x ^ (x >> 47)) * kMul;
}
std::uint64_t unmixBlock(std::uint64_t mixed) {
    const std::uint64_t x = mixed * kMulInverse;
    return (x ^ (x >> 47)) * kMulInverse;
}

/// `count` distinct 16-byte ASCII names that all have one value of
/// std::hash<std::string_view> where that is the library's MurmurHash2 (as a hostile file
/// would carry them): the first block is free, the second is solved so that the state
/// after it is the same for every name.
std::vector<std::string> collidingNames(std::size_t count) {
    constexpr std::uint64_t kSeed = 0xc70f6907u;
    const std::uint64_t start = kSeed ^ (16 * kMul);
    const std::uint64_t target = 0x0123456789abcdefu; // the state after both blocks
    std::vector<std::string> names;
    for (std::uint64_t first = 0; names.size() < count; ++first) {
        std::uint64_t block1 = 0; // 6 bits of `first` per byte, as the digits '0' to 'o'
        for (int i = 0; i < 8; ++i) {
            block1 |= (0x30 + ((first >> (6 * i)) & 63)) << (8 * i);
        }
        const std::uint64_t state = (start ^ mixBlock(block1)) * kMul;
        const std::uint64_t block2 = unmixBlock((target * kMulInverse) ^ state);
        if ((block2 & 0x8080808080808080u) != 0) {
            continue; // keep to ASCII, which any reader takes
        }
        std::string name(16, '\0');
        std::memcpy(name.data(), &block1, 8);
        std::memcpy(name.data() + 8, &block2, 8);
        names.push_back(std::move(name));
    }
    return names;
}

std::string jsonName(std::string_view name) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text = "\"";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '"' || c == '\\') {
            text += "\\u00";
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
        } else {
            text += c;
        }
    }
    return text + "\"";
}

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

} // namespace
} // namespace qn
