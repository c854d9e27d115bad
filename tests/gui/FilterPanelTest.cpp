// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FilterPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qn {
namespace {

// One line per panel state: text|case,whole|searchFor|string,numbers,bool,object,array,null.
std::string Dump(const TFilterControls& c) {
    // Each flag becomes '1' or '0' so a whole panel state compares as one string; the default
    // state reads "|00|0|111111": empty text, both options off, search-for index 0, all six node
    // types on.
    const auto flag = [](bool b) { return b ? '1' : '0'; };
    std::string out = c.edFilter + "|";
    // The braced list of chars is appended as one std::initializer_list<char>, so the two option
    // flags and the separator go in together.
    out += {flag(c.chbFilterCaseSensitive), flag(c.chbFilterWholeText), '|'};
    // The search-for field is the combo box's index and is written in decimal, so 2 here means the
    // third entry, "node values only".
    out += std::to_string(c.cbFilterSearchFor) + "|";
    out += {flag(c.chbFilterString), flag(c.chbFilterNumbers), flag(c.chbFilterBool),
            flag(c.chbFilterObject), flag(c.chbFilterArray),   flag(c.chbFilterNull)};
    return out;
}

// Looks a widget up by its object name anywhere below the panel; when it is missing, the failure
// names it and null is returned, so callers that need the widget ASSERT on it first.
template <class W> W* Child(const FilterPanel& panel, const char* name) {
    W* widget = panel.findChild<W*>(QString::fromUtf8(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Each test gets a fresh panel; the change callback is installed before any test code runs, so
// `changes` counts every change the panel reports after construction.
struct FilterPanelFixture : testing::Test {
    FilterPanelFixture() {
        panel.SetOnChange([this] { ++changes; });
    }
    // The height is set before the resize, and the resize keeps whatever height the panel then
    // has, so only the width is forced to 900; waiting for exposure and processing events lets
    // layout give real geometry before anything is measured.
    void ShowAt(int height) {
        panel.SetPanelHeight(height);
        panel.resize(900, panel.height());
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        QCoreApplication::processEvents();
    }
    // Shown, inside the panel, and not squeezed below the height it asks for.
    void ExpectFits(const char* name) {
        auto* widget = Child<QWidget>(panel, name);
        ASSERT_NE(widget, nullptr);
        SCOPED_TRACE(name);
        EXPECT_TRUE(widget->isVisible());
        EXPECT_GE(widget->height(), widget->sizeHint().height());
        // mapTo turns the child's origin into panel coordinates, so this rectangle is the widget's
        // area inside the panel and must lie wholly within the panel's rect.
        const QRect inPanel(widget->mapTo(&panel, QPoint(0, 0)), widget->size());
        EXPECT_TRUE(panel.rect().contains(inPanel)) << inPanel.y() << "+" << inPanel.height();
    }

    // Declared before `changes`, but the constructor body runs only after both members exist, so
    // the lambda's use of `this` is sound.
    FilterPanel panel;
    int changes = 0;
};

// Widgets that must stay visible and fit when the panel is folded to its one-row height.
const char* const kFirstRow[] = {"lblFilter", "edFilter", "btnFilterMore", "lblNodesCount"};
// Widgets that must be hidden when folded and fit when the panel is opened to full height.
const char* const kLowerRows[] = {
    "chbFilterCaseSensitive", "chbFilterWholeText", "lblFilterSearchFor", "cbFilterSearchFor",
    "lblFilterNodeTypes",     "chbFilterString",    "chbFilterNumbers",   "chbFilterBool",
    "chbFilterObject",        "chbFilterArray",     "chbFilterNull"};

TEST_F(FilterPanelFixture, StartsWithItsTextsAndStates) {
    struct Expected {
        const char* name;
        const char* text;
        // 0 or 1 is the expected checked state; -1 skips the check for labels and the push button.
        int checked; // -1: not a check box
    };
    const Expected kControls[] = {
        {"lblFilter", "Filter", -1},
        {"btnFilterMore", "More...", -1},
        {"lblNodesCount", "Nodes: 0", -1},
        {"chbFilterCaseSensitive", "case sensitive", 0},
        {"chbFilterWholeText", "whole text", 0},
        {"lblFilterSearchFor", "Search for", -1},
        {"lblFilterNodeTypes", "Node types", -1},
        {"chbFilterString", "string", 1},
        {"chbFilterNumbers", "numbers", 1},
        {"chbFilterBool", "bool", 1},
        {"chbFilterObject", "object", 1},
        {"chbFilterArray", "array", 1},
        {"chbFilterNull", "null", 1},
    };
    EXPECT_EQ(panel.objectName(), "pnlBottom");
    for (const Expected& e : kControls) {
        SCOPED_TRACE(e.name);
        auto* widget = Child<QWidget>(panel, e.name);
        ASSERT_NE(widget, nullptr);
        // Labels are checked by text; anything else must be a button, or the ASSERT stops this
        // control's checks.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text(), e.text);
        } else {
            auto* button = qobject_cast<QAbstractButton*>(widget);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text(), e.text);
            if (e.checked >= 0) {
                EXPECT_EQ(button->isChecked(), e.checked == 1);
            }
        }
    }
    auto* edit = Child<QLineEdit>(panel, "edFilter");
    // The accessor must hand out the same line edit that is found by name, since other tests type
    // into it through the accessor.
    ASSERT_EQ(edit, panel.FilterEdit());
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_FALSE(panel.MoreButtonBold());
    auto* list = Child<QComboBox>(panel, "cbFilterSearchFor");
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isEditable());
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), "node names and values");
    EXPECT_EQ(list->itemText(1), "node names only");
    EXPECT_EQ(list->itemText(2), "node values only");
    // The initial state must match a default-constructed TFilterControls field by field, so
    // callers can reset the panel with TFilterControls{}.
    EXPECT_EQ(Dump(panel.Controls()), "|00|0|111111");
    EXPECT_EQ(Dump(panel.Controls()), Dump(TFilterControls{}));
    EXPECT_EQ(panel.PanelHeight(), FilterPanel::kFullHeight);
    // Building the panel and setting its defaults must not call the change callback.
    EXPECT_EQ(changes, 0);
}

