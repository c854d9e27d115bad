// SPDX-License-Identifier: GPL-3.0-or-later
#include "NodeReplace.h"

#include <algorithm>
#include <array>
#include <utility>

#include <re2/re2.h>

namespace qn {
namespace {

/// RE2 numbers groups \0 to \9, so a replacement never needs more than these.
constexpr int kMaxGroups = 10;

/// The length of the UTF-8 character that starts at `at` (1 for a byte that starts none).
std::size_t characterLength(std::string_view text, std::size_t at) noexcept {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(length, text.size() - at);
}

std::string_view view(const re2::StringPiece& piece) noexcept {
    return {piece.data(), piece.size()};
}

} // namespace

TNodeReplacer::TNodeReplacer(const TNodeMatcher& matcher, std::string replacement)
    : m_matcher(matcher), m_replacement(std::move(replacement)) {
    m_error = matcher.Error();
    if (const RE2* regex = matcher.Regex(); regex != nullptr && m_error.empty()) {
        if (regex->CheckRewriteString(m_replacement, &m_error)) {
            m_groups = 1 + RE2::MaxSubmatch(m_replacement);
        }
    }
}

bool TNodeReplacer::Replace(std::string_view text, std::string& out) const {
    out.clear();
    if (!m_error.empty() || !m_matcher.CanMatch()) {
        return false;
    }
    const RE2* regex = m_matcher.Regex();
    if (regex == nullptr) {
        // The quick test first: finding each match of a text that is not ASCII, without
        // "Match case", maps characters one at a time.
        if (!m_matcher.TextMatches(text)) {
            return false;
        }
        if (m_matcher.Options().wholeText) {
            out = m_replacement;
            return true;
        }
        std::size_t at = 0;
        while (const std::optional<TTextMatch> match = m_matcher.FindInText(text, at)) {
            out.append(text.substr(at, match->offset - at));
            out += m_replacement;
            at = match->offset + std::max<std::size_t>(match->length, 1);
        }
        if (at < text.size()) {
            out.append(text.substr(at));
        }
        return true;
    }

    std::array<re2::StringPiece, kMaxGroups> groups;
    const re2::StringPiece input(text.data(), text.size());
    if (m_matcher.Options().wholeText) {
        return regex->Match(input, 0, text.size(), RE2::ANCHOR_BOTH, groups.data(), m_groups) &&
               regex->Rewrite(&out, m_replacement, groups.data(), m_groups);
    }
    // GlobalReplace's walk, into a buffer of the caller's that keeps its capacity.
    bool found = false;
    bool afterMatch = false;
    std::size_t lastEnd = 0;
    std::size_t at = 0;
    while (at <= text.size() &&
           regex->Match(input, at, text.size(), RE2::UNANCHORED, groups.data(), m_groups)) {
        const std::string_view match = view(groups[0]);
        const auto start = static_cast<std::size_t>(match.data() - text.data());
        out.append(text.substr(at, start - at));
        if (match.empty() && afterMatch && start == lastEnd) {
            // No empty match right where a match ended: go on after the next character.
            if (start == text.size()) {
                break;
            }
            const std::size_t length = characterLength(text, start);
            out.append(text.substr(start, length));
            at = start + length;
            continue;
        }
        regex->Rewrite(&out, m_replacement, groups.data(), m_groups);
        at = start + match.size();
        lastEnd = at;
        afterMatch = true;
        found = true;
    }
    if (found && at < text.size()) {
        out.append(text.substr(at));
    }
    return found;
}

std::string ReplaceStatusText(const TReplaceCounts& counts) {
    const auto count = [](std::uint64_t n, const char* what) {
        return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
    std::string text =
        "Replaced " + count(counts.values, "value") + " and " + count(counts.names, "name");
    if (counts.refusedValues > 0 || counts.refusedNames > 0) {
        text += ", refused ";
        if (counts.refusedValues > 0) {
            text += count(counts.refusedValues, "value");
        }
        if (counts.refusedNames > 0) {
            text += counts.refusedValues > 0 ? " and " : "";
            text += count(counts.refusedNames, "name");
        }
    }
    return text;
}

} // namespace qn
