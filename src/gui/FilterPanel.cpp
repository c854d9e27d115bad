// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FilterPanel.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

#include "diagnostics/Log.h"
#include "gui/QtPorts.h"

namespace qn {
namespace {

// The widest count caption we expect; sizing the label for it keeps the first row from
// shifting while the count changes.
constexpr const char* kWidestNodesCount = "Nodes: 99999999 of 99999999";

// The object name given to each widget equals the name of the field that holds it, for example
// "chbFilterString".
QCheckBox* makeCheckBox(QWidget* parent, const char* name, const char* text, bool checked) {
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(QString::fromUtf8(name));
    box->setChecked(checked);
    return box;
}

QLabel* makeLabel(QWidget* parent, const char* name, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromUtf8(name));
    return label;
}

void setIfDifferent(QCheckBox* box, bool checked) {
    if (box->isChecked() != checked) {
        box->setChecked(checked);
    }
}

} // namespace

// Both build helpers reach the QVBoxLayout made here through layout(), so it must be installed
// before they run. The final stretch keeps the rows at the top when the panel is taller than they
// need.
FilterPanel::FilterPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnlBottom"));
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(4, 3, 4, 3);
    rows->setSpacing(3);
    buildFirstRow();
    buildLowerRows();
    rows->addStretch(1);

    // The tab order follows the reading order: the filter text, the More button, the two options,
    // the search-for list, then the type boxes from left to right.
    setTabOrder(m_edFilter, m_btnFilterMore);
    setTabOrder(m_btnFilterMore, m_chbFilterCaseSensitive);
    setTabOrder(m_chbFilterCaseSensitive, m_chbFilterWholeText);
    setTabOrder(m_chbFilterWholeText, m_cbFilterSearchFor);
    setTabOrder(m_cbFilterSearchFor, m_chbFilterString);
    setTabOrder(m_chbFilterString, m_chbFilterNumbers);
    setTabOrder(m_chbFilterNumbers, m_chbFilterBool);
    setTabOrder(m_chbFilterBool, m_chbFilterObject);
    setTabOrder(m_chbFilterObject, m_chbFilterArray);
    setTabOrder(m_chbFilterArray, m_chbFilterNull);

    connectChanges();
    // This handler is guarded like raiseChange: a failure of the caller's handler is logged and
    // goes no further.
    connect(m_btnFilterMore, &QPushButton::clicked, this, [this] {
        try {
            if (m_onMoreClick) {
                m_onMoreClick();
            }
        } catch (...) {
            Log("Filter panel: the More button's handler failed");
        }
    });
    // This must come after buildLowerRows, because SetPanelHeight shows or hides m_lowerRows.
    SetPanelHeight(kFullHeight);
}

