// SPDX-License-Identifier: GPL-3.0-or-later
// Replace and Replace all: the matches of the find bar in names and values, changed under
// the rules of an in-place edit.
#include "FormJsonEditor.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "editor/InPlaceEditing.h"
#include "editor/NodeFind.h"
#include "editor/NodeReplace.h"
#include "editor/NodeTexts.h"
#include "editor/UpdateBracket.h"
#include "json/JsonErrors.h"
#include "json/JsonReader.h"
#include "json/NameIndex.h"

namespace qn {
namespace {

/// Whether a new name is taken by a sibling. Small objects are scanned; an object with
/// more members gets an index on its first rename, which later renames keep up to date,
/// so that renaming every member of a large object stays linear.
class SiblingNames {
public:
    explicit SiblingNames(const TTreeControl& tree) : m_tree(tree) {}

    [[nodiscard]] bool Taken(TNode node, std::string_view name) {
        const TNode parent = m_tree.Parent(node);
        auto indexed = m_indexes.find(parent);
        if (indexed == m_indexes.end()) {
            std::size_t scanned = 0;
            for (TNode s = m_tree.FirstChild(parent); s != kNoNode; s = m_tree.NextSibling(s)) {
                if (s != node && m_tree.Name(s) == name) {
                    return true;
                }
                if (NameIndexPays(++scanned)) {
                    indexed = m_indexes.emplace(parent, indexOf(parent)).first;
                    break;
                }
            }
            if (indexed == m_indexes.end()) {
                return false;
            }
        }
        // The node's own name is not `name`: the entry found is another member. Entries
        // of names changed since stay in the index but never equal what they are asked for.
        const auto nameOf = [this](MemberNameIndex<>::Id id) noexcept { return m_tree.Name(id); };
        return indexed->second.Find(name, MemberNameHash(name), nameOf) != MemberNameIndex<>::kNone;
    }

    /// `node` has just been given `name`.
    void Renamed(TNode node, std::string_view name) {
        const auto indexed = m_indexes.find(m_tree.Parent(node));
        if (indexed != m_indexes.end()) {
            indexed->second.Add(node, MemberNameHash(name));
        }
    }

private:
    [[nodiscard]] MemberNameIndex<> indexOf(TNode parent) const {
        MemberNameIndex<> index;
        index.Reset(static_cast<std::size_t>(m_tree.ChildCount(parent)));
        for (TNode s = m_tree.FirstChild(parent); s != kNoNode; s = m_tree.NextSibling(s)) {
            index.Add(s, MemberNameHash(m_tree.Name(s)));
        }
        return index;
    }

