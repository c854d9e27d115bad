// SPDX-License-Identifier: GPL-3.0-or-later
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "EditorDump.h"
#include "EditorFixture.h"
#include "FindTestSupport.h"
#include "editor/InPlaceEditing.h"
#include "editor/NodeFind.h"
#include "editor/NodeReplace.h"

namespace qn::test {
namespace {

// Each case builds a matcher over names and values, wraps it in a replacer, and checks that a
// replacement overwrites `out`, which starts as "left over". When nothing matches, Replace returns
// false.
TEST(NodeReplacer, ReplacesTheMatchesOfEachOption) {
    struct Case {
        const char* find;
        bool matchCase, wholeText, regex;
        const char* replacement;
        const char* text;
        std::optional<std::string_view> result; // none: nothing matched
    };
    // Matches go left to right without overlapping: "aa" in "aaaaa" takes positions 0-1 and 2-3
    // and leaves the last a, giving "bba". Case folding is full upper-casing, so "ss" meets the ß
    // of "Straße", and the whole character is replaced.
    const Case cases[] = {
        {"a", false, false, false, "o", "bAnana", "bonono"},
        {"a", true, false, false, "o", "bAnana", "bAnono"},
        {"x", false, false, false, "o", "banana", std::nullopt},
        {"aa", false, false, false, "b", "aaaaa", "bba"},     // matches do not overlap
        {"ss", false, false, false, "x", "Straße", "Straxe"}, // ß upper-cases to SS
        {"straße", false, false, false, "road", "IN DER STRASSE 5", "IN DER road 5"},
        {"é", false, false, false, "e", "ÉTÉ", "eTe"},
        {"abc", false, true, false, "z", "ABC", "z"},
        {"abc", false, true, false, "z", "abcd", std::nullopt},
        {"a.c", false, false, false, "-", "abc a.c", "abc -"}, // a plain dot is a dot
        // Regular expressions: groups, case folding, and RE2::GlobalReplace's empty matches.
        {R"((\w+)@(\w+))", false, false, true, R"(\2 at \1)", "to bob@host now",
         "to host at bob now"},
        {"a", false, false, true, R"([\0\0])", "aXA", "[aa]X[AA]"},
        {"a", true, false, true, R"(\\)", "aXA", R"(\XA)"},
        {"x*", false, false, true, "-", "abc", "-a-b-c-"},
        {"b*", false, false, true, "-", "abc", "-a-c-"},
        {"x*", false, false, true, "-", "é", "-é-"}, // steps over whole characters
        {"$", false, false, true, "!", "", "!"},
        {R"((\d+)-(\d+))", false, true, true, R"(\2-\1)", "12-34", "34-12"},
        {R"(\d+)", false, true, true, "n", "12a", std::nullopt},
        {"", false, false, false, "z", "abc", std::nullopt}, // nothing to find
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.find) + " -> " + c.replacement + " in " + c.text);
        const TNodeMatcher matcher(
            FindOptionsOf(c.find, TFindIn::Both, c.matchCase, c.wholeText, c.regex));
        const TNodeReplacer replacer(matcher, c.replacement);
        // The replacer must report no error before Replace is used.
        ASSERT_EQ(replacer.Error(), "");
        std::string out = "left over";
        const bool replaced = replacer.Replace(c.text, out);
        ASSERT_EQ(replaced, c.result.has_value());
        if (replaced) {
            EXPECT_EQ(out, *c.result);
        }
    }
}

// A pattern that does not compile passes its error text on, here "missing ): (a". A replacement
// naming group 2 of a one-group pattern, or using an escape such as \x, is refused too.
TEST(NodeReplacer, RefusesABadPatternOrAReplacementNamingAMissingGroup) {
    const TNodeMatcher badPattern(FindOptionsOf("(a", TFindIn::Both, false, false, true));
    EXPECT_EQ(TNodeReplacer(badPattern, "x").Error(), "missing ): (a");
    const TNodeMatcher oneGroup(FindOptionsOf("(a)", TFindIn::Both, false, false, true));
    EXPECT_NE(TNodeReplacer(oneGroup, R"(\2)").Error(), "");
    EXPECT_NE(TNodeReplacer(oneGroup, R"(\x)").Error(), "");
    // A plain text's replacement is taken as it is.
    const TNodeMatcher plain(FindOptionsOf("a"));
    std::string out;
    const TNodeReplacer literal(plain, R"(\1)");
    EXPECT_EQ(literal.Error(), "");
    EXPECT_TRUE(literal.Replace("bab", out));
    EXPECT_EQ(out, R"(b\1b)");
}

