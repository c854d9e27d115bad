// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextMatch.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

namespace qn {
namespace {

constexpr char asciiUpper(char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

struct CaseMapCloser {
    void operator()(UCaseMap* map) const noexcept { ucasemap_close(map); }
};

/// The root locale's case map: no Turkish dotless i, no Greek accent removal.
UCaseMap& rootCaseMap() {
    thread_local const std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCaseMap* opened = ucasemap_open("root", 0, &status);
        if (U_FAILURE(status) || opened == nullptr) {
            throw std::runtime_error(std::string("Unicode case mapping unavailable: ") +
                                     u_errorName(status));
        }
        return std::unique_ptr<UCaseMap, CaseMapCloser>(opened);
    }();
    return *map;
}

/// Bytes of text handed to the case mapping at a time. The root locale's upper-case
/// mapping looks at one character at a time, so pieces cut between characters map to the
/// pieces of the whole text's mapping; a piece keeps the library's 32-bit lengths far from
/// their limit and lets a comparison stop at the first piece that differs.
constexpr std::size_t kPieceBytes = std::size_t{64} * 1024;
static_assert(kPieceBytes * 4 < static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));

constexpr bool isContinuationByte(char c) noexcept {
    return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

/// Where the piece of `text` that starts at `start` ends: kPieceBytes on, moved back to the
/// start of the character it would cut. A character has at most three continuation bytes;
/// a longer run is ill-formed and is copied unchanged wherever it is cut.
std::size_t pieceEnd(std::string_view text, std::size_t start) noexcept {
    const std::size_t limit = start + kPieceBytes;
    if (limit >= text.size()) {
        return text.size();
    }
    std::size_t end = limit;
    while (end > limit - 3 && isContinuationByte(text[end])) {
        --end;
    }
    return isContinuationByte(text[end]) ? limit : end;
}

/// The upper-case mapping of `piece` (at most kPieceBytes) into `out`, reusing its capacity.
void upperPieceInto(std::string_view piece, std::string& out) {
    if (IsAsciiText(piece)) { // the common piece of a long text, and much quicker this way
        out.resize(piece.size());
        std::transform(piece.begin(), piece.end(), out.begin(), asciiUpper);
        return;
    }
    const auto length = static_cast<std::int32_t>(piece.size());
    // Upper-casing rarely grows a text; the retry below covers ß and its kind.
    if (out.size() < piece.size() + 16) {
        out.resize(piece.size() + 16);
    }
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const std::int32_t written =
            ucasemap_utf8ToUpper(&rootCaseMap(), out.data(), static_cast<std::int32_t>(out.size()),
                                 piece.data(), length, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(static_cast<std::size_t>(written));
            continue;
        }
        if (status == U_MEMORY_ALLOCATION_ERROR) {
            throw std::bad_alloc();
        }
        if (U_FAILURE(status)) {
            throw std::runtime_error(std::string("Unicode case mapping failed: ") +
                                     u_errorName(status));
        }
        out.resize(static_cast<std::size_t>(written));
        return;
    }
}

/// The mapped piece's buffer, one for every text: a filter pass allocates only while it
/// meets longer pieces, up to one piece's mapping.
std::string& pieceBuffer() {
    thread_local std::string buffer;
    return buffer;
}

/// Hands the full upper-case form of `text` to `take` a piece at a time, in order, until
/// `take` returns false. A piece lives until the next call. Returns false when `take`
/// stopped the walk.
template <class Take> bool forEachUpperPiece(std::string_view text, Take take) {
    std::string& mapped = pieceBuffer();
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = pieceEnd(text, start);
        upperPieceInto(text.substr(start, end - start), mapped);
        if (!take(std::string_view(mapped))) {
            return false;
        }
        start = end;
    }
    return true;
}

