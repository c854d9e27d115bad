// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qn {

/// The UTF-8 byte order mark, U+FEFF, as some tools write it before a text.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

/// The hexadecimal digits of the \u escapes a writer puts out.
enum class THexCase : std::uint8_t {
    Own,   // the program's: control bytes upper-case ("\u001F"), surrogates lower-case
    Lower, // "\u00e9"
    Upper, // "\u00E9"
};

/// How a JSON text is laid out and how its strings are escaped: what a save needs to
/// write a document back the way its file had it.
struct TJsonTextStyle {
    /// Members and items on lines of their own; otherwise the whole value on one line.
    bool multiLine = true;
    /// One level of indentation.
    std::string indent = "\t";
    /// In a multi-line text, containers this deep or deeper (the top value is at depth 1)
    /// are written on one line, as the records of an array kept one a line; 0: none.
    std::uint32_t inlineDepth = 0;
    /// What follows a member or item inside a container on one line of a multi-line
    /// text: "," or ", ".
    std::string inlineComma = ",";
    /// In a multi-line text, each container read from the text is written on one line or
    /// broken as it was read (ContainerLayout); one made since takes the layout of its
    /// neighbours, else of its one-line parent, else the rule of inlineDepth.
    bool containerLayouts = false;
    /// The blanks inside the brackets of an object or array written on one line:
    /// { "a": 1 }, [ 1 ].
    std::string objectPadding;
    std::string arrayPadding;
    /// What follows a member's name: ":", ": ", " : ".
    std::string colon = ": ";
    /// What follows a member or item that another one follows: "," or ", " (in a
    /// multi-line text it comes before the line break).
    std::string comma = ",";
    std::string lineEnd = "\n";
    /// The text ends with a line end after its value.
    bool finalLineEnd = false;
    /// Empty containers as "{}" and "[]"; otherwise their closing bracket on a line of its
    /// own.
    bool emptyOnOneLine = false;
    bool escapeSlash = false;    // "/" as "\/"
    bool escapeNonAscii = false; // every character above U+007E as \u escapes
    THexCase hexCase = THexCase::Own;
    /// Numbers nobody changed are written with the text they were read with.
    bool sourceNumbers = false;
    /// The whole text starts with kUtf8ByteOrderMark (a file's, never the program's).
    bool byteOrderMark = false;

    friend bool operator==(const TJsonTextStyle&, const TJsonTextStyle&) = default;
};

/// How a container stood in the text it was read from, for a save to write it so again.
enum class ContainerLayout : std::uint8_t {
    Unknown,      // not read from a text: made, pasted or typed in the tree
    OneLine,      // its members or items with no line break between its own tokens
    Broken,       // its members or items with line breaks between them
    EmptyOneLine, // "{}", "[]"
    EmptyBroken,  // empty, the closing bracket on a line of its own
};

/// The program's own layouts: formatted (one TAB per level, ": ") or compact.
[[nodiscard]] TJsonTextStyle ProgramTextStyle(bool formatted);

/// `style` for the records of JSON Lines: each on a line of its own, the rest (blanks,
/// line ends, escapes, number texts) as `style` has it.
[[nodiscard]] TJsonTextStyle JsonLinesStyle(TJsonTextStyle style);

/// What the reader saw the strings of a text escape (TTextAfterValue::escapesSeen).
enum TEscapesSeen : std::uint8_t {
    kSawEscapedSlash = 1,
    kSawUnicodeEscape = 2, // a \u escape of a character above U+007F
    kSawLowerHex = 4,
    kSawUpperHex = 8,
};

/// A text's layout, learnt before the text is read (a read may give the bytes it has read
/// back), and what its strings hold unescaped.
struct TJsonLayoutSample {
    TJsonTextStyle style;
    bool rawSlash = false;    // a "/" not escaped
    bool rawNonAscii = false; // a character above U+007F not escaped
};

/// The layout of the JSON text `text`, from its first mebibyte and its end. What the text
/// does not show (no empty container, no member) is taken as most writers do it. The
/// style writes numbers with their source texts, and a byte order mark if `text` has one.
[[nodiscard]] TJsonLayoutSample SampleJsonLayout(std::string_view text);

/// The style of a text whose layout is `sample`, once the reader has read it and seen its
/// escapes (`escapesSeen`, TEscapesSeen bits): an escape the text uses everywhere the
/// sample could tell is kept.
[[nodiscard]] TJsonTextStyle FileTextStyle(const TJsonLayoutSample& sample,
                                           std::uint8_t escapesSeen);

/// Both steps on a text that is still whole.
[[nodiscard]] TJsonTextStyle DetectJsonTextStyle(std::string_view text, std::uint8_t escapesSeen);

/// True when `text` is a number as JSON writes one, nothing lenient: an optional "-",
/// "0" or digits without a leading zero, then optionally a fraction and an exponent.
[[nodiscard]] bool IsStrictJsonNumber(std::string_view text) noexcept;

} // namespace qn