// The counts are values, names, refused values and refused names, in that order. A count of one
// takes the singular, and the refusal part appears only when something was refused.
TEST(NodeReplacer, StatusCountsValuesNamesAndRefusals) {
    EXPECT_EQ(ReplaceStatusText({}), "Replaced 0 values and 0 names");
    EXPECT_EQ(ReplaceStatusText({1, 1, 0, 0}), "Replaced 1 value and 1 name");
    EXPECT_EQ(ReplaceStatusText({3, 0, 2, 0}), "Replaced 3 values and 0 names, refused 2 values");
    EXPECT_EQ(ReplaceStatusText({0, 2, 0, 1}), "Replaced 0 values and 2 names, refused 1 name");
    EXPECT_EQ(ReplaceStatusText({0, 0, 1, 2}),
              "Replaced 0 values and 0 names, refused 1 value and 2 names");
}

// Replace all reads every new value text as a number first; the texts that cannot be one
// are answered without the reader, and must get the same answer.
TEST(ReadTypedNumber, ReadsNumbersAndRefusesEverythingElse) {
    struct Case {
        const char* text;
        std::optional<double> real; // none: no number
    };
    // Surrounding blanks, a leading + and a bare leading dot are accepted. Dates, hex, NaN, a
    // doubled sign and quoted or bracketed texts are not.
    const Case cases[] = {
        {"12", 12.0},
        {" -3\t", -3.0},
        {"+4", 4.0},
        {"1.5", 1.5},
        {".5", 0.5},
        {"-.5", -0.5},
        {"1e3", 1000.0},
        {"2.5E-1", 0.25},
        {"-0", -0.0},
        {"0.1e+1", 1.0},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1.2.3", std::nullopt},
        {"2024-01-31", std::nullopt},
        {"2024.01.31", std::nullopt},
        {"1e5x", std::nullopt},
        {"abc", std::nullopt},
        {"1 2", std::nullopt},
        {"0x10", std::nullopt},
        {"NaN", std::nullopt},
        {"--1", std::nullopt},
        {"true", std::nullopt},
        {"\"1\"", std::nullopt},
        {"[1]", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<TTypedNumber> number = ReadTypedNumber(c.text);
        ASSERT_EQ(number.has_value(), c.real.has_value());
        if (number) {
            EXPECT_EQ(number->real, *c.real);
            // == treats -0.0 and 0.0 as equal, so the sign bit is compared on its own to tell them
            // apart.
            EXPECT_EQ(std::signbit(number->real), std::signbit(*c.real));
        }
    }
    // 2^64 - 1 is read with the QWord kind.
    EXPECT_EQ(ReadTypedNumber("18446744073709551615")->kind, JsonNumberKind::QWord);
}

// Loads each document as unmodified and builds a fresh matcher for every replace call.
class EditorReplace : public EditorFixture {
protected:
    void load(std::string_view json) {
        editor.SetJsonText(json);
        // Clearing the flag after the load lets a test read GetModified as whether the replace
        // changed anything.
        editor.ClearModified();
    }
    TReplaceResult replaceAll(const TFindOptions& find, std::string_view replacement) {
        // The matcher lives on the stack for this call only.
        const TNodeMatcher matcher(find);
        return editor.ReplaceAll(matcher, replacement);
    }
    TReplaceResult replaceCurrent(const TFindOptions& find, std::string_view replacement) {
        const TNodeMatcher matcher(find);
        return editor.ReplaceCurrent(matcher, replacement);
    }
    std::string current() const {
        const TNode focused = editor.tree.FocusedNode();
        // "none" stands for no focused node.
        return focused == kNoNode ? "none" : editor.GetNodePath(focused);
    }
    /// Every field of every record, floats by their bits: what undo must give back.
    std::string records() const {
        std::string out;
        for (TNode n = editor.tree.GetFirst(); n != kNoNode; n = editor.tree.GetNext(n)) {
            const TNodeView d = editor.tree.Data(n);
            out += std::string(d.name.view()) + "|" + std::string(d.stringValue.view()) + "|" +
                   std::to_string(d.intValue) + "|" +
                   std::to_string(std::bit_cast<std::uint64_t>(d.floatValue)) + "|" +
                   std::to_string(static_cast<int>(d.jsonType)) + (d.isFloat ? "F" : "") +
                   (d.isQWord ? "Q" : "") + ";";
        }
        return out;
    }
};

TEST_F(EditorReplace, ReplaceAllKeepsEachKindsRulesAndCountsWhatItRefused) {
    struct Case {
        const char* json;
        TFindOptions find;
        const char* replacement;
        const char* dump;
        const char* status;
    };
    // A number accepts a new text only if that text reads as a number. With "1" → "x", the string
    // s "12" becomes "x2", but n, f and q are refused. "2" → "9" turns 12 into 19 and 1.25 into
    // 1.95. Stripping digits renames a2 to a, which collides with the earlier a1 (already renamed
    // to a) in the same object and is refused; b's inner a1 sits in another object.
    const Case cases[] = {
        // A number stays a number; a text that is none is refused, the number kept.
        {R"({"s":"12","n":12,"f":1.25,"q":18446744073709551615})",
         FindOptionsOf("1", TFindIn::Values), "x",
         R"(root{s:"x2",n:12,f:1.25,q:18446744073709551615})",
         "Replaced 1 value and 0 names, refused 3 values"},
        {R"({"n":12,"f":1.25})", FindOptionsOf("2", TFindIn::Values), "9", "root{n:19,f:1.95}",
         "Replaced 2 values and 0 names"},
        {R"({"n":12})", FindOptionsOf("12", TFindIn::Values), "1.5e1", "root{n:15}",
         "Replaced 1 value and 0 names"},
        // A Boolean stays one when the text is "true" or "false"; null has no other text.
        {R"({"t":true,"u":true,"z":null})", FindOptionsOf("true", TFindIn::Values), "false",
         "root{t:false,u:false,z:null}", "Replaced 2 values and 0 names"},
        {R"({"t":true,"z":null})", FindOptionsOf("u|ul", TFindIn::Values, false, false, true), "",
         "root{t:true,z:null}", "Replaced 0 values and 0 names, refused 2 values"},
        // Names: a sibling's name is refused, in document order; array items have none.
        {R"({"a1":1,"a2":2,"b":{"a1":3}})",
         FindOptionsOf(R"(\d)", TFindIn::Names, false, false, true), "", "root{a:1,a2:2,b:{a:3}}",
         "Replaced 0 values and 2 names, refused 1 name"},
        {R"({"k":["k",{"k":"k"}]})", FindOptionsOf("k", TFindIn::Names), "m",
         R"(root{m:["k",{m:"k"}]})", "Replaced 0 values and 2 names"},
        // Both: only the text that matched changes, the other stays as it was.
        {R"({"cat":"dog","dog":"cat","x":"y"})", FindOptionsOf("cat"), "cow",
         R"(root{cow:"dog",dog:"cow",x:"y"})", "Replaced 1 value and 1 name"},
        {R"({"Ab":"ab","ab2":"AB"})", FindOptionsOf("ab", TFindIn::Both, true), "_",
         R"(root{Ab:"_",_2:"AB"})", "Replaced 1 value and 1 name"},
        {R"({"v":"2024-01-31"})",
         FindOptionsOf(R"((\d+)-(\d+)-(\d+))", TFindIn::Values, false, true, true), R"(\3.\2.\1)",
         R"(root{v:"31.01.2024"})", "Replaced 1 value and 0 names"},
        {R"({"a":"xx","b":"x"})", FindOptionsOf("x", TFindIn::Values, false, true), "y",
         R"(root{a:"xx",b:"y"})", "Replaced 1 value and 0 names"},
        // A replacement never splits a character: "\C" matches one byte.
        {"{\"x\":\"caf\xC3\xA9\",\"n\xC3\xA9\":\"ok\"}",
         FindOptionsOf(R"(\C$)", TFindIn::Both, false, false, true), "Q",
         "root{Q:\"caf\xC3\xA9\",n\xC3\xA9:\"oQ\"}",
         "Replaced 1 value and 1 name, refused 1 value and 1 name"},
        // A text that was not UTF-8 before is still replaced; its bytes are kept, each a
        // character of its own.
        {"{\"x\":\"caf\xE9 a\"}", FindOptionsOf("a", TFindIn::Values), "b", "root{x:\"cbf\xE9 b\"}",
         "Replaced 1 value and 0 names"},
    };
    // "\C$" matches the last byte. In "café" that is the second byte of é, so that value and the
    // name "né" are refused, while "ok" becomes "oQ" and the name x becomes Q.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json + std::string(" / ") + c.find.text);
        load(c.json);
        const TReplaceResult result = replaceAll(c.find, c.replacement);
        EXPECT_EQ(Dump(editor.tree), c.dump);
        EXPECT_EQ(ReplaceStatusText(result.counts), c.status);
        EXPECT_EQ(result.error, "");
        const bool changed = result.counts.values + result.counts.names > 0;
        EXPECT_EQ(editor.GetModified(), changed);
        // A replace that only refused adds no undo step; one that changed anything adds exactly
        // one.
        EXPECT_EQ(editor.Document().StepCount(), changed ? 1U : 0U);
    }
    // Refusals are counted and none is shown as a dialog.
    EXPECT_TRUE(ports.dialogs.shown.empty());
}

