// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FormSettings.h"

#include <functional>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "json/JsonWriter.h"

namespace qn {
namespace {

using test::Child;
using test::WhileOpen;

// Collects a combo box's item texts in order, so a whole list can be compared in one expectation.
QStringList Items(const QComboBox* list) {
    QStringList items;
    for (int index = 0; index < list->count(); ++index) {
        items << list->itemText(index);
    }
    return items;
}

/// Replaces a box's text by typing, as the user does.
void Type(QLineEdit* box, const QString& text) {
    // Emptying the box with select-all and Delete before typing sends key events only, so the box
    // reacts to the input just as it would for a user.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// Writes the general, json and tree groups compactly into one string, one after the other, so two
// states of those groups can be compared for equality in one check.
std::string Dump(const TAppSettings& settings) {
    std::string text;
    WriteCompact(*settings.general.Write(), text);
    WriteCompact(*settings.json.Write(), text);
    WriteCompact(*settings.tree.Write(), text);
    return text;
}

// Clicks the centre of the row's rectangle on the viewport, which receives an item view's mouse
// events; row 0 is General, 1 JSON, 2 Tree.
void ClickCategory(QListWidget* list, int row) {
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

TEST(FormSettings, ShowsItsControlsWithTheirTextsAndDesignTimeValues) {
    TAppSettings settings;
    TfrmSettings dialog(settings);
    // Shown, so the layouts have settled and the geometry read below is the real one.
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Settings");
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "fixed size";
    EXPECT_GE(dialog.width(), 740);
    EXPECT_GE(dialog.height(), 384);

    auto* tree = Child<QListWidget>(dialog, "tree");
    ASSERT_EQ(tree->count(), 3);
    EXPECT_EQ(tree->item(0)->text(), "General");
    EXPECT_EQ(tree->item(1)->text(), "JSON");
    EXPECT_EQ(tree->item(2)->text(), "Tree");
    EXPECT_EQ(tree->width(), 136);
    EXPECT_EQ(tree->x(), 0);
    EXPECT_EQ(Child<QStackedWidget>(dialog, "pages")->currentWidget(),
              Child<QWidget>(dialog, "tsGeneral"));

    auto* pnlBottom = Child<QWidget>(dialog, "pnlBottom");
    EXPECT_EQ(pnlBottom->height(), 40);
    // QRect::bottom() is top + height - 1, so a bottom of height - 1 puts the panel against the
    // dialog's lower edge.
    EXPECT_EQ(pnlBottom->geometry().bottom(), dialog.height() - 1);
    auto* btnOk = Child<QPushButton>(dialog, "btnOk");
    auto* btnCancel = Child<QPushButton>(dialog, "btnCancel");
    EXPECT_EQ(btnOk->text(), "OK");
    EXPECT_EQ(btnCancel->text(), "Cancel");
    EXPECT_LT(btnOk->x(), btnCancel->x()) << "Cancel rightmost";

    // Before Execute loads any settings, every check box shows its design-time state, which is
    // unchecked for all five.
    const std::pair<const char*, const char*> checkBoxes[] = {
        {"chbGeneralLoadLastFilesOnStartup", "Load last files on startup"},
        {"chbMultilineStringValueEditor", "use multiline editor for string value editing"},
        {"chbMultilineStringNameEditor", "use multiline editor for node names"},
        {"chbTreeAutosizeValueColumn", "Autosize node value column"},
        {"chbTreeNamedObjectCopy", "named object copy (compatible also with Marrowbox)"},
    };
    for (const auto& [name, text] : checkBoxes) {
        auto* box = Child<QCheckBox>(dialog, name);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), text);
        EXPECT_FALSE(box->isChecked()) << name;
    }
    const std::pair<const char*, const char*> labels[] = {
        {"lblJsonPathFormat", "Format used for JSON path"},
        {"lblTreeEditDelay", "Node edit delay when clicked (50 ... 2000 ms)"},
        {"lblTreeMultilineStringEnterHandling", "[Enter] handling for multiline string editing"},
        {"lblTreeDefaultNameColumnWidth", "Default node name column width"},
        {"lblTreeDefaultTypeColumnWidth", "Default node type column width"},
        {"lblTreeCtrlVAction", "Ctrl+V action"},
        {"lblTreeNamedObjectCopyInfo",
         "Checked: keep node name wrapping it in object in clipboard. Otherwise node name "
         "would not be preserved\nwhen pasting back, but clipboard would always contain plain "
         "JSON for better interoperability with other applications."},
    };
    for (const auto& [name, text] : labels) {
        auto* label = Child<QLabel>(dialog, name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), text);
    }

