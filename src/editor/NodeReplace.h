// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "editor/NodeFind.h"

namespace qn {

// Replacing what a find matches inside one name or value text, and the counts a replace
// reports.

/// Builds the text that replaces a name or value, from the matches of a TNodeMatcher
/// (borrowed, must outlive the replacer). A plain text replaces every match in the text,
/// or the whole text under "Whole text"; a regular expression replaces every match as
/// RE2::GlobalReplace does (an empty match next to the previous one is skipped), or the
/// whole text when it matches whole, and `replacement` may name its groups (\0 .. \9,
/// \\ for a backslash).
class TNodeReplacer {
public:
    TNodeReplacer(const TNodeMatcher& matcher, std::string replacement);

    /// Why nothing can be replaced: the matcher's error, or a replacement that names a
    /// group the expression does not have (RE2's message). Empty when all is well.
    [[nodiscard]] const std::string& Error() const noexcept { return m_error; }
    /// Puts `text` with its matches replaced into `out` (cleared first). False when
    /// nothing in `text` matched; then `out` means nothing. `out` must not view `text`.
    bool Replace(std::string_view text, std::string& out) const;

private:
    const TNodeMatcher& m_matcher;
    std::string m_replacement;
    std::string m_error;
    /// How many groups, \0 included, the replacement uses.
    int m_groups = 1;
};

/// What a replace changed and refused.
struct TReplaceCounts {
    std::uint64_t values = 0;
    std::uint64_t names = 0;
    /// A number, Boolean or null value whose new text is no value of its kind; a string
    /// that would stop being UTF-8.
    std::uint64_t refusedValues = 0;
    /// A new name that a sibling already has, or that would stop being UTF-8.
    std::uint64_t refusedNames = 0;
};

/// What Replace or Replace all did.
struct TReplaceResult {
    TReplaceCounts counts;
    /// Why nothing was replaced: the pattern's or the replacement's error.
    std::string error;
    /// Why Replace refused the current node's new text, in the words of an in-place edit.
    std::string refusal;
    /// Replace: the match it went on to.
    TFindResult next;
};

/// "Replaced 3 values and 1 name", with ", refused 2 values" and the like after it.
[[nodiscard]] std::string ReplaceStatusText(const TReplaceCounts& counts);

} // namespace qn
