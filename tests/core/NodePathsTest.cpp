// SPDX-License-Identifier: GPL-3.0-or-later
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "TreeRecords.h"
#include "editor/NodePaths.h"

namespace qn::test {
namespace {

// The fourth status holds a user object whose names need quoting or escaping in a path: quotes, a
// backslash, a dot, a bracket, an empty name, non-ASCII, a newline and an emoji. The top level
// adds a name that looks like an index, a string, an empty array, a one-item array and a null, so
// each kind of miss has a target.
constexpr std::string_view kStatuses =
    R"({"statuses":[{"id":0},{"id":1},{"id":2},{"user":{"name":"x","it's":1,"a\"b":2,)"
    R"("back\\slash":3,"a.b":4,"c[0]":5,"":6,"é":7,"line\nbreak":8,"😀":9}}],)"
    R"("0":"zero","s":"text","e":[],"one":[true],"n":null})";

class NodePaths : public EditorFixture {
protected:
    // Every test starts from kStatuses loaded into the editor's tree.
    NodePaths() { editor.SetJsonText(kStatuses); }

    /// The dot-notation path of the node `path` finds, or its error.
    std::string find(std::string_view path) const {
        // The third argument picks the notation: 0 is the "$." dot form, and 2 is the root["..."]
        // form, as the later error test shows.
        const TNodePathMatch match = FindNodeByPath(editor.tree, path, 0);
        // A miss must always carry a message. It is returned in place of a path, so one string
        // comparison covers both outcomes.
        if (match.node == kNoNode) {
            EXPECT_FALSE(match.error.empty()) << path;
            return match.error;
        }
        EXPECT_EQ(match.error, "");
        // The hit is written back in notation 0. Every input notation is then compared against one
        // dot-form path.
        return NodePathText(editor.tree, match.node, 0);
    }
};

TEST_F(NodePaths, EachNotationAndTheirMixesFindTheNode) {
    struct Case {
        std::string_view path, found;
    };
    // Leading zeros are read as a plain index, so "003" gives [3]. "$.0" finds a member because
    // the root is an object. "['0']" comes back in dot form because the dot form can write "0".
    const Case cases[] = {
        {"$", "$"},
        {"root", "$"},
        {"$.statuses[3].user.name", "$.statuses[3].user.name"},
        {"$['statuses'][3]['user']", "$.statuses[3].user"},
        {R"(root["statuses"][3]["user"]["name"])", "$.statuses[3].user.name"},
        {R"($.statuses[3]["user"]['name'])", "$.statuses[3].user.name"},
        {"root.statuses[0].id", "$.statuses[0].id"},
        {"$.statuses[003]", "$.statuses[3]"},
        {"$.0", "$.0"}, // a name that looks like an index
        {"$['0']", "$.0"},
        {"$.one[0]", "$.one[0]"},
        {"$.statuses[3].user.é", "$.statuses[3].user.é"},
        {"$.statuses[3].user.it's", "$.statuses[3].user.it's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(find(c.path), c.found);
    }
}

TEST_F(NodePaths, QuotedNamesTakeTheWritersAndJsonsEscapes) {
    const std::string user = "$.statuses[3].user";
    struct Case {
        std::string_view segment, found;
    };
    const Case cases[] = {
        {R"(['it\'s'])", ".it's"},
        {R"(["it's"])", ".it's"},
        {R"(["a\"b"])", ".a\"b"},
        {R"(['a"b'])", ".a\"b"},
        {R"(['back\\slash'])", ".back\\slash"},
        {R"(['a.b'])", "['a.b']"},
        {R"(["c[0]"])", "['c[0]']"},
        {R"([''])", "['']"},
        {R"(["line\nbreak"])", ".line\nbreak"},
        {"[\"line\nbreak\"]", ".line\nbreak"},
        {R"(["\u00e9"])", ".é"},
        {R"(["\u00E9"])", ".é"},
        {R"(['\ud83d\ude00'])", ".😀"},
        {R"(['\/'])", "No member '/' in $.statuses[3].user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        const std::string found = find(user + std::string(c.segment));
        // Expected texts that start with "No" are whole error messages. The rest are suffixes
        // appended to the user path.
        EXPECT_EQ(found,
                  c.found.starts_with("No") ? std::string(c.found) : user + std::string(c.found));
    }
}

TEST_F(NodePaths, MissingPartsNameThePartAndWhere) {
    struct Case {
        std::string_view path, message;
    };
    // A member missing from an object gets no "(it is ...)" suffix. A missing index reports the
    // count with "items", "item" for one, or "it is empty". A number too large for any integer is
    // still quoted as written and is not called malformed. "user.a.b" splits at the dot and looks
    // for 'a', so the member "a.b" is reachable only in brackets.
    const Case cases[] = {
        {"$.statuses[3].usr", "No member 'usr' in $.statuses[3]"},
        {"$.statuses[7]", "No item [7] in $.statuses (it has 4 items)"},
        {"$.statuses[4]", "No item [4] in $.statuses (it has 4 items)"},
        {"$.one[1]", "No item [1] in $.one (it has 1 item)"},
        {"$.e[0]", "No item [0] in $.e (it is empty)"},
        {"$.statuses[99999999999999999999999]",
         "No item [99999999999999999999999] in $.statuses (it has 4 items)"},
        {"$[0]", "No item [0] in $ (it is an object)"},
        {"$.statuses.id", "No member 'id' in $.statuses (it is an array)"},
        {"$.s.x", "No member 'x' in $.s (it is a string)"},
        {"$.s[0]", "No item [0] in $.s (it is a string)"},
        {"$.n.x", "No member 'x' in $.n (it is null)"},
        {"$.statuses[3].user.a.b", "No member 'a' in $.statuses[3].user"},
        {"$.statuses[3].user.name.first",
         "No member 'first' in $.statuses[3].user.name (it is a string)"},
        {"$.Statuses", "No member 'Statuses' in $"}, // names compare exactly
        {"$.", "No member '' in $"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(find(c.path), c.message);
    }
    // The parent's path is written in the notation asked for.
    EXPECT_EQ(FindNodeByPath(editor.tree, "$.statuses[3].usr", 2).error,
              R"(No member 'usr' in root["statuses"][3])");
}

TEST_F(NodePaths, MalformedPathsSayWhereAndWhatWasExpected) {
    struct Case {
        std::string_view path, message;
    };
    // Positions count from 1, and one past the last character marks the end of the text.
    const std::string at = "Malformed path at character ";
    // Worked positions: "$.statuses[3]" is 13 characters, so the x is at 14. "$['a" ends after 4
    // characters, so the report is at 5. Escape errors point at the backslash that starts the
    // escape. In "$.é.ü[x]" the x is the 7th character, although it is the 9th byte.
    const Case cases[] = {
        {"", "1: expected '$' or 'root'"},
        {"statuses[3]", "1: expected '$' or 'root'"},
        {" $", "1: expected '$' or 'root'"},
        {"$statuses", "2: expected '.' or '['"},
        {"rooty", "5: expected '.' or '['"},
        {"$.statuses[3]x", "14: expected '.' or '['"},
        {"$[", "3: expected an index or a quoted name after '['"},
        {"$[-1]", "3: expected an index or a quoted name after '['"},
        {"$[ 1]", "3: expected an index or a quoted name after '['"},
        {"$[1", "4: expected ']' after the index"},
        {"$[1x]", "4: expected ']' after the index"},
        {"$['a", "5: expected ' to close the name"},
        {R"($["a\")", "7: expected \" to close the name"},
        {"$['a'", "6: expected ']' after the name"},
        {"$['a'x]", "6: expected ']' after the name"},
        {R"($['a\q'])", R"(5: expected an escape: \\, \', \", \/, \b, \f, \n, \r, \t or \uXXXX)"},
        {R"($['a\)", "6: expected a character after '\\'"},
        {R"($['\u12'])", "8: expected four hex digits after \\u"},
        {R"($['\udc00'])", "4: expected a high surrogate before a low one"},
        {R"($['\ud83dx'])", "4: expected a \\uXXXX low surrogate after the high one"},
        {"$.é.ü[x]", "7: expected an index or a quoted name after '['"}, // counts characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(find(c.path), at + std::string(c.message));
    }
}

TEST_F(NodePaths, TheDotNotationBracketsOnlyTheNamesItCannotWrite) {
    // Each child's path is built here and compared as one space-separated string.
    const TNode user = FindNodeByPath(editor.tree, "$.statuses[3].user", 0).node;
    std::string paths;
    for (TNode n = editor.tree.FirstChild(user); n != kNoNode; n = editor.tree.NextSibling(n)) {
        // "$.statuses[3].user" is 18 characters (1 + 9 + 3 + 5), so substr(18) leaves only the
        // child's own step.
        paths += NodePathText(editor.tree, n, 0).substr(18) + " ";
    }
    // Quotes, backslashes, apostrophes, newlines and non-ASCII stay unescaped in dot form. Only a
    // dot, a bracket or an empty name forces the bracket form.
    EXPECT_EQ(paths, ".name .it's .a\"b .back\\slash ['a.b'] ['c[0]'] [''] .é .line\nbreak .😀 ");
}

TEST_F(NodePaths, EmptyDocument) {
    editor.tree.Clear();
    // Even "$" fails once the tree has no nodes, and the message differs from every "No member" or
    // "No item" text.
    EXPECT_EQ(FindNodeByPath(editor.tree, "$", 0).error, "The document is empty");
}

/// The path of every node (of every `stride`th in document order), in each notation, finds
/// that node again.
void expectEveryPathFindsItsNode(const TTreeControl& tree, int stride = 1) {
    int checked = 0;
    int seen = 0;
    for (TNode n = tree.GetFirst(); n != kNoNode; n = tree.GetNext(n)) {
        // With stride 3, nodes 0, 3, 6 and so on in document order are checked. With stride 1,
        // every node is checked.
        if (seen++ % stride != 0) {
            continue;
        }
        // Notations 0 to 2 each round-trip: the written path is read back in the same notation and
        // must land on the very same node.
        for (int format = 0; format < 3; ++format) {
            const std::string path = NodePathText(tree, n, format);
            const TNodePathMatch match = FindNodeByPath(tree, path, format);
            if (match.node != n) {
                ADD_FAILURE() << "format " << format << ": " << path << ": " << match.error;
                // The check stops at the first mismatch, so one broken case does not flood the
                // output.
                return;
            }
        }
        ++checked;
    }
    // Guards against a tree walk that checks nothing.
    EXPECT_GT(checked, 0);
}

TEST_F(NodePaths, EveryPathOfAwkwardNamesFindsItsNode) {
    // Quotes, brackets, dots, backslashes, control characters, non-ASCII, empty names,
    // names like indices and like the roots, and an array that was an object.
    editor.SetJsonText(
        R"({"":{"":[{"'":1,"\"":2,"\\":3,"\\'":4,"\\\"":5,"'\\":6}]},"a.b":{"a":{"b":1}},)"
        R"("a":{"b":2,"b.c":{"c":3},"b[0]":4,"[0]":5},"[":{"]":{"][":6}},".":{"..":7},)"
        R"("\u0000\u0001\n\t\r":8,"x\u001fy":{"\u007f":9},"ü€😀":{"\u00a0 ":10},)"
        R"("0":{"1":[[11]]},"$":{"root":{"$.root":12}},"['x']":{"[\"y\"]":13},)"
        R"(" sp ace ":{"\\u0041":14},"tail.":{".head":15,"a..b":16}})");
    expectEveryPathFindsItsNode(editor.tree);

