// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormJsonEditor.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/NodePaths.h"

namespace qn {
namespace {

// 64-bit throughout: a subtree of 2^31 - 1 nodes can hold far more bytes of names and
// strings than a 32-bit counter takes.
struct NodeStatistics {
    std::int64_t objects = 0;
    std::int64_t arrays = 0;
    std::int64_t strings = 0;
    std::int64_t floats = 0;
    std::int64_t ints = 0;
    std::int64_t bools = 0;
    std::int64_t nulls = 0;
    std::int64_t named = 0;
    std::int64_t namesLength = 0;
    std::int64_t stringsLength = 0;
    // Counts containers open at once, the counted node included: a top object of scalars gives 1,
    // and a scalar on its own gives 0.
    std::int64_t maxDepth = 0;

    [[nodiscard]] std::int64_t total() const noexcept {
        // Unknown nodes are in no count, and `named` is left out because it counts the same nodes
        // again as members.
        return objects + arrays + strings + floats + ints + bools + nulls;
    }
};

/// Counts `top`'s subtree in document order (nothing for no node). Unknown nodes and
/// whatever lies below them are skipped.
NodeStatistics countSubtree(const TTreeControl& tree, TNode top) {
    NodeStatistics s;
    // A node that is not valid, kNoNode included, yields a report of all zeros.
    if (!tree.IsValid(top)) {
        return s;
    }
    // One entry per container entered: the container and its next child to visit. The
    // number of entries is the depth.
    std::vector<std::pair<TNode, TNode>> open;
    // Counts one node. A container is also pushed with its first child, so that the loop below
    // walks it, and the depth is taken after the push.
    auto visit = [&](TNode n) {
        const JsonType type = tree.Type(n);
        switch (type) {
        case JsonType::Number:
            // Only isFloat decides: a QWord value counts as an int.
            ++(tree.Data(n).isFloat ? s.floats : s.ints);
            return;
        case JsonType::String:
            ++s.strings;
            s.stringsLength += static_cast<std::int64_t>(tree.Data(n).stringValue.size());
            return;
        case JsonType::Boolean:
            ++s.bools;
            return;
        case JsonType::Null:
            ++s.nulls;
            return;
        case JsonType::Array:
        case JsonType::Object:
            ++(type == JsonType::Array ? s.arrays : s.objects);
            open.emplace_back(n, tree.FirstChild(n));
            s.maxDepth = std::max(s.maxDepth, static_cast<std::int64_t>(open.size()));
            return;
        case JsonType::Unknown:
            // Not pushed, so the children of an Unknown node are never visited.
            return;
        }
    };
    visit(top);
    while (!open.empty()) {
        // The pair is copied, not referenced, because visit may push to `open` and move its
        // storage.
        const auto [container, child] = open.back();
        if (child == kNoNode) {
            open.pop_back();
            continue;
        }
        // Advanced before visit: once visit pushes the child's own entry, open.back() no longer
        // belongs to this container.
        open.back().second = tree.NextSibling(child);
        // Only members of objects have names, so array items and the top node add nothing to
        // `named` or namesLength.
        if (tree.Type(container) == JsonType::Object) {
            ++s.named;
            s.namesLength += static_cast<std::int64_t>(tree.Name(child).size());
        }
        visit(child);
    }
    return s;
}

void appendLine(std::string& report, std::string_view label, std::int64_t value) {
    // Each line starts with its line break, so a bare '\n' before a call leaves one blank line.
    report += '\n';
    report += label;
    report += std::to_string(value);
}

} // namespace

// --- node paths -----------------------------------------------------------------------------

void TfrmJsonEditor::miCopyNodePathClick() {
    runCommand([&] {
        const TNode node = tree.GetFirstSelected();
        if (node == kNoNode) {
            // Nothing is copied when there is no selection.
            showInformation(kJsonEditorCaption, "Select tree node first");
            return;
        }
        m_ports.clipboard->SetText(GetNodePath(node));
    });
}

void TfrmJsonEditor::miClearFiltersGoToNodeClick() {
    runCommand([&] {
        const TNode node = tree.GetFirstSelected(); // before the filter changes anything
        // ClearFilter applies the cleared filter at once rather than on the timer, so the node is
        // already visible when GoToNode runs.
        ClearFilter();
        if (node == kNoNode) {
            return;
        }
        GoToNode(node);
    });
}

std::string TfrmJsonEditor::GoToPath(std::string_view path) {
    // The path is read in the configured path format, the same one NodeStatisticsText shows.
    const TNodePathMatch match = FindNodeByPath(tree, path, m_settings.json.jsonPathFormat);
    if (match.node == kNoNode) {
        // A non-empty result is the reason the path found no node. The empty string returned below
        // means success.
        return match.error;
    }
    runCommand([&] {
        // The user asked for this node by name: a filter that hides it gives way. Hidden
        // ancestors do not matter, the rows of a filtered tree show each node on its own.
        if (tree.Hidden(match.node)) {
            // Only the target's own hidden state is tested; a visible node leaves the filter as it
            // is.
            ClearFilter();
        }
        GoToNode(match.node);
    });
    return {};
}

// --- statistics -----------------------------------------------------------------------------

std::string TfrmJsonEditor::GetNodeStatisticsText(TNode node) const {
    return NodeStatisticsText(tree, node, GetFileName(), m_settings.json.jsonPathFormat);
}

std::string NodeStatisticsText(const TTreeControl& tree, TNode node, std::string_view fileName,
                               int pathFormat) {
    // The path shown comes from NodePathText even when the counts are all zero.
    const NodeStatistics s = countSubtree(tree, node);
    std::string report = "File: ";
    report += fileName;
    report += "\nNode: ";
    report += NodePathText(tree, node, pathFormat);
    report += '\n';
    appendLine(report, "total nodes:              ", s.total());
    appendLine(report, "object nodes:             ", s.objects);
    appendLine(report, "array nodes:              ", s.arrays);
    appendLine(report, "string nodes:             ", s.strings);
    appendLine(report, "float nodes:              ", s.floats);
    appendLine(report, "int nodes:                ", s.ints);
    appendLine(report, "bool nodes:               ", s.bools);
    appendLine(report, "null nodes:               ", s.nulls);
    report += '\n';
    appendLine(report, "named nodes (keys):       ", s.named);
    appendLine(report, "total names length:       ", s.namesLength);
    appendLine(report, "string vals total length: ", s.stringsLength);
    report += '\n';
    appendLine(report, "maximum nesting level:    ", s.maxDepth);
    return report;
}

void TfrmJsonEditor::ShowNodeStatistics() {
    runCommand([&] {
        // Statistics are given only on the tree page, since they come from the tree's selection.
        if (m_ports.pages->ActivePage() != TEditorPage::tsTree) {
            showInformation(kJsonEditorCaption,
                            "JSON node statistics require switching to tree view and selecting "
                            "node");
            return;
        }
        const TNode node = tree.GetFirstSelected();
        if (node == kNoNode) {
            showInformation(kJsonEditorCaption, "Select tree node first");
            return;
        }
        // The report is built here in full and then passed to the dialog as text.
        m_ports.editorDialogs->ShowStatistics(this, GetNodeStatisticsText(node));
    });
}

} // namespace qn
