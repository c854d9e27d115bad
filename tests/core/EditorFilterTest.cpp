// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "EditorDump.h"
#include "EditorFixture.h"
#include "TreeRecords.h"
#include "editor/TextMatch.h"
#include "editor/UserLocale.h"

namespace qn::test {
namespace {

/// The view's timers, in the order the view makes them.
constexpr std::size_t kUpdateFilterTimer = 1;
// nodesLabel fires this timer before reading the caption, so each check sees a count taken from
// the tree as it is at that moment.
constexpr std::size_t kUpdateNodeCountTimer = 2;

// Helpers that drive the filter the way the panel does and read back what a pass left visible;
// every helper works on the editor and ports that the base fixture owns.
class EditorFilter : public EditorFixture {
protected:
    // at() throws std::out_of_range when the view made fewer timers than `which`, so a change in
    // how many timers the view creates fails the test instead of reaching past the list.
    ManualTimer& timer(std::size_t which) { return *ports.timers.made.at(which); }

    /// Puts `controls` into the panel as the user would and lets the filter timer fire.
    void filterBy(const TFilterControls& controls) {
        ports.filterPanel.controls = controls;
        // The change handler copies the controls into editor.filter and restarts the filter timer.
        // No node is hidden until the timer fires, which is why these three steps must run in this
        // order.
        editor.controlFilterChange();
        timer(kUpdateFilterTimer).Fire();
    }

    /// The paths of the nodes that are not hidden, in document order, joined by blanks.
    std::string shownPaths() const {
        std::string out;
        // GetFirst and GetNext visit the nodes in document order, so the joined paths come out in
        // that order too.
        for (TNode n = editor.tree.GetFirst(); n != kNoNode; n = editor.tree.GetNext(n)) {
            if (!editor.tree.Hidden(n)) {
                // A blank goes only between two paths, so an empty result means no node is shown
                // at all, as several cases expect.
                out += out.empty() ? "" : " ";
                out += editor.GetNodePath(n);
            }
        }
        return out;
    }

    std::string nodesLabel() {
        // The count timer fires first so the caption describes the tree as it is now, for example
        // after a node was deleted.
        timer(kUpdateNodeCountTimer).Fire();
        return ports.filterPanel.nodesCountCaption;
    }

    // Counts the Hidden flags one by one. Tests compare this with tree.HiddenCount() to check that
    // the counter the tree keeps agrees with the flags after filtering and deleting.
    int hiddenByWalk() const {
        int hidden = 0;
        for (TNode n = editor.tree.GetFirst(); n != kNoNode; n = editor.tree.GetNext(n)) {
            hidden += editor.tree.Hidden(n) ? 1 : 0;
        }
        return hidden;
    }

