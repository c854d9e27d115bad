// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string_view>

#include "TJSONData.h"

namespace qn {

/// Reads a JSON text into a new value tree owned by the caller; none when the text holds
/// no value (empty, or white space only). The reader is lenient in fixed ways (single
/// quotes, bare member names, keywords in any case, leading zeros, ".5", "1.e2", text
/// after the first value ignored) and refuses comments, trailing commas and duplicate
/// member names. A zero byte ends the text. Values are made by the value factory.
/// Throws EScannerError, EJSONParser (both EParserError) or EJSON; a failed parse
/// leaves nothing allocated. Any nesting depth is read without recursion.
[[nodiscard]] std::unique_ptr<TJSONData> ParseJson(std::string_view text);

} // namespace qn