// With Numbers unticked, n is hidden, so replace all touches only the strings s and o.t.
TEST_F(EditorReplace, ReplaceAllSkipsWhatTheFilterHides) {
    load(R"({"s":"1","n":1,"o":{"t":"1"}})");
    TFilterControls controls;
    controls.chbFilterNumbers = false;
    ports.filterPanel.controls = controls;
    editor.controlFilterChange();
    // Fires the timer at index 1, which runs the filter pass so n is hidden before the replace.
    ports.timers.made.at(1)->Fire();
    const TReplaceResult result = replaceAll(FindOptionsOf("1", TFindIn::Values), "2");
    EXPECT_EQ(Dump(editor.tree), R"(root{s:"2",n:1,o:{t:"2"}})");
    EXPECT_EQ(result.counts.values, 2U);
}

TEST_F(EditorReplace, ReplaceAllIsOneStepThatUndoRestoresBitForBit) {
    // Texts with escapes, numbers whose display text holds fewer digits than the value,
    // -0, a QWord and a long string in the pool: everything must come back as it was.
    load(R"({"a1":"\u00e9\n1","n1":0.10000000000000000555,"z1":-0.0,"q1":18446744073709551615,)"
         R"("l1":"111111111111111111111111111111111111","arr":[1,"1",true],"i1":-1})");
    const std::string before = records();
    // The document's serialized text is kept to show that undo also restores what it writes out.
    const std::string text = editor.GetNodeJsonText(editor.tree.GetFirst());
    const TReplaceResult result = replaceAll(FindOptionsOf("1"), "7");
    EXPECT_EQ(result.counts.values, 7U);
    // The six names are the members ending in 1; arr and its items have no such name.
    EXPECT_EQ(result.counts.names, 6U);
    EXPECT_EQ(result.counts.refusedValues, 0U);
    const std::string after = records();
    ASSERT_NE(after, before);
    EXPECT_EQ(editor.Document().StepCount(), 1U);
    // The single step carries the label the undo menu shows.
    EXPECT_EQ(editor.UndoCaption(), "Undo Replace all");

    editor.miUndoClick();
    // Undo restores every record bit for bit and clears the modified flag; redo brings the
    // replaced records back and sets it again.
    EXPECT_EQ(records(), before);
    EXPECT_EQ(editor.GetNodeJsonText(editor.tree.GetFirst()), text);
    EXPECT_FALSE(editor.GetModified());
    editor.miRedoClick();
    EXPECT_EQ(records(), after);
    EXPECT_TRUE(editor.GetModified());
}

