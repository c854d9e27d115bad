// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FormJsonEditorChangeParentDialog.h"
#include "gui/FormJsonEditorCloneCount.h"
#include "gui/FormJsonStatistics.h"
#include "gui/QtEditorDialogs.h"

#include <functional>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "DialogTestSupport.h"

namespace qn {
namespace {

using test::Child;
using test::WhileOpen;

// Searches every radio button under the dialog, not only those in the group box, and returns the
// first whose text matches exactly; with no match it records a non-fatal failure and returns null,
// leaving the caller to decide whether to stop.
QRadioButton* Item(const TfrmJsonEditorChangeParentDialog& dialog, const QString& text) {
    for (QRadioButton* item : dialog.findChildren<QRadioButton*>()) {
        if (item->text() == text) {
            return item;
        }
    }
    ADD_FAILURE() << "no item " << text.toStdString();
    return nullptr;
}

/// Clicks an item's indicator (a radio button reacts only to its indicator and its text).
void Choose(const TfrmJsonEditorChangeParentDialog& dialog, const QString& text) {
    QRadioButton* item = Item(dialog, text);
    // ASSERT_NE in a void helper returns only from this helper, so the calling test keeps running
    // after a missing item.
    ASSERT_NE(item, nullptr);
    // For a button 20 pixels high the click lands at (10, 10), the centre of a square at the left
    // edge, where a left-to-right layout draws the indicator.
    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(item->height() / 2, item->height() / 2));
}

// Checks the dialog as built, without opening it.
TEST(ChangeParentDialog, ShowsItsTextsAndItems) {
    TfrmJsonEditorChangeParentDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Changing parent node type required");
    // A minimum equal to the maximum means the window cannot be resized.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "fixed size";
    // Only lower bounds are set for the size, so larger fonts may grow the dialog without failing
    // the test.
    EXPECT_GE(dialog.width(), 328);
    EXPECT_GE(dialog.height(), 134);
    EXPECT_EQ(Child<QLabel>(dialog, "lblInfo")->text(),
              "Parent node type has to be changed to add new node");
    const auto* rgroup = Child<QGroupBox>(dialog, "rgroup");
    EXPECT_EQ(rgroup->title(), "Change parent node type to either of");
    EXPECT_TRUE(rgroup->font().bold());
    // The index checks rely on findChildren giving the buttons in the group's child order: object
    // first, then array.
    const QList<QRadioButton*> items = rgroup->findChildren<QRadioButton*>();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "object");
    EXPECT_EQ(items[1]->text(), "array");
    EXPECT_EQ(Child<QPushButton>(dialog, "btnOk")->text(), "OK");
    EXPECT_EQ(Child<QPushButton>(dialog, "btnCancel")->text(), "Cancel");
}

