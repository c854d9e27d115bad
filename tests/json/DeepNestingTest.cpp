// SPDX-License-Identifier: GPL-3.0-or-later
// Documents nested far deeper than any call stack could follow: every walk over a value
// tree has to keep its own stack.
#include <pthread.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "json/JsonReader.h"
#include "json/JsonWriter.h"
#include "json/TJSONData.h"

namespace qn {
namespace {

std::string nestedArrays(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') + "1" +
           std::string(static_cast<std::size_t>(depth), ']');
}

std::string nestedObjects(int depth) {
    std::string text;
    text.reserve(static_cast<std::size_t>(depth) * 6 + 1);
    for (int i = 0; i < depth; ++i) {
        text += "{\"a\":";
    }
    text += "1";
    text.append(static_cast<std::size_t>(depth), '}');
    return text;
}

/// Runs `work` on a thread whose stack is far too small for one frame per level, so a
/// walk that recurses per level crashes here even at moderate depths.
void runOnSmallStack(const std::function<void()>& work) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    auto trampoline = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(
        pthread_create(&thread, &attributes, trampoline, const_cast<std::function<void()>*>(&work)),
        0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

int depthOf(const TJSONData& root) {
    int depth = 0;
    for (const TJSONData* v = &root; v->IsContainer(); v = v->Item(0)) {
        ++depth;
    }
    return depth;
}

struct DeepCase {
    const char* name;
    std::string (*make)(int);
};
const DeepCase kShapes[] = {{"arrays", nestedArrays}, {"objects", nestedObjects}};

TEST(DeepNesting, MillionLevelsParseWriteCompactCopyAndFree) {
    constexpr int kDepth = 1'000'000;
    for (const DeepCase& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const std::string text = shape.make(kDepth);
        std::unique_ptr<TJSONData> root = ParseJson(text);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(depthOf(*root), kDepth);

        std::string compact;
        WriteCompact(*root, compact);
        EXPECT_EQ(compact, text);

        std::unique_ptr<TJSONData> copy = root->Clone();
        root.reset();
        EXPECT_EQ(depthOf(*copy), kDepth);
        EXPECT_EQ(copy->JsonText(), text);
    }
}

TEST(DeepNesting, MillionLevelsWriteFormattedAndIndentedWithoutRecursion) {
    // The formatted and indented texts of a document grow with the square of its depth
    // (10^12 bytes at a million levels), so the layouts are written at a depth whose
    // text fits in memory, on a stack that a per-level recursion would overflow.
    constexpr int kDepth = 10'000;
    for (const DeepCase& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const std::unique_ptr<TJSONData> root = ParseJson(shape.make(kDepth));
        std::string formatted;
        std::string indentation;
        std::string indented;
        runOnSmallStack([&] {
            WriteFormatted(*root, formatted, indentation);
            indented = IndentedText(*root, 2);
        });
        EXPECT_TRUE(indentation.empty());
        const bool arrays = shape.name[0] == 'a';
        const std::string innermost =
            "\n" + std::string(kDepth, '\t') + (arrays ? "1\n" : "\"a\": 1\n");
        EXPECT_NE(formatted.find(innermost), std::string::npos);
        EXPECT_EQ(formatted.back(), arrays ? ']' : '}');
        const std::unique_ptr<TJSONData> reread = ParseJson(formatted);
        EXPECT_EQ(reread->JsonText(), root->JsonText());
        EXPECT_EQ(ParseJson(indented)->JsonText(), root->JsonText());
    }
}

TEST(DeepNesting, FailedParseOfDeepTextLeavesNothingBehind) {
    // A deep tree that is cut off must be freed without recursion (run under ASan).
    std::string text = nestedArrays(1'000'000);
    text.resize(text.size() - 1);
    EXPECT_THROW((void)ParseJson(text), EParserError);
}

} // namespace
} // namespace qn