    // Counts log lines equal to `line` as a whole; a line that merely contains it does not count.
    // std::count returns the iterator difference type, held here in a long.
    long logCount(std::string_view line) const { return std::count(log.begin(), log.end(), line); }
};

/// Restores the decimal separator a test changed.
class SeparatorScope {
public:
    // The current separator is read into m_saved before the new one is set, and the destructor
    // puts it back. A failed expectation later in the test therefore still leaves the next test
    // with the separator it started with.
    explicit SeparatorScope(std::string separator) : m_saved(UserDecimalSeparator()) {
        SetUserDecimalSeparator(std::move(separator));
    }
    ~SeparatorScope() { SetUserDecimalSeparator(m_saved); }
    // Copies are deleted so that exactly one object restores the saved separator.
    SeparatorScope(const SeparatorScope&) = delete;
    SeparatorScope& operator=(const SeparatorScope&) = delete;

private:
    std::string m_saved;
};

// --- text matching -------------------------------------------------------------------------

TEST(TextMatch, UpperCasesAndContains) {
    // Only ASCII letters change: the two-byte "é" and the "{" come back as they were, and the
    // length stays the same.
    EXPECT_EQ(AsciiUpperText("abzé{"), "ABZé{");
    // Full upper-casing can make a text longer: the one letter ß becomes the two letters SS.
    EXPECT_EQ(FullUpperText("straße"), "STRASSE");
    EXPECT_EQ(FullUpperText("ſ"), "S"); // U+017F long s
    EXPECT_EQ(FullUpperText("été"), "ÉTÉ");
    EXPECT_EQ(FullUpperText("a\xFFz"), "A\xFFZ"); // ill-formed bytes pass through
    // AsciiUpperEquals upper-cases ASCII letters only. A longer text does not equal its prefix,
    // and "é" does not equal "É".
    EXPECT_TRUE(AsciiUpperEquals("aB", "AB"));
    EXPECT_FALSE(AsciiUpperEquals("aBc", "AB"));
    EXPECT_FALSE(AsciiUpperEquals("é", "É"));

    struct Case {
        std::string_view text, needle;
        bool contained;
    };
    // "plain" holds no "É": a non-ASCII needle never matches an ASCII text.
    const Case cases[] = {
        {"xxaBc", "ABC", true}, {"abab", "ABB", false}, {"ab", "ABC", false},
        {"anything", "", true}, {"plain", "É", false},  {"Die Straße", "STRASSE", true},
        {"été", "ÉT", true},    {"été", "ETE", false},
    };
    // Each needle must appear as one run. "ABB" is not in "abab", the empty needle is in every
    // text, and accents are kept, so "ETE" is not in "été".
    for (const Case& c : cases) {
        // The case's text is added to any failure message, which tells the table rows apart.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FullUpperContains(c.text, c.needle), c.contained);
    }
}

// --- the record and the panel ------------------------------------------------------------

TEST_F(EditorFilter, ControlsFillTheRecordAndRestartTheTimer) {
    // "3.5eé" is upper-cased two ways: filterTextUpper changes ASCII letters only ("3.5Eé"), while
    // filterTextFullUpper changes every letter ("3.5EÉ"). The designated initializers leave the
    // other controls at their defaults, among them the ticked Numbers box.
    ports.filterPanel.controls = {.edFilter = "3.5eé",
                                  .chbFilterWholeText = true,
                                  .cbFilterSearchFor = 2,
                                  .chbFilterNull = false};
    editor.controlFilterChange();
    const TJsonEditorFilter& f = editor.filter;
    EXPECT_TRUE(f.active);
    EXPECT_EQ(f.filterTextUpper, "3.5Eé");
    EXPECT_EQ(f.filterTextFullUpper, "3.5EÉ");
    EXPECT_FALSE(f.matchNumbers); // not a number, though the box stays ticked
    EXPECT_TRUE(ports.filterPanel.controls.chbFilterNumbers);
    EXPECT_TRUE(f.matchStrings && !f.matchNulls && f.wholeText && !f.caseSensitive);
    EXPECT_EQ(f.searchFor, 2);
    // The lower bound is -0.001 even though the text is no number.
    EXPECT_DOUBLE_EQ(f.numberMin, -0.001);
    // The change only arms the timer; the pass waits for it to fire.
    EXPECT_TRUE(timer(kUpdateFilterTimer).enabled);

    ports.filterPanel.controls = {.edFilter = "3.5"};
    editor.controlFilterChange();
    EXPECT_TRUE(f.matchNumbers);
    // A number text gives a band of 0.001 on each side of its value: 3.5 - 0.001 = 3.499 and 3.5 +
    // 0.001 = 3.501.
    EXPECT_DOUBLE_EQ(f.numberMin, 3.499);
    EXPECT_DOUBLE_EQ(f.numberMax, 3.501);

    // Neither the search-for list nor the option boxes make the filter active.
    ports.filterPanel.controls = {.edFilter = "",
                                  .chbFilterCaseSensitive = true,
                                  .chbFilterWholeText = true,
                                  .cbFilterSearchFor = 1};
    // With an empty text and every type box at its ticked default, nothing is left to filter by.
    editor.controlFilterChange();
    EXPECT_FALSE(f.active);
}

// Each change restarts the same timer, so three changes count three starts before it fires, yet
// only one pass runs, with the last text "x".
TEST_F(EditorFilter, ThreeQuickChangesRunOnePass) {
    editor.SetJsonText(R"({"id":1,"x":2})");
    for (const char* text : {"i", "id", "x"}) {
        ports.filterPanel.controls.edFilter = text;
        editor.controlFilterChange();
    }
    EXPECT_EQ(timer(kUpdateFilterTimer).starts, 3);
    EXPECT_EQ(logCount("Filtering started"), 0);
    timer(kUpdateFilterTimer).Fire();
    timer(kUpdateFilterTimer).Fire(); // stopped by the first: nothing happens
    EXPECT_FALSE(timer(kUpdateFilterTimer).enabled);
    EXPECT_EQ(logCount("Filtering started"), 1);
    // The root is hidden because its name "root" holds no x, and a match does not bring its parent
    // into view.
    EXPECT_EQ(shownPaths(), "$.x");
}

// Each click flips between the folded panel (30 high, caption "More...", not bold) and the
// unfolded one (115 high, caption "Less", bold).
TEST_F(EditorFilter, MoreAndLessFoldThePanel) {
    RecordingFilterPanel& panel = ports.filterPanel;
    EXPECT_EQ(panel.panelHeight, 30);
    editor.btnFilterMoreClick();
    EXPECT_EQ(panel.moreButtonCaption, "Less");
    EXPECT_TRUE(panel.moreButtonBold);
    EXPECT_EQ(panel.panelHeight, 115);
    editor.btnFilterMoreClick();
    EXPECT_EQ(panel.moreButtonCaption, "More...");
    EXPECT_FALSE(panel.moreButtonBold);
    EXPECT_EQ(panel.panelHeight, 30);
}

// --- which nodes show ---------------------------------------------------------------------

struct FilterCase {
    const char* what;
    TFilterControls controls;
    // The paths shownPaths is expected to return, joined by blanks; an empty value means every
    // node is hidden.
    std::string_view shown;
    // The expected count caption. Only NodeKindsAndEmptyText compares it; the other tables leave
    // it empty.
    std::string_view label;
};

TEST_F(EditorFilter, NodeKindsAndEmptyText) {
    // The document has seven nodes: root, a, b, c, c[0], c[1] and d. Unticking Null hides b and
    // c[0], which leaves 5 of 7. An inactive filter gives the bare "Nodes: 7", and searching names
    // only for an empty text hides every node, the root included.
    const FilterCase cases[] = {
        {"inactive", {}, "$ $.a $.b $.c $.c[0] $.c[1] $.d", "Nodes: 7"},
        {"null unticked",
         {.edFilter = "", .chbFilterNull = false},
         "$ $.a $.c $.c[1] $.d",
         "Nodes: 5 of 7"},
        {"whole text sets no condition without a text",
         {.edFilter = "", .chbFilterWholeText = true, .chbFilterNull = false},
         "$ $.a $.c $.c[1] $.d",
         "Nodes: 5 of 7"},
        {"names only: an empty text is in no name",
         {.edFilter = "", .cbFilterSearchFor = 1, .chbFilterNull = false},
         "",
         "Nodes: 0 of 7"},
        {"everything unticked",
         {.edFilter = "",
          .chbFilterString = false,
          .chbFilterNumbers = false,
          .chbFilterBool = false,
          .chbFilterObject = false,
          .chbFilterArray = false,
          .chbFilterNull = false},
         "",
         "Nodes: 0 of 7"},
    };
    editor.SetJsonText(R"({"a":1,"b":null,"c":[null,"x"],"d":true})");
    // All cases filter the same tree one after another, so each pass must undo the hiding the
    // previous pass left, not only add to it.
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.what);
        filterBy(c.controls);
        EXPECT_EQ(shownPaths(), c.shown);
        EXPECT_EQ(nodesLabel(), c.label);
        // The counter the tree keeps must match a walk over the flags after every pass.
        EXPECT_EQ(editor.tree.HiddenCount(), hiddenByWalk());
    }
}

