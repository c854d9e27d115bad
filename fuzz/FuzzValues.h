// SPDX-License-Identifier: GPL-3.0-or-later
// The values of a JSON document as a flat list in document order, taken either from a value
// tree or straight from a text the reader has accepted, so that fuzz targets can compare
// values bit for bit rather than texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/TJSONData.h"

namespace qn::fuzz {

/// One step of a document: an opening or closing bracket, a member name, or a scalar.
struct ValueAtom {
    enum class Kind : char {
        ObjectOpen = '{',
        ObjectClose = '}',
        ArrayOpen = '[',
        ArrayClose = ']',
        Name = 'n',
        String = 's',
        Integer = 'i', // 32 bits
        Int64 = 'l',
        QWord = 'q',
        Float = 'f',
        Boolean = 'b',
        Null = 'z',
    };
    Kind kind;
    std::string bytes;      // of a name or a string
    std::uint64_t bits = 0; // of a number (a double's bits), 1 or 0 for a boolean

    friend bool operator==(const ValueAtom&, const ValueAtom&) = default;
};

using ValueAtoms = std::vector<ValueAtom>;

/// The atoms of a value tree, in the order the writer writes them.
[[nodiscard]] ValueAtoms treeValues(const TJSONData& root);

/// The atoms of the first value of `text`, decoded here without the reader: strings with
/// their escapes (a surrogate outside a pair as its three-byte form), integers that fit
/// 32, 64 or unsigned 64 bits as such, every other number as strtod reads it. `text` must
/// be one the reader accepts; anything else gives a list that matches no tree.
[[nodiscard]] ValueAtoms textValues(std::string_view text);

/// Aborts with both atoms where the lists first differ.
void checkSameValues(const ValueAtoms& expected, const ValueAtoms& actual, const char* what);

// --- Shared by the fuzz targets ------------------------------------------------------------

/// The formatted layout puts one TAB per level before every line, so its size grows with
/// depth times values. Past this budget a check only exercises the allocator; the compact
/// layout still covers such inputs.
constexpr std::size_t kMaxFormattedIndentBytes = std::size_t{8} << 20;

/// The values of a tree, and about the TAB bytes of its formatted text.
struct TreeSize {
    std::size_t values = 0;
    std::size_t indentBytes = 0;
};
[[nodiscard]] TreeSize treeSize(const TJSONData& root);

/// WriteCompact's text of `value`.
[[nodiscard]] std::string compactText(const TJSONData& value);
/// WriteFormatted's text of `value`; aborts when the writer leaves indentation behind.
[[nodiscard]] std::string formattedText(const TJSONData& value);

/// Prints up to 80 bytes of `text` around offset `at` to standard error.
void printExcerpt(const char* label, std::string_view text, std::size_t at);

/// Returns when `actual` equals `expected`; otherwise reports, as `target`, `what` went
/// wrong and where the two first differ, and aborts.
void checkSameText(const char* target, const char* what, std::string_view expected,
                   std::string_view actual);

} // namespace qn::fuzz
