// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FormLog.h"

#include <string>

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include "diagnostics/Log.h"
#include "gui/QtPorts.h"

namespace qn {
namespace {

// Finds the log's text view by its object name; EXPECT_NE reports a failure when there is none.
QPlainTextEdit& Memo(const TfrmLog& log) {
    auto* memo = log.findChild<QPlainTextEdit*>(QStringLiteral("memo"));
    EXPECT_NE(memo, nullptr);
    return *memo;
}

// Logs one message per number from first to last inclusive. The checks below use endsWith because
// a shown line may carry more text before the message.
void LogLines(int first, int last) {
    for (int i = first; i <= last; ++i) {
        Log("line ", std::to_string(i));
    }
}

// Builds one text of last - first + 1 lines joined by newlines: (1, 3) gives "text 1\ntext 2\ntext
// 3", so a single Log call carries several lines.
std::string NumberedLines(int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) {
        text += (i > first ? "\n" : "") + std::string("text ") + std::to_string(i);
    }
    return text;
}

TEST(FormLog, KeepsTheLastFiveThousandLines) {
    TfrmLog log;
    log.AttachToLogger();
    LogLines(1, 5003);
    const QTextDocument& text = *Memo(log).document();
    ASSERT_EQ(text.blockCount(), 5000);
    EXPECT_TRUE(text.firstBlock().text().endsWith(QStringLiteral(" line 4")));
    EXPECT_TRUE(text.lastBlock().text().endsWith(QStringLiteral(" line 5003")));
}

// The window updates piecewise; after every kind of change its text must still be exactly
// the buffer's, with no line lost, doubled or left over.
TEST(FormLog, TextFollowsTheBufferThroughTrimsAndClears) {
    TfrmLog log;
    log.AttachToLogger();
    QPushButton* clear = log.findChild<QPushButton*>(QStringLiteral("btnClear"));
    ASSERT_NE(clear, nullptr);
    // Compares the memo's whole text with the buffer's and labels the check with the step, so a
    // failure names the change that broke the match.
    const auto expectSame = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(Memo(log).toPlainText(), ToQString(log.Buffer().Text()));
    };

    // 4998 single lines leave room for two more, so the next four-line message crosses the
    // 5000-line limit partway through.
    LogLines(1, 4998);
    expectSame("below the limit");
    Log(NumberedLines(1, 4));
    expectSame("a multi-line text crossing the limit");
    // A single message of 6000 lines is over the limit by itself, so the trim has to cut into that
    // message.
    Log(NumberedLines(1, 6000));
    expectSame("one text longer than the limit");
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(Memo(log).toPlainText(), QString());
    Log("first again");
    expectSame("the first line after Clear");
    // After Clear and one new message the memo holds exactly one block, with no empty block left
    // over from the cleared text.
    EXPECT_EQ(Memo(log).document()->blockCount(), 1);
}

TEST(FormLog, EscapeHidesItWhereverTheFocusIs) {
    // Each focus is tried in a fresh window, from the memo and from the Clear button.
    for (const char* focus : {"memo", "btnClear"}) {
        SCOPED_TRACE(focus);
        TfrmLog log;
        log.ShowLog();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&log));
        auto* control = log.findChild<QWidget*>(QString::fromLatin1(focus));
        ASSERT_NE(control, nullptr);
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Escape);
        EXPECT_FALSE(log.isVisible());
    }
}

TEST(FormLog, ShowsLinesLoggedWhileHiddenWhenShownAgain) {
    TfrmLog log;
    log.AttachToLogger();
    log.ShowLog();
    // ShowLog gives a window of 696 by 334 on its first showing.
    EXPECT_EQ(log.size(), QSize(696, 334));
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Placed before the first showing, when the size of the window's frame is not known yet.
    const QPoint offCentre = log.frameGeometry().center() - screen->availableGeometry().center();
    // The frame's centre must lie within 8 pixels, counted as dx + dy, of the centre of the
    // screen's available area.
    EXPECT_LE(offCentre.manhattanLength(), 8);

    // close only hides the window; a line logged after it must appear once ShowLog shows the
    // window again.
    log.close();
    Log("while hidden");
    ASSERT_FALSE(log.isVisible());
    log.ShowLog();
    EXPECT_TRUE(log.isVisible());
    EXPECT_TRUE(Memo(log).document()->lastBlock().text().endsWith(QStringLiteral(" while hidden")));
}

} // namespace
} // namespace qn
