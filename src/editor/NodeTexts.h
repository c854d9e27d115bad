// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TTreeData.h"

namespace qn {

/// Appends blanks to `text` until it is at least 8 bytes long; longer texts stay as they
/// are. Display text only: the blanks never reach a record.
void FillCellText(std::string& text);

/// The type name of a record: "Object", "Array", "String", "Integer", "Float", "Bool",
/// "Null" or "Unknown". A static text.
[[nodiscard]] std::string_view NodeTypeText(const TNodeView& data) noexcept;

/// The value text of a record as the value column, the editors and the filter see it:
/// empty for containers and Unknown, decimal integers (unsigned for QWord records), the
/// float general format, the string as AppendDisplayText shows it, "true"/"false", "null".
[[nodiscard]] std::string NodeValueText(const TNodeView& data);
/// As NodeValueText, appending to `out`.
void AppendNodeValueText(const TNodeView& data, std::string& out);

/// Appends `text` with each surrogate in its three-byte form (a string's escaped
/// surrogate outside a pair, kept so that saving writes it back) shown as one U+FFFD;
/// every other byte unchanged.
void AppendDisplayText(std::string_view text, std::string& out);

/// A character that shows as nothing or silently reorders the text around it, so that two
/// different texts would look alike: a format character (general category Cf: zero-width
/// spaces and joiners, direction marks, embeddings, overrides and isolates, the soft
/// hyphen, the byte order mark, tags), the line and paragraph separators, a control
/// character other than TAB, LF and CR, and the Hangul fillers.
[[nodiscard]] bool IsHiddenCharacter(char32_t c) noexcept;

/// A hidden character in a UTF-8 text: its bytes and its code point.
struct THiddenCharacter {
    std::size_t offset = 0;
    std::size_t length = 0;
    char32_t code = 0;
    friend bool operator==(const THiddenCharacter&, const THiddenCharacter&) = default;
};

/// The hidden characters of `text` that a cell shows as marks, in order; none for most
/// texts. A zero-width joiner inside an emoji sequence and the tags of a flag emoji are
/// left out: they show as part of one picture. Bytes that are not UTF-8 are skipped.
[[nodiscard]] std::vector<THiddenCharacter> FindHiddenCharacters(std::string_view text);

/// The mark that stands for a hidden character: "U+" and at least four upper-case
/// hexadecimal digits ("U+200B", "U+E0001").
[[nodiscard]] std::string HiddenCharacterMark(char32_t c);

/// Appends the general format of a float: the shortest text of at most 15 significant
/// digits, "." as separator whatever the locale, fixed notation for magnitudes from
/// 0.00001 up to 15 digits before the point (and for zero), otherwise "1.5E20" or
/// "1E-6". Infinities and NaN show as "Inf", "-Inf" and "NaN".
void AppendFloatGeneralText(double value, std::string& out);
[[nodiscard]] std::string FloatGeneralText(double value);

} // namespace qn
