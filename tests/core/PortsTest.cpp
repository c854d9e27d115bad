// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RecordingPorts.h"

#include <gtest/gtest.h>

namespace qn {
namespace {

TEST(RecordingPorts, AnswerAsScriptedAndRecordWhatWasShown) {
    RecordingDialogs dialogs;
    dialogs.answers.push_back(TMsgDlgBtn::mbNo);
    const TMsgDlgButtons yesNo{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo};
    EXPECT_EQ(dialogs.MessageDlg("c", "t", TMsgDlgType::mtConfirmation, yesNo), TMsgDlgBtn::mbNo);
    EXPECT_EQ(dialogs.MessageDlg("c2", "t2", TMsgDlgType::mtWarning, yesNo), TMsgDlgBtn::mbYes);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].caption, "c2");

    RecordingTextView view;
    int changes = 0;
    view.SetOnUserChange([&] { ++changes; });
    view.SetText("program");
    view.TypeText("user");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(view.GetText(), "user");

    ManualTimerFactory timers;
    auto timer = timers.CreateTimer();
    int fired = 0;
    timer->SetOnTimer([&] { ++fired; });
    timers.made[0]->Fire();
    timer->Start();
    timers.made[0]->Fire();
    EXPECT_EQ(fired, 1);
}

} // namespace
} // namespace qn
