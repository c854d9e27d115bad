// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormJsonEditor.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagnostics/Log.h"
#include "editor/TextMatch.h"
#include "editor/UpdateBracket.h"
#include "editor/UserLocale.h"

namespace qn {
namespace {

/// Height of the filter panel's lower rows, which "More..." shows and "Less" hides.
constexpr int kFilterPanelRowsHeight = 85;
/// Half the width of the number range the filter text's number matches.
constexpr double kNumberTolerance = 0.001;

/// The hidden and expanded states a filter pass found, two bits a node in walk order, so
/// that a pass cut short can put them back: 7.5 MB for 30 million nodes.
class NodeStateLog {
public:
    explicit NodeStateLog(std::size_t nodes) { m_words.reserve(nodes / kNodesPerWord); }

    void Append(bool hidden, bool expanded) {
        const std::uint64_t bits = (hidden ? 1U : 0U) | (expanded ? 2U : 0U);
        m_last |= bits << (m_count % kNodesPerWord * 2);
        if (++m_count % kNodesPerWord == 0) {
            m_words.push_back(m_last);
            m_last = 0;
        }
    }

    /// Gives the nodes appended, the first ones of the tree's walk, their states back.
    void Restore(TTreeControl& tree) const {
        TNode n = tree.GetFirst();
        for (std::size_t i = 0; i < m_count; ++i, n = tree.GetNext(n)) {
            const std::size_t word = i / kNodesPerWord;
            const std::uint64_t bits =
                (word < m_words.size() ? m_words[word] : m_last) >> (i % kNodesPerWord * 2);
            tree.SetHidden(n, (bits & 1U) != 0);
            tree.SetExpanded(n, (bits & 2U) != 0);
        }
    }

private:
    static constexpr std::size_t kNodesPerWord = 32;
    std::vector<std::uint64_t> m_words; // the full words
    std::uint64_t m_last = 0;           // the nodes after them
    std::size_t m_count = 0;
};

/// The filter's text test of a name or a string value, for a non-empty filter text.
bool textMatches(const TJsonEditorFilter& filter, std::string_view text) {
    if (filter.wholeText) {
        return filter.caseSensitive ? text == filter.filterText
                                    : FullUpperEquals(text, filter.filterTextFullUpper);
    }
    return filter.caseSensitive ? text.find(filter.filterText) != std::string_view::npos
                                : FullUpperContains(text, filter.filterTextFullUpper);
}

bool valueMatches(const TJsonEditorFilter& filter, const TNodeView& data) {
    const bool noText = filter.filterText.empty();
    switch (data.jsonType) {
    case JsonType::Number: {
        if (!filter.matchNumbers) {
            return false;
        }
        if (noText) {
            return true;
        }
        double value = data.floatValue;
        if (!data.isFloat) {
            value = data.isQWord ? static_cast<double>(data.qwordValue())
                                 : static_cast<double>(data.intValue);
        }
        return filter.numberMin <= value && value <= filter.numberMax;
    }
    case JsonType::String:
        // An empty text sets no condition on strings, "whole text" or not.
        return filter.matchStrings && (noText || textMatches(filter, data.stringValue.view()));
    case JsonType::Boolean:
        // Any intValue but 0 shows as "true" (after a type change from Number), so it
        // matches as true.
        return filter.matchBooleans &&
               (noText ||
                (filter.booleanValue >= 0 && (data.intValue != 0) == (filter.booleanValue != 0)));
    case JsonType::Null:
        return filter.matchNulls && noText;
    case JsonType::Array:
        return filter.matchArrays && noText;
    case JsonType::Object:
        return filter.matchObjects && noText;
    case JsonType::Unknown:
        break;
    }
    return false;
}

} // namespace

// --- the filter panel ------------------------------------------------------------------------

void TfrmJsonEditor::controlFilterChange() {
    runCommand([&] { UpdateFilterFromControls(); });
}

void TfrmJsonEditor::btnFilterMoreClick() {
    runCommand([&] {
        IFilterPanel& panel = *m_ports.filterPanel;
        // The button's bold type is the only record of whether the panel is open.
        if (panel.MoreButtonBold()) {
            panel.SetMoreButton("More...", false);
            panel.SetPanelHeight(panel.PanelHeight() - kFilterPanelRowsHeight);
        } else {
            panel.SetMoreButton("Less", true);
            panel.SetPanelHeight(panel.PanelHeight() + kFilterPanelRowsHeight);
        }
    });
}

void TfrmJsonEditor::tmrUpdateFilterTimer() {
    runCommand([&] {
        tmrUpdateFilter->Stop();
        ApplyFilter();
    });
}

void TfrmJsonEditor::tmrUpdateNodeCountTimer() {
    runCommand([&] {
        std::string caption = "Nodes: ";
        if (filter.active) {
            caption += std::to_string(tree.TotalCount() - tree.HiddenCount());
            caption += " of ";
        }
        caption += std::to_string(tree.TotalCount());
        m_ports.filterPanel->SetNodesCountCaption(caption);
    });
}

TJsonEditorFilter FilterFromControls(const TFilterControls& controls) {
    TJsonEditorFilter next;
    next.filterText = controls.edFilter;
    next.filterTextUpper = AsciiUpperText(next.filterText);
    // The full mapping can turn non-ASCII letters into ASCII ones (U+017F into "S").
    next.filterTextFullUpper = FullUpperText(next.filterText);
    next.searchFor = controls.cbFilterSearchFor;
    next.matchStrings = controls.chbFilterString;
    next.matchNumbers = controls.chbFilterNumbers;
    next.matchBooleans = controls.chbFilterBool;
    next.matchObjects = controls.chbFilterObject;
    next.matchArrays = controls.chbFilterArray;
    next.matchNulls = controls.chbFilterNull;
    next.active = !(next.filterText.empty() && next.matchStrings && next.matchNumbers &&
                    next.matchBooleans && next.matchObjects && next.matchArrays && next.matchNulls);
    const std::optional<double> number = ReadLocaleFloat(next.filterText);
    next.numberMin = number.value_or(0.0) - kNumberTolerance;
    next.numberMax = number.value_or(0.0) + kNumberTolerance;
    next.caseSensitive = controls.chbFilterCaseSensitive;
    next.wholeText = controls.chbFilterWholeText;
    // Any other text matches no Boolean: "zzzz" must not find every false value.
    next.booleanValue = next.filterTextUpper == "TRUE"    ? 1
                        : next.filterTextUpper == "FALSE" ? 0
                                                          : -1;
    if (!next.filterText.empty() && !number) {
        next.matchNumbers = false; // number nodes can then match only by name
    }
    return next;
}

void TfrmJsonEditor::UpdateFilterFromControls() {
    filter = FilterFromControls(m_ports.filterPanel->Controls());
    // Applied once the controls have been still for the timer's interval.
    tmrUpdateFilter->Stop();
    tmrUpdateFilter->Start();
}

// --- applying the filter -----------------------------------------------------------------

bool TfrmJsonEditor::FilterRejects(TNode node) const {
    return FilterRejectsNode(tree, filter, node);
}

bool FilterRejectsNode(const TTreeControl& tree, const TJsonEditorFilter& filter, TNode node) {
    const TNodeView data = tree.Data(node);
    const bool byValue = filter.searchFor == 0 || filter.searchFor == 2;
    const bool byName = filter.searchFor == 0 || filter.searchFor == 1;
    if (byValue && valueMatches(filter, data)) {
        return false;
    }
    if (!byName || filter.filterText.empty()) {
        return true; // an empty text is in no name
    }
    // An array item's name is not part of the document: it is left over from a time the
    // parent was an object, and no column shows it.
    const TNode parent = tree.Parent(node);
    if (parent != tree.RootNode() && tree.Type(parent) == JsonType::Array) {
        return true;
    }
    return !textMatches(filter, data.name.view());
}

void TfrmJsonEditor::ApplyFilter() {
    IFilterPanel& panel = *m_ports.filterPanel;
    const bool active = filter.active;
    const std::string caption = panel.FilterCaption();
    if (active) {
        panel.SetFilterCaption("Filtering...");
    }
    Log(active ? "Filtering started" : "Filter clearing started");
    const auto total = static_cast<std::uint64_t>(tree.TotalCount());
    std::unique_ptr<IProgress> progress;
    if (m_ports.progress != nullptr && total >= kNodesPerReport) {
        progress = m_ports.progress->Begin("Filtering");
    }
    NodeStateLog old(total);
    {
        UpdateBracket bracket(tree);
        try {
            std::uint64_t done = 0;
            for (TNode n = tree.GetFirst(); n != kNoNode; n = tree.GetNext(n)) {
                const bool wasHidden = tree.Hidden(n);
                const bool wasExpanded = tree.Expanded(n);
                old.Append(wasHidden, wasExpanded);
                // A match deep down must show wherever it is: the pass opens every node.
                if (active && !wasExpanded) {
                    tree.SetExpanded(n, true);
                }
                const bool rejected = active && FilterRejects(n);
                if (rejected != wasHidden) {
                    tree.SetHidden(n, rejected);
                }
                if (progress && ++done % kNodesPerReport == 0) {
                    progress->Report(done, total);
                }
            }
        } catch (...) {
            // Cancelled or failed: the tree goes back to what the last finished pass left,
            // and so does the filter, while the controls keep what the user typed.
            old.Restore(tree);
            filter = m_appliedFilter;
            if (active) {
                panel.SetFilterCaption(caption);
            }
            throw;
        }
    }
    m_appliedFilter = filter;
    m_document.SetViewStamp(++m_filterPasses);
    Log(active ? "Filtering done" : "Filter clearing done");
    if (active) {
        panel.SetFilterCaption(caption);
    }
}

void TfrmJsonEditor::ClearFilter() {
    TFilterControls controls = m_ports.filterPanel->Controls();
    controls.edFilter.clear();
    controls.chbFilterString = true;
    controls.chbFilterNumbers = true;
    controls.chbFilterBool = true;
    controls.chbFilterObject = true;
    controls.chbFilterArray = true;
    controls.chbFilterNull = true;
    m_ports.filterPanel->SetControls(controls);
    UpdateFilterFromControls();
    ApplyFilter();
}

} // namespace qn
