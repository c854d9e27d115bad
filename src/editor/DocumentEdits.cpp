// SPDX-License-Identifier: GPL-3.0-or-later
#include "DocumentEdits.h"

#include <string>

#include "editor/NodeTreeBuilder.h"
#include "json/JsonErrors.h"

namespace qn {
namespace {

/// The node of the value of `valueText`, named `name`, made beside the top node as a text
/// is opened, for the caller to put in place; throws as ReplaceNodeWithJson.
TNode readValueNode(TTreeControl& tree, std::string_view name, std::string_view valueText) {
    const TNode lastTop = tree.LastChild(tree.RootNode());
    TNodeTreeBuilder builder(tree, name);
    try {
        TTextAfterValue after;
        if (!ReadJsonEvents(valueText, builder, {}, &after)) {
            throw EJSON("The value text holds no JSON value");
        }
        if (after.offset < valueText.size()) {
            throw EJSON("Text after the JSON value, from line " + std::to_string(after.line));
        }
    } catch (...) {
        if (tree.LastChild(tree.RootNode()) != lastTop) {
            tree.DeleteNode(tree.LastChild(tree.RootNode()));
        }
        throw;
    }
    return builder.Root();
}

} // namespace

TNode ReplaceNodeWithJson(JsonDocument& document, TNode node, std::string_view valueText) {
    TTreeControl& tree = document.Tree();
    const TNode added = readValueNode(tree, tree.Data(node).name.str(), valueText);
    // In the place of a container, as that one stood in the file: a set changes only its
    // own lines.
    tree.SetNewLayout(added, tree.Data(node).layout);
    const bool records = node == document.LinesNode();
    tree.MoveTo(added, node);
    document.Inserted(added, added);
    document.Remove(node, node);
    if (records && tree.Type(added) != JsonType::Array) {
        document.SetJsonLines(false); // one value in place of the records
    }
    return added;
}

TNode AddNodeWithJson(JsonDocument& document, TNode parent, std::string_view name,
                      std::string_view valueText) {
    TTreeControl& tree = document.Tree();
    const TNode added = readValueNode(tree, name, valueText);
    tree.Attach(tree.Detach(added, added), parent, tree.LastChild(parent));
    document.Inserted(added, added);
    return added;
}

std::string ValueParseFailureText(std::string_view message) {
    return "Could not parse the value as JSON.\n" + std::string(message);
}

} // namespace qn
