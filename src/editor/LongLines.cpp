// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/LongLines.h"

#include <cstring>

namespace qn {
namespace {

/// Where the line starting at `start` ends (its line end not included), and where the next
/// line starts.
struct LineSpan {
    std::size_t end;
    std::size_t next;
};

LineSpan lineAt(std::string_view text, std::size_t start) noexcept {
    const char* const begin = text.data();
    std::size_t end = start;
    // memchr for the usual LF; a CR is rare enough to be looked for in the found span.
    const void* lf = std::memchr(begin + start, '\n', text.size() - start);
    const std::size_t lfAt = lf == nullptr
                                 ? text.size()
                                 : static_cast<std::size_t>(static_cast<const char*>(lf) - begin);
    const void* cr = std::memchr(begin + start, '\r', lfAt - start);
    if (cr == nullptr) {
        end = lfAt;
        return {end, lfAt == text.size() ? text.size() + 1 : lfAt + 1};
    }
    end = static_cast<std::size_t>(static_cast<const char*>(cr) - begin);
    const bool crlf = end + 1 < text.size() && text[end + 1] == '\n';
    return {end, end + (crlf ? 2 : 1)};
}

constexpr std::size_t kCommaLookBack = 64;

/// The end of the piece of [start, end) that starts at `start`.
std::size_t pieceEnd(std::string_view text, std::size_t start, std::size_t end,
                     std::size_t pieceBytes) noexcept {
    if (end - start <= pieceBytes) {
        return end;
    }
    std::size_t cut = start + pieceBytes;
    const std::size_t lookFrom = cut - std::min(kCommaLookBack, pieceBytes - 1);
    for (std::size_t at = cut; at > lookFrom; --at) {
        if (text[at - 1] == ',') {
            return at;
        }
    }
    // Back to the start of a UTF-8 sequence; a run of continuation bytes as long as the
    // piece (not UTF-8 at all) is cut where it is.
    while (cut > start + 1 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) {
        --cut;
    }
    return cut;
}

} // namespace

TLongestLine FindLongestLine(std::string_view text) noexcept {
    TLongestLine longest{1, 0};
    std::int64_t line = 1;
    for (std::size_t start = 0; start <= text.size(); ++line) {
        const LineSpan span = lineAt(text, start);
        if (span.end - start > longest.length) {
            longest = {line, span.end - start};
        }
        start = span.next;
    }
    return longest;
}

std::string CutLongLines(std::string_view text, std::size_t pieceBytes) {
    std::string cut;
    cut.reserve(text.size() + text.size() / pieceBytes + 1);
    for (std::size_t start = 0; start <= text.size();) {
        const LineSpan span = lineAt(text, start);
        for (std::size_t at = start; span.end - at > pieceBytes;) {
            const std::size_t end = pieceEnd(text, at, span.end, pieceBytes);
            cut.append(text.substr(at, end - at)).push_back('\n');
            start = end;
            at = end;
        }
        cut.append(text.substr(start, std::min(span.next, text.size()) - start));
        start = span.next;
    }
    return cut;
}

TTextPlace CutPlace(std::string_view text, std::size_t pieceBytes, TTextPlace place) noexcept {
    std::int64_t shownLine = 1;
    std::size_t start = 0;
    for (std::int64_t line = 1; line < place.line && start <= text.size(); ++line) {
        const LineSpan span = lineAt(text, start);
        for (std::size_t at = start; span.end - at > pieceBytes;) {
            at = pieceEnd(text, at, span.end, pieceBytes);
            ++shownLine;
        }
        ++shownLine;
        start = span.next;
    }
    if (start > text.size()) {
        return {shownLine - 1, place.pos}; // past the end: the text editor clamps it
    }
    const LineSpan span = lineAt(text, start);
    const std::size_t target =
        start + static_cast<std::size_t>(std::max<std::int64_t>(0, place.pos));
    std::size_t at = start;
    while (span.end - at > pieceBytes) {
        const std::size_t end = pieceEnd(text, at, span.end, pieceBytes);
        if (target < end) {
            break;
        }
        at = end;
        ++shownLine;
    }
    return {shownLine, static_cast<std::int64_t>(target - at)};
}

} // namespace qn
