// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/QtPorts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "shell/FormMain.h"

namespace qn {
namespace {

/// Shows a box through the port and runs `answer` on it once it is up.
TMsgDlgBtn answerBox(TMsgDlgType icon, const TMsgDlgButtons& buttons,
                     const std::function<void(QMessageBox&)>& answer) {
    QTimer::singleShot(0, [answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        answer(*box);
    });
    QtMessageDialogs dialogs(nullptr);
    return dialogs.MessageDlg("caption", "text", icon, buttons);
}

TEST(QtMessageDialogs, EnterAnswersAWarningsQuestionWithNoAndReloadIsAButton) {
    const TMsgDlgButtons yesNo{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo};
    const auto pressEnter = [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); };
    EXPECT_EQ(answerBox(TMsgDlgType::mtWarning, yesNo, pressEnter), TMsgDlgBtn::mbNo);
    EXPECT_EQ(answerBox(TMsgDlgType::mtConfirmation, yesNo, pressEnter), TMsgDlgBtn::mbYes);

    const TMsgDlgButtons withReload{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbReload, TMsgDlgBtn::mbNo};
    EXPECT_EQ(answerBox(TMsgDlgType::mtWarning, withReload,
                        [](QMessageBox& box) {
                            for (QAbstractButton* button : box.buttons()) {
                                if (button->text() == "Reload") {
                                    button->click();
                                }
                            }
                        }),
              TMsgDlgBtn::mbReload);
    EXPECT_EQ(answerBox(TMsgDlgType::mtWarning, withReload, [](QMessageBox& box) { box.close(); }),
              TMsgDlgBtn::mbNo)
        << "closed without a choice: the last button";
}

TEST(QtMessageDialogs, ABoxIsWideEnoughForItsWholeCaption) {
    // The caption of the root's deletion, which a window manager's title bar cut.
    const QString caption = "Root node cannot be deleted";
    QTimer::singleShot(0, [caption] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
        // Room for the caption drawn larger than the program's font, and the title
        // bar's buttons.
        EXPECT_GE(box->width(), title.horizontalAdvance(caption) * 5 / 4 + 120);
        box->accept();
    });
    QtMessageDialogs(nullptr).MessageDlg(caption.toStdString(), "Deleting root node is not allowed",
                                         TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
}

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

TEST(QtFileDialogs, OfferJsonFilesFirstThenAllFiles) {
    EXPECT_EQ(QtFileDialogs::QtFilter(kFileDialogFilter),
              "JSON files (*.json *.jsonl *.ndjson);;JSON Lines (*.jsonl *.ndjson);;All files (*)");
}

TEST(QtProgress, ShowsOnlyThroughReportsNeverOverAMessage) {
    // Two opens that stand still: one whose document hid its display before a message (a
    // missing file), one asking a question before reading. Neither display may appear
    // on its own while the message box waits, however long the user takes.
    QtProgressFactory factory;
    const std::unique_ptr<IProgress> failed = factory.Begin("Opening gone.json");
    failed->Hide();
    const std::unique_ptr<IProgress> waiting = factory.Begin("Opening big.json");
    bool progressShown = false;
    QTimer::singleShot(4500, [&progressShown] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<QProgressDialog*>(window) != nullptr && window->isVisible()) {
                progressShown = true;
                window->hide();
            }
        }
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
                box->accept();
            }
        }
    });
    QtMessageDialogs(nullptr).MessageDlg("Cannot read file", "Failed to read gone.json",
                                         TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    EXPECT_FALSE(progressShown);
}

TEST(QtProgress, ACancelForbiddenGoesFromTheBoxAndNoLongerStopsTheOperation) {
    QtProgressFactory factory;
    const std::unique_ptr<IProgress> display = factory.Begin("Deleting nodes");
    QTest::qWait(600); // the box shows at the first report after half a second
    display->Report(1, 10);
    QProgressDialog* box = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QProgressDialog*>(window); dialog && dialog->isVisible()) {
            box = dialog;
        }
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->findChildren<QAbstractButton*>().size(), 1);

    display->ForbidCancel();
    EXPECT_TRUE(box->findChildren<QAbstractButton*>().empty());
    box->cancel();    // as a click that came just before, or Escape
    QTest::qWait(60); // reports pump the events once per 50 ms
    EXPECT_NO_THROW(display->Report(5, 10));
}

} // namespace
} // namespace qn