    // The children of an array that was an object keep their names; the path goes by
    // position there.
    const TNode a = FindNodeByPath(editor.tree, "$.a", 0).node;
    // The former object's children keep their names, but lookups must now go by position.
    SetType(editor.tree, a, JsonType::Array);
    // The children of a are b, b.c, b[0] and [0] in order, so [1] is the b.c node.
    EXPECT_EQ(find("$.a[1]"), "$.a[1]");
    EXPECT_EQ(find("$.a.b"), "No member 'b' in $.a (it is an array)");
    // Path writing also goes by position after the change, or the round trip would fail here.
    expectEveryPathFindsItsNode(editor.tree);
}

TEST_F(NodePaths, EveryPathOfTheCorpusFindsItsNode) {
    const std::filesystem::path folder = std::filesystem::path(QN_CORPUS_DIR) / "real";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        SCOPED_TRACE(entry.path().string());
        // The file is read in binary mode so its bytes reach the parser unchanged.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        // The tree is cleared before each file so no nodes carry over. For 50,000 nodes the stride
        // below is 1 + 2 = 3.
        editor.tree.Clear();
        editor.SetJsonText(text);
        // An item's lookup walks its siblings: every node of a long array would be
        // quadratic, a spread of them checks the same.
        expectEveryPathFindsItsNode(editor.tree, 1 + editor.tree.TotalCount() / 20000);
        ++files;
    }
    // An empty or JSON-less folder fails the test instead of passing silently.
    EXPECT_GT(files, 0);
}

