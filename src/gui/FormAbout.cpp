// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FormAbout.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

#include "diagnostics/VersionInfo.h"
#include "gui/ProgramIcon.h"
#include "gui/QtPorts.h"

namespace qn {
namespace {

// Used both as the label's fixed size and as the size asked of the icon, so the pixmap fills the
// label exactly.
constexpr int kEmblemSize = 66;

// One paragraph a line; the text box wraps them to its width.
const char* const kLicenses =
    "Quillnode\n"
    "Copyright \u00a9 2026 The Quillnode developers\n\n"
    "Quillnode is free software under the GNU General Public License, version 3 or, at your "
    "choice, any later version (GPL-3.0-or-later). You may copy, share and change it on the "
    "terms of that licence.\n\n"
    "Quillnode comes WITHOUT ANY WARRANTY, as far as the law allows: it is provided as it is, "
    "with no promise that it works, that it is fit for sale or that it suits any purpose. You "
    "bear the whole risk of using it.\n\n"
    "The full licence text: https://www.gnu.org/licenses/gpl-3.0.html, and the file LICENSE "
    "that comes with the source code.\n\n"
    "Quillnode is built with the following components, each under its own licence.\n\n"
    "Qt 6\n"
    "Copyright \u00a9 The Qt Company Ltd. and other contributors.\n"
    "Used under the GNU Lesser General Public License, version 3 (LGPL-3.0). The full text: "
    "https://www.gnu.org/licenses/lgpl-3.0.html; on Debian also "
    "/usr/share/doc/libqt6core6/copyright. Qt's source code is available from "
    "https://download.qt.io/.\n\n"
    "QScintilla\n"
    "Copyright \u00a9 Riverbank Computing Limited.\n"
    "Used under the GNU General Public License, version 3 (GPL-3.0). The full text: "
    "https://www.gnu.org/licenses/gpl-3.0.html; on Debian also "
    "/usr/share/doc/libqscintilla2-qt6-15/copyright. QScintilla contains Scintilla, "
    "copyright \u00a9 Neil Hodgson, under its own permissive licence, which the same file "
    "gives.\n\n"
    "ICU (International Components for Unicode)\n"
    "Copyright \u00a9 Unicode, Inc. and others.\n"
    "Used under the Unicode licence, a permissive licence. The full text: "
    "https://www.unicode.org/license.txt; on Debian also /usr/share/doc/libicu72/copyright.\n";

// Creates a child label of `parent`, so Qt deletes it with the dialog; the object name lets
// findChild and style sheets address it.
QLabel* newLabel(const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    return label;
}

} // namespace

// The flags ask only for a title, a system menu and a close button, plus a fixed-size frame on
// Windows, so the window offers no minimise or maximise. Each child gets this dialog as its parent
// and is freed with it.
TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      Image(newLabel(QStringLiteral("Image"), this)),
      lblAppName(newLabel(QStringLiteral("lblAppName"), this)),
      lblInfo(newLabel(QStringLiteral("lblInfo"), this)),
      lblCopyright(newLabel(QStringLiteral("lblCopyright"), this)),
      lblUrl(newLabel(QStringLiteral("lblUrl"), this)),
      lblBuildTimestamp(newLabel(QStringLiteral("lblBuildTimestamp"), this)),
      lblBuildType(newLabel(QStringLiteral("lblBuildType"), this)),
      memoLicenses(new QPlainTextEdit(this)), btnOk(new QPushButton(tr("OK"), this)) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(tr("About"));
    setModal(true);
    // Fixed in both directions, so neither the user nor the layout can resize the box.
    setFixedSize(544, 364);

    Image->setFixedSize(kEmblemSize, kEmblemSize);
    Image->setPixmap(ProgramIcon().pixmap(kEmblemSize, kEmblemSize));
    // Copies the label's own font before changing it, so the family and size stay as inherited and
    // only the weight changes.
    QFont bold = lblAppName->font();
    bold.setBold(true);
    lblAppName->setFont(bold);

    QFont underlined = lblUrl->font();
    underlined.setUnderline(true);
    lblUrl->setFont(underlined);
    // QLabel draws its text in the WindowText role, so recolouring that role in a copy of the
    // palette makes only this label blue.
    QPalette blue = lblUrl->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    lblUrl->setPalette(blue);
    lblUrl->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal; the filter routes the label's events through eventFilter,
    // which opens the address.
    lblUrl->installEventFilter(this);

    memoLicenses->setObjectName(QStringLiteral("memoLicenses"));
    memoLicenses->setReadOnly(true);
    // With the bar always present, the text area never changes width, so the wrapped lines do not
    // reflow when the text outgrows the box.
    memoLicenses->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoLicenses->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    // The box handles Escape before its controls do, so the licence text cannot keep it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QDialog::reject);

    auto* labels = new QVBoxLayout;
    labels->setSpacing(2);
    // AlignLeft keeps each label only as wide as its text, so the pointing cursor and the click on
    // lblUrl cover the address and not the whole row.
    for (QLabel* label :
         {lblAppName, lblInfo, lblCopyright, lblUrl, lblBuildTimestamp, lblBuildType}) {
        labels->addWidget(label, 0, Qt::AlignLeft);
    }
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    // AlignTop keeps the emblem level with the first label instead of centring it on the column.
    top->addWidget(Image, 0, Qt::AlignTop);
    // Stretch 1 gives the label column all the spare width beside the fixed-size emblem.
    top->addLayout(labels, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnOk);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(top);
    // The licence box takes all the spare height between the top row and the button row.
    layout->addWidget(memoLicenses, 1);
    layout->addLayout(bottom);

    // Runs after every label exists and sits in the layout, since it only fills in their texts.
    FormCreate();
}

void TfrmAbout::FormCreate() {
    // Read once here; the texts are not refreshed later.
    const TVersionInfo versionInfo;
    lblAppName->setText(QStringLiteral("Quillnode ") +
                        ToQString(VersionText(versionInfo.FixedInfo())));
    lblInfo->setText(tr("JSON editor"));
    lblCopyright->setText(QStringLiteral("\u00a9 2026 The Quillnode developers"));
    // The shown text is also the address lblUrlClick opens, so changing it changes both.
    lblUrl->setText(QStringLiteral("https://quillnode.org"));
    lblBuildTimestamp->setText(ToQString(BuildTimestampText()));
    lblBuildType->setText(ToQString(BuildTypeText()));
    memoLicenses->setPlainText(QString::fromUtf8(kLicenses));
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
    // Only a left-button release on lblUrl counts; the cast holds because release events are
    // QMouseEvent. Returning true keeps the label from seeing the event, and every other event
    // goes to the base filter.
    if (watched == lblUrl && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        lblUrlClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmAbout::lblUrlClick() {
    // The label's text is parsed as the URL and passed to the desktop's handler for it.
    QDesktopServices::openUrl(QUrl(lblUrl->text()));
}

} // namespace qn