// Numbers match by value, not as text: "10" misses 100 while "100" finds it, and "3,5" finds
// nothing while the separator is ".". When names and values are both searched, "o" finds the
// member o and also the root, whose name "root" holds an o. When only names are searched the type
// boxes are not applied, so "S" still finds s1 and s2 with strings unticked.
TEST_F(EditorFilter, ValuesNumbersAndBooleans) {
    // A Boolean matches only "true" or "false" in any letter case: no other text, however
    // close, finds the false value $.f.
    const FilterCase cases[] = {
        {"abc, values only", {.edFilter = "abc", .cbFilterSearchFor = 2}, "$.s1", ""},
        {"zzzz matches no Boolean", {.edFilter = "zzzz", .cbFilterSearchFor = 2}, "", ""},
        {"TRUE", {.edFilter = "TRUE", .cbFilterSearchFor = 2}, "$.t", ""},
        {"True", {.edFilter = "True", .cbFilterSearchFor = 2}, "$.t", ""},
        {"true", {.edFilter = "true", .cbFilterSearchFor = 2}, "$.t", ""},
        {"FaLsE", {.edFilter = "FaLsE", .cbFilterSearchFor = 2}, "$.f", ""},
        {"fals is no Boolean", {.edFilter = "fals", .cbFilterSearchFor = 2}, "", ""},
        {"true with a blank is no Boolean", {.edFilter = "true ", .cbFilterSearchFor = 2}, "", ""},
        {"whole text does not change Booleans",
         {.edFilter = "false", .chbFilterWholeText = true, .cbFilterSearchFor = 2},
         "$.f",
         ""},
        {"false with Booleans unticked",
         {.edFilter = "false", .cbFilterSearchFor = 2, .chbFilterBool = false},
         "",
         ""},
        {"3.5", {.edFilter = "3.5", .cbFilterSearchFor = 2}, "$.n $.n2", ""},
        {"3,5 on a '.' locale", {.edFilter = "3,5", .cbFilterSearchFor = 2}, "", ""},
        {"10 is not in 100", {.edFilter = "10", .cbFilterSearchFor = 2}, "", ""},
        {"100", {.edFilter = "100", .cbFilterSearchFor = 2}, "$.i", ""},
        {"case sensitive",
         {.edFilter = "ABC", .chbFilterCaseSensitive = true, .cbFilterSearchFor = 2},
         "$.s1",
         ""},
        {"case sensitive, no match",
         {.edFilter = "abC", .chbFilterCaseSensitive = true, .cbFilterSearchFor = 2},
         "",
         ""},
        {"whole text",
         {.edFilter = "abd", .chbFilterWholeText = true, .cbFilterSearchFor = 2},
         "$.s2",
         ""},
        {"strings unticked",
         {.edFilter = "abc", .cbFilterSearchFor = 2, .chbFilterString = false},
         "",
         ""},
        {"names only ignore the types",
         {.edFilter = "S", .cbFilterSearchFor = 1, .chbFilterString = false},
         "$.s1 $.s2",
         ""},
        {"names and values", {.edFilter = "o", .cbFilterSearchFor = 0}, "$ $.o", ""},
    };
    // n3 = 3.502 lies outside the band 3.499 to 3.501 that "3.5" gives, so only n and n2 (3.5004)
    // match.
    editor.SetJsonText(R"({"s1":"xABCx","s2":"abd","n":3.5,"n2":3.5004,"n3":3.502,"i":100,)"
                       R"("t":true,"f":false,"z":null,"o":{},"arr":[]})");
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.what);
        filterBy(c.controls);
        EXPECT_EQ(shownPaths(), c.shown);
    }

    // With "," as the separator, "3,5" becomes the number and "3.5" no longer is one. The scope
    // puts the old separator back when the test ends.
    const SeparatorScope comma(",");
    filterBy({.edFilter = "3,5", .cbFilterSearchFor = 2});
    EXPECT_EQ(shownPaths(), "$.n $.n2");
    filterBy({.edFilter = "3.5", .cbFilterSearchFor = 2});
    EXPECT_EQ(shownPaths(), "");
}

