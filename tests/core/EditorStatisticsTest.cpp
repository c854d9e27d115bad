// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "TreeRecords.h"

namespace qn::test {
namespace {

using EditorStatistics = EditorFixture;

/// The numbers of a report, top to bottom: total, object, array, string, float, int,
/// bool, null, named, names length, string values length, maximum nesting level.
std::vector<std::int64_t> reportNumbers(const std::string& report) {
    // Only value lines are kept. Each label is padded to 26 characters ("total nodes:" plus 14
    // spaces), so the number starts at column 26. The "File: " and "Node: " headers are skipped by
    // their prefix, and blank or shorter lines are skipped by their length. For example, "total
    // nodes:              2" yields 2.
    std::vector<std::int64_t> numbers;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > 26 && line.compare(0, 6, "File: ") != 0 &&
            line.compare(0, 6, "Node: ") != 0) {
            // std::stoll throws when the text at column 26 does not start with a number, so a
            // change to the label width fails the test loudly instead of silently giving wrong
            // counts.
            numbers.push_back(std::stoll(line.substr(26)));
        }
    }
    return numbers;
}

TEST_F(EditorStatistics, ReportOfTheRootNode) {
    editor.SetJsonText(R"({"a":"xy"})");
    editor.SetFileName("/tmp/doc.json", true);
    editor.ShowNodeStatistics(); // a load selects the root: no click needed
    ASSERT_EQ(ports.editorDialogs.statistics.size(), 1U);
    // The root object and its one string make 2 nodes. The key "a" gives 1 name byte and the value
    // "xy" gives 2 string bytes. The nesting level is 1 because only the root object encloses
    // anything.
    EXPECT_EQ(ports.editorDialogs.statistics[0], "File: /tmp/doc.json\n"
                                                 "Node: $\n"
                                                 "\n"
                                                 "total nodes:              2\n"
                                                 "object nodes:             1\n"
                                                 "array nodes:              0\n"
                                                 "string nodes:             1\n"
                                                 "float nodes:              0\n"
                                                 "int nodes:                0\n"
                                                 "bool nodes:               0\n"
                                                 "null nodes:               0\n"
                                                 "\n"
                                                 "named nodes (keys):       1\n"
                                                 "total names length:       1\n"
                                                 "string vals total length: 2\n"
                                                 "\n"
                                                 "maximum nesting level:    1");
    // A successful report shows no message box, and opening a report does not mark the document as
    // modified.
    EXPECT_TRUE(ports.dialogs.shown.empty());
    EXPECT_FALSE(editor.GetModified());

    // Each call adds one more report rather than reusing the first.
    editor.ShowNodeStatistics(); // a second window of its own
    EXPECT_EQ(ports.editorDialogs.statistics.size(), 2U);
}