TEST_F(FilterPanelFixture, TabsThroughTheControlsInVisualOrder) {
    std::vector<QString> order;
    QWidget* widget = panel.FilterEdit();
    do {
        // Only widgets that take Tab focus are recorded; labels are in the chain but are skipped
        // because they do not accept Tab focus.
        if ((widget->focusPolicy() & Qt::TabFocus) != 0) {
            order.push_back(widget->objectName());
        }
        widget = widget->nextInFocusChain();
    } while (widget != panel.FilterEdit() && order.size() < 20);
    const std::vector<QString> expected = {
        "edFilter",          "btnFilterMore",   "chbFilterCaseSensitive", "chbFilterWholeText",
        "cbFilterSearchFor", "chbFilterString", "chbFilterNumbers",       "chbFilterBool",
        "chbFilterObject",   "chbFilterArray",  "chbFilterNull"};
    EXPECT_EQ(order, expected);
}

TEST_F(FilterPanelFixture, UserChangesRaiseOneChangeEachAndReadBackAsUtf8) {
    // keyClicks sends one key per character and each edits the text, so three characters give
    // three changes.
    QTest::keyClicks(panel.FilterEdit(), "a1!");
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(panel.Controls().edFilter, "a1!");

    Child<QCheckBox>(panel, "chbFilterArray")->click();
    Child<QComboBox>(panel, "cbFilterSearchFor")->setCurrentIndex(2);
    // The click and the index change add one each: 3 + 2 = 5; the array flag is the fifth type
    // flag, hence "111101".
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(Dump(panel.Controls()), "a1!|00|2|111101");

    // A programmatic setText counts once for the whole text, taking the count from 5 to 6.
    panel.FilterEdit()->setText(QString::fromUtf8("caf\xC3\xA9 \xF0\x9F\x98\x80"));
    EXPECT_EQ(changes, 6);
    // The non-ASCII text must come back as the same UTF-8 bytes it was set from.
    EXPECT_EQ(panel.Controls().edFilter, "caf\xC3\xA9 \xF0\x9F\x98\x80");

    // A failing core handler must not unwind through Qt's signal delivery.
    panel.SetOnChange([] { throw std::runtime_error("handler failed"); });
    EXPECT_NO_THROW(QTest::keyClicks(panel.FilterEdit(), "x"));
    // The text still changes even though the handler threw.
    EXPECT_EQ(panel.Controls().edFilter, "caf\xC3\xA9 \xF0\x9F\x98\x80x");
}