// Whole text requires the full name, so "ab" finds AB and Ab but not abc. Without case
// sensitivity, names are compared after full upper-casing in both modes, so "é" finds both É and
// é. The root takes part under its name "root".
TEST_F(EditorFilter, WholeTextAndLetterCaseOfNames) {
    const FilterCase cases[] = {
        {"ab whole",
         {.edFilter = "ab", .chbFilterWholeText = true, .cbFilterSearchFor = 1},
         "$.AB $.Ab",
         ""},
        {"Ab whole, case sensitive",
         {.edFilter = "Ab",
          .chbFilterCaseSensitive = true,
          .chbFilterWholeText = true,
          .cbFilterSearchFor = 1},
         "$.Ab",
         ""},
        {"é whole: full upper-casing, as contained",
         {.edFilter = "é", .chbFilterWholeText = true, .cbFilterSearchFor = 1},
         "$.É $.é",
         ""},
        {"é contained: full upper-casing",
         {.edFilter = "é", .cbFilterSearchFor = 1},
         "$.É $.é",
         ""},
        {"ab contained", {.edFilter = "ab", .cbFilterSearchFor = 1}, "$.AB $.Ab $.abc", ""},
        {"root takes part", {.edFilter = "ROOT", .cbFilterSearchFor = 1}, "$", ""},
    };
    editor.SetJsonText(R"({"AB":1,"Ab":2,"abc":3,"É":4,"é":5})");
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.what);
        filterBy(c.controls);
        EXPECT_EQ(shownPaths(), c.shown);
    }
}

