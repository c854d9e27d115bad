// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include "settings/Settings.h"
#include "settings/SettingsDialogLogic.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace qn {

/// The settings dialog: a category list on the left picks one page of controls for the
/// general, JSON and tree settings. One instance serves the whole program; the category
/// chosen last is shown again at the next opening.
class TfrmSettings final : public QDialog {
    Q_OBJECT
public:
    /// `settings` is borrowed and must outlive the dialog.
    explicit TfrmSettings(TAppSettings& settings, QWidget* parent = nullptr);

    /// Fills the controls from the settings, shows the dialog modally; on OK stores them
    /// into the settings and returns true; Cancel or the close box returns false and
    /// leaves the settings as they were. Values the dialog refuses are dropped silently.
    bool Execute();

    /// What the controls hold now.
    [[nodiscard]] TSettingsDialogControls Controls() const;

private:
    void FormCreate();
    void FormShow();
    void treeSelectionChanged(int row);
    void setControls(const TSettingsDialogControls& controls);
    void moveToScreenCentre();
    [[nodiscard]] QWidget* buildGeneralPage();
    [[nodiscard]] QWidget* buildJsonPage();
    [[nodiscard]] QWidget* buildTreePage();

    TAppSettings& m_settings;

    QListWidget* tree;
    QStackedWidget* pages;
    QWidget* tsGeneral = nullptr;
    QWidget* tsJson = nullptr;
    QWidget* tsTree = nullptr;
    QWidget* pnlBottom = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    QCheckBox* chbGeneralLoadLastFilesOnStartup = nullptr;

    QLabel* lblJsonOutputFormat = nullptr;
    QComboBox* cbJsonOutputFormat = nullptr;
    QLabel* lblJsonPathFormat = nullptr;
    QComboBox* cbJsonPathFormat = nullptr;

    QLabel* lblTreeEditDelay = nullptr;
    QLineEdit* edTreeEditDelay = nullptr;
    QCheckBox* chbMultilineStringValueEditor = nullptr;
    QCheckBox* chbMultilineStringNameEditor = nullptr;
    QLabel* lblTreeMultilineStringEnterHandling = nullptr;
    QComboBox* cbTreeMultilineStringEnterHandling = nullptr;
    QCheckBox* chbTreeAutosizeValueColumn = nullptr;
    QLabel* lblTreeDefaultNameColumnWidth = nullptr;
    QLineEdit* edTreeDefaultNameColumnWidth = nullptr;
    QLabel* lblTreeDefaultTypeColumnWidth = nullptr;
    QLineEdit* edTreeDefaultTypeColumnWidth = nullptr;
    QLabel* lblTreeCtrlVAction = nullptr;
    QComboBox* cbTreeCtrlVAction = nullptr;
    QLabel* lblAutoTreeExpand = nullptr;
    QComboBox* cbTreeAutoExpandLevelsCount = nullptr;
    QLabel* lblAutoTreeExpandUpTo = nullptr;
    QComboBox* cbTreeAutoExpandNodesCount = nullptr;
    QLabel* lblAutoTreeExpandNodes = nullptr;
    QCheckBox* chbTreeNamedObjectCopy = nullptr;
    QLabel* lblTreeNamedObjectCopyInfo = nullptr;
};

} // namespace qn
