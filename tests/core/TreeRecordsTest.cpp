// SPDX-License-Identifier: GPL-3.0-or-later
// How a tree stores its records: one value word per node, the rest in a side table only
// for nodes that need it, names once per tree, long texts in the tree's text store.
#include "platform/TTreeControl.h"
#include "platform/TextStore.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace qn {
namespace {

TTreeData Record(JsonType type, std::string_view name, std::string_view text, std::int64_t integer,
                 double real, bool isFloat = false, bool isQWord = false, bool numberText = false) {
    TTreeData data;
    data.jsonType = type;
    data.name = name;
    data.stringValue = text;
    data.intValue = integer;
    data.floatValue = real;
    data.isFloat = isFloat;
    data.isQWord = isQWord;
    data.numberText = numberText;
    return data;
}

void ExpectSame(const TNodeView& got, const TTreeData& want) {
    EXPECT_EQ(got.name.view(), want.name.view());
    EXPECT_EQ(got.stringValue.view(), want.stringValue.view());
    EXPECT_EQ(got.intValue, want.intValue);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.floatValue),
              std::bit_cast<std::uint64_t>(want.floatValue));
    EXPECT_EQ(got.jsonType, want.jsonType);
    EXPECT_EQ(got.isFloat, want.isFloat);
    EXPECT_EQ(got.isQWord, want.isQWord);
    EXPECT_EQ(got.numberText, want.numberText);
}

// Every record comes back as it was set, whether its node's word holds it all or the
// side table keeps what its kind does not show; and a node changed from one to the other
// gives back what it held.
TEST(TreeRecords, EveryRecordComesBackWhole) {
    const std::string longText(300, 'x');
    const std::string hugeText(10000, 'y');
    const TTreeData records[] = {
        Record(JsonType::String, "s", "short", 0, 0),
        Record(JsonType::String, "", "seven b", 0, 0),
        Record(JsonType::String, "eight bytes name", "eight b!", 0, 0),
        Record(JsonType::String, "s", longText, 0, 0),
        Record(JsonType::String, "s", hugeText, 0, 0),
        Record(JsonType::String, "kept", "text", 12, 0.5), // an earlier Number's values
        Record(JsonType::Number, "i", "", -9223372036854775807 - 1, 0),
        Record(JsonType::Number, "q", "", -1, 0, false, true),
        Record(JsonType::Number, "f", "", 0, -0.0, true),
        Record(JsonType::Number, "f", "", 0, 1e300, true),
        Record(JsonType::Number, "t", "1.10", 0, 1.1, true, false, true),
        Record(JsonType::Number, "k", longText, 7, 2.5), // an earlier String's text
        Record(JsonType::Boolean, "b", "", 5, 0),
        Record(JsonType::Null, "n", "", 0, 0),
        Record(JsonType::Null, "n", "was a string", 3, 0),
        Record(JsonType::Object, "o", "", 0, 0),
        Record(JsonType::Array, std::string(200, 'a'), "", 0, 0),
        Record(JsonType::Unknown, "u", "x", 0, 0),
    };
    TTreeControl tree;
    std::vector<TNode> nodes;
    for (const TTreeData& record : records) {
        nodes.push_back(tree.AddChild(kNoNode));
        tree.SetData(nodes.back(), record);
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectSame(tree.Data(nodes[i]), records[i]);
    }
    // Each node takes every other record in turn, its own last.
    const TNode n = nodes.front();
    for (std::size_t i = 0; i <= std::size(records); ++i) {
        SCOPED_TRACE(i);
        const TTreeData& record = records[i % std::size(records)];
        tree.SetData(n, record);
        ExpectSame(tree.Data(n), record);
        tree.SetData(n, tree.Data(n)); // a record set from its own views
        ExpectSame(tree.Data(n), record);
    }
    tree.SetData(nodes[1], tree.Data(nodes[3])); // from another node's views
    ExpectSame(tree.Data(nodes[1]), records[3]);
    tree.DeleteNode(nodes[5]);
    tree.DeleteNode(nodes[11]);
    ExpectSame(tree.Data(nodes[4]), records[4]);
}

TEST(TreeRecords, NamesAreStoredOnceAndTheirViewsLast) {
    TTreeControl tree;
    const TNode a = tree.AddChild(kNoNode);
    const TNode b = tree.AddChild(kNoNode);
    const TNode c = tree.AddChild(kNoNode);
    tree.SetData(a, Record(JsonType::Null, "created_at", "", 0, 0));
    tree.SetData(b, Record(JsonType::Null, "created_at", "", 0, 0));
    tree.SetData(c, Record(JsonType::Null, "id", "", 0, 0));
    EXPECT_EQ(tree.NameId(a), tree.NameId(b));
    EXPECT_NE(tree.NameId(a), tree.NameId(c));
    EXPECT_EQ(tree.InternName("id"), tree.NameId(c));
    EXPECT_EQ(tree.InternName(""), 0u);

    const std::string_view name = tree.Name(a);
    std::vector<TTreeControl::TNameId> ids;
    for (int i = 0; i < 20000; ++i) { // the table and its index grow many times
        ids.push_back(tree.InternName("name" + std::to_string(i)));
    }
    EXPECT_EQ(name, "created_at");
    for (int i = 0; i < 20000; i += 997) {
        EXPECT_EQ(tree.NameText(ids[static_cast<std::size_t>(i)]), "name" + std::to_string(i));
        EXPECT_EQ(tree.InternName("name" + std::to_string(i)), ids[static_cast<std::size_t>(i)]);
    }
    tree.Clear();
    const TNode d = tree.AddChild(kNoNode);
    tree.SetData(d, Record(JsonType::Null, "id", "", 0, 0));
    EXPECT_EQ(tree.Name(d), "id");
}

TEST(TextStore, TextsInlineInBlocksAndReused) {
    TTextStore store;
    for (const std::size_t length :
         {0UL, 1UL, 7UL, 8UL, 15UL, 16UL, 4087UL, 4088UL, 4089UL, 100000UL}) {
        SCOPED_TRACE(length);
        const std::string text(length, 'z');
        const TTextRef ref = store.Store(text);
        EXPECT_EQ(TTextStore::View(&ref), text);
        EXPECT_EQ((ref & 1) != 0, length > 0 && length <= 7); // inline up to 7 bytes
        const TTextRef block = store.Store(text, false);
        EXPECT_EQ(TTextStore::View(&block), text);
        store.Release(ref);
        store.Release(block);
    }
    // A released block of a size serves the next text of that size.
    const TTextRef first = store.Store("a text of some length");
    store.Release(first);
    const TTextRef second = store.Store("another of its length");
    EXPECT_EQ(first, second);
    EXPECT_EQ(TTextStore::View(&second), "another of its length");
    store.Clear();
    const TTextRef after = store.Store("stored after a clear");
    EXPECT_EQ(TTextStore::View(&after), "stored after a clear");
}

} // namespace
} // namespace qn