// ß upper-cases to SS, so "straße" and "STRASSE" find all three spellings, unless case sensitivity
// leaves only the exact value b. The long s upper-cases to S, so it finds every value holding an
// s, and a plain "s" finds the name ſ.
TEST_F(EditorFilter, FullUnicodeUpperCasing) {
    const FilterCase cases[] = {
        {"straße", {.edFilter = "straße", .cbFilterSearchFor = 2}, "$.a $.b $.c", ""},
        {"STRASSE", {.edFilter = "STRASSE", .cbFilterSearchFor = 2}, "$.a $.b $.c", ""},
        {"case sensitive",
         {.edFilter = "STRASSE", .chbFilterCaseSensitive = true, .cbFilterSearchFor = 2},
         "$.b",
         ""},
        {"long s finds ASCII s", {.edFilter = "ſ", .cbFilterSearchFor = 2}, "$.a $.b $.c $.d", ""},
        {"s finds a long s name", {.edFilter = "s", .cbFilterSearchFor = 1}, "$.ſ", ""},
    };
    // The value of e is "no" and holds no s, which keeps e out of the long-s case; the value "-"
    // of ſ holds none either.
    editor.SetJsonText(
        R"({"a":"Die Straße","b":"STRASSE","c":"strasse","d":"yes","e":"no","ſ":"-"})");
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.what);
        filterBy(c.controls);
        EXPECT_EQ(shownPaths(), c.shown);
    }
}

TEST_F(EditorFilter, DeepMatchShowsAtItsDepthWithItsPath) {
    // A count of 1 leaves every node collapsed after the load, so the rows checked below exist
    // only because the filter pass made the matches visible.
    settings.tree.autoExpandNodesCount = 1; // everything collapsed at first
    editor.SetJsonText(R"({"a":{"b":{"id":1}},"c":[{"x":{"id":"z"}}]})");
    filterBy({.edFilter = "id"});
    EXPECT_EQ(shownPaths(), "$.a.b.id $.c[0].x.id");
    EXPECT_EQ(Dump(editor.tree, true), "~root+{~a:+{~b:+{id:1}},~c:+[~+{~x:+{id:\"z\"}}]}");
    // Only the two matches form rows. Their ancestors are hidden, yet the matches keep their
    // levels 3 and 4, and their first column shows the full path instead of the name.
    const auto& rows = editor.tree.VisibleRows();
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(editor.tree.Level(rows[0].node), 3);
    EXPECT_EQ(editor.tree.Level(rows[1].node), 4);
    EXPECT_EQ(cell(rows[1].node, 0), "$.c[0].x.id");
    // There are eight nodes: root, a, b, id, c, c[0], x and the second id. Two show and six are
    // hidden.
    EXPECT_EQ(nodesLabel(), "Nodes: 2 of 8");
    EXPECT_EQ(editor.tree.HiddenCount(), 6);
    // Filtering changes only what is visible, not the document, so the modified flag stays clear.
    EXPECT_FALSE(editor.GetModified());

    // The last two log lines bracket the pass. The panel caption reads "Filtering..." during the
    // pass and "Filter" after it.
    const std::vector<std::string> expectedLog{"Filtering started", "Filtering done"};
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()), expectedLog);
    EXPECT_EQ(ports.filterPanel.filterCaptions,
              (std::vector<std::string>{"Filtering...", "Filter"}));

    // Deleting a hidden node keeps the counter; a rebuild shows everything again.
    editor.tree.DeleteNode(node({0}));
    EXPECT_EQ(editor.tree.HiddenCount(), hiddenByWalk());
    // Deleting $.a removes a, b and its id, leaving 5 nodes, of which only $.c[0].x.id shows.
    EXPECT_EQ(nodesLabel(), "Nodes: 1 of 5");
    editor.SetJsonText(R"({"id":1,"q":2})");
    EXPECT_EQ(nodesLabel(), "Nodes: 3 of 3");
    // The filter record stays active across a new load, even though every node of the new document
    // shows.
    EXPECT_TRUE(editor.filter.active);
}

