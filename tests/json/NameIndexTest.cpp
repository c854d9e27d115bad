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

#include "../support/CollidingNames.h"
#include "json/JsonReader.h"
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

} // namespace
} // namespace qn