// Each Ask after a WhileOpen returns the outcome of the clicks made in that body, so the three
// openings check that state from one opening does not leak into the next.
TEST(ChangeParentDialog, EveryOpeningStartsWithoutAChoice) {
    TfrmJsonEditorChangeParentDialog dialog;
    auto* btnOk = Child<QPushButton>(dialog, "btnOk");
    // Run at the start of every opening: OK stays disabled until an item is picked, and no item
    // may still be checked from before.
    const auto expectFreshOpening = [&] {
        EXPECT_FALSE(btnOk->isEnabled());
        for (const QRadioButton* item : dialog.findChildren<QRadioButton*>()) {
            EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
        }
    };

    WhileOpen(dialog, [&] {
        expectFreshOpening();
        Choose(dialog, "array");
        EXPECT_TRUE(btnOk->isEnabled());
        QTest::mouseClick(btnOk, Qt::LeftButton);
    });
    // OK after picking array yields that kind.
    EXPECT_EQ(dialog.Ask(), TParentKindChoice::array);

    // The choice of the last opening is gone; choosing and then cancelling changes nothing.
    WhileOpen(dialog, [&] {
        expectFreshOpening();
        Choose(dialog, "object");
        EXPECT_TRUE(btnOk->isEnabled());
        QTest::mouseClick(Child<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
    });
    // Cancel yields no value even though object was picked.
    EXPECT_EQ(dialog.Ask(), std::nullopt);

    WhileOpen(dialog, [&] {
        expectFreshOpening();
        Choose(dialog, "object");
        Choose(dialog, "array");
        Choose(dialog, "object");
        // Buttons in one group are exclusive, so after object, array, object only object is
        // checked, and OK returns that last pick.
        EXPECT_TRUE(Item(dialog, "object")->isChecked());
        EXPECT_FALSE(Item(dialog, "array")->isChecked());
        QTest::mouseClick(btnOk, Qt::LeftButton);
    });
    EXPECT_EQ(dialog.Ask(), TParentKindChoice::object);
}

// Closing the window counts like Cancel: array was picked, yet Ask gives no value.
TEST(ChangeParentDialog, ClosingTheWindowIsNoChoice) {
    TfrmJsonEditorChangeParentDialog dialog;
    WhileOpen(dialog, [&] {
        Choose(dialog, "array");
        dialog.close();
    });
    EXPECT_EQ(dialog.Ask(), std::nullopt);
}

TEST(CloneCountDialog, ShowsItsTextsAndTheOfferedCounts) {
    TfrmJsonEditorCloneCount dialog;
    EXPECT_EQ(dialog.windowTitle(), "Clone node");
    EXPECT_EQ(Child<QLabel>(dialog, "lblNumber")->text(), "Number of cloned nodes to create");
    EXPECT_EQ(Child<QPushButton>(dialog, "btnOk")->text(), "OK");
    EXPECT_EQ(Child<QPushButton>(dialog, "btnCancel")->text(), "Cancel");
    const auto* cbNumber = Child<QComboBox>(dialog, "cbNumber");
    EXPECT_TRUE(cbNumber->isEditable());
    // The first offered count, "1", is preselected.
    EXPECT_EQ(cbNumber->currentIndex(), 0);
    EXPECT_EQ(cbNumber->currentText(), "1");
    // ASSERT stops the test before the loop could index kCloneCountItems past its end when the
    // counts differ.
    ASSERT_EQ(cbNumber->count(), static_cast<int>(std::size(kCloneCountItems)));
    for (int i = 0; i < cbNumber->count(); ++i) {
        EXPECT_EQ(cbNumber->itemText(i).toStdString(), kCloneCountItems[i]);
    }
}

TEST(CloneCountDialog, ReturnsTheTypedTextAndKeepsItForTheNextOpening) {
    TfrmJsonEditorCloneCount dialog;
    auto* cbNumber = Child<QComboBox>(dialog, "cbNumber");
    // Selecting all first makes the typed text replace the edit's content, so typing "7" over "1"
    // gives "7", not "17".
    const auto typeOver = [&](const char* text) {
        QLineEdit* edit = cbNumber->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    };

    WhileOpen(dialog, [&] {
        EXPECT_EQ(cbNumber->currentText(), "1");
        typeOver("7");
        QTest::mouseClick(Child<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
    });
    // Ask returns the typed text itself, not a parsed number.
    EXPECT_EQ(dialog.Ask(), "7");

    WhileOpen(dialog, [&] {
        // The next opening starts from the last accepted text, "7", not from the first offered
        // count.
        EXPECT_EQ(cbNumber->currentText(), "7");
        // Text that is not a number is typed, then cancelled, so the result is no value.
        typeOver("abc");
        QTest::mouseClick(Child<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.Ask(), std::nullopt);

    // Enter in the count's edit is OK; the typed count does not join the offered ones.
    WhileOpen(dialog, [&] {
        typeOver("12");
        // Return in the edit accepts the dialog as OK does.
        QTest::keyClick(cbNumber->lineEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(dialog.Ask(), "12");
    // An editable QComboBox by default adds text entered with Return as a new item; the unchanged
    // count shows that "12" was not added.
    EXPECT_EQ(cbNumber->count(), static_cast<int>(std::size(kCloneCountItems)));
}

// Collects the open statistics windows; qobject_cast yields null for any other top-level widget.
// The order follows topLevelWidgets, so callers must not assume which document comes first.
std::vector<TfrmJsonStatistics*> StatisticsWindows() {
    std::vector<TfrmJsonStatistics*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<TfrmJsonStatistics*>(widget)) {
            windows.push_back(window);
        }
    }
    return windows;
}

QString MemoText(const TfrmJsonStatistics& window) {
    return Child<QPlainTextEdit>(window, "memo")->toPlainText();
}

// ShowStatistics keeps one window per document key and refills it on a repeated call.
TEST(QtEditorDialogs, EachDocumentHasOneWindowRaisedWithItsLatestReport) {
    TfrmJsonEditorChangeParentDialog changeParent;
    TfrmJsonEditorCloneCount cloneCount;
    QtEditorDialogs dialogs(changeParent, cloneCount);
    ASSERT_TRUE(StatisticsWindows().empty());
    // The two ints share a value but not an address; the key is the address, so they count as two
    // documents.
    const int documentA = 0;
    const int documentB = 0;

    dialogs.ShowStatistics(&documentA, "File: a.json\nNode: $\n\ntotal nodes:              1");
    // The bytes C3 A9 are UTF-8 for é; the label check below proves the text is decoded as UTF-8.
    dialogs.ShowStatistics(&documentB, "File: b\xC3\xA9.json\nNode: $.x");
    std::vector<TfrmJsonStatistics*> windows = StatisticsWindows();
    ASSERT_EQ(windows.size(), 2U);
    QPointer<TfrmJsonStatistics> first = windows[0];
    QPointer<TfrmJsonStatistics> second = windows[1];
    // The window order is not fixed, so the window whose memo holds "$.x" is taken as document
    // B's.
    if (MemoText(*first).contains(QStringLiteral("$.x"))) {
        std::swap(first, second);
    }
    // The first line of the report goes to the file label, so the memo holds only the text after
    // it.
    EXPECT_EQ(MemoText(*first), "Node: $\n\ntotal nodes:              1");
    EXPECT_EQ(Child<QLabel>(*second, "lblFile")->text(), QStringLiteral("File: b\u00E9.json"));
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());

    // The same document again: its window, with the fresh figures.
    dialogs.ShowStatistics(&documentA, "File: a.json\nNode: $.y\n\ntotal nodes:              3");
    // Same key, same window: the count stays at two, the tracked pointer stays valid, and the memo
    // text is replaced.
    EXPECT_EQ(StatisticsWindows().size(), 2U);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(MemoText(*first), "Node: $.y\n\ntotal nodes:              3");

    // Escape closes a window, which is freed; the next report opens a new one.
    QTest::keyClick(Child<QPlainTextEdit>(*first, "memo"), Qt::Key_Escape);
    // Closing only queues the window's deletion; delivering the DeferredDelete events now frees
    // it, which clears the QPointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "a closed window is freed";
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(second->isVisible());
    // With A's window gone, a report for A opens a new window, bringing the count back to two.
    dialogs.ShowStatistics(&documentA, "File: a.json\nNode: $");
    windows = StatisticsWindows();
    EXPECT_EQ(windows.size(), 2U);
    // Closing all of them leaves no window behind, matching the empty check this test starts with.
    for (TfrmJsonStatistics* window : windows) {
        window->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(StatisticsWindows().empty());
}

TEST(StatisticsWindow, ALongPathIsShortenedInTheMiddleAndShownWholeAsATip) {
    // The path is over 300 characters, far wider than the 318-pixel window.
    const std::string path = "/home/user/" + std::string(300, 'd') + "/data/report.json";
    QPointer<TfrmJsonStatistics> window = new TfrmJsonStatistics("File: " + path + "\nNode: $");
    window->show();
    const auto* file = Child<QLabel>(*window, "lblFile");
    EXPECT_EQ(window->width(), 318) << "the path does not widen the window";
    EXPECT_TRUE(file->text().startsWith("File: /home/user/"));
    EXPECT_TRUE(file->text().endsWith("report.json"));
    // U+2026 is the ellipsis that stands in for the dropped middle of the path.
    EXPECT_TRUE(file->text().contains(QChar(0x2026)));
    EXPECT_LE(file->fontMetrics().horizontalAdvance(file->text()), window->width());
    // The tip holds the bare path, without the "File: " prefix.
    EXPECT_EQ(file->toolTip(), QString::fromStdString(path));
    window->resize(4000, 280); // room enough: the whole path
    // After the resize the label shows the whole text, so the shortening is redone when the width
    // changes.
    EXPECT_EQ(file->text(), QString::fromStdString("File: " + path));
    window->close();
}

TEST(StatisticsWindow, IsAFixedPitchReadOnlySnapshotCentredOnTheScreen) {
    QPointer<TfrmJsonStatistics> window = new TfrmJsonStatistics("x\ny");
    window->show();
    EXPECT_EQ(window->windowTitle(), "JSON tree node statistics");
    EXPECT_EQ(window->size(), QSize(318, 280));
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowModality(), Qt::NonModal);
    EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Centred before the window had a frame; the frame may shift it by its border.
    EXPECT_LE((window->geometry().center() - screenCentre).manhattanLength(), 8);

    const auto* memo = Child<QPlainTextEdit>(*window, "memo");
    // Equal rects mean no margin between the memo and the window edges.
    EXPECT_EQ(memo->geometry(), window->rect()) << "the memo fills the window";
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    // Judged by the advances: some fixed-pitch faces (Noto Sans Mono) do not say they are.
    const QFontMetrics metrics(memo->font());
    // In a proportional face 'W' is wider than 'i'; equal advances for wide, narrow, digit and
    // punctuation characters show a fixed pitch.
    for (const char character : {'W', ' ', '0', ':'}) {
        EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char(character)),
                  metrics.horizontalAdvance(QLatin1Char('i')))
            << character;
    }
    // A Base colour equal to Button gives the memo the surface of the dialog rather than that of
    // an editable field.
    EXPECT_EQ(memo->palette().color(QPalette::Base), memo->palette().color(QPalette::Button));

    window->close();
    // The window was created with new and is freed only by its delete-on-close, which these events
    // complete.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

} // namespace
} // namespace qn
