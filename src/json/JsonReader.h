// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "TJSONData.h"

namespace qn {

/// Told how many bytes of the text have been read.
using TParseProgress = std::function<void(std::size_t bytesRead)>;

/// Reads a JSON text into a new value tree owned by the caller; none when the text holds
/// no value (empty, or white space only). The reader is lenient in fixed ways (single
/// quotes, bare member names, keywords in any case, leading zeros, ".5", "1.e2", text
/// after the first value ignored) and refuses comments, trailing commas and duplicate
/// member names. A zero byte ends the text. Values are made by the value factory.
/// An escaped surrogate outside a pair is kept in its three-byte form (ED A0 80 for
/// \ud800), which the writer turns back into the same escape; bytes outside escapes
/// are taken as they are. Error messages quote at most 80 characters of a token.
/// Throws EScannerError, EJSONParser (both EParserError) or EJSON; a failed parse
/// leaves nothing allocated. Any nesting depth is read without recursion.
/// With a `progress`, tells it about every mebibyte read; what it throws ends the parse
/// (nothing is left allocated) and passes on.
[[nodiscard]] std::unique_ptr<TJSONData> ParseJson(std::string_view text,
                                                   const TParseProgress& progress = {});

/// Appends `token` as error messages quote it: whole up to 80 characters, otherwise its
/// first 80 characters and "...", so that a huge token never makes a huge message. A
/// character is a UTF-8 sequence of up to four bytes, or a byte that starts none.
void AppendTokenExcerpt(std::string_view token, std::string& out);

} // namespace qn