// Each case lists the twelve numbers in the order reportNumbers returns them, for the subtree at
// the given child-index path.
TEST_F(EditorStatistics, CountsBySubtree) {
    struct Case {
        const char* what;
        std::initializer_list<int> path;
        std::vector<std::int64_t> numbers;
    };
    // {"s":1.5,"e":[],"o":{"é":"é","l":[1,true,null,{}]},"u":7}
    const Case cases[] = {
        {"scalar", {0}, {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"empty array", {1}, {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"own name not counted, UTF-8 bytes", {2}, {7, 2, 1, 1, 0, 1, 1, 1, 2, 3, 2, 3}},
        {"array items have no keys", {2, 1}, {5, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 2}},
        {"root; Unknown skipped with its children", {}, {10, 3, 2, 1, 1, 1, 1, 1, 6, 7, 2, 4}},
    };
    // The "o" case counts o, é, l, 1, true, null and {} for 7 nodes. Its names are "é" (2 UTF-8
    // bytes) and "l", giving 3 bytes, and the string value "é" gives 2. Its nesting level is 3
    // along o, l, {}. The name "o" of the subtree's own root is not included.
    editor.SetJsonText(R"({"s":1.5,"e":[],"o":{"é":"é","l":[1,true,null,{}]},"u":{"v":[1]}})");
    // Path {3} is the "u" member, marked Unknown so that it and its children drop out of the
    // root's node counts.
    SetType(editor.tree, node({3}), JsonType::Unknown);
    // Hidden and collapsed nodes count like any other.
    editor.tree.SetHidden(node({2, 1, 0}), true);
    editor.tree.FullCollapse();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The path lists child positions from the root, so {2, 1} is the array under "l" inside
        // "o".
        EXPECT_EQ(reportNumbers(editor.GetNodeStatisticsText(node(c.path))), c.numbers);
    }
}

TEST_F(EditorStatistics, RefusalsAndPathNotation) {
    editor.SetJsonText(R"({"a":{"b":[0]}})");
    // With nothing selected, the first call must refuse with "Select tree node first".
    editor.tree.ClearSelection(); // a load selects the root
    editor.ShowNodeStatistics();
    editor.tree.SetSelected(node({0, 0, 0}), true);
    // The text page refuses even though a node is selected, which produces the second, different
    // message.
    ports.pages.page = TEditorPage::tsText;
    editor.ShowNodeStatistics(); // even with a node selected
    ASSERT_EQ(ports.dialogs.shown.size(), 2U);
    EXPECT_EQ(ports.dialogs.shown[0].text, "Select tree node first");
    EXPECT_EQ(ports.dialogs.shown[1].text,
              "JSON node statistics require switching to tree view and selecting node");
    // Both refusals are plain information boxes with the same caption and a single OK button.
    for (const TShownMessage& shown : ports.dialogs.shown) {
        EXPECT_EQ(shown.caption, "JSON editor");
        EXPECT_EQ(shown.icon, TMsgDlgType::mtInformation);
        EXPECT_EQ(shown.buttons, TMsgDlgButtons{TMsgDlgBtn::mbOK});
    }
    EXPECT_TRUE(ports.editorDialogs.statistics.empty());

    ports.pages.page = TEditorPage::tsTree;
    // Format 2 is the root["key"][index] notation, the same as the third expected path in
    // CopyNodePath.
    settings.json.jsonPathFormat = 2;
    editor.ShowNodeStatistics();
    ASSERT_EQ(ports.editorDialogs.statistics.size(), 1U);
    const std::string& report = ports.editorDialogs.statistics[0];
    // Only the header up to the first blank line is compared. The file name is empty because no
    // name was ever set.
    EXPECT_EQ(report.substr(0, report.find("\n\n")), "File: \nNode: root[\"a\"][\"b\"][0]");
}

TEST_F(EditorStatistics, DeepDocumentCountsWithoutRecursion) {
    constexpr std::int64_t kDepth = 200000;
    // The input is 200000 nested empty arrays, "[[[...]]]", so both the node count and the deepest
    // level equal kDepth.
    editor.SetJsonText(std::string(kDepth, '[') + std::string(kDepth, ']'));
    const std::vector<std::int64_t> numbers = reportNumbers(editor.GetNodeStatisticsText(node()));
    ASSERT_EQ(numbers.size(), 12U);
    // Every array counts once and the innermost sits at level 200000. A count that took one stack
    // frame per level would need a very deep stack here.
    EXPECT_EQ(numbers[0], kDepth);
    EXPECT_EQ(numbers[11], kDepth);
}

TEST_F(EditorStatistics, CopyNodePath) {
    editor.SetJsonText(R"({"first name":[{"it's":1}]})");
    editor.tree.ClearSelection(); // a load selects the root
    editor.miCopyNodePathClick();
    ASSERT_EQ(ports.dialogs.shown.size(), 1U);
    EXPECT_EQ(ports.dialogs.shown[0].caption, "JSON editor");
    EXPECT_EQ(ports.dialogs.shown[0].text, "Select tree node first");
    EXPECT_EQ(ports.clipboard.writes, 0);

    editor.tree.SetSelected(node({0, 0, 0}), true);
    // Format 0 writes names bare, even with a space or apostrophe in them. Format 1 quotes with
    // single quotes and escapes the apostrophe as \'. Format 2 uses double quotes.
    const std::string expected[] = {"$.first name[0].it's", R"($['first name'][0]['it\'s'])",
                                    "root[\"first name\"][0][\"it's\"]"};
    for (int format = 0; format < 3; ++format) {
        settings.json.jsonPathFormat = format;
        editor.miCopyNodePathClick();
        EXPECT_EQ(ports.clipboard.text, expected[format]);
    }
    // Copying with a node selected shows no further message; the only one is the earlier refusal.
    EXPECT_EQ(ports.dialogs.shown.size(), 1U);
}

} // namespace
} // namespace qn::test