// The static_cast assumes the layout the constructor installed is a QVBoxLayout.
void FilterPanel::buildFirstRow() {
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    m_lblFilter = makeLabel(this, "lblFilter", "Filter");
    m_edFilter = new QLineEdit(this);
    m_edFilter->setObjectName(QStringLiteral("edFilter"));
    m_btnFilterMore = new QPushButton(QStringLiteral("More..."), this);
    m_btnFilterMore->setObjectName(QStringLiteral("btnFilterMore"));
    m_lblNodesCount = makeLabel(this, "lblNodesCount", "Nodes: 0");
    // The width depends on the label's font, so changeEvent computes it again when the font or
    // style changes.
    sizeNodesCountLabel();
    row->addWidget(m_lblFilter);
    row->addWidget(m_edFilter, 1);
    row->addWidget(m_btnFilterMore);
    row->addWidget(m_lblNodesCount);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

// All lower rows live in one child widget, so SetPanelHeight can hide them with a single
// setVisible call. The grid has three rows: the options spanning both columns, the search-for
// label and list, then the type label and boxes. Only column 1 stretches.
void FilterPanel::buildLowerRows() {
    m_lowerRows = new QWidget(this);
    m_lowerRows->setObjectName(QStringLiteral("pnlFilterMore"));
    auto* grid = new QGridLayout(m_lowerRows);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(3);
    grid->setHorizontalSpacing(6);

    m_chbFilterCaseSensitive =
        makeCheckBox(m_lowerRows, "chbFilterCaseSensitive", "case sensitive", false);
    m_chbFilterWholeText = makeCheckBox(m_lowerRows, "chbFilterWholeText", "whole text", false);
    auto* options = new QHBoxLayout();
    options->addWidget(m_chbFilterCaseSensitive);
    options->addWidget(m_chbFilterWholeText);
    options->addStretch(1);
    grid->addLayout(options, 0, 0, 1, 2);

    m_lblFilterSearchFor = makeLabel(m_lowerRows, "lblFilterSearchFor", "Search for");
    m_cbFilterSearchFor = new QComboBox(m_lowerRows);
    m_cbFilterSearchFor->setObjectName(QStringLiteral("cbFilterSearchFor"));
    // The order of the entries fixes the indexes Controls reports: 0 names and values, 1 names
    // only, 2 values only, matching TJsonEditorFilter::searchFor.
    m_cbFilterSearchFor->addItems({QStringLiteral("node names and values"),
                                   QStringLiteral("node names only"),
                                   QStringLiteral("node values only")});
    m_cbFilterSearchFor->setCurrentIndex(0);
    grid->addWidget(m_lblFilterSearchFor, 1, 0);
    grid->addWidget(m_cbFilterSearchFor, 1, 1, Qt::AlignLeft);

    m_lblFilterNodeTypes = makeLabel(m_lowerRows, "lblFilterNodeTypes", "Node types");
    m_chbFilterString = makeCheckBox(m_lowerRows, "chbFilterString", "string", true);
    m_chbFilterNumbers = makeCheckBox(m_lowerRows, "chbFilterNumbers", "numbers", true);
    m_chbFilterBool = makeCheckBox(m_lowerRows, "chbFilterBool", "bool", true);
    m_chbFilterObject = makeCheckBox(m_lowerRows, "chbFilterObject", "object", true);
    m_chbFilterArray = makeCheckBox(m_lowerRows, "chbFilterArray", "array", true);
    m_chbFilterNull = makeCheckBox(m_lowerRows, "chbFilterNull", "null", true);
    auto* types = new QHBoxLayout();
    for (QCheckBox* box : {m_chbFilterString, m_chbFilterNumbers, m_chbFilterBool,
                           m_chbFilterObject, m_chbFilterArray, m_chbFilterNull}) {
        types->addWidget(box);
    }
    types->addStretch(1);
    grid->addWidget(m_lblFilterNodeTypes, 2, 0);
    grid->addLayout(types, 2, 1);
    grid->setColumnStretch(1, 1);

    static_cast<QVBoxLayout*>(layout())->addWidget(m_lowerRows);
}

// One handler covers typing, the list and all eight boxes. Because SetControls also triggers these
// signals, one SetControls call can raise several changes, one for each control it alters.
void FilterPanel::connectChanges() {
    // These signals fire for programmatic changes too, and only when the value changes.
    connect(m_edFilter, &QLineEdit::textChanged, this, [this] { raiseChange(); });
    connect(m_cbFilterSearchFor, &QComboBox::currentIndexChanged, this, [this] { raiseChange(); });
    for (QCheckBox* box :
         {m_chbFilterCaseSensitive, m_chbFilterWholeText, m_chbFilterString, m_chbFilterNumbers,
          m_chbFilterBool, m_chbFilterObject, m_chbFilterArray, m_chbFilterNull}) {
        connect(box, &QCheckBox::toggled, this, [this] { raiseChange(); });
    }
}

// With no handler set, nothing happens. A failing handler is logged and swallowed, so the panel
// keeps working.
void FilterPanel::raiseChange() {
    // The handler is the core's; nothing may escape into Qt's event loop.
    try {
        if (m_onChange) {
            m_onChange();
        }
    } catch (...) {
        Log("Filter panel: the change handler failed");
    }
}

// The width is measured with the label's own current font, so a font change needs a new
// measurement.
void FilterPanel::sizeNodesCountLabel() {
    const QFontMetrics metrics(m_lblNodesCount->font());
    m_lblNodesCount->setMinimumWidth(
        metrics.horizontalAdvance(QString::fromUtf8(kWidestNodesCount)));
}

// The base class runs first, so the measurement below already sees the new font.
void FilterPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        sizeNodesCountLabel();
    }
}

