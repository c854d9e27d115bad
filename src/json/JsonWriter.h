// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "TJSONData.h"

namespace qn {

/// `text` with quote, backslash and the control bytes 0-31 escaped (no quotes around),
/// and each surrogate in its three-byte form (as the reader keeps one from an escape
/// outside a pair) written as its escape, "\ud800" with lower-case digits, except a high
/// one right before a low one, which are copied. Every other byte, "/", UTF-8 sequences
/// and bytes that form no character included, is copied unchanged.
[[nodiscard]] std::string EscapeJsonString(std::string_view text);
/// As EscapeJsonString, appending to `out`.
void AppendEscapedJsonString(std::string_view text, std::string& out);

/// Appends the compact form of `value` (no white space) to `buffer`.
void WriteCompact(const TJSONData& value, std::string& buffer);

/// Appends the formatted form of `value` to `buffer`: one member or item per line, LF
/// line breaks, one TAB per level after `indentation`. `indentation` is lengthened and
/// shortened along the way and is as it was after the call.
void WriteFormatted(const TJSONData& value, std::string& buffer, std::string& indentation);

/// The indented form of `value` with `size` spaces per level, CR LF line breaks and
/// " : " between a name and its value (the settings file's layout).
[[nodiscard]] std::string IndentedText(const TJSONData& value, int size);

} // namespace qn
