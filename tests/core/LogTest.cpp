// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagnostics/Log.h"

#include <ctime>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "diagnostics/LogBuffer.h"

namespace qn {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;
using testing::ElementsAre;

/// A local time on an ordinary winter day.
system_clock::time_point localTime(int hour, int minute, int second, int millis) {
    // The year counts from 1900 and the month from 0, so this is 15 January 2024; tm_isdst = -1
    // lets mktime decide daylight saving itself, and a winter day keeps it away from a clock
    // change.
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 0;
    tm.tm_mday = 15;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    // mktime reads the fields as local time and gives whole seconds, so the milliseconds are added
    // after the conversion.
    return system_clock::from_time_t(std::mktime(&tm)) + milliseconds(millis);
}

// The cases cover leading zeros, midnight, the largest time of day and milliseconds ending in
// zero, which must keep all three digits.
TEST(LogTimeStamp, IsTwentyFourHourTimeWithMilliseconds) {
    struct Case {
        int h, m, s, ms;
        const char* expected;
    };
    const Case kCases[] = {
        {9, 5, 3, 7, "09:05:03.007"},
        {0, 0, 0, 0, "00:00:00.000"},
        {23, 59, 59, 999, "23:59:59.999"},
        {13, 40, 10, 120, "13:40:10.120"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(LogTimeStamp(localTime(c.h, c.m, c.s, c.ms)), c.expected);
    }
}

class LogBufferTest : public testing::Test {
protected:
    // The clock lambda reads m_now each time a line is added, not at construction, so a test moves
    // time by changing m_now.
    TLogBuffer m_buffer{[this] { return m_now; }};
    system_clock::time_point m_now = localTime(9, 5, 3, 7);

    // Each text goes through OnDebugLnEvent the way a logger event would, and the buffer must mark
    // it handled.
    void Add(std::string_view text) {
        bool handled = false;
        m_buffer.OnDebugLnEvent(text, handled);
        EXPECT_TRUE(handled);
    }
};

TEST_F(LogBufferTest, LineIsTimeStampBlankText) {
    Add("Application started");
    // 09:05:03.007 plus 1500 ms is 09:05:04.507; the empty text still gets its time stamp and the
    // blank after it.
    m_now += milliseconds(1500);
    Add("");
    // Lines are joined by a single "\n", with none after the last one.
    EXPECT_EQ(m_buffer.Text(), "09:05:03.007 Application started\n09:05:04.507 ");
}

TEST_F(LogBufferTest, KeepsTheLast5000LinesCountingLineBreaks) {
    for (int i = 1; i <= 5003; ++i) {
        Add("line " + std::to_string(i));
    }
    ASSERT_EQ(m_buffer.Lines().size(), 5000u);
    EXPECT_EQ(m_buffer.Lines().front(), "09:05:03.007 line 4");
    EXPECT_EQ(m_buffer.Lines().back(), "09:05:03.007 line 5003");

    // One text with three line breaks (CR LF, LF, CR) is four lines: the oldest four go.
    Add("a\r\nb\nc\rd");
    ASSERT_EQ(m_buffer.Lines().size(), 5000u);
    EXPECT_EQ(m_buffer.Lines().front(), "09:05:03.007 line 8");
    EXPECT_THAT(std::vector<std::string>(m_buffer.Lines().end() - 4, m_buffer.Lines().end()),
                ElementsAre("09:05:03.007 a", "b", "c", "d"));
}

TEST_F(LogBufferTest, ReportsEachChangeForThePiecewiseView) {
    std::vector<TLogBufferChange> changes;
    m_buffer.SetOnChange([&](const TLogBufferChange& c) { changes.push_back(c); });
    // 4999 lines, then three more, make 5002, so the first reported change removes 2 from the
    // front. The huge text is 5005 lines, counting the empty one after its last break. All 5000
    // held lines go, and only its last 5000 are appended.
    for (int i = 0; i < 4999; ++i) {
        Add("x");
    }
    // Drops the changes reported while filling, so only the three under test remain.
    changes.clear();
    Add("1\n2\n3");
    std::string huge;
    for (int i = 0; i < 5004; ++i) {
        huge += "y\n";
    }
    Add(huge); // 5005 lines: every earlier line and five of its own go
    m_buffer.Clear();
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].removedFront, 2u);
    EXPECT_EQ(changes[0].appended, 3u);
    EXPECT_EQ(changes[1].removedFront, 5000u);
    EXPECT_EQ(changes[1].appended, 5000u);
    EXPECT_TRUE(changes[2].cleared);
}

TEST_F(LogBufferTest, ClearEmptiesAndTheNextLineIsFirst) {
    Add("one");
    Add("two");
    m_buffer.Clear();
    EXPECT_TRUE(m_buffer.Lines().empty());
    EXPECT_EQ(m_buffer.Text(), "");
    Add("three");
    EXPECT_EQ(m_buffer.Text(), "09:05:03.007 three");
}

TEST(Logger, UnhandledLinesGoToStandardErrorHandledOnesDoNot) {
    testing::internal::CaptureStderr();
    // With no handler attached, Log joins its arguments and writes them to standard error with a
    // line break.
    Log("before ", std::string("attach"), std::string_view(", n = "), "5");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "before attach, n = 5\n");

    {
        TLogBuffer buffer([] { return localTime(12, 0, 0, 0); });
        // Attaching makes the buffer the logger's line handler; it marks each line handled, so
        // nothing reaches standard error.
        buffer.AttachToLogger();
        testing::internal::CaptureStderr();
        Log("Application started");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_THAT(buffer.Lines(), ElementsAre("12:00:00.000 Application started"));

        std::vector<std::string> seen;
        // This handler never sets the flag, so the logger also writes the line to standard error.
        TLogger::Instance().SetLineHandler([&](const std::string& line, bool&) {
            seen.push_back(line); // leaves the line unhandled
        });
        testing::internal::CaptureStderr();
        Log("both");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "both\n");
        EXPECT_THAT(seen, ElementsAre("both"));
        // The buffer is attached again before it goes out of scope, so the "after" check shows
        // that destroying it detaches it.
        buffer.AttachToLogger();
    }

    // The destroyed buffer detached itself.
    testing::internal::CaptureStderr();
    Log("after");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "after\n");
}

} // namespace
} // namespace qn
