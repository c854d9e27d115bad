// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextMatch.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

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

/// FullUpperText into `out`, reusing its capacity.
void fullUpperInto(std::string_view text, std::string& out) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 3)) {
        throw std::length_error("Text too long for case mapping");
    }
    const auto length = static_cast<std::int32_t>(text.size());
    // Upper-casing rarely grows a text; the retry below covers ß and its kind.
    if (out.size() < text.size() + 16) {
        out.resize(text.size() + 16);
    }
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const std::int32_t written =
            ucasemap_utf8ToUpper(&rootCaseMap(), out.data(), static_cast<std::int32_t>(out.size()),
                                 text.data(), length, &status);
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

bool asciiUpperContains(std::string_view text, std::string_view upper) noexcept {
    if (upper.size() > text.size()) {
        return false;
    }
    const char first = upper.front();
    const std::size_t last = text.size() - upper.size();
    for (std::size_t i = 0; i <= last; ++i) {
        if (asciiUpper(text[i]) != first) {
            continue;
        }
        std::size_t j = 1;
        while (j < upper.size() && asciiUpper(text[i + j]) == upper[j]) {
            ++j;
        }
        if (j == upper.size()) {
            return true;
        }
    }
    return false;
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
    std::string upper;
    fullUpperInto(text, upper);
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

bool FullUpperContains(std::string_view text, std::string_view fullUpper) {
    if (fullUpper.empty()) {
        return true;
    }
    if (IsAsciiText(text)) {
        return asciiUpperContains(text, fullUpper);
    }
    // One buffer for the whole run: a pass over many non-ASCII texts allocates only while
    // it meets longer ones.
    thread_local std::string scratch;
    fullUpperInto(text, scratch);
    return std::string_view(scratch).find(fullUpper) != std::string_view::npos;
}

} // namespace qn
