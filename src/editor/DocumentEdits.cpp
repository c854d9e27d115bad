// SPDX-License-Identifier: GPL-3.0-or-later
#include "DocumentEdits.h"

#include <string>

#include "editor/NodeTreeBuilder.h"
#include "json/JsonErrors.h"

namespace qn {

TNode ReplaceNodeWithJson(JsonDocument& document, TNode node, std::string_view valueText) {
    TTreeControl& tree = document.Tree();
    const TNode lastTop = tree.LastChild(tree.RootNode());
    // The new value is made beside the top node, as a text is opened, then put in place.
    const std::string name = tree.Data(node).name.str();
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
    const TNode added = builder.Root();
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

std::string ValueParseFailureText(std::string_view message) {
    return "Could not parse the value as JSON.\n" + std::string(message);
}

} // namespace qn
