// SPDX-License-Identifier: GPL-3.0-or-later
// A text is made into nodes as it is read, into an empty document or beside the nodes of
// one it replaces. Both must give the same nodes, and refuse the same texts with the same
// message.
#include "editor/NodeTreeBuilder.h"

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "editor/FormJsonEditor.h"
#include "platform/RecordingPorts.h"
#include "settings/Settings.h"

namespace qn::test {
namespace {

/// Every node with every field of its record, in document order.
std::string RecordDump(const TTreeControl& tree) {
    std::string out;
    for (TNode n = tree.GetFirst(); n != kNoNode; n = tree.GetNext(n)) {
        const TNodeView d = tree.Data(n);
        out += std::to_string(tree.Level(n)) + " '" + d.name.str() + "' " +
               std::to_string(static_cast<int>(d.jsonType)) + " s'" + d.stringValue.str() + "' i" +
               std::to_string(d.intValue) + " f" +
               std::to_string(std::bit_cast<std::uint64_t>(d.floatValue)) +
               (d.isFloat ? " float" : "") + (d.isQWord ? " qword" : "") + "\n";
    }
    return out;
}

struct Document {
    RecordingEditorPorts ports;
    TAppSettings settings;
    TfrmJsonEditor editor{ports.Ports(), settings};

    /// The last message box's text, or "".
    std::string message() const {
        return ports.dialogs.shown.empty() ? "" : ports.dialogs.shown.back().text;
    }
};

std::string Objectful(int members, bool repeatLast) {
    std::string text = "{";
    for (int i = 0; i < members; ++i) {
        text += (i == 0 ? "\"m" : ",\"m") + std::to_string(i) + "\":" + std::to_string(i);
    }
    return text + (repeatLast ? ",\"m" + std::to_string(members - 1) + "\":0}" : "}");
}

class TextToNodes : public ::testing::TestWithParam<std::string> {};

TEST_P(TextToNodes, OverADocumentMakesTheNodesAndMessagesOfAnEmptyOne) {
    const std::string& text = GetParam();
    Document direct;
    direct.editor.SetTreeFromText(text);
    Document viaValues;
    viaValues.editor.SetTreeFromText("0"); // a document with a node
    viaValues.editor.SetTreeFromText(text);
    EXPECT_EQ(direct.message(), viaValues.message());
    if (viaValues.message().empty()) {
        EXPECT_EQ(RecordDump(direct.editor.tree), RecordDump(viaValues.editor.tree));
        EXPECT_EQ(direct.editor.tree.TotalCount(), direct.editor.tree.TotalCount());
    } else {
        EXPECT_EQ(direct.editor.tree.TotalCount(), 0) << "a refused text leaves no node";
        EXPECT_EQ(direct.editor.tree.TotalCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextToNodes,
    ::testing::Values(
        // values of every kind, at the top and nested
        R"({"a":[1,-2,2147483648,-9223372036854775808,18446744073709551615,1.5,-0.0,1e400]})",
        R"({"":"","s":"x\u00e9\ud83d\ude00","t":true,"f":false,"n":null,"e":{},"l":[]})", "\"top\"",
        "-12", "null", "[[[]],{}]", "{'single':TRUE,bare:Null,x:.5}", "  \n\t ", "",
        // repeated names: in small and large objects, late in the text, in an inner object
        R"({"a":1,"a":2})", R"({"a":{"b":1,"b":[2]}})", R"({"a":[{"k":1},{"k":2}],"k":{}})",
        R"({"abcdefghij":1,"abcdefghiX":2,"abcdefghij":3})", Objectful(65, false),
        Objectful(65, true), Objectful(500, false), Objectful(500, true), R"({"a":1,"a":1x})",
        R"({"a":1,"a":)",
        // refused texts
        R"({"a":[1,2,]})", "[1 2]", "{\"a\" 1}", "[\"open", "[1e]", "{,}"));

TEST(TextToNodesFailure, ARefusedTextKeepsTheFlagsOfAnEmptyDocument) {
    Document document;
    document.editor.Document().SetModified();
    document.editor.Document().SetTextViewStale(false);
    document.editor.SetTreeFromText(R"({"a":[1,2,3],"a":0})");
    EXPECT_EQ(document.message(), "Could not parse text as JSON.\nError at line 1, Pos 13: "
                                  "Duplicate object member: \"a\" (path $.a)");
    EXPECT_EQ(document.editor.tree.TotalCount(), 0);
    EXPECT_TRUE(document.editor.GetModified());
    EXPECT_FALSE(document.editor.Document().TextViewStale())
        << "the typed text stays the document's text";
}

// A number keeps the text it was read with where a save would write another, and only a
// text JSON allows: lenient forms are written anew.
TEST(NodeTreeBuilder, KeepsTheSourceTextOfNumbersTheWriterWouldChange) {
    Document document;
    document.editor.SetTreeFromText(
        R"([1.10, 1e5, 3.141592653589793, -0, 1E400, 007, 12, 0, 2.5, -3, 1.e2,)"
        R"( 0.30000000000000004, 1.00000000000000000])");
    std::string kept;
    for (TNode n = document.editor.tree.FirstChild(document.editor.tree.GetFirst()); n != kNoNode;
         n = document.editor.tree.NextSibling(n)) {
        const TNodeView d = document.editor.tree.Data(n);
        kept += (d.numberText ? d.stringValue.str() : "-") + " ";
    }
    // 1.e2 and 007 are lenient. Texts over 15 bytes are compared with the writer's:
    // 3.141592653589793 and 0.30000000000000004 are what it writes too, 1.00000000000000000
    // is not ("1.0").
    EXPECT_EQ(kept, "1.10 1e5 - -0 1E400 - - - 2.5 - - - 1.00000000000000000 ");
}

} // namespace
} // namespace qn::test