    auto* cbJsonPathFormat = Child<QComboBox>(dialog, "cbJsonPathFormat");
    EXPECT_EQ(Items(cbJsonPathFormat),
              QStringList({"JSONPath - dot notation", "JSONPath - bracket notation",
                           "JsonCpp expression"}));
    // An index of -1 means no item is chosen yet, unlike the Enter-handling box below, whose
    // design-time index is 0.
    EXPECT_EQ(cbJsonPathFormat->currentIndex(), -1);
    auto* cbEnter = Child<QComboBox>(dialog, "cbTreeMultilineStringEnterHandling");
    EXPECT_EQ(Items(cbEnter), QStringList({"[Enter] to end editing, [Ctrl+Enter] for newline",
                                           "[Enter] for newline, [Ctrl+Enter] to end editing"}));
    EXPECT_EQ(cbEnter->currentIndex(), 0);
    auto* cbCtrlV = Child<QComboBox>(dialog, "cbTreeCtrlVAction");
    EXPECT_EQ(Items(cbCtrlV), QStringList({"paste as child", "paste as sibling"}));
    EXPECT_EQ(cbCtrlV->currentIndex(), -1);
    // Ten fixed choices; the node-count box that follows is editable, so a number besides its
    // presets can be typed in.
    auto* cbLevels = Child<QComboBox>(dialog, "cbTreeAutoExpandLevelsCount");
    ASSERT_EQ(cbLevels->count(), 10);
    EXPECT_EQ(cbLevels->itemText(0), "1 level (root)");
    EXPECT_EQ(cbLevels->itemText(9), "up to 10 levels");
    EXPECT_FALSE(cbLevels->isEditable());
    EXPECT_EQ(cbLevels->currentText(), "up to 4 levels");
    auto* cbNodes = Child<QComboBox>(dialog, "cbTreeAutoExpandNodesCount");
    EXPECT_EQ(Items(cbNodes), QStringList({"10", "20", "30", "40", "50", "100", "200", "500",
                                           "1000", "2000", "5000"}));
    EXPECT_TRUE(cbNodes->isEditable());
    EXPECT_EQ(cbNodes->currentText(), "100");
    EXPECT_EQ(Child<QLineEdit>(dialog, "edTreeEditDelay")->text(), "400");
    // At design time the column-width box is empty while the edit delay shows 400.
    EXPECT_EQ(Child<QLineEdit>(dialog, "edTreeDefaultNameColumnWidth")->text(), "");
}

TEST(FormSettings, TheAutoExpandSentenceReadsLeftToRightInOneRow) {
    TAppSettings settings;
    TfrmSettings dialog(settings);
    dialog.show();
    // Row 2 brings up the Tree page, so the labels are laid out and visible before their geometry
    // is read.
    ClickCategory(Child<QListWidget>(dialog, "tree"), 2);
    auto* lblStart = Child<QLabel>(dialog, "lblAutoTreeExpand");
    auto* lblUpTo = Child<QLabel>(dialog, "lblAutoTreeExpandUpTo");
    auto* lblEnd = Child<QLabel>(dialog, "lblAutoTreeExpandNodes");
    ASSERT_TRUE(lblStart && lblUpTo && lblEnd);
    EXPECT_EQ(lblStart->text(), "Automatically expand on load");
    EXPECT_EQ(lblUpTo->text(), ", up to");
    EXPECT_EQ(lblEnd->text(), "nodes total shown");
    // The five widgets that make up the sentence, in reading order.
    const QWidget* row[] = {lblStart, Child<QComboBox>(dialog, "cbTreeAutoExpandLevelsCount"),
                            lblUpTo, Child<QComboBox>(dialog, "cbTreeAutoExpandNodesCount"),
                            lblEnd};
    // Starting at 1 compares each widget with its left neighbour: it must begin at or after the
    // neighbour's right edge, sit within 2 pixels of the first widget's vertical centre and end
    // inside its parent.
    for (std::size_t i = 1; i < std::size(row); ++i) {
        SCOPED_TRACE(row[i]->objectName().toStdString());
        EXPECT_GE(row[i]->x(), row[i - 1]->geometry().right()) << "no overlap, in order";
        EXPECT_NEAR(row[i]->geometry().center().y(), row[0]->geometry().center().y(), 2);
        EXPECT_LE(row[i]->geometry().right(), row[i]->parentWidget()->width()) << "not clipped";
    }
}

TEST(FormSettings, TheCategoryListPicksThePageAndKeepsItsChoiceBetweenOpenings) {
    TAppSettings settings;
    TfrmSettings dialog(settings);
    auto* tree = Child<QListWidget>(dialog, "tree");
    auto* pages = Child<QStackedWidget>(dialog, "pages");
    ASSERT_TRUE(tree && pages);
    WhileOpen(dialog, [&] {
        ClickCategory(tree, 2);
        EXPECT_EQ(pages->currentWidget()->objectName(), "tsTree");
        ClickCategory(tree, 1);
        EXPECT_EQ(pages->currentWidget()->objectName(), "tsJson");
        // A click below the last item leaves the page as it is.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          QPoint(10, tree->viewport()->height() - 2));
        EXPECT_EQ(pages->currentWidget()->objectName(), "tsJson");
        Child<QPushButton>(dialog, "btnCancel")->click();
    });
    // Cancel makes Execute return false.
    EXPECT_FALSE(dialog.Execute());

    // A second opening of the same dialog object: the category row and page chosen before are
    // still there.
    WhileOpen(dialog, [&] {
        EXPECT_EQ(tree->currentRow(), 1);
        EXPECT_EQ(pages->currentWidget()->objectName(), "tsJson");
        dialog.reject();
    });
    dialog.Execute();
}

TEST(FormSettings, OkStoresTheControlsAndDropsRefusedValues) {
    TAppSettings settings;
    // Stored values are set before the dialog is built, so the opening has to show them: level 7
    // appears as "up to 7 levels".
    settings.tree.autoExpandLevelsCount = 7;
    settings.tree.defaultNameColumnWidth = 250;
    TfrmSettings dialog(settings);
    WhileOpen(dialog, [&] {
        // The opening shows the stored values.
        EXPECT_EQ(Child<QComboBox>(dialog, "cbTreeAutoExpandLevelsCount")->currentText(),
                  "up to 7 levels");
        // The opening loads the stored settings, so the path format shows index 0 where the
        // design-time index was -1.
        EXPECT_EQ(Child<QComboBox>(dialog, "cbJsonPathFormat")->currentIndex(), 0);
        EXPECT_EQ(Child<QComboBox>(dialog, "cbJsonOutputFormat")->currentText(), "as in the file");

        // 750, 10 and -1 are taken as typed, while "abc" is refused for the name-column width,
        // which keeps its stored 250.
        Type(Child<QLineEdit>(dialog, "edTreeEditDelay"), "750");
        Type(Child<QLineEdit>(dialog, "edTreeDefaultNameColumnWidth"), "abc");
        Type(Child<QLineEdit>(dialog, "edTreeDefaultTypeColumnWidth"), "10");
        Type(Child<QComboBox>(dialog, "cbTreeAutoExpandNodesCount")->lineEdit(), "-1");
        Child<QComboBox>(dialog, "cbTreeCtrlVAction")->setCurrentIndex(1);
        Child<QComboBox>(dialog, "cbJsonPathFormat")->setCurrentIndex(2);
        QTest::mouseClick(Child<QCheckBox>(dialog, "chbTreeNamedObjectCopy"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(settings.tree.editDelay, 750);
    EXPECT_EQ(settings.tree.defaultNameColumnWidth, 250) << "abc is refused";
    EXPECT_EQ(settings.tree.defaultTypeColumnWidth, 10);
    EXPECT_EQ(settings.tree.autoExpandNodesCount, -1);
    EXPECT_EQ(settings.tree.autoExpandLevelsCount, 7);
    EXPECT_EQ(settings.tree.ctrlVAction, 1);
    EXPECT_EQ(settings.json.jsonPathFormat, 2);
    EXPECT_TRUE(settings.tree.namedObjectCopy);
    // No step touched this setting, yet after OK it is still true: the control writes back what it
    // showed at the opening.
    EXPECT_TRUE(settings.tree.multilineStringValueEditor) << "untouched control keeps its value";
}

TEST(FormSettings, CancelAndTheCloseBoxStoreNothingAndTheNextOpeningShowsTheStoredValues) {
    TAppSettings settings;
    // A snapshot taken before any opening; after each way of closing, the three groups must be
    // equal to it.
    const std::string before = Dump(settings);
    TfrmSettings dialog(settings);
    // Three ways out without OK: the Cancel button, the window's close, and Escape.
    const std::function<void()> closers[] = {
        [&] { QTest::mouseClick(Child<QPushButton>(dialog, "btnCancel"), Qt::LeftButton); },
        [&] { dialog.close(); },
        [&] { QTest::keyClick(&dialog, Qt::Key_Escape); },
    };
    for (const auto& closeDialog : closers) {
        WhileOpen(dialog, [&] {
            // Each round starts by checking the stored 400 and the unchecked box, which shows that
            // the previous round's 900 and check mark stayed in neither the settings nor the
            // controls.
            EXPECT_EQ(Child<QLineEdit>(dialog, "edTreeEditDelay")->text(), "400");
            EXPECT_FALSE(Child<QCheckBox>(dialog, "chbGeneralLoadLastFilesOnStartup")->isChecked());
            Type(Child<QLineEdit>(dialog, "edTreeEditDelay"), "900");
            Child<QCheckBox>(dialog, "chbGeneralLoadLastFilesOnStartup")->setChecked(true);
            closeDialog();
        });
        // Execute returns false for all three closers.
        EXPECT_FALSE(dialog.Execute());
        EXPECT_EQ(Dump(settings), before);
    }
}

} // namespace
} // namespace qn
