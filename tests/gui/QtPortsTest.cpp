// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/QtPorts.h"

#include <QTest>

#include <gtest/gtest.h>

namespace qn {
namespace {

TEST(QtClipboard, CarriesUtf8BytesBothWays) {
    QtClipboard clipboard;
    const std::string text = "{\"n\": \"\xC3\xA9\xF0\x9F\x98\x80\", \"t\": \"a\\tb\"}\n";
    clipboard.SetText(text);
    EXPECT_EQ(clipboard.GetText(), text);
}

TEST(QtTimer, FiresItsHandlerAndMayStopItself) {
    QtTimerFactory factory;
    std::unique_ptr<ITimer> timer = factory.CreateTimer();
    timer->SetInterval(5);
    int fired = 0;
    timer->SetOnTimer([&] {
        ++fired;
        timer->Stop();
    });
    timer->Start();
    EXPECT_TRUE(timer->Enabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired > 0; }, 2000));
    QTest::qWait(30);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->Enabled());
}

TEST(QtTimer, AThrowingHandlerStaysInsideTheTimer) {
    QtTimer timer;
    timer.SetInterval(1);
    int fired = 0;
    timer.SetOnTimer([&] {
        ++fired;
        timer.Stop();
        throw std::runtime_error("handler failed");
    });
    timer.Start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired > 0; }, 2000));
}

} // namespace
} // namespace qn