    const TTreeControl& m_tree;
    std::unordered_map<TNode, MemberNameIndex<>> m_indexes;
};

/// The texts one node's replacement is built in, kept between nodes for their capacity.
struct ReplaceBuffers {
    std::string shown;
    std::string name;
    std::string value;
};

/// A replacement that would split a character: the text was UTF-8 and would not be.
constexpr std::string_view kSplitCharacterText =
    "The replacement would split a character: the new text would not be UTF-8.";

bool splitsCharacter(std::string_view before, std::string_view after) noexcept {
    return !IsUtf8(after) && IsUtf8(before);
}

std::string refusedScalarText(std::string_view text, const char* what) {
    std::string why = "\"";
    AppendTokenExcerpt(text, why);
    why += "\" is ";
    why += what;
    why += '.';
    return why;
}

/// The record `node` gets from replacing the matches in its name and value, or none when
/// nothing changes. A refused text is counted and its reason kept in `refusal`; the
/// changes are counted too, for the caller to make.
std::optional<TTreeData> replacedRecord(const TfrmJsonEditor& editor, TNode node,
                                        const TNodeReplacer& replacer, TFindIn in,
                                        SiblingNames& names, ReplaceBuffers& buffers,
                                        TReplaceCounts& counts, std::string& refusal) {
    const TTreeControl& tree = editor.tree;
    const TNodeView data = tree.Data(node);
    bool renames = false;
    if (in != TFindIn::Values) {
        const TNode parent = tree.Parent(node);
        const bool named = parent != tree.RootNode() && tree.Type(parent) == JsonType::Object;
        if (named && replacer.Replace(data.name.view(), buffers.name) &&
            !(data.name == buffers.name)) {
            if (splitsCharacter(data.name.view(), buffers.name)) {
                refusal = kSplitCharacterText;
                ++counts.refusedNames;
            } else if (names.Taken(node, buffers.name)) {
                refusal = DuplicateMemberError(buffers.name).what();
                ++counts.refusedNames;
            } else {
                renames = true;
            }
        }
    }
    bool revalues = false;
    if (in != TFindIn::Names) {
        switch (data.jsonType) {
        case JsonType::String:
            revalues = replacer.Replace(data.stringValue.view(), buffers.value) &&
                       !(data.stringValue == buffers.value);
            if (revalues && splitsCharacter(data.stringValue.view(), buffers.value)) {
                revalues = false;
                refusal = kSplitCharacterText;
                ++counts.refusedValues;
            }
            break;
        case JsonType::Number:
        case JsonType::Boolean:
        case JsonType::Null: {
            // These are replaced in the text their cell shows, and must stay their kind.
            buffers.shown.clear();
            AppendNodeValueText(data, buffers.shown);
            if (!replacer.Replace(buffers.shown, buffers.value) || buffers.value == buffers.shown) {
                break;
            }
            std::string why;
            if (data.jsonType == JsonType::Number) {
                why = editor.RefusedNumberText(node, buffers.value);
            } else if (data.jsonType == JsonType::Boolean) {
                if (buffers.value != "true" && buffers.value != "false") {
                    why = refusedScalarText(buffers.value, "neither true nor false");
                }
            } else {
                why = refusedScalarText(buffers.value, "not null");
            }
            if (why.empty()) {
                revalues = true;
            } else {
                refusal = std::move(why);
                ++counts.refusedValues;
            }
            break;
        }
        case JsonType::Array:
        case JsonType::Object:
        case JsonType::Unknown:
            break;
        }
    }
    if (!renames && !revalues) {
        return std::nullopt;
    }
    TTreeData next(data);
    if (renames) {
        next.name = buffers.name;
        ++counts.names;
    }
    if (revalues && TfrmJsonEditor::ApplyValueText(data, next, buffers.value)) {
        ++counts.values;
    } else if (!renames) {
        return std::nullopt; // a number written another way ("1.50" for "1.5")
    }
    return next;
}

} // namespace

TReplaceResult TfrmJsonEditor::ReplaceCurrent(const TNodeMatcher& matcher,
                                              std::string_view replacement) {
    TReplaceResult result;
    const TNodeReplacer replacer(matcher, std::string(replacement));
    result.error = replacer.Error();
    if (!result.error.empty() || !matcher.CanMatch()) {
        return result;
    }
    bool done = false;
    runCommand([&] {
        const TNode node = tree.FocusedNode();
        if (node != kNoNode && node != tree.RootNode() && tree.IsAttached(node) &&
            !tree.Hidden(node) && matcher.NodeMatches(tree, node)) {
            SiblingNames names(tree);
            ReplaceBuffers buffers;
            std::optional<TTreeData> next =
                replacedRecord(*this, node, replacer, matcher.Options().in, names, buffers,
                               result.counts, result.refusal);
            if (next) {
                DocumentStep step(m_document, "Replace");
                m_document.SetData(node, std::move(*next));
                step.Commit();
            } else if (!result.refusal.empty()) {
                done = true;
                return; // the node stays current, with the reason shown
            }
        }
        result.next = FindNode(tree, matcher, node, true);
        if (result.next.node != kNoNode) {
            GoToNode(result.next.node);
        }
        done = true;
    });
    if (!done) {
        result.counts = {};
    }
    return result;
}

TReplaceResult TfrmJsonEditor::ReplaceAll(const TNodeMatcher& matcher,
                                          std::string_view replacement) {
    TReplaceResult result;
    const TNodeReplacer replacer(matcher, std::string(replacement));
    result.error = replacer.Error();
    if (!result.error.empty() || !matcher.CanMatch()) {
        return result;
    }
    bool done = false;
    runCommand([&] {
        SiblingNames names(tree);
        ReplaceBuffers buffers;
        const TFindIn in = matcher.Options().in;
        DocumentStep step(m_document, "Replace all");
        {
            UpdateBracket bracket(tree);
            for (TNode n = tree.GetFirst(); n != kNoNode; n = tree.GetNext(n)) {
                if (tree.Hidden(n) || !matcher.NodeMatches(tree, n)) {
                    continue;
                }
                std::optional<TTreeData> next = replacedRecord(
                    *this, n, replacer, in, names, buffers, result.counts, result.refusal);
                if (next) {
                    const bool renamed = !(tree.Name(n) == next->name.view());
                    m_document.SetData(n, std::move(*next));
                    if (renamed) {
                        names.Renamed(n, tree.Name(n));
                    }
                }
            }
        }
        step.Commit();
        done = true;
    });
    if (!done) {
        result.counts = {};
    }
    return result;
}

} // namespace qn