TEST_F(NodePaths, GoToPathShowsTheNodeAndClearsAFilterThatHidesIt) {
    // The tree is collapsed first so the test sees GoToPath expand the way down.
    editor.tree.FullCollapse(editor.tree.GetFirst());
    // A failed jump returns the same message FindNodeByPath gives and moves nothing. An empty
    // result means success.
    EXPECT_EQ(editor.GoToPath("$.statuses[3].usr"), "No member 'usr' in $.statuses[3]");
    EXPECT_EQ(editor.GoToPath("$.statuses[3].user.name"), "");
    const TNode name = editor.tree.FocusedNode();
    EXPECT_EQ(editor.GetNodePath(name), "$.statuses[3].user.name");
    EXPECT_EQ(editor.tree.GetFirstSelected(), name);
    // Both the parent and the root must end up expanded, not only the focused node.
    EXPECT_TRUE(editor.tree.Expanded(editor.tree.Parent(name)));
    EXPECT_TRUE(editor.tree.Expanded(editor.tree.GetFirst()));

    // A filter that shows the node stays; one that hides it is cleared.
    TFilterControls controls = ports.filterPanel.controls;
    // The filter is set through the panel's controls, then read and applied, in the order the
    // editor needs.
    controls.edFilter = "name";
    ports.filterPanel.controls = controls;
    editor.UpdateFilterFromControls();
    editor.ApplyFilter();
    ASSERT_TRUE(editor.filter.active);
    // The filter "name" shows this node, so the filter stays on.
    EXPECT_EQ(editor.GoToPath("$.statuses[3].user.name"), "");
    EXPECT_TRUE(editor.filter.active);
    // The node statuses[0].id does not match "name", so the jump clears both the filter and its
    // text box.
    EXPECT_EQ(editor.GoToPath("$.statuses[0].id"), "");
    EXPECT_FALSE(editor.filter.active);
    EXPECT_EQ(ports.filterPanel.controls.edFilter, "");
    EXPECT_EQ(editor.GetNodePath(editor.tree.FocusedNode()), "$.statuses[0].id");
    EXPECT_FALSE(editor.tree.Hidden(editor.tree.FocusedNode()));
}

} // namespace
} // namespace qn::test
