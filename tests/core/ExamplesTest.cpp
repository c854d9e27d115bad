// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/Examples.h"

#include <cstddef>
#include <iterator>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "json/JsonReader.h"

namespace qn {
namespace {

TEST(Examples, AreObjectsUnderTheirCaptionsAtAboutTheirSizes) {
    struct Case {
        std::string_view caption;
        std::size_t bytes;
    };
    // Each expected size is approximate; a size may drift up to 10% either way before the test
    // fails.
    const Case kCases[] = {
        {"Specto: \"glossary\"", 582},     {"Specto: \"menu\"", 241},
        {"Specto: \"widget\"", 601},       {"Specto: \"web-app\"", 3467},
        {"Specto: \"menu\" 2", 872},       {"Vintora / Tessaly.dll configuration", 7771},
        {"Clipwell - query result", 6301}, {"Palemoon (~FireFox) bookmarks", 7338},
        {"Parlato configuration", 5097},   {"Parlato configuration - buttons", 9759},
    };
    const auto examples = Examples();
    ASSERT_EQ(examples.size(), std::size(kCases));
    std::set<std::string_view> captions;
    for (std::size_t i = 0; i < examples.size(); ++i) {
        SCOPED_TRACE(i);
        const TExample& example = examples[i];
        EXPECT_EQ(example.caption, kCases[i].caption);
        captions.insert(example.caption);
        // For example, the first case allows 582 ± 58.2, that is any size from 523.8 to 640.2
        // bytes.
        EXPECT_NEAR(static_cast<double>(example.json.size()), static_cast<double>(kCases[i].bytes),
                    0.1 * static_cast<double>(kCases[i].bytes));

        std::unique_ptr<TJSONData> value;
        ASSERT_NO_THROW(value = ParseJson(example.json));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->ValueType(), JsonType::Object);
        // The reader ignores text after the first value, so an object closed early by a stray
        // brace would still parse: without its last brace the text must be incomplete.
        const auto lastBrace = example.json.rfind('}');
        EXPECT_ANY_THROW(static_cast<void>(ParseJson(example.json.substr(0, lastBrace))));
    }
    // Duplicate captions would collapse in the set, so equal sizes mean every caption is distinct.
    EXPECT_EQ(captions.size(), examples.size());
}

} // namespace
} // namespace qn
