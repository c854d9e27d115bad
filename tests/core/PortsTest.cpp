// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RecordingPorts.h"

#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qn {
namespace {

TEST(RecordingPorts, AnswerAsScriptedAndRecordWhatWasShown) {
    // The answers are a queue. The first dialog takes mbNo, and once the queue is empty the next
    // dialog answers mbYes.
    RecordingDialogs dialogs;
    dialogs.answers.push_back(TMsgDlgBtn::mbNo);
    const TMsgDlgButtons yesNo{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo};
    EXPECT_EQ(dialogs.MessageDlg("c", "t", TMsgDlgType::mtConfirmation, yesNo), TMsgDlgBtn::mbNo);
    EXPECT_EQ(dialogs.MessageDlg("c2", "t2", TMsgDlgType::mtWarning, yesNo), TMsgDlgBtn::mbYes);
    // Both dialogs are recorded in the order they were shown.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].caption, "c2");

    RecordingTextView view;
    int changes = 0;
    view.SetOnUserChange([&] { ++changes; });
    // Text set by the program raises no user-change event, but typed text raises one and replaces
    // the text.
    view.SetText("program");
    view.TypeText("user");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(view.GetText(), "user");

    ManualTimerFactory timers;
    auto timer = timers.CreateTimer();
    int fired = 0;
    timer->SetOnTimer([&] { ++fired; });
    // The factory keeps each timer it made in made, so the test can fire them by hand. A fire
    // before Start is ignored.
    timers.made[0]->Fire();
    timer->Start();
    timers.made[0]->Fire();
    EXPECT_EQ(fired, 1);
}

TEST(RecordingPorts, FilterPanelRaisesOneChangePerChangedControl) {
    struct Case {
        const char* control;
        void (*change)(TFilterControls&);
    };
    const Case cases[] = {
        {"edFilter", [](TFilterControls& c) { c.edFilter = "x"; }},
        {"chbFilterCaseSensitive", [](TFilterControls& c) { c.chbFilterCaseSensitive = true; }},
        {"chbFilterWholeText", [](TFilterControls& c) { c.chbFilterWholeText = true; }},
        {"cbFilterSearchFor", [](TFilterControls& c) { c.cbFilterSearchFor = 2; }},
        {"chbFilterString", [](TFilterControls& c) { c.chbFilterString = false; }},
        {"chbFilterNumbers", [](TFilterControls& c) { c.chbFilterNumbers = false; }},
        {"chbFilterBool", [](TFilterControls& c) { c.chbFilterBool = false; }},
        {"chbFilterObject", [](TFilterControls& c) { c.chbFilterObject = false; }},
        {"chbFilterArray", [](TFilterControls& c) { c.chbFilterArray = false; }},
        {"chbFilterNull", [](TFilterControls& c) { c.chbFilterNull = false; }},
    };
    RecordingFilterPanel panel;
    std::vector<std::string> seen; // the text box as each change event found it
    // The handler records the text box as it stands at each event, so an event raised before all
    // values are in would show an empty text.
    panel.SetOnChange([&] { seen.push_back(panel.Controls().edFilter); });
    TFilterControls all;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        TFilterControls one;
        c.change(one);
        c.change(all);
        // Assigning the field directly resets the panel without raising an event.
        panel.controls = {};
        seen.clear();
        panel.SetControls(one);
        EXPECT_EQ(seen.size(), 1u);
        // The same values again raise no event.
        panel.SetControls(one); // the same values again: no change
        EXPECT_EQ(seen.size(), 1u);
    }
    panel.controls = {};
    seen.clear();
    panel.SetControls(all);
    // Every event comes after all the values are in.
    EXPECT_EQ(seen, std::vector<std::string>(std::size(cases), "x"));
}

} // namespace
} // namespace qn