TEST_F(EditorFilter, BooleansShowingTrueAndStaleArrayItemNames) {
    editor.SetJsonText(R"({"b":5,"k":{"id":1}})");
    SetType(editor.tree, node({0}), JsonType::Boolean); // intValue 5 shows "true"
    SetType(editor.tree, node({1}), JsonType::Array);   // "id" is no longer a name
    // Searching values for "true" therefore finds b through the text it shows.
    filterBy({.edFilter = "true", .cbFilterSearchFor = 2});
    EXPECT_EQ(shownPaths(), "$.b");
    // Once k is an array, its child counts as an item, and a name search leaves item names out.
    filterBy({.edFilter = "id", .cbFilterSearchFor = 1});
    EXPECT_EQ(shownPaths(), "");
}

// One node hidden by the filter ($.c) and one shown node ($.a.b.id) are selected. Clearing keeps
// only the shown one selected and focused, with its ancestors still open.
TEST_F(EditorFilter, ClearFiltersAndGoToNode) {
    settings.tree.autoExpandNodesCount = 1;
    editor.SetJsonText(R"({"a":{"b":{"id":1}},"c":null})");
    filterBy({.edFilter = "id",
              .chbFilterWholeText = true,
              .cbFilterSearchFor = 1,
              .chbFilterNull = false});
    const TNode id = node({0, 0, 0});
    editor.tree.ClearSelection(); // a load selects the root
    editor.tree.SetSelected(node({1}), true);
    editor.tree.SetSelected(id, true);
    ASSERT_EQ(shownPaths(), "$.a.b.id");

    editor.miClearFiltersGoToNodeClick();
    const TFilterControls& controls = ports.filterPanel.controls;
    EXPECT_EQ(controls.edFilter, "");
    EXPECT_TRUE(controls.chbFilterNull && controls.chbFilterString);
    EXPECT_TRUE(controls.chbFilterWholeText); // the options keep their state
    EXPECT_EQ(controls.cbFilterSearchFor, 1);
    EXPECT_FALSE(editor.filter.active);
    EXPECT_EQ(editor.tree.HiddenCount(), 0);
    EXPECT_EQ(shownPaths(), "$ $.a $.a.b $.a.b.id $.c");
    EXPECT_EQ(editor.tree.GetFirstSelected(), id);
    EXPECT_FALSE(editor.tree.Selected(node({1})));
    EXPECT_EQ(editor.tree.FocusedNode(), id);
    // Row 3 because root, a and b stand above it.
    EXPECT_EQ(editor.tree.RowOf(id), 3); // ancestors stay expanded
    EXPECT_EQ(logCount("Filter clearing started"), 1);
    EXPECT_EQ(logCount("Filter clearing done"), 1);
    EXPECT_TRUE(timer(kUpdateFilterTimer).enabled); // the late pass changes nothing

    // A second clear with nothing selected shows everything again, selects nothing and opens no
    // dialog.
    filterBy({.edFilter = "id"});
    editor.tree.ClearSelection();
    editor.miClearFiltersGoToNodeClick();
    EXPECT_EQ(shownPaths(), "$ $.a $.a.b $.a.b.id $.c");
    EXPECT_EQ(editor.tree.GetFirstSelected(), kNoNode);
    EXPECT_TRUE(ports.dialogs.shown.empty());
}

