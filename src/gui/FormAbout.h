// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qn {

/// The About box: program name and version, build time and type, the web page and the
/// licence notices. Its texts are set once, at creation; show it with exec().
class TfrmAbout final : public QDialog {
    Q_OBJECT
public:
    /// A hidden box, centred on `parent` when shown.
    explicit TfrmAbout(QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void lblUrlClick();

    QLabel* Image;
    QLabel* lblAppName;
    QLabel* lblInfo;
    QLabel* lblCopyright;
    QLabel* lblUrl;
    QLabel* lblBuildTimestamp;
    QLabel* lblBuildType;
    QPlainTextEdit* memoLicenses;
    QPushButton* btnOk;
};

} // namespace qn
