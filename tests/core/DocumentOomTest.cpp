// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../json/OomAllocator.h"
#include "ShellFixture.h"
#include "platform/FileBytes.h"
#include "json/JsonReader.h"

namespace qn::test {
namespace {

class DocumentOom : public ShellFixture {};

constexpr std::size_t kMiB = std::size_t{1} << 20;

TEST_F(DocumentOom, NoMemoryForAFilesBytesIsOutOfMemoryNotAFailedRead) {
    const std::string big = file("big.json", "[\"" + std::string(2 * kMiB, 'x') + "\"]");
    std::string bytes = "kept";
    {
        const AllocationLimit limit({.largest = kMiB});
        EXPECT_THROW((void)ReadFileBytes(big, bytes), std::bad_alloc);
    }
    EXPECT_EQ(bytes, "kept");

    TfrmMain& window = start();
    const int documents = tabs.TabCount();
    {
        const AllocationLimit limit({.largest = kMiB});
        window.OpenFile(big);
    }
    EXPECT_EQ(lastMessage(), "Out of memory");
    EXPECT_EQ(tabs.TabCount(), documents);
}

// Open, edit, save and filter a document with an allocation refused at every point in
// turn: each command completes or ends with "Out of memory", the other document stays as
// it was, the saved file is the old or the new text, and the process lives on.
TEST_F(DocumentOom, RunningOutEndsTheCommandAndKeepsTheOtherDocuments) {
    std::string members;
    for (int i = 0; i < 40; ++i) { // enough for a name index
        members += ",\"m" + std::to_string(i) + "\":[" + std::to_string(i) + ",\"text " +
                   std::string(static_cast<std::size_t>(i), 'v') + "\"]";
    }
    const std::string original = R"({"a":[1,2.5,{"c":"d"}])" + members + "}";
    const std::string kept = file("kept.json", R"({"kept":[1,2,{"x":"y"}]})");
    const std::string edited = file("edited.json", original);
    TfrmMain& window = start({kept});
    ASSERT_EQ(tabs.TabCount(), 1);
    TfrmJsonEditor& other = tabs.Document(0);
    const std::string otherText = other.GetJsonText();
    std::size_t messagesBefore = 0;

    const auto work = [&] {
        window.OpenFile(edited);
        if (tabs.TabCount() == 1) {
            return; // the open ran out of memory
        }
        RecordingTabs::Tab& tab = *tabs.tabs.back();
        TfrmJsonEditor& document = *tab.view;
        document.tree.ClearSelection();
        document.tree.SetSelected(document.tree.FirstChild(document.tree.GetFirst()), true);
        document.miDuplicateNodeClick();
        window.actFileSaveExecute();
        tab.ports.filterPanel.controls = {.edFilter = "text 3"};
        document.controlFilterChange();
        tab.ports.timers.made.at(1)->Fire(); // the filter's delay
    };
    const auto check = [&](bool ranOut) -> std::string {
        std::string problem;
        for (std::size_t i = messagesBefore; i < dialogs.shown.size(); ++i) {
            if (!ranOut || dialogs.shown[i].text != "Out of memory") {
                problem += "message \"" + dialogs.shown[i].text + "\"; ";
            }
        }
        if (other.GetJsonText() != otherText || other.GetModified()) {
            problem += "the other document changed; ";
        }
        try {
            if (tabs.TabCount() == 2) {
                (void)ParseJson(tabs.Document(1).GetJsonText());
            }
            (void)ParseJson(read(edited));
        } catch (const std::exception& e) {
            problem += std::string("a text no longer reads: ") + e.what();
        }
        // Back to the start for the next run.
        while (tabs.TabCount() > 1) {
            tabs.RemoveTab(1);
        }
        window.pcDocumentsChange();
        messagesBefore = dialogs.shown.size();
        (void)file("edited.json", original);
        return problem;
    };
    EXPECT_EXIT(SweepAllocationFailuresAndExit(work, check, 300, 1), ::testing::ExitedWithCode(0),
                "");
}

} // namespace
} // namespace qn::test