/// The characters whose full upper-case form holds an ASCII byte ("ß" gives "SS", "ſ"
/// gives "S", "ﬁ" gives "FI", "ı" gives "I"), made once from ICU's own mapping: a bit per
/// code point from U+0080 to U+1FFFF, and the UTF-8 lead bytes of those characters. Unicode
/// gives no character from U+20000 on a case mapping.
struct TUpperToAscii {
    static constexpr char32_t kEnd = 0x20000;
    std::vector<bool> holdsAscii = std::vector<bool>(kEnd, false);
    std::array<bool, 256> lead{};
};

/// `c` (below U+20000, not a surrogate) as UTF-8 into `out`; its length.
std::size_t encodeUtf8(char32_t c, char (&out)[4]) noexcept {
    const auto tail = [c](int shift) { return static_cast<char>(0x80U | ((c >> shift) & 0x3FU)); };
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0U | (c >> 6));
        out[1] = tail(0);
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0U | (c >> 12));
        out[1] = tail(6);
        out[2] = tail(0);
        return 3;
    }
    out[0] = static_cast<char>(0xF0U | (c >> 18));
    out[1] = tail(12);
    out[2] = tail(6);
    out[3] = tail(0);
    return 4;
}

const TUpperToAscii& upperToAscii() {
    static const TUpperToAscii table = [] {
        TUpperToAscii made;
        std::string mapped;
        char utf8[4];
        for (char32_t c = 0x80; c < TUpperToAscii::kEnd; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) {
                continue; // surrogates are no characters
            }
            const std::size_t length = encodeUtf8(c, utf8);
            upperPieceInto(std::string_view(utf8, length), mapped);
            if (!std::all_of(mapped.begin(), mapped.end(),
                             [](char b) { return static_cast<unsigned char>(b) >= 0x80; })) {
                made.holdsAscii[c] = true;
                made.lead[static_cast<unsigned char>(utf8[0])] = true;
            }
        }
        return made;
    }();
    return table;
}

/// True when no character of `text` upper-cases into ASCII bytes. Then the ASCII bytes of
/// the full upper-case form are the text's ASCII characters upper-cased, in the same runs,
/// so an ASCII text to find is found in it exactly where the ASCII mapping finds it. Bytes
/// that are not UTF-8 are kept as they are by the mapping, so they never become ASCII.
bool noCharacterUppersToAscii(std::string_view text) {
    const TUpperToAscii& table = upperToAscii();
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Most texts have none of the few lead bytes at all: one quick look settles them.
    std::size_t i = 0;
    while (i < text.size() && !table.lead[byte(i)]) {
        ++i;
    }
    if (i == text.size()) {
        return true;
    }
    const auto continuation = [&](std::size_t at) {
        return at < text.size() && (byte(at) & 0xC0U) == 0x80U;
    };
    for (; i < text.size();) {
        const unsigned lead = byte(i);
        if (!table.lead[lead]) {
            ++i; // ASCII, another lead byte or a continuation byte
            continue;
        }
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        char32_t c = lead & (length == 4 ? 0x07U : length == 3 ? 0x0FU : 0x1FU);
        std::size_t j = 1;
        for (; j < length && continuation(i + j); ++j) {
            c = (c << 6) | (byte(i + j) & 0x3FU);
        }
        if (j == length && c < TUpperToAscii::kEnd && table.holdsAscii[c]) {
            return false;
        }
        ++i; // a cut-off sequence is kept as it is; the next byte may start a character
    }
    return true;
}