// After a clear the timer still holds a pass. Firing it runs the clearing pass again, which must
// leave the tree, selection, focus and modified flag exactly as the first clear left them.
TEST_F(EditorFilter, ClearedFilterRunsOnceMoreAndChangesNothing) {
    settings.tree.autoExpandNodesCount = 1;
    editor.SetJsonText(R"({"a":{"b":{"id":1}},"c":null})");
    filterBy({.edFilter = "id", .chbFilterNull = false});
    const TNode id = node({0, 0, 0});
    editor.tree.ClearSelection(); // a load selects the root
    editor.tree.SetSelected(id, true);
    const int startsBefore = timer(kUpdateFilterTimer).starts;

    editor.miClearFiltersGoToNodeClick();
    // The text and "null" changed: their two change events, then ClearFilter's own update.
    EXPECT_EQ(timer(kUpdateFilterTimer).starts - startsBefore, 3);
    ASSERT_TRUE(timer(kUpdateFilterTimer).enabled);
    // The dump after the clear is compared with the dump after the late pass.
    const std::string cleared = Dump(editor.tree, true);
    EXPECT_EQ(cleared, "root+{a:+{b:+{id:1}},c:null}");

    timer(kUpdateFilterTimer).Fire();
    // The late pass stops the timer once it has run.
    EXPECT_FALSE(timer(kUpdateFilterTimer).enabled);
    EXPECT_EQ(logCount("Filter clearing started"), 2); // the late pass ran
    EXPECT_EQ(Dump(editor.tree, true), cleared);
    EXPECT_EQ(editor.tree.HiddenCount(), 0);
    EXPECT_EQ(editor.tree.GetFirstSelected(), id);
    EXPECT_EQ(editor.tree.FocusedNode(), id);
    EXPECT_FALSE(editor.GetModified());
}

// SetControls raises onChange once for each control whose value changes, so the text and Null give
// two timer starts. Setting the same controls again starts nothing.
TEST_F(EditorFilter, PanelChangesReachTheViewOncePerChangedControl) {
    ports.filterPanel.SetControls({.edFilter = "x", .chbFilterNull = false});
    EXPECT_EQ(timer(kUpdateFilterTimer).starts, 2);
    EXPECT_TRUE(editor.filter.active);
    EXPECT_EQ(editor.filter.filterText, "x");
    ports.filterPanel.SetControls(ports.filterPanel.controls);
    EXPECT_EQ(timer(kUpdateFilterTimer).starts, 2);

    // A second view on its own ports checks that the panel's handler lasts only as long as the
    // view.
    RecordingEditorPorts other;
    {
        // Constructing the view installs the panel's onChange handler.
        TfrmJsonEditor view(other.Ports(), settings);
        EXPECT_TRUE(other.filterPanel.onChange);
    }
    EXPECT_FALSE(other.filterPanel.onChange); // nothing left that would call a dead view
}

// 200000 nested arrays around one string make 200001 nodes. Every array is hidden and the string
// shows at level 200000, a depth at which one call per level would exhaust the stack.
TEST_F(EditorFilter, DeepDocumentPassNeedsNoRecursion) {
    constexpr int kDepth = 200000;
    editor.SetJsonText(std::string(kDepth, '[') + "\"id\"" + std::string(kDepth, ']'));
    filterBy({.edFilter = "id"});
    EXPECT_EQ(editor.tree.HiddenCount(), kDepth);
    ASSERT_EQ(editor.tree.VisibleRows().size(), 1U);
    EXPECT_EQ(editor.tree.Level(editor.tree.VisibleRows()[0].node), kDepth);
}

// --- long passes: progress and Cancel ------------------------------------------------------