// Replace works on the focused node and then moves focus to the next match, from $.a to the name
// match $.c.cat.
TEST_F(EditorReplace, ReplaceChangesTheCurrentMatchThenGoesToTheNext) {
    load(R"({"a":"cat","b":"dog","c":{"cat":"x"},"d":12,"e":"cat"})");
    const TFindOptions cat = FindOptionsOf("cat");
    editor.GoToNode(node({0}));
    TReplaceResult result = replaceCurrent(cat, "cow");
    EXPECT_EQ(Dump(editor.tree), R"(root{a:"cow",b:"dog",c:{cat:"x"},d:12,e:"cat"})");
    EXPECT_EQ(current(), "$.c.cat");
    EXPECT_EQ(editor.UndoCaption(), "Undo Replace");

    // A current node that does not match is only left for the next match.
    editor.GoToNode(node({1}));
    // $.b does not match, so this call replaces nothing and only moves focus; the step count stays
    // at 1.
    result = replaceCurrent(cat, "cow");
    EXPECT_EQ(Dump(editor.tree), R"(root{a:"cow",b:"dog",c:{cat:"x"},d:12,e:"cat"})");
    EXPECT_EQ(current(), "$.c.cat");
    EXPECT_EQ(editor.Document().StepCount(), 1U);

    result = replaceCurrent(cat, "cow");
    EXPECT_EQ(current(), "$.e");
    result = replaceCurrent(cat, "cow");
    EXPECT_EQ(Dump(editor.tree), R"(root{a:"cow",b:"dog",c:{cow:"x"},d:12,e:"cow"})");
    // After the last match there is no next node, and focus stays on $.e.
    EXPECT_EQ(result.next.node, kNoNode); // none left
    EXPECT_EQ(current(), "$.e");
    EXPECT_EQ(editor.Document().StepCount(), 3U);

    // Two undos revert the $.e value and then the $.c.cat name.
    editor.miUndoClick();
    editor.miUndoClick();
    EXPECT_EQ(Dump(editor.tree), R"(root{a:"cow",b:"dog",c:{cat:"x"},d:12,e:"cat"})");
}

