// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Ports.h"
#include "platform/TTreeControl.h"

namespace qn {

class JsonTextStream;

/// A document view's filter record, copied from the filter panel by
/// UpdateFilterFromControls. The tree counts its nodes and its hidden nodes itself.
struct TJsonEditorFilter {
    /// The filter hides nodes; the name column then shows full node paths.
    bool active = false;
    std::string filterText;
    /// filterText with a-z turned into A-Z.
    std::string filterTextUpper;
    /// filterText under the full Unicode upper-case mapping, for the tests that ignore case.
    std::string filterTextFullUpper;
    double numberMin = 0.0;
    double numberMax = 0.0;
    /// The Boolean a non-empty filter text names: 1 "true", 0 "false" (any letter case),
    /// -1 for any other text, which no Boolean matches.
    std::int32_t booleanValue = 0;
    std::int32_t searchFor = 0; // 0 names and values, 1 names only, 2 values only
    bool matchStrings = false;
    bool matchNumbers = false;
    bool matchBooleans = false;
    bool matchObjects = false;
    bool matchArrays = false;
    bool matchNulls = false;
    bool caseSensitive = false;
    bool wholeText = false;
};

/// The filter the panel's controls describe.
[[nodiscard]] TJsonEditorFilter FilterFromControls(const TFilterControls& controls);
/// True when `node` does not match `filter`.
[[nodiscard]] bool FilterRejectsNode(const TTreeControl& tree, const TJsonEditorFilter& filter,
                                     TNode node);

/// Writes the JSON text of `node`'s subtree (nothing for kNoNode) to `stream`, straight
/// from the nodes. Throws EJSON on duplicate member names, after the text before them; its
/// message names the object by its path in the notation `pathFormat` names.
void WriteNodeJsonText(const TTreeControl& tree, TNode node, JsonTextStream& stream,
                       int pathFormat);
/// Writes the whole document's text to `stream`: the byte order mark if the stream's style
/// has one, its top node, then the line end the
/// stream's style puts after a text; or, for a JSON Lines document (`linesNode`, the node
/// of its records), each record with a line end after it, the last one's as the style
/// ends a text. Throws as WriteNodeJsonText.
void WriteDocumentJsonText(const TTreeControl& tree, TNode linesNode, JsonTextStream& stream,
                           int pathFormat);

/// The statistics report of `node`'s subtree in the document named `fileName`, its path in
/// the notation `pathFormat` names.
[[nodiscard]] std::string NodeStatisticsText(const TTreeControl& tree, TNode node,
                                             std::string_view fileName, int pathFormat);

} // namespace qn
