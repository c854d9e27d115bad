// SPDX-License-Identifier: GPL-3.0-or-later
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "FindTestSupport.h"

#include "editor/NodeFind.h"
#include "editor/NodeTreeBuilder.h"
#include "json/JsonReader.h"

namespace qn::test {
namespace {

/// A tree control holding `json`'s nodes.
class FindTree {
public:
    // The builder names the top node "root" and is fed by the JSON reader's events; the test fails
    // if the text does not read.
    explicit FindTree(std::string_view json) {
        TNodeTreeBuilder builder(tree, "root");
        EXPECT_TRUE(ReadJsonEvents(json, builder));
    }
    /// The node at `position` in document order, from 0.
    TNode at(int position) const {
        // Walks GetNext from the first node, so each call takes time linear in position.
        TNode n = tree.GetFirst();
        for (int i = 0; i < position; ++i) {
            n = tree.GetNext(n);
        }
        return n;
    }
    /// The document-order position of `node`, or -1 for kNoNode.
    int position(TNode node) const {
        int i = 0;
        // A linear scan in document order; kNoNode is never met inside the loop, so it also gives
        // -1.
        for (TNode n = tree.GetFirst(); n != kNoNode; n = tree.GetNext(n), ++i) {
            if (n == node) {
                return i;
            }
        }
        return -1;
    }
    TTreeControl tree;
};

TEST(NodeFind, TextMatchesUnderEachOption) {
    struct Case {
        const char* find;
        bool matchCase, wholeText, regex;
        const char* text;
        bool matches;
    };
    // Case-insensitive matching folds fully, one letter to several, as with ß and SS. Whole text
    // needs the entire text to match. Without regex, pattern characters are literal.
    const Case cases[] = {
        {"name", false, false, false, "User NAME here", true},
        {"name", true, false, false, "User NAME here", false},
        {"NAME", true, false, false, "User NAME here", true},
        {"straße", false, false, false, "IN DER STRASSE 5", true}, // full folding, ß to SS
        {"STRASSE", false, false, false, "Straße", true},
        {"ÉTÉ", false, false, false, "un été chaud", true},
        {"été", true, false, false, "un ÉTÉ chaud", false},
        {"ſ", false, false, false, "s", true}, // long s folds to S
        {"abc", false, true, false, "ABC", true},
        {"abc", false, true, false, "abcd", false},
        {"abc", true, true, false, "ABC", false},
        {"a.c", false, false, false, "abc", false}, // a plain text's dot is a dot
        {"a.c", false, false, true, "xabcx", true},
        {"a.c", false, true, true, "xabcx", false}, // whole text: the pattern spans it all
        {"^a+b$", false, true, true, "aaab", true},
        {"A+B", false, false, true, "aab", true}, // RE2's case folding
        {"A+B", true, false, true, "aab", false},
        {"ÉTÉ", false, false, true, "été", true},
        {"\\d{3}-\\d{4}", true, false, true, "call 555-1234 now", true},
        {"", false, false, false, "anything", false}, // an empty find text finds nothing
    };
    // Every pattern here must compile, so Error() is checked empty before matching.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.find) + " in " + c.text);
        const TNodeMatcher matcher(
            FindOptionsOf(c.find, TFindIn::Both, c.matchCase, c.wholeText, c.regex));
        EXPECT_TRUE(matcher.Error().empty());
        EXPECT_EQ(matcher.TextMatches(c.text), c.matches);
    }
}

TEST(NodeFind, RejectedPatternGivesRe2sMessageAndMatchesNothing) {
    // RE2 rejects each of these: the matcher reports it cannot match and matches nothing, not even
    // the pattern's own text.
    for (const char* pattern : {"(unclosed", "a{2,1}", "[z-a]", "(?<name"}) {
        SCOPED_TRACE(pattern);
        const TNodeMatcher matcher(FindOptionsOf(pattern, TFindIn::Both, false, false, true));
        EXPECT_FALSE(matcher.CanMatch());
        EXPECT_FALSE(matcher.Error().empty());
        EXPECT_FALSE(matcher.TextMatches(pattern));
    }
    const TNodeMatcher unclosed(FindOptionsOf("(ab", TFindIn::Both, false, false, true));
    // The message is RE2's error text, a colon, then the offending part of the pattern.
    EXPECT_EQ(unclosed.Error(), "missing ): (ab");
    // The same text as a plain text is fine.
    EXPECT_TRUE(TNodeMatcher(FindOptionsOf("(ab")).TextMatches("x(abc"));
}

TEST(NodeFind, PathologicalPatternOnALongTextEndsQuickly) {
    // Backtracking engines take exponential time on this pair; RE2 is linear.
    const std::string text(1'000'000, 'a');
    // Case-sensitive regex; neither alternative can match a run of 'a's ("$b" needs a b after the
    // end, and there is no c), so a backtracking engine would try a huge number of splits. The
    // two-second bound checks the time stays linear.
    const TNodeMatcher matcher(FindOptionsOf("(a+)+$b|(a|aa)*c", TFindIn::Both, true, false, true));
    ASSERT_TRUE(matcher.CanMatch());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(matcher.TextMatches(text));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(NodeFind, NodeTextsAreWhatTheTreeShows) {
    // Positions: 0 root, 1 "id", 2 "ratio", 3 "big", 4 "ok", 5 "none", 6 "list", 7-8 its
    // items, 9 "tag"
    FindTree t(R"({"id":1234,"ratio":0.5,"big":18446744073709551615,"ok":true,"none":null,)"
               R"("list":["zz",17],"tag":"list"})");
    struct Case {
        const char* find;
        TFindIn in;
        bool wholeText;
        std::vector<int> found;
    };
    // "23" is found inside 1234's text, "TRUE" by case folding and the large number as its full
    // unsigned digits. "none" is only a name, since its value shows as null. "1" in Both finds
    // 1234, the large number and 17 at position 8.
    const Case cases[] = {
        {"23", TFindIn::Values, false, {1}},
        {"0.5", TFindIn::Values, true, {2}},
        {"18446744073709551615", TFindIn::Values, true, {3}}, // a QWord, unsigned
        {"TRUE", TFindIn::Values, false, {4}},
        {"null", TFindIn::Values, false, {5}},
        {"none", TFindIn::Values, false, {}},
        {"none", TFindIn::Names, false, {5}},
        {"list", TFindIn::Names, false, {6}},
        {"list", TFindIn::Values, false, {9}},
        {"list", TFindIn::Both, false, {6, 9}},
        {"root", TFindIn::Names, false, {0}},
        // An array item's index is not a name, and a container has no value text.
        {"0", TFindIn::Names, false, {}},
        {"1", TFindIn::Both, false, {1, 3, 8}},
        {"zz", TFindIn::Both, false, {7}},
        {"a", TFindIn::Values, false, {}}, // no number shows an "a" but NaN
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.find);
        const TNodeMatcher matcher(FindOptionsOf(c.find, c.in, false, c.wholeText));
        std::vector<int> found;
        // Visits every node in document order and records the positions that match.
        for (TNode n = t.tree.GetFirst(); n != kNoNode; n = t.tree.GetNext(n)) {
            if (matcher.NodeMatches(t.tree, n)) {
                found.push_back(t.position(n));
            }
        }
        EXPECT_EQ(found, c.found);
    }
}

TEST(NodeFind, LoneSurrogateMatchesAsTheReplacementCharacterItShows) {
    // Each lone surrogate is shown as U+FFFD, whose UTF-8 bytes are EF BF BD. The literal is split
    // before "b" so that \xBD does not take the b into its hex escape.
    FindTree t(R"({"a\ud800b":"x\udc00y"})");
    // Position 1 is the only member, carrying both the name and the value.
    const TNode member = t.at(1);
    EXPECT_TRUE(TNodeMatcher(FindOptionsOf("a\xEF\xBF\xBD"
                                           "b",
                                           TFindIn::Names))
                    .NodeMatches(t.tree, member));
    EXPECT_TRUE(
        TNodeMatcher(FindOptionsOf("x\xEF\xBF\xBDy", TFindIn::Values)).NodeMatches(t.tree, member));
}

TEST(NodeFind, NextAndPreviousWalkInDocumentOrderAndWrap) {
    // Positions: 0 root, 1 a, 2 its object, 3 k (hit), 4 b (hit), 5 c, 6 d (hit), 7 e
    FindTree t(R"({"a":[{"k":"hit"}],"b":"hit","c":{"d":"a hit","e":1}})");
    const TNodeMatcher matcher(FindOptionsOf("hit", TFindIn::Values));
    struct Case {
        int from;
        bool forward;
        int found;
        bool wrapped;
    };
    // From kNoNode the walk starts at the first match going forward (3) and at the last going back
    // (6). Passing an end wraps: forward from 6 or 7 gives 3; back from 3 or 2 gives 6, since
    // nothing before 2 matches. Back from 5 finds 4 without a wrap.
    const Case cases[] = {
        {-1, true, 3, false}, {3, true, 4, false},   {4, true, 6, false},  {6, true, 3, true},
        {7, true, 3, true},   {-1, false, 6, false}, {6, false, 4, false}, {4, false, 3, false},
        {3, false, 6, true},  {2, false, 6, true},   {5, false, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + (c.forward ? " forward" : " back"));
        const TFindResult result =
            FindNode(t.tree, matcher, c.from < 0 ? kNoNode : t.at(c.from), c.forward);
        EXPECT_EQ(t.position(result.node), c.found);
        EXPECT_EQ(result.wrapped, c.wrapped);
    }

    // The only match is found again from itself, after a wrap.
    const TNodeMatcher only(FindOptionsOf("a hit", TFindIn::Values, false, true));
    // With a single match, the walk from it wraps round and stops on it again, in either
    // direction.
    EXPECT_EQ(t.position(FindNode(t.tree, only, t.at(6), true).node), 6);
    EXPECT_TRUE(FindNode(t.tree, only, t.at(6), false).wrapped);
    const TNodeMatcher none(FindOptionsOf("miss"));
    // No match gives kNoNode, whether the walk starts at a node or at kNoNode.
    EXPECT_EQ(FindNode(t.tree, none, t.at(3), true).node, kNoNode);
    EXPECT_EQ(FindNode(t.tree, none, kNoNode, false).node, kNoNode);
}

TEST(NodeFind, ReverseWalkVisitsEveryNodeOnceOnADeepTree) {
    // 50,000 nested objects, each holding an array, make a very deep tree to walk backwards.
    std::string json;
    for (int i = 0; i < 50'000; ++i) {
        json += R"({"x":[1,)";
    }
    json += "0";
    for (int i = 0; i < 50'000; ++i) {
        json += "]}";
    }
    FindTree t(json);
    std::vector<TNode> forward;
    for (TNode n = t.tree.GetFirst(); n != kNoNode; n = t.tree.GetNext(n)) {
        forward.push_back(n);
    }
    std::vector<TNode> backward;
    for (TNode n = LastInDocument(t.tree); n != kNoNode; n = PreviousInDocument(t.tree, n)) {
        backward.push_back(n);
    }
    ASSERT_EQ(backward.size(), forward.size());
    // The backward walk must give exactly the forward order reversed.
    EXPECT_TRUE(std::equal(forward.begin(), forward.end(), backward.rbegin()));
    // An empty tree has no last node.
    EXPECT_EQ(LastInDocument(TTreeControl()), kNoNode);
}

TEST(NodeFind, NodesTheFilterHidesAreSkipped) {
    // Positions: 0 root, 1 a (hit), 2 b (hit, hidden), 3 c (hit)
    FindTree t(R"({"a":"hit","b":"hit","c":"hit"})");
    // Hiding b makes both directions step over it: forward from a lands on c, back from c on a.
    t.tree.SetHidden(t.at(2), true);
    const TNodeMatcher matcher(FindOptionsOf("hit"));
    EXPECT_EQ(t.position(FindNode(t.tree, matcher, t.at(1), true).node), 3);
    EXPECT_EQ(t.position(FindNode(t.tree, matcher, t.at(3), false).node), 1);
    TFindCounter counter;
    // Counting starts with c as the current node; only visible matches count, so c ranks second of
    // two.
    counter.Start(t.tree, t.at(3));
    // Continue returns true once the whole tree is counted within the given number of nodes.
    EXPECT_TRUE(counter.Continue(t.tree, matcher, 100));
    EXPECT_EQ(FindCountText(counter), "2 of 2");
}

TEST(NodeFind, CounterCountsInPiecesAndRanksTheCurrentNode) {
    std::string json = "[";
    // Items with index 3, 13, 23 and so on are hits, 100 in all. With the trailing 0 and the root
    // the tree has 1002 nodes, and item i is at position 1 + i.
    for (int i = 0; i < 1000; ++i) {
        json += i % 10 == 3 ? "\"x hit\"," : "\"x\",";
    }
    json += "0]";
    FindTree t(json);
    const TNodeMatcher matcher(FindOptionsOf("HIT"));
    TFindCounter counter;
    // Item 53 is the sixth hit: 3, 13, 23, 33, 43, 53.
    counter.Start(t.tree, t.at(1 + 53)); // the sixth hit
    int pieces = 0;
    // Each call looks at up to 64 nodes and returns false until done, with no count text
    // meanwhile. 1002 nodes take 15 unfinished pieces and a 16th that finishes.
    while (!counter.Continue(t.tree, matcher, 64)) {
        EXPECT_EQ(FindCountText(counter), "");
        ++pieces;
    }
    EXPECT_EQ(pieces, 1002 / 64);
    EXPECT_EQ(counter.Count(), 100U);
    EXPECT_EQ(FindCountText(counter), "6 of 100");

    // When the current node is not a match, the text gives only the total.
    counter.Start(t.tree, t.at(1)); // not a match
    EXPECT_TRUE(counter.Continue(t.tree, matcher, 5000));
    EXPECT_EQ(FindCountText(counter), "100 matches");

    // The place to go on from is deleted between pieces: the count starts over.
    counter.Start(t.tree, kNoNode);
    EXPECT_FALSE(counter.Continue(t.tree, matcher, 500));
    t.tree.DeleteNode(t.at(500));
    t.tree.DeleteNode(t.at(1 + 3)); // a hit
    while (!counter.Continue(t.tree, matcher, 500)) {
    }
    EXPECT_EQ(counter.Count(), 99U);

    TFindCounter none;
    none.Start(t.tree, kNoNode);
    // The texts for no match and for exactly one match.
    EXPECT_TRUE(none.Continue(t.tree, TNodeMatcher(FindOptionsOf("nowhere")), 5000));
    EXPECT_EQ(FindCountText(none), "No match");
    FindTree single(R"(["one hit"])");
    none.Start(single.tree, kNoNode);
    EXPECT_TRUE(none.Continue(single.tree, matcher, 10));
    EXPECT_EQ(FindCountText(none), "1 match");
}

TEST(NodeFind, FindInTextGivesMatchesInTheOriginalBytes) {
    struct Case {
        TFindOptions find;
        const char* text;
        std::size_t from;
        std::optional<TTextMatch> match;
    };
    // Results are a byte offset and length in the original text, searched from "from". From 3 the
    // "Ab" at 2 is skipped. ß is two bytes at offset 1 and folds to "ss", so "sb" spans 3 bytes.
    // In "L'ÉTÉ", É is two bytes, giving offset 2 and length 5.
    const Case cases[] = {
        {FindOptionsOf("ab"), "xxAbxab", 0, TTextMatch{2, 2}},
        {FindOptionsOf("ab"), "xxAbxab", 3, TTextMatch{5, 2}},
        {FindOptionsOf("ab", TFindIn::Both, true), "xxAbxab", 0, TTextMatch{5, 2}},
        {FindOptionsOf("ss"), "aßb", 0, TTextMatch{1, 2}}, // ß covers both letters
        {FindOptionsOf("sb"), "aßb", 0, TTextMatch{1, 3}}, // from inside ß's mapping
        {FindOptionsOf("été"), "L'ÉTÉ", 0, TTextMatch{2, 5}},
        {FindOptionsOf("b+", TFindIn::Both, false, false, true), "aBbbc", 0, TTextMatch{1, 3}},
        {FindOptionsOf("b+", TFindIn::Both, false, true, true), "aBbbc", 0, std::nullopt},
        {FindOptionsOf("abc", TFindIn::Both, false, true), "ABC", 0, TTextMatch{0, 3}},
        {FindOptionsOf("zz"), "abc", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.find.text + " in " + c.text);
        // No match is std::nullopt, so both cases compare as optionals.
        EXPECT_EQ(TNodeMatcher(c.find).FindInText(c.text, c.from), c.match);
    }
}

} // namespace
} // namespace qn::test