// The result is a plain copy of the widgets' states. The search-for index is the list's
// currentIndex, which Qt gives as -1 when no entry is selected.
TFilterControls FilterPanel::Controls() const {
    TFilterControls controls;
    controls.edFilter = ToStdString(m_edFilter->text());
    controls.chbFilterCaseSensitive = m_chbFilterCaseSensitive->isChecked();
    controls.chbFilterWholeText = m_chbFilterWholeText->isChecked();
    controls.cbFilterSearchFor = m_cbFilterSearchFor->currentIndex();
    controls.chbFilterString = m_chbFilterString->isChecked();
    controls.chbFilterNumbers = m_chbFilterNumbers->isChecked();
    controls.chbFilterBool = m_chbFilterBool->isChecked();
    controls.chbFilterObject = m_chbFilterObject->isChecked();
    controls.chbFilterArray = m_chbFilterArray->isChecked();
    controls.chbFilterNull = m_chbFilterNull->isChecked();
    return controls;
}

// Each control is written only when its value differs, so a record equal to the panel's state
// changes nothing. Controls that do differ are set in this order, each through its own signal.
void FilterPanel::SetControls(const TFilterControls& controls) {
    const QString text = ToQString(controls.edFilter);
    if (m_edFilter->text() != text) {
        m_edFilter->setText(text);
    }
    setIfDifferent(m_chbFilterCaseSensitive, controls.chbFilterCaseSensitive);
    setIfDifferent(m_chbFilterWholeText, controls.chbFilterWholeText);
    // An index the list does not have would leave it with no entry selected.
    const int index = controls.cbFilterSearchFor;
    if (index >= 0 && index < m_cbFilterSearchFor->count() &&
        m_cbFilterSearchFor->currentIndex() != index) {
        m_cbFilterSearchFor->setCurrentIndex(index);
    }
    setIfDifferent(m_chbFilterString, controls.chbFilterString);
    setIfDifferent(m_chbFilterNumbers, controls.chbFilterNumbers);
    setIfDifferent(m_chbFilterBool, controls.chbFilterBool);
    setIfDifferent(m_chbFilterObject, controls.chbFilterObject);
    setIfDifferent(m_chbFilterArray, controls.chbFilterArray);
    setIfDifferent(m_chbFilterNull, controls.chbFilterNull);
}

std::string FilterPanel::FilterCaption() const {
    return ToStdString(m_lblFilter->text());
}

void FilterPanel::SetFilterCaption(std::string_view caption) {
    m_lblFilter->setText(ToQString(caption));
    // The caller may keep the GUI thread busy next, so the posted relayout would come too
    // late: a longer caption would be painted clipped to the old width.
    layout()->activate();
    m_lblFilter->repaint();
}

void FilterPanel::SetNodesCountCaption(std::string_view caption) {
    m_lblNodesCount->setText(ToQString(caption));
}

// The bold state is read back from the button's font as SetMoreButton set it; no separate flag is
// kept.
bool FilterPanel::MoreButtonBold() const {
    return m_btnFilterMore->font().bold();
}

void FilterPanel::SetMoreButton(std::string_view caption, bool bold) {
    m_btnFilterMore->setText(ToQString(caption));
    // The button's current font is copied and only its weight is changed, so the family and size
    // stay as they are.
    QFont font = m_btnFilterMore->font();
    font.setBold(bold);
    m_btnFilterMore->setFont(font);
}

// m_height keeps the value as given, while the fixed height is clamped at 0. For example, -5 gives
// a fixed height of 0. The lower rows show only from kFullHeight up; any smaller height shows the
// first row alone.
void FilterPanel::SetPanelHeight(int height) {
    m_height = height;
    setFixedHeight(std::max(height, 0));
    m_lowerRows->setVisible(height >= kFullHeight);
}

// Each call replaces the handler rather than adding one. An empty function turns the callback off,
// because raiseChange tests it before calling.
void FilterPanel::SetOnChange(std::function<void()> handler) {
    m_onChange = std::move(handler);
}

void FilterPanel::SetOnMoreClick(std::function<void()> handler) {
    m_onMoreClick = std::move(handler);
}

} // namespace qn
