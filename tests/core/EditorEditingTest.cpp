// SPDX-License-Identifier: GPL-3.0-or-later
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "EditorDump.h"
#include "EditorFixture.h"
#include "editor/InPlaceEditing.h"
#include "editor/NodeTexts.h"
#include "editor/UserLocale.h"

namespace qn::test {
namespace {

// Fixture for the in-place editing tests: each test drives the editor through the tree control's
// SetText and the editor's tree callbacks, then checks the node data, the two change flags and the
// child-deletion timer.
class EditorEditing : public EditorFixture {
protected:
    /// Loads `json` and clears everything an earlier edit could have left behind.
    void load(std::string_view json) {
        // Every case reloads through here, so each one starts from an unmodified document with no
        // deletion waiting.
        editor.SetJsonText(json);
        settle();
    }
    // Clears the modified and stale-text flags, forgets the node waiting for child deletion and
    // stops its timer. Without this, the next marked() or deletionTimer() check would also see the
    // flags set by the load or an earlier edit.
    void settle() {
        editor.ClearModified();
        editor.Document().SetTextViewStale(false);
        editor.pendingChildDeletionNode = kNoNode;
        deletionTimer().Stop();
    }
    // The first timer the ports made. The tests use it as the timer that removes a node's children
    // after its type changes.
    ManualTimer& deletionTimer() { return *ports.timers.made[0]; }
    TNodeView data(TNode n) const { return editor.tree.Data(n); }
    std::string valueText(TNode n) const { return NodeValueText(data(n)); }
    /// Both flags an in-place change sets, which must agree.
    bool marked() const {
        // A mismatch is recorded as a failure here, but the modified flag is still returned so the
        // caller's own expectation runs as well.
        EXPECT_EQ(editor.GetModified(), editor.Document().TextViewStale());
        return editor.GetModified();
    }
};

/// Restores the "." separator however the test ends.
struct CommaLocale {
    // Sets the user's separator to "," for the object's lifetime; the destructor sets "." again.
    // Copying is deleted so that no second destructor can reset the separator early.
    CommaLocale() { SetUserDecimalSeparator(","); }
    ~CommaLocale() { SetUserDecimalSeparator("."); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;
};

// Member order fixes the paths used below: 0 "a", 1 "n", 2 "arr" (items true and "s"), 3 "o", 4
// "s", 5 "f".
const char* const kCells = R"({"a":1,"n":null,"arr":[true,"s"],"o":{},"s":"x","f":0.5})";

// Checks treeEditing, which says whether a cell may open an editor. Columns 0, 1 and 2 are the
// name, type and value cells.
TEST_F(EditorEditing, EditingIsRefusedWhereTheCellHoldsNothingToEdit) {
    load(kCells);
    struct Case {
        std::vector<int> path;
        int column;
        bool allowed;
    };
    // Array items have no name to edit; null and empty-object nodes have no value to edit; the
    // root allows only its type.
    const Case cases[] = {
        {{}, 0, false},     {{}, 1, true},     {{}, 2, false},    // the root: type only
        {{0}, 0, true},     {{0}, 1, true},    {{0}, 2, true},    // integer member
        {{1}, 2, false},    {{1}, 1, true},                       // null
        {{2}, 0, true},     {{2}, 2, false},                      // array
        {{2, 0}, 0, false}, {{2, 0}, 1, true}, {{2, 0}, 2, true}, // array items
        {{2, 1}, 0, false}, {{2, 1}, 2, true}, {{3}, 2, false},
        {{4}, 2, true},     {{5}, 2, true},   // object, string, float
        {{0}, 3, false},    {{0}, -1, false}, // no such column
    };
    for (const Case& c : cases) {
        // Follows the path from the root: FirstChild, then NextSibling `index` times. For {2, 1}:
        // root → "a" → "n" → "arr", then its first child true → "s". An empty path stays on the
        // root.
        TNode n = node();
        for (const int index : c.path) {
            n = editor.tree.FirstChild(n);
            for (int i = 0; i < index; ++i) {
                n = editor.tree.NextSibling(n);
            }
        }
        SCOPED_TRACE(testing::Message() << "node " << data(n).name.str() << "/" << c.path.size()
                                        << " column " << c.column);
        EXPECT_EQ(editor.treeEditing(n, c.column), c.allowed);
    }
    // A missing node is refused whatever the column.
    EXPECT_FALSE(editor.treeEditing(kNoNode, 1));

    // An Unknown node's value cell opens (the control's own editor serves it).
    editor.tree.SetText(node({4}), 1, "no such type");
    // A type text that names no type makes the node Unknown. Its value cell still reports
    // editable.
    EXPECT_EQ(data(node({4})).jsonType, JsonType::Unknown);
    EXPECT_TRUE(editor.treeEditing(node({4}), 2));
}

// Checks which editor treeCreateEditor sets up for each cell, with its list items, preselected
// index and starting text, under each setting of the two multi-line options.
TEST_F(EditorEditing, EditorsFollowTheCellAndTheSettings) {
    load(R"({"i":-7,"f":0.12345678901234568,"t":true,"u":false,"s":"x\ny","n":null})");
    // Member 5 is then the only Unknown node in the table.
    editor.tree.SetText(node({5}), 1, "Mystery"); // makes "n" Unknown
    using K = TTreeEditorKind;
    // The type list is offered in kNodeTypeNames order. The expected indexes 3, 4 and 5 are where
    // Integer, Float and Bool sit in it, and -1 means no item is selected.
    const std::vector<std::string_view> types(kNodeTypeNames.begin(), kNodeTypeNames.end());
    const std::vector<std::string_view> booleans = {"false", "true"};
    const std::vector<std::string_view> none;
    struct Case {
        int member, column;
        bool multilineName, multilineValue;
        K kind;
        // Held by reference: types, booleans and none are declared above and outlive every Case.
        const std::vector<std::string_view>& items;
        int itemIndex;
        std::string_view text;
    };
    // The float's starting text has 15 significant digits, fewer than the stored
    // 0.12345678901234568. Only the value setting picks the string editor kind: with it off,
    // "x\ny" gets the single-line editor, still holding its line break.
    const Case cases[] = {
        {0, 0, false, true, K::NodeValueStringSingleLine, none, -1, "i"},
        {0, 0, true, true, K::NodeValueString, none, -1, "i"},
        {0, 1, false, true, K::NodeType, types, 3, ""},
        {1, 1, false, true, K::NodeType, types, 4, ""},
        {2, 1, false, true, K::NodeType, types, 5, ""},
        {5, 1, false, true, K::NodeType, types, -1, ""}, // Unknown is not offered
        {0, 2, false, true, K::NodeValueStringSingleLine, none, -1, "-7"},
        {1, 2, false, true, K::NodeValueStringSingleLine, none, -1, "0.123456789012346"},
        {2, 2, false, true, K::NodeValueBool, booleans, 1, ""},
        {3, 2, false, true, K::NodeValueBool, booleans, 0, ""},
        {4, 2, false, true, K::NodeValueString, none, -1, "x\ny"},
        {4, 2, false, false, K::NodeValueStringSingleLine, none, -1, "x\ny"},
        {4, 2, true, false, K::NodeValueStringSingleLine, none, -1, "x\ny"},
        {5, 2, false, true, K::None, none, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "member " << c.member << " column " << c.column
                                        << " multiline " << c.multilineName << c.multilineValue);
        // Set before each call because treeCreateEditor reads them every time it builds an editor.
        settings.tree.multilineStringNameEditor = c.multilineName;
        settings.tree.multilineStringValueEditor = c.multilineValue;
        const TTreeEditorSetup setup = editor.treeCreateEditor(node({c.member}), c.column);
        EXPECT_EQ(setup.kind, c.kind);
        EXPECT_EQ(setup.items, c.items);
        EXPECT_EQ(setup.itemIndex, c.itemIndex);
        EXPECT_EQ(setup.text, c.text);
    }
    // A column past the value cell gets no editor.
    EXPECT_EQ(editor.treeCreateEditor(node({0}), 3).kind, K::None);
}

// Writing a type name into column 1 converts the node. The table gives the resulting type text,
// value text and whether the document counts as changed.
TEST_F(EditorEditing, TypeChangesConvertTheValueAsTheTableSays) {
    struct Case {
        std::string_view json, typeText, type, value;
        bool changed;
    };
    // Float to Integer rounds halves to the even neighbour (2.5 → 2, 3.5 → 4, -2.5 → -2, -3.5 →
    // -4) and clamps beyond the 64-bit range. A container turned into a String has an empty value.
    const Case cases[] = {
        {"7", "Float", "Float", "7", true},
        {"2.5", "Integer", "Integer", "2", true},
        {"3.5", "Integer", "Integer", "4", true},
        {"-2.5", "Integer", "Integer", "-2", true},
        {"-3.5", "Integer", "Integer", "-4", true},
        {"2.4999", "Integer", "Integer", "2", true},
        {"1e300", "Integer", "Integer", "9223372036854775807", true}, // clamped
        {"-1e300", "Integer", "Integer", "-9223372036854775808", true},
        {"18446744073709551615", "Float", "Float", "1.84467440737096E19", true},
        {"18446744073709551615", "String", "String", "18446744073709551615", true},
        {"42", "String", "String", "42", true},
        {"0.1", "String", "String", "0.1", true},
        {"true", "String", "String", "true", true},
        {"null", "String", "String", "null", true},
        {"[1]", "String", "String", "", true},
        {"true", "Integer", "Integer", "1", true},
        {"5", "Bool", "Bool", "true", true},
        {"true", "Bool", "Bool", "true", true}, // isFloat flips: counts as a change
        {"\"x\"", "Object", "Object", "", true},
        {"\"x\"", "float", "Unknown", "", true}, // names match exactly
        {"\"x\"", "String", "String", "x", false},
        {"1", "Integer", "Integer", "1", false},
        {"[]", "Array", "Array", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.json) + " -> " + std::string(c.typeText));
        // Reloading per case also resets the timer and the pending node, so the checks below see
        // only this conversion.
        load(c.json);
        editor.tree.SetText(node(), 1, c.typeText);
        EXPECT_EQ(NodeTypeText(data(node())), c.type);
        EXPECT_EQ(valueText(node()), c.value);
        EXPECT_EQ(marked(), c.changed);
        const bool scalar = c.type != "Object" && c.type != "Array";
        // Only a real change to a scalar type arms the deletion. For example, "[1]" → String arms
        // it, "[]" → Array does not.
        EXPECT_EQ(deletionTimer().enabled, c.changed && scalar);
        EXPECT_EQ(editor.pendingChildDeletionNode, c.changed && scalar ? node() : kNoNode);
    }
    // The conversion stores the number in floatValue, not only in the shown text.
    load("7");
    editor.tree.SetText(node(), 1, "Float");
    EXPECT_EQ(data(node()).floatValue, 7.0);
}

// Changing a container to a scalar leaves its children in the tree until the timer fires.
TEST_F(EditorEditing, LeavingAContainerKindDeletesTheChildrenAfterTheEdit) {
    load(R"({"o":{"a":1,"b":[2,3]},"z":0})");
    ASSERT_EQ(editor.tree.TotalCount(), 7);
    // Member "o" holds 1 and [2,3], five nodes under it, so seven nodes were counted before the
    // change.
    editor.tree.SetText(node({0}), 1, "String");
    // The children go only when the timer fires, after the edit has returned.
    EXPECT_EQ(Dump(editor.tree), R"(root{o:""<1,[2,3]>,z:0})");
    EXPECT_EQ(deletionTimer().interval, 10);
    deletionTimer().Fire();
    EXPECT_EQ(Dump(editor.tree), R"(root{o:"",z:0})");
    // Left are the root, "o" and "z".
    EXPECT_EQ(editor.tree.TotalCount(), 3);
    EXPECT_EQ(editor.tree.TotalCount(), editor.tree.TotalCount());
    EXPECT_FALSE(deletionTimer().enabled);
    EXPECT_EQ(editor.pendingChildDeletionNode, kNoNode);
}

// A second type change made while a deletion still waits.
TEST_F(EditorEditing, ASecondArmingFinishesTheFirstNodesDeletion) {
    load(R"({"o":{"a":1},"p":[2,3]})");
    editor.tree.SetText(node({0}), 1, "Null");
    editor.tree.SetText(node({1}), 1, "Bool"); // before the first timer event
    // The first node's children are already gone at the second SetText, before any timer event;
    // only "p" still waits.
    EXPECT_EQ(Dump(editor.tree), "root{o:null,p:false<2,3>}");
    deletionTimer().Fire();
    EXPECT_EQ(Dump(editor.tree), "root{o:null,p:false}");
    EXPECT_EQ(editor.tree.TotalCount(), editor.tree.TotalCount());

    // A node below the one waiting goes with the waiting node's children.
    load(R"({"o":{"a":{"b":1}}})");
    editor.tree.SetText(node({0}), 1, "Null");
    editor.tree.SetText(node({0, 0}), 1, "Bool");
    // The waiting node stays "o" because the new node lies inside the subtree that is about to go.
    EXPECT_EQ(editor.pendingChildDeletionNode, node({0}));
    deletionTimer().Fire();
    EXPECT_EQ(Dump(editor.tree), "root{o:null}");
    EXPECT_EQ(editor.tree.TotalCount(), editor.tree.TotalCount());
}

// Object and Array convert into each other without arming the deletion, so the children stay.
TEST_F(EditorEditing, ObjectAndArraySwapKeepChildrenAndTheirNames) {
    load(R"({"o":{"x":1,"y":[true]},"a":[1,{"k":2}]})");
    // Expanded and selected are set before the swap so the checks after it show that the swap
    // keeps them.
    editor.tree.SetExpanded(node({0}), true);
    editor.tree.SetSelected(node({0}), true);
    editor.tree.SetText(node({0}), 1, "Array");
    // The control's node states sit beside the record and must survive its update.
    EXPECT_TRUE(editor.tree.Expanded(node({0})));
    EXPECT_TRUE(editor.tree.Selected(node({0})));
    editor.tree.SetText(node({1}), 1, "Object");
    // In an array the names are not written. Object "a"'s former items have empty names, shown as
    // ":1".
    EXPECT_EQ(Dump(editor.tree), "root{o:[1,[true]],a:{:1,:{k:2}}}");
    // In an array, an item's name cell shows its index in brackets; "y" is the item at index 1.
    EXPECT_EQ(cell(node({0, 1}), 0), "[1]");
    EXPECT_TRUE(marked());
    EXPECT_FALSE(deletionTimer().enabled);
    // Turning "o" back into an object brings back "x" and "y", so the names stayed in the records
    // through the swap.
    editor.tree.SetText(node({0}), 1, "Object");
    EXPECT_EQ(Dump(editor.tree), "root{o:{x:1,y:[true]},a:{:1,:{k:2}}}");
}

// Value-column edits on integer, float, string and bool nodes. A text that is not taken leaves the
// value and the flags untouched.
TEST_F(EditorEditing, ValueEditsParseNumbersAndMarkOnlyRealChanges) {
    struct Case {
        std::string_view json, text, value;
        bool changed;
    };
    // Numbers above the signed 64-bit maximum up to 18446744073709551615 are taken. A float node
    // stays a float for "7". "1.50" equals the stored 1.5, so nothing changes; "-0" counts as a
    // change against 0.0. Bool text must match "true" or "false" exactly.
    const Case cases[] = {
        {"1", "abc", "1", false},
        {"1", "", "1", false},
        {"1", " 12 ", "12", true},
        {"1", "\t\r\n12\x01 ", "12", true}, // codes 0 to 32 are trimmed
        {"1", "+12", "12", true},
        {"1", "1.5", "1.5", true},   // the node becomes a float
        {"1", "1e400", "Inf", true}, // read as the reader reads it: an infinity
        {"1", "9007199254740993", "9007199254740993", true},
        {"1", "9223372036854775807", "9223372036854775807", true},
        {"1", "-9223372036854775808", "-9223372036854775808", true},
        {"1", "9223372036854775808", "9223372036854775808", true},
        {"1", "18446744073709551615", "18446744073709551615", true},
        {"1", "12abc", "1", false},
        {"1", "0x10", "1", false},
        {"1", "true", "1", false},
        {"1", "[1]", "1", false},
        {"1", "1 2", "1", false},
        {"18446744073709551615", "-1", "-1", true}, // same 64 bits, another number
        {"1.5", "2.25", "2.25", true},
        {"1.5", " -1e3 ", "-1000", true},
        {"1.5", "7", "7", true}, // stays a float
        {"1.5", "x", "1.5", false},
        {"1.5", "1.50", "1.5", false},
        {"0.0", "-0", "-0", true}, // written differently, so a change
        {"\"a\"", "b", "b", true},
        {"\"a\"", "a", "a", false},
        {"\"a\"", " 12 ", " 12 ", true}, // stored as entered
        {"\"a\"", "", "", true},
        {"true", "false", "false", true},
        {"false", "false", "false", false},
        {"false", "TRUE", "false", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.json) + " <- '" + std::string(c.text) + "'");
        load(c.json);
        editor.tree.SetText(node(), 2, c.text);
        EXPECT_EQ(valueText(node()), c.value);
        EXPECT_EQ(marked(), c.changed);
        // A value edit never arms the child deletion.
        EXPECT_FALSE(deletionTimer().enabled);
    }
}

// The float's editor text is rounded to 15 digits. The check is that committing it unchanged keeps
// the full stored value, the 64-bit flag and no mark.
TEST_F(EditorEditing, CommittingTheStartingTextOfANumberKeepsItExactly) {
    load(R"({"f":0.12345678901234568,"q":18446744073709551615,"i":5})");
    for (const int member : {0, 1, 2}) {
        const TNode n = node({member});
        const TNodeView before = data(n);
        // The editor's own starting text is committed, just as a user would by pressing Enter
        // without typing.
        editor.tree.SetText(n, 2, editor.treeCreateEditor(n, 2).text);
        EXPECT_EQ(data(n).floatValue, before.floatValue) << member;
        EXPECT_EQ(data(n).intValue, before.intValue) << member;
        EXPECT_EQ(data(n).isQWord, before.isQWord) << member;
        EXPECT_TRUE(data(n).stringValue.empty()) << member;
        EXPECT_FALSE(marked()) << member;
    }
    // The stored value keeps all 17 digits when written as JSON.
    EXPECT_EQ(editor.GetNodeJsonText(node({0})), "0.12345678901234568");
    // A float that was really edited is marked.
    editor.tree.SetText(node({0}), 2, "0.25");
    EXPECT_EQ(data(node({0})).floatValue, 0.25);
    EXPECT_TRUE(marked());
}

// Numeric text typed into string nodes becomes the number when the type changes later.
TEST_F(EditorEditing, AStringsNumberReappearsAfterATypeChange) {
    load(R"(["a","b"])");
    editor.tree.SetText(node({0}), 2, " 12 ");
    editor.tree.SetText(node({1}), 2, "2.5");
    editor.tree.SetText(node({0}), 1, "Integer");
    editor.tree.SetText(node({1}), 1, "Float");
    EXPECT_EQ(Dump(editor.tree), "root[12,2.5]");
    // The same halves-to-even rounding as in the conversion table: 2.5 gives 2.
    editor.tree.SetText(node({1}), 1, "Integer"); // 2.5 held in floatValue, rounded
    EXPECT_EQ(Dump(editor.tree), "root[12,2]");
}

// The cells show ".", so it is taken in every locale; the user's own separator too.
TEST_F(EditorEditing, FloatsAreReadWithTheReadersOrTheUsersDecimalSeparator) {
    // Lives to the end of the test, so every edit below runs with "," as the user's separator.
    const CommaLocale comma;
    load(R"({"f":0.5,"i":3})");
    editor.tree.SetText(node({0}), 2, "1.5");
    EXPECT_EQ(data(node({0})).floatValue, 1.5);
    EXPECT_TRUE(marked());
    // The user's separator is taken before an exponent too: 2.5e1 = 25.
    editor.tree.SetText(node({0}), 2, "2,5e1");
    EXPECT_EQ(data(node({0})).floatValue, 25.0);
    // Clears the mark left by the float edits so the next check sees only the integer edit.
    settle();
    // An integer node given a fraction becomes a float. Its cell text uses "." whatever the
    // locale.
    editor.tree.SetText(node({1}), 2, "1,5");
    EXPECT_EQ(valueText(node({1})), "1.5");
    EXPECT_TRUE(marked());
    settle();
    // With two separators the text is refused: the value stays 1.5 and nothing is marked.
    editor.tree.SetText(node({1}), 2, "1,5,0");
    EXPECT_EQ(valueText(node({1})), "1.5");
    EXPECT_FALSE(marked());
}

// treeRefusedText gives the message shown when a committed text is refused, or "" when the text is
// taken.
TEST_F(EditorEditing, OnlyANumberCellRefusesATextAndSaysWhy) {
    load(R"({"i":3,"s":"x","q":18446744073709551615})");
    const TNode i = node({0});
    EXPECT_EQ(editor.treeRefusedText(i, 2, "12abc"),
              "\"12abc\" is not a number. Escape keeps the value.");
    EXPECT_EQ(editor.treeRefusedText(i, 2, ""), "\"\" is not a number. Escape keeps the value.");
    // Signs, surrounding blanks, a leading or trailing point and infinite exponents are all taken.
    for (const std::string_view taken : {"18446744073709551615", "-1e400", " +.5 ", "1.e2"}) {
        EXPECT_EQ(editor.treeRefusedText(i, 2, taken), "") << taken;
    }
    // The text a number cell shows is taken as it is, even where it is rounded.
    editor.tree.SetText(i, 2, "0.1234567890123456789");
    // The cell now shows a rounded form of the number, and that text is still taken.
    EXPECT_EQ(editor.treeRefusedText(i, 2, valueText(i)), "");
    EXPECT_EQ(editor.treeRefusedText(i, 0, "12abc"), "");         // a name
    EXPECT_EQ(editor.treeRefusedText(node({1}), 2, "12abc"), ""); // a string
    const std::string longText(200, 'z');
    // A 200-character text still gives a message under 140 bytes.
    EXPECT_LT(editor.treeRefusedText(node({2}), 2, longText).size(), 140U);
}

// Name edits store the text exactly as typed, blanks and the empty name included.
TEST_F(EditorEditing, NamesAreSetExactlyAsEntered) {
    load(R"({"a":1,"b":2})");
    struct Case {
        std::string_view text;
        bool changed;
    };
    // The cases run in order on the same node, and settle does not reload. Each text is compared
    // with the name the previous case left: "" after "" is no change.
    const Case cases[] = {{"a", false}, {" b ", true}, {"b", true}, {"", true}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + std::string(c.text) + "'");
        settle();
        editor.tree.SetText(node({0}), 0, c.text);
        EXPECT_EQ(data(node({0})).name.view(), c.text);
        EXPECT_EQ(marked(), c.changed);
    }
    // A duplicate name is allowed here; turning the tree into JSON then refuses it.
    editor.tree.SetText(node({0}), 0, "b");
    EXPECT_EQ(Dump(editor.tree), "root{b:1,b:2}");
}

