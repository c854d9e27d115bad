// SPDX-License-Identifier: GPL-3.0-or-later
// Random sequences of node commands never leave the node counters wrong.
#include <array>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "EditorDump.h"
#include "EditorFixture.h"

namespace qn::test {
namespace {

// A parameterized fixture: each integer parameter seeds one run of the command sequence, so a
// failing seed can be replayed exactly.
class EditorCountersProperty : public EditorFixture, public ::testing::WithParamInterface<int> {
protected:
    TNode randomNode(std::mt19937& random) const { return RandomNode(editor.tree, random); }

    /// Counters, bracket and pending deletion, against a full walk of the tree.
    ::testing::AssertionResult consistent() const {
        // The counts are rebuilt from a fresh walk on each call, with no cached state between
        // steps.
        int nodes = 0;
        int hidden = 0;
        // The walk counts every node that GetFirst and GetNext reach, hidden or not, which is what
        // TotalCount is compared against.
        for (TNode n = editor.tree.GetFirst(); n != kNoNode; n = editor.tree.GetNext(n)) {
            ++nodes;
            hidden += editor.tree.Hidden(n) ? 1 : 0;
        }
        if (nodes != editor.tree.TotalCount()) {
            return ::testing::AssertionFailure()
                   << "nodeCount " << editor.tree.TotalCount() << ", walk " << nodes;
        }
        if (hidden != editor.tree.HiddenCount()) {
            return ::testing::AssertionFailure()
                   << "hiddenNodeCount " << editor.tree.HiddenCount() << ", walk " << hidden;
        }
        if (editor.tree.InUpdate()) {
            return ::testing::AssertionFailure() << "update bracket left open";
        }
        // An empty pending deletion is acceptable; only a stored node that no longer exists fails
        // the check.
        if (editor.pendingChildDeletionNode != kNoNode &&
            !editor.tree.IsValid(editor.pendingChildDeletionNode)) {
            return ::testing::AssertionFailure() << "pending deletion of a freed node";
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_P(EditorCountersProperty, CountersFollowEveryCommand) {
    // The generator's sequence depends only on the seed, so one parameter always yields the same
    // commands.
    std::mt19937 random(static_cast<unsigned>(GetParam()));
    // Draws 0 to 99 and compares it with the percent: chance(30) is true for draws 0 to 29, so 30%
    // of the time.
    auto chance = [&](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random) < percent;
    };
    // Returns 0 to count minus 1, so count must be at least 1; pick(17) gives 0 to 16, one value
    // per case.
    auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    auto pickFrom = [&](const auto& items) {
        return items[static_cast<std::size_t>(pick(static_cast<int>(items.size())))];
    };
    constexpr std::array<const char*, 8> kTypes = {"Object", "Array", "String", "Integer",
                                                   "Float",  "Bool",  "Null",   "Nonsense"};
    constexpr std::array<const char*, 6> kFilterTexts = {"", "a", "1", "true", "b", "<add"};
    constexpr std::array<const char*, 5> kClipboard = {
        "[1,{\"a\":2}]", "{\"magic\":\"Marrowbox named object\",\"n\":[3]}", "oops[", "7", ""};

    // The starting document mixes nested objects and arrays, including an empty array and an empty
    // object, so early commands have structure to act on.
    editor.SetJsonText(R"({"a":[1,2,{"b":true,"c":null}],"d":{"e":"a1","f":[[],{}]},"g":2.5})");
    settings.tree.namedObjectCopy = true;
    std::string trail;
    // Each seed runs 400 steps, and the counters are checked after every step.
    for (int step = 0; step < 400; ++step) {
        // Selection is cleared every step. About 95% of steps then select one random node, and the
        // rest run with nothing selected. A tree emptied by deletes also leaves nothing selected.
        editor.tree.ClearSelection();
        if (chance(95)) {
            const TNode n = randomNode(random);
            if (n != kNoNode) {
                editor.tree.SetSelected(n, true);
            }
        }
        // In 30% of steps the answer is an empty optional; otherwise it is object or array with
        // even odds.
        ports.editorDialogs.parentKindAnswers = {
            chance(30)
                ? std::nullopt
                : std::optional(chance(50) ? TParentKindChoice::object : TParentKindChoice::array)};
        // The clone count answer is text for a number from 0 to 4.
        ports.editorDialogs.cloneCountAnswers = {std::to_string(pick(5))};
        // The clipboard may hold JSON that does not parse ("oops[") or an empty string, as well as
        // valid values.
        ports.clipboard.text = pickFrom(kClipboard);
        const int command = pick(17);
        // The trail records each command number so a failure message shows the full sequence.
        trail += std::to_string(command) + ' ';
        switch (command) {
        case 0:
            editor.miAddNodeSiblingClick();
            break;
        case 1:
            editor.micAddChildClick();
            break;
        case 2:
            editor.miDeleteNodeClick();
            break;
        case 3:
            editor.miDeleteAllSiblingsBeforeNodeClick();
            break;
        case 4:
            editor.miDeleteAllSiblingsAfterNodeClick();
            break;
        case 5:
            editor.miCutNodeClick();
            break;
        case 6:
            editor.miCopyNodeClick();
            break;
        case 7:
            editor.miPasteAsChildClick();
            break;
        case 8:
            editor.miPasteAsSiblingClick();
            break;
        case 9:
            editor.miDuplicateNodeClick();
            break;
        case 10:
            editor.miCloneNodeNTimesClick();
            break;
        case 11:
        // Two case values share this branch, so a type change is drawn in 2 of every 17 steps.
        case 12: {
            const TNode n = randomNode(random);
            if (n != kNoNode) {
                editor.tree.SetText(n, 1, pickFrom(kTypes));
            }
            break;
        }
        case 13: {
            TFilterControls& controls = ports.filterPanel.controls;
            controls.edFilter = pickFrom(kFilterTexts);
            // The search mode is one of 0, 1 or 2.
            controls.cbFilterSearchFor = pick(3);
            controls.chbFilterNull = chance(70);
            controls.chbFilterString = chance(70);
            editor.controlFilterChange();
            break;
        }
        case 14:
            ports.timers.made[1]->Fire();
            break; // the filter pass
        case 15:
            ports.timers.made[0]->Fire();
            break; // the deferred child deletion
        case 16:
            // Paste as root runs in 20% of these steps; clearing the filters runs in the other
            // 80%.
            if (chance(20)) {
                editor.miPasteAsRootClick();
            } else {
                editor.miClearFiltersGoToNodeClick();
            }
            break;
        }
        // ASSERT_TRUE stops the run at the first inconsistent step, reporting the seed and the
        // commands run so far.
        ASSERT_TRUE(consistent()) << "seed " << GetParam() << ", commands " << trail;
    }
}

// Range's end is exclusive, so seeds 1 through 8 run.
INSTANTIATE_TEST_SUITE_P(Seeds, EditorCountersProperty, ::testing::Range(1, 9));

} // namespace
} // namespace qn::test