/// Where `c` is next in text[from, end), or `end`.
std::size_t nextByte(std::string_view text, char c, std::size_t from, std::size_t end) noexcept {
    if (from >= end) {
        return end;
    }
    const void* found = std::memchr(text.data() + from, c, end - from);
    return found == nullptr
               ? end
               : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

bool asciiUpperContains(std::string_view text, std::string_view upper) noexcept {
    if (upper.size() > text.size()) {
        return false;
    }
    // The places of the first character in either case come from memchr, which looks at
    // many bytes at a time; only there is the rest compared.
    const char first = upper.front();
    const char other =
        first >= 'A' && first <= 'Z' ? static_cast<char>(first + ('a' - 'A')) : first;
    const std::size_t end = text.size() - upper.size() + 1; // past the last possible start
    std::size_t nextFirst = nextByte(text, first, 0, end);
    std::size_t nextOther = other == first ? end : nextByte(text, other, 0, end);
    for (;;) {
        const std::size_t i = std::min(nextFirst, nextOther);
        if (i >= end) {
            return false;
        }
        std::size_t j = 1;
        while (j < upper.size() && asciiUpper(text[i + j]) == upper[j]) {
            ++j;
        }
        if (j == upper.size()) {
            return true;
        }
        if (i == nextFirst) {
            nextFirst = nextByte(text, first, i + 1, end);
        }
        if (i == nextOther) {
            nextOther = other == first ? end : nextByte(text, other, i + 1, end);
        }
    }
}

} // namespace

bool IsAsciiText(std::string_view text) noexcept {
    const char* p = text.data();
    std::size_t left = text.size();
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    for (; left >= 8; p += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if ((word & kHighBits) != 0) {
            return false;
        }
    }
    for (; left > 0; ++p, --left) {
        if (static_cast<unsigned char>(*p) >= 0x80) {
            return false;
        }
    }
    return true;
}

std::string AsciiUpperText(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        c = asciiUpper(c);
    }
    return upper;
}

std::string FullUpperText(std::string_view text) {
    if (IsAsciiText(text)) {
        return AsciiUpperText(text);
    }
    std::string upper;
    upper.reserve(text.size());
    forEachUpperPiece(text, [&](std::string_view piece) {
        upper += piece;
        return true;
    });
    return upper;
}

bool AsciiUpperEquals(std::string_view text, std::string_view upper) noexcept {
    if (text.size() != upper.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (asciiUpper(text[i]) != upper[i]) {
            return false;
        }
    }
    return true;
}

bool AsciiUpperContains(std::string_view text, std::string_view upper) noexcept {
    return upper.empty() || asciiUpperContains(text, upper);
}

bool FullUpperEquals(std::string_view text, std::string_view fullUpper) {
    if (IsAsciiText(text)) {
        return AsciiUpperEquals(text, fullUpper);
    }
    if (IsAsciiText(fullUpper) && noCharacterUppersToAscii(text)) {
        return false; // the text's mapping keeps a byte that is not ASCII
    }
    std::size_t matched = 0;
    const bool mappedWhole = forEachUpperPiece(text, [&](std::string_view piece) {
        if (fullUpper.substr(matched, piece.size()) != piece) {
            return false;
        }
        matched += piece.size();
        return true;
    });
    return mappedWhole && matched == fullUpper.size();
}

bool FullUpperContains(std::string_view text, std::string_view fullUpper) {
    if (fullUpper.empty()) {
        return true;
    }
    if (IsAsciiText(text) || (IsAsciiText(fullUpper) && noCharacterUppersToAscii(text))) {
        return asciiUpperContains(text, fullUpper);
    }
    if (text.size() <= kPieceBytes) { // one piece: the usual name or string value
        std::string& mapped = pieceBuffer();
        upperPieceInto(text, mapped);
        return mapped.find(fullUpper) != std::string::npos;
    }
    // The last fullUpper.size() - 1 mapped bytes: a match that starts there ends in the
    // next piece.
    thread_local std::string carried;
    carried.clear();
    const std::size_t keep = fullUpper.size() - 1;
    bool found = false;
    forEachUpperPiece(text, [&](std::string_view piece) {
        const bool spanned = !carried.empty();
        carried.append(piece.substr(0, std::min(keep, piece.size())));
        found = (spanned && carried.find(fullUpper) != std::string::npos) ||
                piece.find(fullUpper) != std::string_view::npos;
        if (piece.size() >= keep) {
            carried.assign(piece.substr(piece.size() - keep));
        } else { // the whole piece went into carried
            carried.erase(0, carried.size() - std::min(keep, carried.size()));
        }
        return !found;
    });
    return found;
}

} // namespace qn
