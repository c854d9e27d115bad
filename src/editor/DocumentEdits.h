// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

#include "editor/JsonDocument.h"

namespace qn {

/// Replaces `node`, with its subtree, by the value of the JSON text `valueText`, read as a
/// document is read (numbers keep their texts); the new node takes `node`'s name and
/// place and is returned; a JSON Lines document whose records' node is replaced by
/// anything but an array becomes a plain one. Inside a step. A text that holds no value or
/// something after it throws EJSON, one the reader refuses EParserError or EJSON; the document is
/// then unchanged.
TNode ReplaceNodeWithJson(JsonDocument& document, TNode node, std::string_view valueText);

/// Adds the value of the JSON text `valueText` as the last child of the object or array
/// `parent`, named `name` in an object (the caller makes sure no sibling has it), read and
/// refused as ReplaceNodeWithJson reads and refuses it; returns the new node. Inside a
/// step.
TNode AddNodeWithJson(JsonDocument& document, TNode parent, std::string_view name,
                      std::string_view valueText);

/// The message of a value text ReplaceNodeWithJson refused, after the reader's `message`.
[[nodiscard]] std::string ValueParseFailureText(std::string_view message);

} // namespace qn
