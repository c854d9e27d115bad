// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FormSettings.h"

#include <iterator>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "gui/QtPorts.h"

namespace qn {
namespace {

// The smallest client size of the dialog; the constructor widens it to the layout's minimum when
// the texts need more room.
constexpr QSize kClientSize(740, 384);
// Fixed width of the category list on the left.
constexpr int kCategoryListWidth = 136;
// Fixed height of the panel that holds OK and Cancel.
constexpr int kBottomPanelHeight = 40;
// Shared by the number boxes and the editable node count box, so they line up in width.
constexpr int kNumberBoxWidth = 80;

// Controls() stores a combo box's index, so the order of each list must match the meaning the
// settings logic gives each index.
constexpr const char* kOutputFormatItems[] = {QT_TR_NOOP("formatted"), QT_TR_NOOP("compact"),
                                              QT_TR_NOOP("as in the file")};
constexpr const char* kPathFormatItems[] = {QT_TR_NOOP("JSONPath - dot notation"),
                                            QT_TR_NOOP("JSONPath - bracket notation"),
                                            QT_TR_NOOP("JsonCpp expression")};
constexpr const char* kEnterHandlingItems[] = {
    QT_TR_NOOP("[Enter] to end editing, [Ctrl+Enter] for newline"),
    QT_TR_NOOP("[Enter] for newline, [Ctrl+Enter] to end editing")};
constexpr const char* kCtrlVActionItems[] = {QT_TR_NOOP("paste as child"),
                                             QT_TR_NOOP("paste as sibling")};
constexpr const char* kLevelsItems[] = {
    QT_TR_NOOP("1 level (root)"), QT_TR_NOOP("up to 2 levels"), QT_TR_NOOP("up to 3 levels"),
    QT_TR_NOOP("up to 4 levels"), QT_TR_NOOP("up to 5 levels"), QT_TR_NOOP("up to 6 levels"),
    QT_TR_NOOP("up to 7 levels"), QT_TR_NOOP("up to 8 levels"), QT_TR_NOOP("up to 9 levels"),
    QT_TR_NOOP("up to 10 levels")};
// Offered counts only; the box that shows them is editable, and its text, not its index, is
// stored.
constexpr const char* kNodesItems[] = {"10",  "20",  "30",   "40",   "50",  "100",
                                       "200", "500", "1000", "2000", "5000"};

// Each list must have exactly as many entries as the constant it is checked against; adding or
// dropping an item without changing that count stops the build.
static_assert(std::size(kOutputFormatItems) == kOutputFormatEntries);
static_assert(std::size(kPathFormatItems) == kPathFormatEntries);
static_assert(std::size(kEnterHandlingItems) == kEnterHandlingEntries);
static_assert(std::size(kCtrlVActionItems) == kCtrlVActionEntries);
static_assert(std::size(kLevelsItems) == kAutoExpandLevelsEntries);

// Sets the object name and returns the same pointer, so a widget is created, named and stored in
// one expression; names are read as Latin-1.
template <typename T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// N is taken from the array, so no count is passed. The context string is the one tr() uses inside
// TfrmSettings, so the texts marked with QT_TR_NOOP are looked up among this dialog's
// translations.
template <std::size_t N>
QComboBox* DropDownList(QWidget* parent, const char* name, const char* const (&items)[N]) {
    auto* list = Named(new QComboBox(parent), name);
    for (const char* item : items) {
        list->addItem(QCoreApplication::translate("qn::TfrmSettings", item));
    }
    // Each list is as wide as its longest item; the layouts align it left, so it is not stretched.
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return list;
}

// No validator is set, so whatever is typed reaches Controls() as text.
QLineEdit* NumberBox(QWidget* parent, const char* name) {
    auto* box = Named(new QLineEdit(parent), name);
    box->setFixedWidth(kNumberBoxWidth);
    return box;
}

} // namespace

// Keeps a reference to `settings`, which must therefore outlive the dialog; Execute reads it and
// writes to it.
TfrmSettings::TfrmSettings(TAppSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings), tree(Named(new QListWidget(this), "tree")),
      pages(Named(new QStackedWidget(this), "pages")) {
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(tr("Settings"));
    // With CustomizeWindowHint only the listed hints apply, so the title bar carries just the
    // close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    // Built in the order of the focus chain: category list, page controls, buttons.
    tsGeneral = buildGeneralPage();
    tsJson = buildJsonPage();
    tsTree = buildTreePage();
    pnlBottom = Named(new QWidget(this), "pnlBottom");
    btnOk = Named(new QPushButton(tr("OK"), pnlBottom), "btnOk");
    btnCancel = Named(new QPushButton(tr("Cancel"), pnlBottom), "btnCancel");

    tree->setFixedWidth(kCategoryListWidth);
    // The categories are fixed page names: there is no in-place editing, and a single selected row
    // selects a single page.
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The stack order equals the row order FormCreate gives the list, which treeSelectionChanged
    // relies on to map a row to a page.
    pages->addWidget(tsGeneral);
    pages->addWidget(tsJson);
    pages->addWidget(tsTree);

    // Enter in any control on a page triggers OK.
    btnOk->setDefault(true);
    pnlBottom->setFixedHeight(kBottomPanelHeight);
    auto* buttons = new QHBoxLayout(pnlBottom);
    buttons->setContentsMargins(8, 0, 8, 0);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    // The category list keeps its fixed width, and the page stack takes all the rest.
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(tree);
    body->addWidget(pages, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(body, 1);
    layout->addWidget(pnlBottom);
    // A larger font than the size was drawn for must not clip the texts.
    setFixedSize(kClientSize.expandedTo(minimumSizeHint()));

    // Clicking a category, or moving to it with the arrow keys, switches the page.
    connect(tree, &QListWidget::currentRowChanged, this, &TfrmSettings::treeSelectionChanged);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Needs the pages and all their controls, so it comes last.
    FormCreate();
}

QWidget* TfrmSettings::buildGeneralPage() {
    auto* page = Named(new QWidget(this), "tsGeneral");
    // The page title is not shown as a window title; FormCreate uses it as the page's entry in the
    // category list.
    page->setWindowTitle(tr("General"));
    chbGeneralLoadLastFilesOnStartup = Named(new QCheckBox(tr("Load last files on startup"), page),
                                             "chbGeneralLoadLastFilesOnStartup");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(chbGeneralLoadLastFilesOnStartup);
    layout->addStretch();
    return page;
}

QWidget* TfrmSettings::buildJsonPage() {
    auto* page = Named(new QWidget(this), "tsJson");
    page->setWindowTitle(tr("JSON"));
    lblJsonOutputFormat = Named(new QLabel(tr("Output format"), page), "lblJsonOutputFormat");
    cbJsonOutputFormat = DropDownList(page, "cbJsonOutputFormat", kOutputFormatItems);
    cbJsonOutputFormat->setToolTip(
        tr("\"as in the file\" saves a document from a file in the file's own layout, "
           "numbers and escapes; new documents are formatted"));
    lblJsonOutputFormat->setBuddy(cbJsonOutputFormat);
    lblJsonPathFormat =
        Named(new QLabel(tr("Format used for JSON path"), page), "lblJsonPathFormat");
    cbJsonPathFormat = DropDownList(page, "cbJsonPathFormat", kPathFormatItems);
    lblJsonPathFormat->setBuddy(cbJsonPathFormat);

    // Column 1 takes the spare width and the empty row 2 takes the spare height, so the two rows
    // stay at the top.
    auto* layout = new QGridLayout(page);
    layout->addWidget(lblJsonOutputFormat, 0, 0);
    layout->addWidget(cbJsonOutputFormat, 0, 1, Qt::AlignLeft);
    layout->addWidget(lblJsonPathFormat, 1, 0);
    layout->addWidget(cbJsonPathFormat, 1, 1, Qt::AlignLeft);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(2, 1);
    return page;
}

QWidget* TfrmSettings::buildTreePage() {
    auto* page = Named(new QWidget(this), "tsTree");
    page->setWindowTitle(tr("Tree"));
    auto* layout = new QGridLayout(page);
    layout->setVerticalSpacing(4);
    int row = 0;
    // Puts a label and its box on the current row and then advances `row`, so the order of the
    // calls below is the order of the rows; `row` is captured by reference and shared with
    // addWide.
    const auto addPair = [&](QLabel* label, QWidget* box) {
        label->setBuddy(box);
        layout->addWidget(label, row, 0);
        layout->addWidget(box, row++, 1, Qt::AlignLeft);
    };
    // A control that spans both columns on a row of its own.
    const auto addWide = [&](QWidget* widget) { layout->addWidget(widget, row++, 0, 1, 2); };

    // This page does not check the range given in the label; the box's text is stored as typed.
    lblTreeEditDelay = Named(new QLabel(tr("Node edit delay when clicked (50 ... 2000 ms)"), page),
                             "lblTreeEditDelay");
    edTreeEditDelay = NumberBox(page, "edTreeEditDelay");
    addPair(lblTreeEditDelay, edTreeEditDelay);
    chbMultilineStringValueEditor =
        Named(new QCheckBox(tr("use multiline editor for string value editing"), page),
              "chbMultilineStringValueEditor");
    addWide(chbMultilineStringValueEditor);
    chbMultilineStringNameEditor =
        Named(new QCheckBox(tr("use multiline editor for node names"), page),
              "chbMultilineStringNameEditor");
    addWide(chbMultilineStringNameEditor);
    lblTreeMultilineStringEnterHandling =
        Named(new QLabel(tr("[Enter] handling for multiline string editing"), page),
              "lblTreeMultilineStringEnterHandling");
    cbTreeMultilineStringEnterHandling =
        DropDownList(page, "cbTreeMultilineStringEnterHandling", kEnterHandlingItems);
    addPair(lblTreeMultilineStringEnterHandling, cbTreeMultilineStringEnterHandling);
    chbTreeAutosizeValueColumn =
        Named(new QCheckBox(tr("Autosize node value column"), page), "chbTreeAutosizeValueColumn");
    addWide(chbTreeAutosizeValueColumn);
    lblTreeDefaultNameColumnWidth = Named(new QLabel(tr("Default node name column width"), page),
                                          "lblTreeDefaultNameColumnWidth");
    edTreeDefaultNameColumnWidth = NumberBox(page, "edTreeDefaultNameColumnWidth");
    addPair(lblTreeDefaultNameColumnWidth, edTreeDefaultNameColumnWidth);
    lblTreeDefaultTypeColumnWidth = Named(new QLabel(tr("Default node type column width"), page),
                                          "lblTreeDefaultTypeColumnWidth");
    edTreeDefaultTypeColumnWidth = NumberBox(page, "edTreeDefaultTypeColumnWidth");
    addPair(lblTreeDefaultTypeColumnWidth, edTreeDefaultTypeColumnWidth);
    lblTreeCtrlVAction = Named(new QLabel(tr("Ctrl+V action"), page), "lblTreeCtrlVAction");
    cbTreeCtrlVAction = DropDownList(page, "cbTreeCtrlVAction", kCtrlVActionItems);
    addPair(lblTreeCtrlVAction, cbTreeCtrlVAction);

    // One sentence with the two boxes in its gaps.
    lblAutoTreeExpand =
        Named(new QLabel(tr("Automatically expand on load"), page), "lblAutoTreeExpand");
    // The level count is stored by index, e.g. index 2 for "up to 3 levels".
    cbTreeAutoExpandLevelsCount = DropDownList(page, "cbTreeAutoExpandLevelsCount", kLevelsItems);
    lblAutoTreeExpandUpTo = Named(new QLabel(tr(", up to"), page), "lblAutoTreeExpandUpTo");
    // The node count is stored as the text of this editable box, so a value outside the list is
    // kept as typed.
    cbTreeAutoExpandNodesCount = DropDownList(page, "cbTreeAutoExpandNodesCount", kNodesItems);
    cbTreeAutoExpandNodesCount->setEditable(true);
    // A typed count is used as it is; it does not join the offered counts.
    cbTreeAutoExpandNodesCount->setInsertPolicy(QComboBox::NoInsert);
    cbTreeAutoExpandNodesCount->setFixedWidth(kNumberBoxWidth);
    lblAutoTreeExpandNodes =
        Named(new QLabel(tr("nodes total shown"), page), "lblAutoTreeExpandNodes");
    // Each label of the sentence moves the focus to the box that follows it.
    lblAutoTreeExpand->setBuddy(cbTreeAutoExpandLevelsCount);
    lblAutoTreeExpandUpTo->setBuddy(cbTreeAutoExpandNodesCount);
    auto* sentence = new QHBoxLayout;
    sentence->setSpacing(6);
    sentence->addWidget(lblAutoTreeExpand);
    sentence->addWidget(cbTreeAutoExpandLevelsCount);
    sentence->addWidget(lblAutoTreeExpandUpTo);
    sentence->addWidget(cbTreeAutoExpandNodesCount);
    sentence->addWidget(lblAutoTreeExpandNodes);
    sentence->addStretch();
    // The whole sentence takes one row across both columns.
    layout->addLayout(sentence, row++, 0, 1, 2);

    chbTreeNamedObjectCopy =
        Named(new QCheckBox(tr("named object copy (compatible also with Marrowbox)"), page),
              "chbTreeNamedObjectCopy");
    addWide(chbTreeNamedObjectCopy);
    lblTreeNamedObjectCopyInfo =
        Named(new QLabel(tr("Checked: keep node name wrapping it in object in clipboard. "
                            "Otherwise node name would not be preserved\n"
                            "when pasting back, but clipboard would always contain plain JSON "
                            "for better interoperability with other applications."),
                         page),
              "lblTreeNamedObjectCopyInfo");
    addWide(lblTreeNamedObjectCopyInfo);

    layout->setColumnStretch(1, 1);
    // An empty, stretching row after the last control keeps the rows packed at the top.
    layout->setRowStretch(row, 1);
    return page;
}

// The list entries are made from the page titles in stack order, one per page; they can be
// selected but not edited or checked.
void TfrmSettings::FormCreate() {
    pages->setCurrentWidget(tsGeneral);
    for (int index = 0; index < pages->count(); ++index) {
        auto* item = new QListWidgetItem(pages->widget(index)->windowTitle(), tree);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    // Selecting row 0 fires currentRowChanged, which shows page 0, the same page set above.
    tree->setCurrentRow(0);

    // The design-time values, in force until the first opening fills the controls.
    setControls(TSettingsDialogControls());
}

// `row` is -1 when the list has no current row.
void TfrmSettings::treeSelectionChanged(int row) {
    // Rows are in page order; losing the current row keeps the page shown.
    if (row >= 0 && row < pages->count()) {
        pages->setCurrentIndex(row);
    }
}

// The controls are filled from the settings before each opening, and the dialog is centred; only
// OK writes the values back. After Cancel the settings are untouched, and the next FormShow
// overwrites the edited controls.
bool TfrmSettings::Execute() {
    FormShow();
    moveToScreenCentre();
    if (exec() != QDialog::Accepted) {
        return false;
    }
    // Runs after exec has returned; the widgets still exist and hold the values as the user left
    // them.
    StoreSettingsDialog(Controls(), m_settings);
    return true;
}

void TfrmSettings::FormShow() {
    // Starts from the controls as they stand, so FillSettingsDialog receives a complete set to
    // update from the settings before it goes back into the widgets.
    TSettingsDialogControls controls = Controls();
    FillSettingsDialog(m_settings, controls);
    setControls(controls);
}

void TfrmSettings::moveToScreenCentre() {
    // Centres on the parent's screen when there is a parent, else on the screen the dialog is on.
    const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : this->screen();
    if (screen == nullptr) {
        return;
    }
    // frameGeometry includes the title bar, so the whole window is centred on the screen's
    // available area, which leaves out panels and task bars.
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

// A snapshot of every control: check states as booleans, list choices as indexes (-1 when none is
// current) and boxes as their unconverted text.
TSettingsDialogControls TfrmSettings::Controls() const {
    TSettingsDialogControls c;
    c.chbGeneralLoadLastFilesOnStartup = chbGeneralLoadLastFilesOnStartup->isChecked();
    c.cbJsonOutputFormat = cbJsonOutputFormat->currentIndex();
    c.cbJsonPathFormat = cbJsonPathFormat->currentIndex();
    c.edTreeEditDelay = ToStdString(edTreeEditDelay->text());
    c.chbMultilineStringValueEditor = chbMultilineStringValueEditor->isChecked();
    c.chbMultilineStringNameEditor = chbMultilineStringNameEditor->isChecked();
    c.cbTreeMultilineStringEnterHandling = cbTreeMultilineStringEnterHandling->currentIndex();
    c.chbTreeAutosizeValueColumn = chbTreeAutosizeValueColumn->isChecked();
    c.edTreeDefaultNameColumnWidth = ToStdString(edTreeDefaultNameColumnWidth->text());
    c.edTreeDefaultTypeColumnWidth = ToStdString(edTreeDefaultTypeColumnWidth->text());
    c.cbTreeCtrlVAction = cbTreeCtrlVAction->currentIndex();
    c.cbTreeAutoExpandLevelsCount = cbTreeAutoExpandLevelsCount->currentIndex();
    // The edit text, which may be a typed count that is not in the list.
    c.cbTreeAutoExpandNodesCount = ToStdString(cbTreeAutoExpandNodesCount->currentText());
    c.chbTreeNamedObjectCopy = chbTreeNamedObjectCopy->isChecked();
    return c;
}

// The inverse of Controls(): each field goes back into the control that Controls() reads it from.
void TfrmSettings::setControls(const TSettingsDialogControls& c) {
    chbGeneralLoadLastFilesOnStartup->setChecked(c.chbGeneralLoadLastFilesOnStartup);
    cbJsonOutputFormat->setCurrentIndex(c.cbJsonOutputFormat);
    cbJsonPathFormat->setCurrentIndex(c.cbJsonPathFormat);
    edTreeEditDelay->setText(ToQString(c.edTreeEditDelay));
    chbMultilineStringValueEditor->setChecked(c.chbMultilineStringValueEditor);
    chbMultilineStringNameEditor->setChecked(c.chbMultilineStringNameEditor);
    cbTreeMultilineStringEnterHandling->setCurrentIndex(c.cbTreeMultilineStringEnterHandling);
    chbTreeAutosizeValueColumn->setChecked(c.chbTreeAutosizeValueColumn);
    edTreeDefaultNameColumnWidth->setText(ToQString(c.edTreeDefaultNameColumnWidth));
    edTreeDefaultTypeColumnWidth->setText(ToQString(c.edTreeDefaultTypeColumnWidth));
    cbTreeCtrlVAction->setCurrentIndex(c.cbTreeCtrlVAction);
    cbTreeAutoExpandLevelsCount->setCurrentIndex(c.cbTreeAutoExpandLevelsCount);
    // setEditText puts the stored text into the edit field, whether or not it is one of the
    // offered counts.
    cbTreeAutoExpandNodesCount->setEditText(ToQString(c.cbTreeAutoExpandNodesCount));
    chbTreeNamedObjectCopy->setChecked(c.chbTreeNamedObjectCopy);
}

} // namespace qn
