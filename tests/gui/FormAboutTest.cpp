// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FormAbout.h"

#include <functional>
#include <stdexcept>
#include <string>

#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include "gui/ProgramIcon.h"

namespace qn {
namespace {

// Looks a descendant widget of type T up by its object name and throws std::runtime_error with
// that name when there is none, so a renamed control fails the test with a readable message rather
// than a null dereference.
template <typename T> T& Child(const QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr) {
        throw std::runtime_error(std::string("no child ") + name);
    }
    return *child;
}

/// Records the addresses the box asks the desktop to open, instead of starting a browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Every address handed to open, in the order it came; the test compares the whole list, so a
    // second opening of the same address would show as an extra entry.
    QList<QUrl> urls;
public slots:
    // A slot, because QDesktopServices::setUrlHandler calls the handler method by its name,
    // "open", through Qt's meta-object system.
    void open(const QUrl& url) { urls.append(url); }
};

TEST(FormAbout, ShowsNameVersionAndBuild) {
    const TfrmAbout about;
    const auto& name = Child<QLabel>(about, "lblAppName");
    EXPECT_EQ(name.text(), QStringLiteral("Quillnode 0.2.3"));
    EXPECT_TRUE(name.font().bold());
    // Pins the text to "Built yyyy/mm/dd, hh:mm:ss" with month 01 to 12, day 01 to 31, hour 00 to
    // 23 and minutes and seconds 00 to 59; a month of 13 or an hour of 24 fails the match.
    const QRegularExpression timestamp(
        QStringLiteral(R"(^Built \d{4}/(0[1-9]|1[0-2])/(0[1-9]|[12]\d|3[01]), )"
                       R"(([01]\d|2[0-3]):[0-5]\d:[0-5]\d$)"));
    EXPECT_TRUE(timestamp.match(Child<QLabel>(about, "lblBuildTimestamp").text()).hasMatch())
        << Child<QLabel>(about, "lblBuildTimestamp").text().toStdString();
    // One capital letter, then any capitals, digits or underscores: "RELEASE_2" matches, "Release"
    // and an empty text do not.
    const QRegularExpression buildType(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    EXPECT_TRUE(buildType.match(Child<QLabel>(about, "lblBuildType").text()).hasMatch())
        << Child<QLabel>(about, "lblBuildType").text().toStdString();
}

// A static library's resources are easily left out of a program: the emblem would be blank.
TEST(FormAbout, ShowsTheProgramEmblem) {
    // Checks the icon on its own first, so a blank resource can be told apart from a label that
    // was never given a picture.
    EXPECT_FALSE(ProgramIcon().pixmap(256, 256).isNull());
    const TfrmAbout about;
    const QPixmap emblem = Child<QLabel>(about, "Image").pixmap();
    ASSERT_FALSE(emblem.isNull());
    // deviceIndependentSize divides by the pixmap's device pixel ratio, so the 66 by 66 check
    // holds on high-density screens as well.
    EXPECT_EQ(emblem.deviceIndependentSize().toSize(), QSize(66, 66));
}

TEST(FormAbout, EscapeAndOkCloseTheBox) {
    struct Case {
        const char* control;
        std::function<void(QWidget&)> act;
    };
    const auto escape = [](QWidget& control) { QTest::keyClick(&control, Qt::Key_Escape); };
    // Escape with the focus in the licence text, Escape on the OK button, and a left click on OK;
    // each must close the box.
    const Case kCases[] = {
        {"memoLicenses", escape},
        {"btnOk", escape},
        {"btnOk", [](QWidget& control) { QTest::mouseClick(&control, Qt::LeftButton); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.control);
        TfrmAbout about;
        // exec() blocks in its own event loop, so the steps are queued with a zero-delay single
        // shot that runs once that loop is going.
        QTimer::singleShot(0, &about, [&] {
            EXPECT_TRUE(QTest::qWaitForWindowActive(&about));
            auto& control = Child<QWidget>(about, c.control);
            control.setFocus();
            c.act(control);
            // If the action left the box open, the lambda rejects it itself so that exec returns
            // and the loop can go on to the next case.
            if (about.isVisible()) {
                ADD_FAILURE() << "the box was still open";
                about.reject();
            }
        });
        about.exec();
        EXPECT_FALSE(about.isVisible());
    }
}

TEST(FormAbout, ClickOnTheAddressOpensIt) {
    TfrmAbout about;
    UrlRecorder recorder;
    // Sends https addresses to the recorder instead of a browser; the handler is unset right after
    // the click so that later tests get the normal behaviour back.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    QTest::mouseClick(&Child<QLabel>(about, "lblUrl"), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(recorder.urls, QList<QUrl>{QUrl(QStringLiteral("https://quillnode.org"))});
}

} // namespace
} // namespace qn

#include "FormAboutTest.moc"
