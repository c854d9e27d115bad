// SPDX-License-Identifier: GPL-3.0-or-later
#include "NodeFind.h"

#include <algorithm>
#include <utility>

#include <re2/re2.h>

#include "editor/NodeTexts.h"
#include "editor/TextMatch.h"
#include "json/JsonReader.h"

namespace qn {
namespace {

/// Every byte a number's display text can hold, in both letter cases for the upper-cased
/// form of the text to find.
constexpr std::string_view kNumberBytes = "0123456789-.EInfaN";
constexpr std::string_view kNumberBytesUpper = "0123456789-.EINFA";

bool onlyBytesOf(std::string_view text, std::string_view allowed) noexcept {
    return std::all_of(text.begin(), text.end(),
                       [&](char c) { return allowed.find(c) != std::string_view::npos; });
}

/// The length of the UTF-8 character that starts at `at`; 1 for a byte that is no part of
/// a well-formed one, so that such a byte is a character of its own and never takes the
/// bytes after it along.
std::size_t characterLength(std::string_view text, std::size_t at) noexcept {
    return std::max<std::size_t>(Utf8CharacterLength(text.substr(at)), 1);
}

} // namespace

TNodeMatcher::TNodeMatcher(TFindOptions options) : m_options(std::move(options)) {
    if (m_options.text.empty()) {
        return;
    }
    if (m_options.regularExpression) {
        RE2::Options re2Options;
        re2Options.set_log_errors(false);
        re2Options.set_case_sensitive(m_options.matchCase);
        m_regex = std::make_unique<RE2>(m_options.text, re2Options);
        if (!m_regex->ok()) {
            m_error = m_regex->error();
            m_regex.reset();
            return;
        }
    } else {
        m_fullUpper = FullUpperText(m_options.text);
        m_numbersPossible = m_options.matchCase ? onlyBytesOf(m_options.text, kNumberBytes)
                                                : onlyBytesOf(m_fullUpper, kNumberBytesUpper);
    }
    m_canMatch = true;
}

TNodeMatcher::~TNodeMatcher() = default;

bool TNodeMatcher::TextMatches(std::string_view text) const {
    if (!m_canMatch) {
        return false;
    }
    if (m_regex) {
        return m_options.wholeText ? RE2::FullMatch(text, *m_regex)
                                   : RE2::PartialMatch(text, *m_regex);
    }
    if (m_options.matchCase) {
        return m_options.wholeText ? text == m_options.text
                                   : text.find(m_options.text) != std::string_view::npos;
    }
    return m_options.wholeText ? FullUpperEquals(text, m_fullUpper)
                               : FullUpperContains(text, m_fullUpper);
}

bool TNodeMatcher::shownTextMatches(std::string_view text) const {
    // Most texts are ASCII: one look at the bytes settles that they show as they are and
    // that their full upper-case form is the ASCII one.
    if (IsAsciiText(text)) {
        if (m_regex || m_options.matchCase) {
            return TextMatches(text);
        }
        return m_options.wholeText ? AsciiUpperEquals(text, m_fullUpper)
                                   : AsciiUpperContains(text, m_fullUpper);
    }
    // A lone surrogate (kept in its three-byte form) shows as U+FFFD: match what shows.
    if (text.find('\xED') == std::string_view::npos) {
        return TextMatches(text);
    }
    m_valueText.clear();
    AppendDisplayText(text, m_valueText);
    return TextMatches(m_valueText);
}

bool TNodeMatcher::NodeMatches(const TTreeControl& tree, TNode node) const {
    if (!m_canMatch) {
        return false;
    }
    const TNodeView data = tree.Data(node);
    if (m_options.in != TFindIn::Values && shownTextMatches(data.name.view())) {
        // An array item's name is not part of the document (a leftover of a time the
        // parent was an object), and no cell shows it. Asked only on a match: the parent
        // is elsewhere in memory.
        const TNode parent = tree.Parent(node);
        if (parent == tree.RootNode() || tree.Type(parent) != JsonType::Array) {
            return true;
        }
    }
    return m_options.in != TFindIn::Names && valueMatches(data);
}

bool TNodeMatcher::valueMatches(const TNodeView& data) const {
    switch (data.jsonType) {
    case JsonType::String:
        return shownTextMatches(data.stringValue.view());
    case JsonType::Number:
        if (!m_numbersPossible) {
            return false;
        }
        break;
    case JsonType::Boolean:
    case JsonType::Null:
        break;
    case JsonType::Array:
    case JsonType::Object:
    case JsonType::Unknown:
        return false;
    }
    m_valueText.clear();
    AppendNodeValueText(data, m_valueText);
    return TextMatches(m_valueText);
}

std::optional<TTextMatch> TNodeMatcher::FindInText(std::string_view text, std::size_t from) const {
    if (!m_canMatch || from > text.size()) {
        return std::nullopt;
    }
    if (m_regex) {
        re2::StringPiece found;
        const auto anchor = m_options.wholeText ? RE2::ANCHOR_BOTH : RE2::UNANCHORED;
        if (!m_regex->Match(text, from, text.size(), anchor, &found, 1)) {
            return std::nullopt;
        }
        return TTextMatch{static_cast<std::size_t>(found.data() - text.data()), found.size()};
    }
    if (m_options.wholeText) {
        if (from == 0 && TextMatches(text)) {
            return TTextMatch{0, text.size()};
        }
        return std::nullopt;
    }
    if (m_options.matchCase) {
        const std::size_t at = text.find(m_options.text, from);
        if (at == std::string_view::npos) {
            return std::nullopt;
        }
        return TTextMatch{at, m_options.text.size()};
    }
    const std::size_t needle = m_fullUpper.size();
    if (IsAsciiText(text)) { // one upper-case byte a byte
        for (std::size_t at = from; at + needle <= text.size(); ++at) {
            if (AsciiUpperEquals(text.substr(at, needle), m_fullUpper)) {
                return TTextMatch{at, needle};
            }
        }
        return std::nullopt;
    }
    // Characters can grow when upper-cased ("ß" gives "SS"): from each character on, map
    // whole characters until the mapping holds the text to find, or until a match would
    // have to start in a later character. Slow, but only replacing asks where matches are.
    for (std::size_t at = from; at < text.size(); at += characterLength(text, at)) {
        const std::size_t firstLength =
            FullUpperText(text.substr(at, characterLength(text, at))).size();
        for (std::size_t end = at; end < text.size();) {
            end += characterLength(text, end);
            const std::string mapped = FullUpperText(text.substr(at, end - at));
            const std::size_t hit = mapped.find(m_fullUpper);
            if (hit != std::string::npos) {
                if (hit < firstLength) {
                    return TTextMatch{at, end - at};
                }
                break; // it starts in a later character
            }
            if (mapped.size() >= firstLength + needle) {
                break;
            }
        }
    }
    return std::nullopt;
}

// --- walking the document ------------------------------------------------------------------

TNode PreviousInDocument(const TTreeControl& tree, TNode node) noexcept {
    if (node == tree.RootNode() || !tree.IsValid(node)) {
        return kNoNode;
    }
    TNode previous = tree.PrevSibling(node);
    if (previous == kNoNode) {
        const TNode parent = tree.Parent(node);
        return parent == tree.RootNode() ? kNoNode : parent;
    }
    // The last node of the previous sibling's subtree.
    for (TNode last = tree.LastChild(previous); last != kNoNode; last = tree.LastChild(previous)) {
        previous = last;
    }
    return previous;
}

TNode LastInDocument(const TTreeControl& tree) noexcept {
    TNode last = tree.LastChild(tree.RootNode());
    if (last == kNoNode) {
        return kNoNode;
    }
    for (TNode child = tree.LastChild(last); child != kNoNode; child = tree.LastChild(last)) {
        last = child;
    }
    return last;
}

TFindResult FindNode(const TTreeControl& tree, const TNodeMatcher& matcher, TNode from,
                     bool forward) {
    if (!matcher.CanMatch()) {
        return {};
    }
    const TNode start = from != tree.RootNode() && tree.IsValid(from) ? from : kNoNode;
    const auto step = [&](TNode n) {
        return forward ? tree.GetNext(n) : PreviousInDocument(tree, n);
    };
    const auto found = [&](TNode n) { return !tree.Hidden(n) && matcher.NodeMatches(tree, n); };
    const TNode first = forward ? tree.GetFirst() : LastInDocument(tree);
    for (TNode n = start == kNoNode ? first : step(start); n != kNoNode; n = step(n)) {
        if (found(n)) {
            return {n, false};
        }
    }
    if (start == kNoNode) {
        return {}; // the whole document was searched
    }
    for (TNode n = first; n != kNoNode; n = step(n)) {
        if (found(n)) {
            return {n, true};
        }
        if (n == start) {
            break;
        }
    }
    return {};
}

// --- counting --------------------------------------------------------------------------------

void TFindCounter::Start(const TTreeControl& tree, TNode current) {
    *this = TFindCounter{};
    m_current = tree.Handle(current);
}

bool TFindCounter::Continue(const TTreeControl& tree, const TNodeMatcher& matcher,
                            std::size_t nodes) {
    if (m_done) {
        return true;
    }
    if (!matcher.CanMatch()) {
        m_count = 0;
        m_rank = 0;
        m_done = true;
        return true;
    }
    TNode n = m_started ? tree.Resolve(m_next) : kNoNode;
    if (n == kNoNode) { // the first piece, or the place to go on from was deleted
        m_count = 0;
        m_rank = 0;
        m_started = true;
        n = tree.GetFirst();
    }
    const TNode current = tree.Resolve(m_current);
    for (std::size_t tested = 0; n != kNoNode && tested < nodes; ++tested, n = tree.GetNext(n)) {
        if (!tree.Hidden(n) && matcher.NodeMatches(tree, n)) {
            ++m_count;
            if (n == current) {
                m_rank = m_count;
            }
        }
    }
    if (n == kNoNode) {
        m_done = true;
        return true;
    }
    m_next = tree.Handle(n);
    return false;
}

std::string FindCountText(const TFindCounter& counter) {
    if (!counter.Done()) {
        return {};
    }
    const std::uint64_t count = counter.Count();
    if (count == 0) {
        return "No match";
    }
    if (counter.Rank() > 0) {
        return std::to_string(counter.Rank()) + " of " + std::to_string(count);
    }
    return count == 1 ? "1 match" : std::to_string(count) + " matches";
}

} // namespace qn
