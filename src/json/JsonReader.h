// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "TJSONData.h"

namespace qn {

/// Told how many bytes of the text have been read; the reader looks at none of them
/// again.
using TParseProgress = std::function<void(std::size_t bytesRead)>;

/// Where a text goes on after its first value: the first byte after it that is not white
/// space (space, TAB, LF, CR) and that byte's line, counted from 1. `offset` is the
/// text's length when nothing but white space follows the value.
struct TTextAfterValue {
    std::size_t offset = 0;
    std::int64_t line = 1;
    /// The escapes the text's strings used (TEscapesSeen bits, JsonStyle.h).
    std::uint8_t escapesSeen = 0;
    /// Set by the JSON Lines readers: the text was read as JSON Lines (nothing follows).
    bool jsonLines = false;
    /// The first byte inside a string that starts no well-formed UTF-8 character or is
    /// a stray part of one: its line and pos as in the reader's errors; line 0 when every
    /// string is UTF-8. Such a byte is kept in the value as it is.
    std::int64_t invalidUtf8Line = 0;
    std::int64_t invalidUtf8Pos = 0;
};

/// Reads a JSON text into a new value tree owned by the caller; none when the text holds
/// no value (empty, or white space only). The reader is lenient in fixed ways (single
/// quotes, bare member names, keywords in any case, leading zeros, ".5", "1.e2", text
/// after the first value ignored) and refuses comments, trailing commas and duplicate
/// member names. A zero byte ends the text. Values are made by the value factory.
/// An escaped surrogate outside a pair is kept in its three-byte form (ED A0 80 for
/// \ud800), which the writer turns back into the same escape; bytes outside escapes
/// are taken as they are, also where they are not UTF-8 (`after` tells of the first). A
/// UTF-8 byte order mark before the value is skipped; lines and positions count its
/// bytes. Error messages quote at most 80 characters of a token.
/// Throws EScannerError or EJSONParser (both EParserError; a repeated member name is an
/// EJSONParser at the name's place, the value class's message after it) or EJSON; a
/// failed parse leaves nothing allocated. Any nesting depth is read without recursion.
/// With a `progress`, tells it about every mebibyte read; what it throws ends the parse
/// (nothing is left allocated) and passes on. With an `after`, a text that holds a value
/// tells there what follows that value (the text the reader ignores).
[[nodiscard]] std::unique_ptr<TJSONData> ParseJson(std::string_view text,
                                                   const TParseProgress& progress = {},
                                                   TTextAfterValue* after = nullptr);

/// Receives the values of a text in document order as ReadJsonEvents meets them. `name`
/// is the member name of a value inside an object (empty elsewhere) and lasts for the call
/// only. What a handler throws ends the read and passes on.
class IJsonReadEvents {
public:
    virtual ~IJsonReadEvents() = default;
    virtual void String(std::string_view name, std::string_view value) = 0;
    /// An integer from -2^63 to 2^63 - 1.
    virtual void Integer(std::string_view name, std::int64_t value) = 0;
    /// An integer above 2^63 - 1.
    virtual void QWord(std::string_view name, std::uint64_t value) = 0;
    virtual void Float(std::string_view name, double value) = 0;
    virtual void Boolean(std::string_view name, bool value) = 0;
    virtual void Null(std::string_view name) = 0;
    /// An object or an array begins; its values follow up to the matching Close.
    virtual void Open(std::string_view name, JsonType type) = 0;
    /// `lineBreak`: a line break stood between the container's own tokens (its brackets,
    /// names, colons, commas and values), not counting those inside the containers it
    /// holds.
    virtual void Close(bool lineBreak) = 0;
    /// Right after Float, and after an Integer whose text is not the integer's plain
    /// digits ("-0", "007"): the number's text as it stands in the input.
    virtual void NumberText(std::string_view /*text*/) {}
    /// Only from ReadJsonLinesEvents: the text is JSON Lines. The top-level value read so
    /// far, if any, becomes the first record of an array-like container of the records; the
    /// records that follow are its items, and a Close ends it after the last. The default
    /// refuses (std::logic_error): a receiver must know how to take records.
    virtual void Lines();
};

/// Reads `text` as ParseJson does (the same leniency, values and error messages) but
/// hands the values to `events` instead of building a value tree; false when the text
/// holds no value. Repeated member names are the receiver's to refuse, as ParseJson
/// refuses them when the repeated member's event would come: a plain EJSON a handler
/// throws becomes an EJSONParser at the member name's place. `after` as for ParseJson.
bool ReadJsonEvents(std::string_view text, IJsonReadEvents& events,
                    const TParseProgress& progress = {}, TTextAfterValue* after = nullptr);

/// How the JSON Lines readers take a text: a text is JSON Lines always (its name says
/// so; one value or none makes a document of one record or none), or when a second value
/// starts on a line after the one the first value ended on.
enum class TJsonLinesMode : std::uint8_t { Detect, Always };

/// As ReadJsonEvents, but a text of several values, each starting on a line after the one
/// the previous one ended on (blank lines between them allowed), is read as JSON Lines:
/// the events get Lines, then each record. `after.jsonLines` tells which it was; a text
/// that is not JSON Lines leaves `after` as ReadJsonEvents does. Once a text is JSON Lines,
/// a value that starts on the line where the previous one ended is a fault, and a fault in
/// a record names it: "Record 3 (line 5): " before the reader's own message, with the
/// exception's line and pos unchanged. Records cost no more to read than array items.
bool ReadJsonLinesEvents(std::string_view text, IJsonReadEvents& events, TJsonLinesMode mode,
                         const TParseProgress& progress, TTextAfterValue& after);
/// As ParseJson, reading JSON Lines as ReadJsonLinesEvents does: a JSON Lines text gives
/// an array of its records.
[[nodiscard]] std::unique_ptr<TJSONData> ParseJsonLines(std::string_view text, TJsonLinesMode mode,
                                                        const TParseProgress& progress,
                                                        TTextAfterValue& after);

/// True when `text` is well-formed UTF-8 (RFC 3629), as the reader checks strings.
[[nodiscard]] bool IsUtf8(std::string_view text) noexcept;
/// The length of the well-formed UTF-8 character that `text` starts with (1 for ASCII),
/// or 0 when it starts with a byte that begins none or is empty.
[[nodiscard]] std::size_t Utf8CharacterLength(std::string_view text) noexcept;

/// Appends `token` as error messages quote it: whole up to 80 characters, otherwise its
/// first 80 characters and "...", so that a huge token never makes a huge message. A
/// character is a UTF-8 sequence of up to four bytes, or a byte that starts none.
void AppendTokenExcerpt(std::string_view token, std::string& out);

} // namespace qn