TEST_F(FilterPanelFixture, SetControlsRaisesOneChangePerChangedControl) {
    using Edit = std::function<void(TFilterControls&)>;
    const std::vector<std::pair<const char*, Edit>> kOneField = {
        {"edFilter", [](TFilterControls& c) { c.edFilter = "\xC3\x9F"; }},
        {"case", [](TFilterControls& c) { c.chbFilterCaseSensitive = true; }},
        {"whole", [](TFilterControls& c) { c.chbFilterWholeText = true; }},
        {"searchFor", [](TFilterControls& c) { c.cbFilterSearchFor = 1; }},
        {"string", [](TFilterControls& c) { c.chbFilterString = false; }},
        {"numbers", [](TFilterControls& c) { c.chbFilterNumbers = false; }},
        {"bool", [](TFilterControls& c) { c.chbFilterBool = false; }},
        {"object", [](TFilterControls& c) { c.chbFilterObject = false; }},
        {"array", [](TFilterControls& c) { c.chbFilterArray = false; }},
        {"null", [](TFilterControls& c) { c.chbFilterNull = false; }},
    };
    for (const auto& [field, edit] : kOneField) {
        SCOPED_TRACE(field);
        // Each case starts from the defaults, and `changes` is zeroed afterwards, so only the one
        // edited field can be counted.
        panel.SetControls(TFilterControls{});
        TFilterControls wanted;
        edit(wanted);
        changes = 0;
        panel.SetControls(wanted);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(Dump(panel.Controls()), Dump(wanted));
    }

    panel.SetControls(TFilterControls{});
    TFilterControls two;
    two.edFilter = "id";
    two.chbFilterNull = false;
    changes = 0;
    panel.SetControls(two);
    // Two fields differ from the defaults, so two changes; applying the same state again changes
    // nothing and reports nothing.
    EXPECT_EQ(changes, 2);
    panel.SetControls(two);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(Dump(panel.Controls()), "id|00|0|111110");
}

TEST_F(FilterPanelFixture, FoldedShowsOnlyTheFirstRowAndOpenShowsAll) {
    // The height checks below require kFullHeight to be 115, so this asks for 30, the folded
    // height.
    ShowAt(FilterPanel::kFullHeight - 85);
    EXPECT_EQ(panel.PanelHeight(), 30);
    EXPECT_EQ(panel.height(), 30);
    for (const char* name : kFirstRow) {
        ExpectFits(name);
    }
    for (const char* name : kLowerRows) {
        EXPECT_FALSE(Child<QWidget>(panel, name)->isVisible()) << name;
    }

    // Opening again needs events processed before the layout's geometry can be checked.
    panel.SetPanelHeight(FilterPanel::kFullHeight);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.height(), 115);
    for (const char* name : kFirstRow) {
        ExpectFits(name);
    }
    for (const char* name : kLowerRows) {
        ExpectFits(name);
    }

    // Folding with the literal 30 must hide the lower rows again.
    panel.SetPanelHeight(30);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.height(), 30);
    EXPECT_FALSE(Child<QWidget>(panel, "chbFilterString")->isVisible());
}

TEST_F(FilterPanelFixture, MoreButtonCarriesCaptionBoldTypeAndClicks) {
    int clicks = 0;
    panel.SetOnMoreClick([&] { ++clicks; });
    auto* button = Child<QPushButton>(panel, "btnFilterMore");
    ASSERT_NE(button, nullptr);

    panel.SetMoreButton("Less", true);
    EXPECT_EQ(button->text(), "Less");
    // The bold flag is applied to the button's font, and MoreButtonBold reads the same state back.
    EXPECT_TRUE(button->font().bold());
    EXPECT_TRUE(panel.MoreButtonBold());
    panel.SetMoreButton("More...", false);
    EXPECT_EQ(button->text(), "More...");
    EXPECT_FALSE(panel.MoreButtonBold());

    button->click();
    EXPECT_EQ(clicks, 1);
    // A throwing handler is swallowed at the click, and clicking More never counts as a filter
    // change.
    panel.SetOnMoreClick([] { throw std::runtime_error("handler failed"); });
    EXPECT_NO_THROW(button->click());
    EXPECT_EQ(changes, 0);
}

TEST_F(FilterPanelFixture, CaptionsShowAtOnceWithoutShiftingTheRow) {
    ShowAt(30);
    auto* label = Child<QLabel>(panel, "lblFilter");
    ASSERT_NE(label, nullptr);

    // No events are processed in between: a busy caller gets no later relayout.
    panel.SetFilterCaption("Filtering...");
    EXPECT_EQ(label->text(), "Filtering...");
    EXPECT_EQ(panel.FilterCaption(), "Filtering...");
    // The label must already be wide enough with no events processed, so the setter has to resize
    // it at once.
    EXPECT_GE(label->width(), label->sizeHint().width());
    panel.SetFilterCaption("Filter");
    EXPECT_EQ(panel.FilterCaption(), "Filter");

    // Pending layout runs first so the edit's geometry is a settled baseline.
    QCoreApplication::processEvents();
    const QRect edit = panel.FilterEdit()->geometry();
    auto* count = Child<QLabel>(panel, "lblNodesCount");
    ASSERT_NE(count, nullptr);
    panel.SetNodesCountCaption("Nodes: 1234567 of 12345678");
    QCoreApplication::processEvents();
    EXPECT_EQ(count->text(), "Nodes: 1234567 of 12345678");
    EXPECT_GE(count->width(), count->sizeHint().width());
    // A much longer count caption must fit in full without moving or resizing the filter edit.
    EXPECT_EQ(panel.FilterEdit()->geometry(), edit);
}

} // namespace
} // namespace qn