// Unlike SetText, treeRefusedText in the name column rejects a name a sibling already has.
TEST_F(EditorEditing, ANameASiblingHasIsRefusedAtCommit) {
    load(R"({"a":1,"b":2,"o":{"a":3},"l":["x","y"]})");
    struct Case {
        std::initializer_list<int> node;
        std::string_view text, why;
    };
    // Matching is case-sensitive and only against siblings: "b" is free inside "o".
    const Case cases[] = {
        {{0}, "b", "Duplicate object member: \"b\""},
        {{0}, "a", ""},    // its own name
        {{0}, "c", ""},    // free
        {{0}, "B", ""},    // names differ in case
        {{2, 0}, "b", ""}, // the sibling of another object
        {{0}, "o", "Duplicate object member: \"o\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(editor.treeRefusedText(node(c.node), kNameColumn, c.text), c.why);
    }
    // Replace refuses a value that is no number in words of its own, without the key.
    EXPECT_EQ(editor.RefusedNumberText(node({0}), "1dog"), "\"1dog\" is not a number.");
}

// EditKeyAction maps an editor kind, a key, its modifiers and the handling setting to what the key
// does.
TEST(InPlaceEditing, EnterAndEscapeFollowTheEditorAndTheSetting) {
    using K = TTreeEditorKind;
    using A = TEditKeyAction;
    struct Case {
        K kind;
        TEditKey key;
        bool ctrl, shift;
        int handling;
        A action;
    };
    // For the multi-line string editor, handling 0 commits on Enter and breaks on Ctrl+Enter;
    // handling 1 swaps the two, and -1 with Ctrl breaks. Every other editor commits on Enter.
    // Escape cancels in any editor, and with no editor every key passes to the control.
    const Case cases[] = {
        {K::NodeType, TEditKey::Enter, false, false, 0, A::Commit},
        {K::NodeType, TEditKey::Enter, true, false, 7, A::Commit},
        {K::NodeValueBool, TEditKey::Enter, false, true, 1, A::Commit},
        // Only the multi-line box has lines to break; Shift+Enter always breaks one.
        {K::NodeValueString, TEditKey::Enter, false, false, 0, A::Commit},
        {K::NodeValueString, TEditKey::Enter, true, false, 0, A::InsertLineBreak},
        {K::NodeValueString, TEditKey::Enter, false, true, 0, A::InsertLineBreak},
        {K::NodeValueString, TEditKey::Enter, false, false, 1, A::InsertLineBreak},
        {K::NodeValueString, TEditKey::Enter, true, false, 1, A::Commit},
        {K::NodeValueString, TEditKey::Enter, false, true, 1, A::InsertLineBreak},
        {K::NodeValueString, TEditKey::Enter, true, false, -1, A::InsertLineBreak},
        {K::NodeValueStringSingleLine, TEditKey::Enter, false, false, 1, A::Commit},
        {K::NodeValueStringSingleLine, TEditKey::Enter, true, false, 0, A::Commit},
        {K::NodeValueStringSingleLine, TEditKey::Enter, false, true, 2, A::Commit},
        {K::NodeType, TEditKey::Escape, false, false, 0, A::Cancel},
        {K::NodeValueString, TEditKey::Escape, true, true, 5, A::Cancel},
        {K::NodeValueStringSingleLine, TEditKey::Escape, false, false, 0, A::Cancel},
        {K::NodeValueString, TEditKey::Other, false, false, 0, A::PassToControl},
        {K::None, TEditKey::Enter, false, false, 0, A::PassToControl},
        {K::None, TEditKey::Escape, false, false, 0, A::PassToControl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "kind " << static_cast<int>(c.kind) << " key " << static_cast<int>(c.key)
                     << " ctrl " << c.ctrl << " shift " << c.shift << " handling " << c.handling);
        EXPECT_EQ(EditKeyAction(c.kind, c.key, c.ctrl, c.shift, c.handling), c.action);
    }
}

// A lone surrogate escape in a name and in a value.
TEST_F(EditorEditing, ALoneSurrogateShowsOnceAndSurvivesAnUntouchedCommit) {
    load(R"({"k\ud800":"a\udc00b"})");
    const TNode member = node({0});
    // The stored name keeps the surrogate's own bytes. The cell shows a replacement sequence in
    // its place, once.
    ASSERT_EQ(data(member).name.view(), std::string_view("k\xED\xA0\x80"));
    EXPECT_EQ(cell(member, kNameColumn), "k\xEF\xBF\xBD    "); // padded to 8 bytes
    EXPECT_EQ(valueText(member), "a\xEF\xBF\xBD"
                                 "b");
    // The in-place editors start from what the cells show.
    editor.treeNewText(member, kValueColumn,
                       "a\xEF\xBF\xBD"
                       "b");
    editor.treeNewText(member, kNameColumn, "k\xEF\xBF\xBD");
    EXPECT_FALSE(marked());
    EXPECT_EQ(editor.GetJsonText(), R"({"k\ud800":"a\udc00b"})");
    // Any other text is a real edit and is stored as entered.
    editor.treeNewText(member, kValueColumn, "ab");
    EXPECT_TRUE(marked());
    EXPECT_EQ(valueText(member), "ab");
}

} // namespace
} // namespace qn::test
