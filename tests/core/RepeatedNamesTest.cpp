// SPDX-License-Identifier: GPL-3.0-or-later
// The reader, the node builder and the writer share one repeated-name check: a scan of the
// first names of an object, then an index. A repeat must be refused on either side of the
// switch, and right at it.
#include <string>

#include <gtest/gtest.h>

#include "TreeRecords.h"
#include "editor/FormJsonEditor.h"
#include "platform/RecordingPorts.h"
#include "settings/Settings.h"
#include "json/JsonErrors.h"
#include "json/JsonReader.h"
#include "json/NameIndex.h"

namespace qn::test {
namespace {

std::string members(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += (i == 0 ? "\"m" : ",\"m") + std::to_string(i) + "\":" + std::to_string(i);
    }
    return text;
}

TEST(RepeatedNames, AreRefusedOnEitherSideOfTheScanLimit) {
    for (const std::size_t count : {kNameScanLimit - 1, kNameScanLimit, kNameScanLimit + 1,
                                    kNameScanLimit + 2, 4 * kNameScanLimit + 1}) {
        // The first name, and the newest, which may have just moved into the index.
        for (const std::size_t repeated : {std::size_t{0}, count - 1}) {
            SCOPED_TRACE(std::to_string(count) + " members, m" + std::to_string(repeated) +
                         " again");
            const std::string name = "m" + std::to_string(repeated);
            const std::string text = "{" + members(count) + ",\"" + name + "\":0}";
            const std::string error = "Error at line 1, Pos " +
                                      std::to_string(text.size() - name.size() - 5) +
                                      ": Duplicate object member: \"" + name + "\"";

            try {
                (void)ParseJson(text);
                ADD_FAILURE() << "the reader took it";
            } catch (const EParserError& e) {
                EXPECT_EQ(e.what(), error);
            }

            RecordingEditorPorts ports;
            TAppSettings settings;
            TfrmJsonEditor editor(ports.Ports(), settings);
            editor.SetTreeFromText(text);
            ASSERT_FALSE(ports.dialogs.shown.empty()) << "the node builder took it";
            EXPECT_EQ(ports.dialogs.shown.back().text,
                      "Could not parse text as JSON.\n" + error + " (path $." + name + ")");

            // The writer: the same object made by renaming its last member.
            editor.SetTreeFromText("{" + members(count) + ",\"new\":0}");
            const TNode root = editor.tree.GetFirst();
            ASSERT_EQ(editor.tree.ChildCount(root), static_cast<int>(count) + 1);
            TNode last = editor.tree.FirstChild(root);
            for (std::size_t i = 0; i < count; ++i) {
                last = editor.tree.NextSibling(last);
            }
            SetName(editor.tree, last, name);
            try {
                (void)editor.GetNodeJsonText(root);
                ADD_FAILURE() << "the writer took it";
            } catch (const EJSON& e) {
                EXPECT_EQ(e.what(), "Duplicate object member \"" + name + "\" at $");
            }
        }
    }
}

} // namespace
} // namespace qn::test
