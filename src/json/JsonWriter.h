// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "JsonStyle.h"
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
/// As AppendEscapedJsonString, with the escapes `style` asks for: "/" as "\/", every
/// character above U+007E as \u escapes (surrogate pairs above U+FFFF), the hexadecimal
/// digits in the style's case. Bytes that form no character are copied.
void AppendEscapedJsonString(std::string_view text, std::string& out, const TJsonTextStyle& style);

/// Appends the compact form of `value` (no white space) to `buffer`.
void WriteCompact(const TJSONData& value, std::string& buffer);

/// Appends the formatted form of `value` to `buffer`: one member or item per line, LF
/// line breaks, one TAB per level after `indentation`. `indentation` is lengthened and
/// shortened along the way and is as it was after the call.
void WriteFormatted(const TJSONData& value, std::string& buffer, std::string& indentation);

/// The indented form of `value` with `size` spaces per level, CR LF line breaks and
/// " : " between a name and its value (the settings file's layout).
[[nodiscard]] std::string IndentedText(const TJSONData& value, int size);

/// Writes JSON text from a walk over a tree that is not a value tree, in a style: the
/// program's formatted or compact one gives the text of WriteFormatted (from an empty
/// indentation) or WriteCompact byte for byte. The caller announces each container,
/// member name, item and scalar in document order.
/// The text goes to `out`; with a `flush`, `out` is handed to it and emptied each time it
/// holds `chunk` bytes or more after any call, and once more by Finish, so a huge text
/// never stands whole in memory: a piece is at most `chunk` bytes plus one call's text (a
/// line's indentation, a name or a value). What `flush` throws passes on.
class JsonTextStream {
public:
    using Flush = std::function<void(std::string_view)>;
    JsonTextStream(bool formatted, std::string& out, Flush flush = {},
                   std::size_t chunk = std::size_t{1} << 20);
    JsonTextStream(TJsonTextStyle style, std::string& out, Flush flush = {},
                   std::size_t chunk = std::size_t{1} << 20);

    [[nodiscard]] const TJsonTextStyle& Style() const noexcept { return m_style; }

    /// A container's opening bracket; `empty` when no member or item follows. A style
    /// with containerLayouts writes it as `layout` says, when known.
    void Open(bool object, bool empty, ContainerLayout layout = ContainerLayout::Unknown);
    /// What comes before a member's value: separator, line break, the escaped name.
    void Member(bool first, std::string_view name);
    /// What comes before an item.
    void Item(bool first);
    void Close(bool object, bool empty);

    void String(std::string_view text);
    void Integer(std::int64_t value);
    void Unsigned(std::uint64_t value);
    /// In the shortest form that reads back as `value` (AppendShortestFloatText).
    void Float(double value);
    void Boolean(bool value);
    void Null();
    /// A number as the text it was read with (a valid JSON number).
    void NumberText(std::string_view text);
    /// The style's line end: after a whole text, or between JSON Lines records.
    void LineEnd();
    /// kUtf8ByteOrderMark, before a whole text whose style has one.
    void ByteOrderMark();

    /// Hands what is left to `flush`.
    void Finish();

private:
    void checkFlush() {
        if (m_flush && m_out.size() >= m_chunk) {
            flushNow();
        }
    }
    void flushNow();
    /// The comma, line break and indentation before a member or item.
    void separate(bool first);
    /// The container opening now has its members or items (or, empty, its closing
    /// bracket) on lines of their own.
    [[nodiscard]] bool opensBroken(bool empty, ContainerLayout layout) const noexcept;
    void escaped(std::string_view text);

    TJsonTextStyle m_style;
    bool m_ownEscapes; // the style escapes as the program does: the fast path
    std::string& m_out;
    Flush m_flush;
    std::size_t m_chunk;
    std::string m_indentation;
    // Per open container, outermost first: its members or items are on lines of their own.
    std::vector<std::uint8_t> m_broken;
};

} // namespace qn