TEST_F(EditorFilter, LongPassReportsProgressAndCancelPutsTheTreeBack) {
    // 50,001 items of 3 nodes: two reports and more.
    std::string text = "[";
    // Each item is an object with one member holding a one-element array, which is three nodes.
    // 50,001 items plus the root array give 150004 nodes.
    for (int i = 0; i < 50000; ++i) {
        text += i == 0 ? "" : ",";
        // Even positions get "id" and odd ones "ab", so "ab" matches 25000 names and "id" matches
        // 25001, counting the last item.
        text += i % 2 == 0 ? R"({"id":[1]})" : R"({"ab":[2]})";
    }
    text += R"(,{"id":[3]}])";
    editor.SetJsonText(text);
    // States a pass changes, on both sides of where the Cancels come: a collapsed item, a
    // leaf that is expanded, and an applied filter that hides some nodes.
    filterBy({.edFilter = "ab", .cbFilterSearchFor = 1});
    for (const TNode n : {node({2}), node({49999}), node({50000})}) {
        editor.tree.SetExpanded(n, false);
    }
    editor.tree.SetExpanded(node({1, 0, 0}), true);
    editor.tree.SetExpanded(node({50000, 0, 0}), true);
    // Encodes each node as one digit, 2 for hidden plus 1 for expanded, so '0' to '3', in document
    // order.
    const auto states = [this] {
        std::string all;
        for (TNode n = editor.tree.GetFirst(); n != kNoNode; n = editor.tree.GetNext(n)) {
            all += static_cast<char>('0' + (editor.tree.Hidden(n) ? 2 : 0) +
                                     (editor.tree.Expanded(n) ? 1 : 0));
        }
        return all;
    };
    // The state that every canceled pass must leave in place.
    const std::string before = states();
    const std::string labelBefore = nodesLabel();
    // Only the 25000 "ab" members show out of 150004 nodes.
    ASSERT_EQ(labelBefore, "Nodes: 25000 of 150004");

    struct Case {
        const char* what;
        TFilterControls controls;
        // Which progress report answers Cancel: 1 stops at the first report and 2 at the second.
        int cancelAt;
    };
    const Case cases[] = {
        {"filter, Cancel at the first report", {.edFilter = "id"}, 1},
        {"filter, Cancel later", {.edFilter = "id"}, 2},
        {"clearing, Cancel", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh factory for each case, so its displays and reports hold only this pass.
        ports.progress = RecordingProgressFactory{};
        ports.progress.cancelAtReport = c.cancelAt;
        filterBy(c.controls);
        // The long pass opens one display and closes it, whether the pass finished or was
        // canceled.
        ASSERT_EQ(ports.progress.displays.size(), 1u);
        const RecordingProgressFactory::Display& display = ports.progress.displays[0];
        EXPECT_TRUE(display.closed);
        // No report follows the one that canceled the pass.
        EXPECT_EQ(display.reports.size(), static_cast<std::size_t>(c.cancelAt));
        // Reports come every 65536 nodes, so the first one carries 65536 of 150004.
        EXPECT_EQ(display.reports[0], std::make_pair(std::uint64_t{65536}, std::uint64_t{150004}));
        EXPECT_TRUE(ports.dialogs.shown.empty());
        // The tree and the filter are as the last finished pass left them; the controls
        // keep what the user typed, and a change of them runs the pass again.
        EXPECT_EQ(states(), before);
        EXPECT_EQ(nodesLabel(), labelBefore);
        // The filter record keeps the last finished pass's "ab" and its names-only choice; the
        // canceled pass leaves none of its own values behind.
        EXPECT_EQ(editor.filter.filterText, "ab");
        EXPECT_EQ(editor.filter.searchFor, 1);
        EXPECT_TRUE(editor.filter.active);
        EXPECT_EQ(cell(node({1, 0}), 0), "$[1].ab"); // names stay paths while filtered
        // The controls still hold what this case set, so the panel and the record differ until the
        // user changes a control again.
        EXPECT_EQ(ports.filterPanel.controls.edFilter, c.controls.edFilter);
        EXPECT_EQ(ports.filterPanel.filterCaption, "Filter");
        // No pass waits on the timer, so nothing reruns by itself.
        EXPECT_FALSE(timer(kUpdateFilterTimer).enabled);
        EXPECT_FALSE(editor.GetModified());
    }

    ports.progress = RecordingProgressFactory{};
    // A pass that is not canceled, starting from the same state.
    filterBy({.edFilter = "id"});
    EXPECT_EQ(ports.progress.displays.size(), 1u);
    // The last report is at 131072 = 2 × 65536, the last multiple of 65536 below 150004.
    EXPECT_EQ(ports.progress.displays[0].reports.back().first, 131072u);
    // Every even item's id shows: 25001 of 150004.
    EXPECT_EQ(nodesLabel(), "Nodes: 25001 of 150004");
    EXPECT_EQ(editor.tree.HiddenCount(), hiddenByWalk());
    // Item 2 was collapsed before; after the pass it is expanded, since it holds a match.
    EXPECT_TRUE(editor.tree.Expanded(node({2})));
    EXPECT_TRUE(editor.tree.Hidden(node({1, 0})));
    EXPECT_FALSE(editor.tree.Hidden(node({2, 0})));

    // A short pass shows no display.
    editor.SetJsonText(R"({"id":1,"x":2})");
    ports.progress = RecordingProgressFactory{};
    filterBy({.edFilter = "x"});
    // A short pass opens no display at all.
    EXPECT_TRUE(ports.progress.displays.empty());
    EXPECT_EQ(shownPaths(), "$.x");
}

} // namespace
} // namespace qn::test
