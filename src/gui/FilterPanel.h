// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

#include "platform/Ports.h"

class QCheckBox;
class QComboBox;
class QEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qn {

/// The filter panel below a document's tree: a first row with the filter text, the
/// "More..." button and the node count, and lower rows with the options and node types
/// that show only while the panel is at its full height. Controls are children of the panel.
class FilterPanel final : public QWidget, public IFilterPanel {
    Q_OBJECT

public:
    /// Height with every row shown; anything lower shows the first row only.
    static constexpr int kFullHeight = 115;

    explicit FilterPanel(QWidget* parent = nullptr);

    [[nodiscard]] TFilterControls Controls() const override;
    /// Writes only the controls whose value differs, so each of those raises one change.
    void SetControls(const TFilterControls& controls) override;
    [[nodiscard]] std::string FilterCaption() const override;
    /// Lays the first row out and repaints the label before returning, so the caption shows
    /// even while the GUI thread stays busy afterwards.
    void SetFilterCaption(std::string_view caption) override;
    void SetNodesCountCaption(std::string_view caption) override;
    [[nodiscard]] bool MoreButtonBold() const override;
    void SetMoreButton(std::string_view caption, bool bold) override;
    [[nodiscard]] int PanelHeight() const override { return m_height; }
    /// Fixes the widget's height; below kFullHeight the lower rows are hidden.
    void SetPanelHeight(int height) override;

    /// Exceptions thrown by the handler stay inside the panel.
    void SetOnChange(std::function<void()> handler) override;
    /// Run when "More..." is clicked. One handler; exceptions stay inside the panel.
    void SetOnMoreClick(std::function<void()> handler);

    /// The filter text box, for the document view's focus handling.
    [[nodiscard]] QLineEdit* FilterEdit() const { return m_edFilter; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildFirstRow();
    void buildLowerRows();
    void connectChanges();
    void sizeNodesCountLabel();
    void raiseChange();

    QLabel* m_lblFilter = nullptr;
    QLineEdit* m_edFilter = nullptr;
    QPushButton* m_btnFilterMore = nullptr;
    QLabel* m_lblNodesCount = nullptr;
    QWidget* m_lowerRows = nullptr;
    QCheckBox* m_chbFilterCaseSensitive = nullptr;
    QCheckBox* m_chbFilterWholeText = nullptr;
    QLabel* m_lblFilterSearchFor = nullptr;
    QComboBox* m_cbFilterSearchFor = nullptr;
    QLabel* m_lblFilterNodeTypes = nullptr;
    QCheckBox* m_chbFilterString = nullptr;
    QCheckBox* m_chbFilterNumbers = nullptr;
    QCheckBox* m_chbFilterBool = nullptr;
    QCheckBox* m_chbFilterObject = nullptr;
    QCheckBox* m_chbFilterArray = nullptr;
    QCheckBox* m_chbFilterNull = nullptr;

    int m_height = kFullHeight;
    std::function<void()> m_onChange;
    std::function<void()> m_onMoreClick;
};

} // namespace qn
