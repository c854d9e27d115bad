// SPDX-License-Identifier: GPL-3.0-or-later
#include "JsonCensus.h"

#include <cstring>

namespace qn {

// A value is the document's first, one after each comma, or the first of a container that
// is not empty; a comma inside a string separates nothing. Names are strings before a
// colon, so they are counted with the texts but not as values. A value that starts a
// line after another value, with no separator between them, is one too: the records of
// JSON Lines.
JsonCensus CountJsonValues(std::string_view text, std::uint64_t inlineLength) noexcept {
    JsonCensus census;
    census.bytes = text.size();
    const char* at = text.data();
    const char* const end = at + text.size();
    bool seenValue = false;
    bool afterOpen = false;  // a bracket opened and nothing but white space followed yet
    char last = ',';         // the last byte that was not white space ('"' after a string)
    bool lineBroken = false; // a line break since `last`
    while (at < end) {
        const char c = *at++;
        if (c == ' ' || c == '\t') {
            continue;
        }
        if (c == '\n' || c == '\r') {
            lineBroken = true;
            continue;
        }
        if (!seenValue) {
            seenValue = true;
            census.values = 1;
        }
        if (lineBroken && last != ',' && last != '[' && last != '{' && last != ':' && c != ',' &&
            c != ']' && c != '}' && c != ':') {
            ++census.values;
        }
        lineBroken = false;
        last = c;
        if (afterOpen) {
            afterOpen = false;
            if (c != ']' && c != '}') {
                ++census.values;
            }
        }
        switch (c) {
        case ',':
            ++census.values;
            break;
        case '[':
        case '{':
            afterOpen = true;
            break;
        case '"': {
            // To the closing quote: skip to each quote and look back for an escaping
            // backslash run of odd length. A sample may end inside the text.
            const char* const start = at;
            const char* close = end;
            while (at < end) {
                const void* quote = std::memchr(at, '"', static_cast<std::size_t>(end - at));
                if (quote == nullptr) {
                    at = end;
                    break;
                }
                const char* q = static_cast<const char*>(quote);
                const char* b = q;
                while (b > start && b[-1] == '\\') {
                    --b;
                }
                at = q + 1;
                if ((q - b) % 2 == 0) {
                    close = q;
                    break;
                }
            }
            const auto length = static_cast<std::uint64_t>(close - start);
            const char* next = at;
            while (next < end &&
                   (*next == ' ' || *next == '\n' || *next == '\r' || *next == '\t')) {
                ++next;
            }
            const bool name = next < end && *next == ':';
            if (length > inlineLength && !name) {
                census.longTextBytes += (sizeof(std::uint64_t) + length + 7) & ~std::uint64_t{7};
            }
            break;
        }
        default:
            break;
        }
    }
    return census;
}

JsonCensus ScaleJsonCensus(const JsonCensus& sample, std::uint64_t totalBytes) noexcept {
    if (sample.bytes == 0 || sample.bytes >= totalBytes) {
        return sample;
    }
    const double factor = static_cast<double>(totalBytes) / static_cast<double>(sample.bytes);
    const auto scale = [factor](std::uint64_t count) {
        return static_cast<std::uint64_t>(static_cast<double>(count) * factor);
    };
    return JsonCensus{scale(sample.values), scale(sample.longTextBytes), totalBytes};
}

} // namespace qn
