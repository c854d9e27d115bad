// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/TTreeControl.h"

namespace re2 {
class RE2;
}

namespace qn {

// Finding nodes by their name or value text: the matcher of one node, the walks in
// document order and a count that runs in pieces.

/// Which texts of a node a find looks at.
enum class TFindIn { Names, Values, Both };

struct TFindOptions {
    std::string text;
    bool matchCase = false;
    /// The whole name or value must match, not a part of it.
    bool wholeText = false;
    TFindIn in = TFindIn::Both;
    bool regularExpression = false;
};

/// A match inside one text: its bytes.
struct TTextMatch {
    std::size_t offset = 0;
    std::size_t length = 0;
    friend bool operator==(const TTextMatch&, const TTextMatch&) = default;
};

/// Tests names and values against find options. Without "Match case" plain texts compare
/// under the full Unicode upper-case mapping, as the filter does ("straße" finds
/// "STRASSE"); regular expressions use RE2's own case folding, which maps one character
/// to one. RE2 matches in linear time without recursion, so neither a hostile pattern nor
/// a long text can hang a search or overflow the stack.
///
/// Names are member names only: an array item's index is not part of the document.
/// Values are the texts the value column shows (numbers in their display form,
/// "true"/"false", "null"); containers have no value text. Testing a node allocates
/// nothing once its buffer has grown to the longest number text.
class TNodeMatcher {
public:
    explicit TNodeMatcher(TFindOptions options);
    ~TNodeMatcher();
    TNodeMatcher(const TNodeMatcher&) = delete;
    TNodeMatcher& operator=(const TNodeMatcher&) = delete;

    [[nodiscard]] const TFindOptions& Options() const noexcept { return m_options; }
    /// Why the regular expression was refused (RE2's message), or empty.
    [[nodiscard]] const std::string& Error() const noexcept { return m_error; }
    /// A text to find and no error: only then does anything match.
    [[nodiscard]] bool CanMatch() const noexcept { return m_canMatch; }
    /// The compiled regular expression, or null for a plain text (and for a refused one).
    [[nodiscard]] const re2::RE2* Regex() const noexcept { return m_regex.get(); }

    /// True when one name or value text matches.
    [[nodiscard]] bool TextMatches(std::string_view text) const;
    /// True when `node`'s name or value (as the options choose) matches.
    [[nodiscard]] bool NodeMatches(const TTreeControl& tree, TNode node) const;
    /// The first match in `text` that starts at or after byte `from`, or none. Without
    /// "Match case" a match covers whole characters of `text` whose upper-case form
    /// contains the text to find.
    [[nodiscard]] std::optional<TTextMatch> FindInText(std::string_view text,
                                                       std::size_t from = 0) const;

private:
    /// TextMatches of a name or string as its cell shows it.
    [[nodiscard]] bool shownTextMatches(std::string_view text) const;
    [[nodiscard]] bool valueMatches(const TNodeView& data) const;

    TFindOptions m_options;
    std::string m_fullUpper; // the text to find under the full upper-case mapping
    std::unique_ptr<re2::RE2> m_regex;
    std::string m_error;
    bool m_canMatch = false;
    /// Which value kinds a plain text can match at all: a number's display text has only
    /// digits, signs, the point and the letters of "E", "Inf" and "NaN".
    bool m_numbersPossible = true;
    mutable std::string m_valueText; // the display text of a non-string value
};

/// The node before `node` in document order (reverse pre-order), or kNoNode.
[[nodiscard]] TNode PreviousInDocument(const TTreeControl& tree, TNode node) noexcept;
/// The last node in document order, or kNoNode for an empty tree.
[[nodiscard]] TNode LastInDocument(const TTreeControl& tree) noexcept;

struct TFindResult {
    TNode node = kNoNode; // kNoNode: no node matches
    /// The search passed the end (going forward) or the start (going back) of the document.
    bool wrapped = false;
};

/// The next (`forward`) or previous matching node after `from`, in document order,
/// wrapping around once; `from` itself is found last. kNoNode as `from` starts before the
/// first (after the last) node. Nodes the filter hides are skipped: they have no row to
/// show the match in.
[[nodiscard]] TFindResult FindNode(const TTreeControl& tree, const TNodeMatcher& matcher,
                                   TNode from, bool forward);

/// Counts the matching nodes a piece at a time, so that a view can count a large document
/// between keystrokes, and finds the rank of the current node among them on the way.
/// Works on handles: a node deleted between pieces restarts the count.
class TFindCounter {
public:
    /// Starts over, ranking `current` (kNoNode: no rank).
    void Start(const TTreeControl& tree, TNode current);
    /// Tests up to `nodes` more nodes; returns true once the count is complete.
    bool Continue(const TTreeControl& tree, const TNodeMatcher& matcher, std::size_t nodes);
    [[nodiscard]] bool Done() const noexcept { return m_done; }
    [[nodiscard]] std::uint64_t Count() const noexcept { return m_count; }
    /// The current node's place among the matches, from 1; 0 when it does not match.
    [[nodiscard]] std::uint64_t Rank() const noexcept { return m_rank; }

private:
    TNodeHandle m_next;
    TNodeHandle m_current;
    std::uint64_t m_count = 0;
    std::uint64_t m_rank = 0;
    bool m_started = false;
    bool m_done = false;
};

/// The find bar's count: "3 of 12" when the current node matches, "12 matches" or
/// "1 match" when it does not, "No match"; empty while counting.
[[nodiscard]] std::string FindCountText(const TFindCounter& counter);

} // namespace qn
