// SPDX-License-Identifier: GPL-3.0-or-later
// The values of a JSON document as a flat list in document order, taken either from a value
// tree or straight from a text the reader has accepted, so that fuzz targets can compare
// values bit for bit rather than texts.
#pragma once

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

} // namespace qn::fuzz