// Replacing "2" in 12 gives "1x", which is refused with the same message an in-place edit gives.
// Focus stays put and no undo step is made.
TEST_F(EditorReplace, ReplaceRefusesAsAnInPlaceEditDoesAndStays) {
    load(R"({"n":12,"m":2,"x1":1,"x2":2})");
    editor.GoToNode(node({0}));
    TReplaceResult result = replaceCurrent(FindOptionsOf("2", TFindIn::Values), "x");
    EXPECT_EQ(result.refusal, editor.RefusedNumberText(node({0}), "1x"));
    EXPECT_EQ(result.refusal, "\"1x\" is not a number.");
    EXPECT_EQ(current(), "$.n");
    EXPECT_EQ(Dump(editor.tree), "root{n:12,m:2,x1:1,x2:2}");
    EXPECT_FALSE(editor.Document().CanUndo());

    editor.GoToNode(node({3}));
    // Renaming x2 to x1 would duplicate a sibling's name, so it is refused in the same way.
    result = replaceCurrent(FindOptionsOf("2", TFindIn::Names), "1");
    EXPECT_EQ(result.refusal, R"(Duplicate object member: "x1")");
    EXPECT_EQ(current(), "$.x2");
    EXPECT_EQ(Dump(editor.tree), "root{n:12,m:2,x1:1,x2:2}");
    // Refusals come back in the result, not as dialogs.
    EXPECT_TRUE(ports.dialogs.shown.empty());
}

// A pattern that does not compile, and a replacement naming group 2 of a one-group pattern, both
// make either call return an error and change nothing.
TEST_F(EditorReplace, AnErrorReplacesNothing) {
    load(R"({"a":"a"})");
    editor.GoToNode(node({0}));
    for (const TFindOptions& find : {FindOptionsOf("(a", TFindIn::Both, false, false, true),
                                     FindOptionsOf("(a)", TFindIn::Both, false, false, true)}) {
        SCOPED_TRACE(find.text);
        EXPECT_NE(replaceAll(find, R"(\2)").error, "");
        EXPECT_NE(replaceCurrent(find, R"(\2)").error, "");
    }
    EXPECT_EQ(Dump(editor.tree), R"(root{a:"a"})");
    EXPECT_FALSE(editor.Document().CanUndo());
}

} // namespace
} // namespace qn::test
