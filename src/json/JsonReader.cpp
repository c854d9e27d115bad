// SPDX-License-Identifier: GPL-3.0-or-later
#include "JsonReader.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "DecimalToDouble.h"
#include "FloatText.h"
#include "JsonStyle.h"

namespace qn {
namespace {

/// Token kinds; the order matches kTokenDisplay.
enum class Token : std::uint8_t {
    tkEOF,
    tkWhitespace,
    tkString,
    tkNumber,
    tkTrue,
    tkFalse,
    tkNull,
    tkComma,
    tkColon,
    tkCurlyBraceOpen,
    tkCurlyBraceClose,
    tkSquaredBraceOpen,
    tkSquaredBraceClose,
    tkIdentifier,
    tkComment,
    tkUnknown,
};

constexpr std::array<std::string_view, 16> kTokenDisplay = {
    "EOF", "Whitespace", "String", "Number", "True", "False",      "Null",    ",",
    ":",   "{",          "}",      "[",      "]",    "identifier", "comment", "",
};

/// Number tokens this long or longer are refused rather than read.
constexpr std::size_t kMaxNumberLength = 256;

constexpr std::uint64_t kMaxInt32 = 2147483647;
constexpr std::uint64_t kMaxInt64 = 9223372036854775807;

/// Bytes that end a run of plain string content: both quotes, the backslash, the line
/// breaks (they are counted), the zero byte (it ends the text) and the bytes above 0x7F
/// (they are checked to be UTF-8). One table per quote so that the other quote character
/// never interrupts a run.
using ByteTable = std::array<bool, 256>;

constexpr ByteTable makeStringStops(char quote) {
    ByteTable table{};
    table[static_cast<unsigned char>(quote)] = true;
    table['\\'] = true;
    table['\r'] = true;
    table['\n'] = true;
    table[0] = true;
    for (std::size_t c = 0x80; c < table.size(); ++c) {
        table[c] = true;
    }
    return table;
}

constexpr ByteTable kDoubleQuoteStops = makeStringStops('"');
constexpr ByteTable kSingleQuoteStops = makeStringStops('\'');

constexpr ByteTable makeIdentifierBytes() {
    ByteTable table{};
    for (std::size_t c = 'a'; c <= 'z'; ++c) {
        table[c] = true;
        table[c - 'a' + 'A'] = true;
    }
    for (int c = '0'; c <= '9'; ++c) {
        table[static_cast<std::size_t>(c)] = true;
    }
    table['_'] = true;
    return table;
}

constexpr ByteTable kIdentifierBytes = makeIdentifierBytes();

/// Bytes that may follow a number token: white space, the separators and the closing
/// brackets, and the zero byte (it ends the text).
constexpr ByteTable makeNumberEnds() {
    ByteTable table{};
    for (const char c : {' ', '\t', '\n', '\r', ',', ']', '}', '\0'}) {
        table[static_cast<unsigned char>(c)] = true;
    }
    return table;
}

constexpr ByteTable kNumberEnds = makeNumberEnds();

constexpr bool isDigit(char c) noexcept {
    return static_cast<unsigned char>(c - '0') < 10;
}

/// The value of a hexadecimal digit, or -1.
constexpr int hexValue(char c) noexcept {
    if (isDigit(c)) {
        return c - '0';
    }
    const char lower = static_cast<char>(c | 0x20);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

/// True when `word` (letters, digits and "_" only) is `keyword` in any ASCII case.
bool isKeyword(std::string_view word, std::string_view keyword) noexcept {
    if (word.size() != keyword.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (static_cast<char>(word[i] | 0x20) != keyword[i]) {
            return false;
        }
    }
    return true;
}

/// Marks the zero bytes of `word` in their high bits; the lowest mark is always right.
constexpr std::uint64_t zeroBytes(std::uint64_t word) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    return (word - kOnes) & ~word & kHighs;
}

/// Skips plain string content eight bytes at a time; stops at or before the first byte
/// that could end the run (see makeStringStops), or near the end of the text.
const char* skipPlainText(const char* p, const char* end, char quote) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101;
        constexpr std::uint64_t kHighs = 0x8080808080808080;
        const std::uint64_t quotes = kOnes * static_cast<unsigned char>(quote);
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            const std::uint64_t stops = (word & kHighs) | zeroBytes(word ^ quotes) |
                                        zeroBytes(word ^ (kOnes * '\\')) |
                                        zeroBytes(word ^ (kOnes * '\n')) |
                                        zeroBytes(word ^ (kOnes * '\r')) | zeroBytes(word);
            if (stops != 0) {
                return p + std::countr_zero(stops) / 8;
            }
            p += 8;
        }
    }
    return p;
}

/// The length of the well-formed UTF-8 character that starts at `p` with a byte above
/// 0x7F (RFC 3629: no overlong form, no surrogate, nothing above U+10FFFF), or 0.
std::size_t utf8Length(const char* p, const char* end) noexcept {
    const auto byte = [p](std::size_t i) { return static_cast<unsigned char>(p[i]); };
    const unsigned lead = byte(0);
    std::size_t length = 0;
    unsigned low = 0x80; // the second byte's range
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (end - p < static_cast<std::ptrdiff_t>(length) || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

/// Token texts longer than this many characters are cut in error messages.
constexpr std::size_t kExcerptCharacters = 80;

/// The length of the character that starts at `p`: as many bytes as its lead byte
/// announces, as long as continuation bytes follow; otherwise the byte alone. So no
/// character is longer than four bytes, whatever the bytes are.
std::size_t characterLength(const char* p, const char* end) noexcept {
    const auto lead = static_cast<unsigned char>(*p);
    const std::size_t announced = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    std::size_t length = 1;
    while (length < announced && p + length != end &&
           (static_cast<unsigned char>(p[length]) & 0xC0) == 0x80) {
        ++length;
    }
    return length;
}

/// An open container as the reader keeps it: what the sink made for it, and where the
/// grammar stands in it.
template <class Container> struct ReaderFrame {
    Container container;
    bool inObject;
    bool fresh;                  // nothing read after the opening bracket yet
    std::int64_t openLine = 0;   // the line of the opening bracket
    std::int64_t innerLines = 0; // line breaks inside the containers it holds
};

/// The details of a number token the grammar has accepted.
struct NumberRead {
    JsonNumberKind kind;
    std::uint64_t bits; // Integer, Int64: the value's two's complement; QWord: the value
    double value;       // Float
    std::string_view text;
};

/// One parse: tokenizer state, grammar state and the sink that receives the values (it
/// builds a value tree for ParseJson, or forwards to IJsonReadEvents).
template <class Sink> class Reader {
public:
    using Frame = ReaderFrame<typename Sink::Container>;

    Reader(std::string_view text, Sink& sink, const TParseProgress* progress = nullptr) noexcept
        : m_cur(text.data()), m_end(text.data() + text.size()), m_lineStart(m_cur),
          m_lastEnd(m_cur), m_lastEndLineStart(m_cur), m_begin(m_cur),
          m_progress(progress != nullptr && *progress ? progress : nullptr),
          m_nextReport(m_progress != nullptr ? m_cur + kProgressStep : m_end), m_sink(sink) {
        // A UTF-8 byte order mark is no part of the value; places still count its bytes.
        if (text.starts_with(kUtf8ByteOrderMark)) {
            m_cur += kUtf8ByteOrderMark.size();
        }
    }

    /// Reads the text's value into the sink; false when the text holds none.
    bool run();
    /// Reads the text as JSON Lines when `mode` says so or its values show it (see
    /// ReadJsonLinesEvents); false when it holds no value and is not JSON Lines.
    bool runLines(TJsonLinesMode mode);
    [[nodiscard]] bool readAsLines() const noexcept { return m_lines; }
    /// After a run that read a value: what follows it.
    [[nodiscard]] TTextAfterValue afterValue() noexcept {
        skipWhitespace();
        TTextAfterValue after{static_cast<std::size_t>(m_cur - m_begin), m_line, m_escapesSeen};
        after.invalidUtf8Line = m_invalidUtf8Line;
        after.invalidUtf8Pos = m_invalidUtf8Pos;
        return after;
    }

private:
    // Tokenizer
    Token next();
    void skipWhitespace() noexcept;
    void newLine(const char* lineStart) noexcept {
        ++m_line;
        m_lineStart = lineStart;
    }
    [[nodiscard]] bool atEnd(const char* p) const noexcept { return p == m_end || *p == '\0'; }
    Token scanString(char quote);
    /// Takes the characters above U+007F that start at `p`; notes a byte that starts no
    /// well-formed one and takes it alone. Returns where plain content goes on.
    const char* takeNonAscii(const char* p) noexcept;
    const char* appendEscape(const char* backslash, std::int64_t startLine);
    const char* readHex4(const char* p, std::int64_t startLine, std::uint32_t& unit);
    Token scanNumber();
    const char* scanFraction(const char* p, std::uint64_t& mantissa);
    const char* scanExponent(const char* p);
    void readLongMantissa(const char* digits, const char* end) noexcept;
    Token scanIdentifier() noexcept;

    // Grammar
    void reportProgress() {
        if (m_progress != nullptr && m_cur >= m_nextReport) [[unlikely]] {
            (*m_progress)(static_cast<std::size_t>(m_cur - m_begin));
            m_nextReport = m_end - m_cur > kProgressStep ? m_cur + kProgressStep : m_end;
            if (m_cur == m_end) {
                m_progress = nullptr; // all read
            }
        }
    }
    /// The records' container becomes the bottom of the stack.
    void openLines();
    /// Reads the record that starts with the next token, which is on `line`.
    void readRecord(std::int64_t line);
    /// Reads the value that starts with `first` up to its end, while the stack holds more
    /// than `depth` containers; a repeated member name fails at the name's place.
    void readValue(Token first, std::size_t depth);
    void step();
    void readMemberName(Token t);
    void startValue(Token t);
    NumberRead readNumber() const;

    // Failures
    [[noreturn]] void failCharacter(const char* at) const;
    [[noreturn]] static void failStringEnd(std::int64_t startLine);
    /// The string that began on `startLine` stops at `at`: the end of the text or a zero byte.
    [[noreturn]] void failStringCut(const char* at, std::int64_t startLine) const;
    [[noreturn]] void failGrammar(std::string_view message) const;
    /// failGrammar for a message "Expected ..., got token "%s"". In a JSON Lines record, a
    /// token that starts a line after the record's last one (or the end of the text) means
    /// the record is unfinished: the fault is placed right after its last token.
    [[noreturn]] void failExpected(std::string_view message) const;
    /// A record starts on the line where the one before it ended.
    [[noreturn]] void failRecordStart() const;
    /// What the sink threw for a repeated member name, at the name's place.
    [[noreturn]] void failRepeatedName(const EJSON& fault) const;

    const char* m_cur;
    const char* m_end;
    const char* m_lineStart;
    std::int64_t m_line = 1;
    // Where the token before the current one ended (for faults placed after it).
    const char* m_lastEnd;
    const char* m_lastEndLineStart;
    std::int64_t m_lastEndLine = 1;
    // Where the last string or bare word began, and the pending member name.
    std::int64_t m_tokenLine = 1;
    std::ptrdiff_t m_tokenPos = 0;
    std::int64_t m_nameLine = 1;
    std::ptrdiff_t m_namePos = 0;
    // The first byte inside a string that is not part of a UTF-8 character; line 0: none.
    std::int64_t m_invalidUtf8Line = 0;
    std::int64_t m_invalidUtf8Pos = 0;

    std::string_view m_tokenText;
    std::string m_scratch; // token text that is not a plain slice of the input

    // Details of the last number token: its value is m_numMagnitude x 10^m_numExponent,
    // or lies just above that when m_numTruncated.
    std::uint64_t m_numMagnitude = 0;
    std::int64_t m_numExponent = 0;

    std::vector<Frame> m_stack;
    /// JSON Lines: the records' container is m_stack's bottom (m_lines); m_record counts
    /// the records.
    std::int64_t m_record = 0;
    std::string_view m_pendingName; // into the input or m_nameBuffer
    std::string m_nameBuffer;

    // Progress reports: one per kProgressStep bytes read.
    static constexpr std::ptrdiff_t kProgressStep = 1 << 20;
    const char* m_begin;
    const TParseProgress* m_progress;
    const char* m_nextReport;

    Sink& m_sink;

    // The small fields together, so that they share one word.
    Token m_token = Token::tkUnknown;
    std::uint8_t m_escapesSeen = 0; // TEscapesSeen bits
    bool m_textInScratch = false;
    bool m_numNegative = false;
    bool m_numIsInteger = false; // digits only, and they fit 64 bits
    bool m_numHasDigits = false; // false for ".e5" and the like
    bool m_numTruncated = false; // nonzero digits after the first 19 significant ones
    bool m_lines = false;
};

// --- Tokenizer ---------------------------------------------------------------------------

/// Skips the spaces at `p` eight at a time (indentation after a line break); stops at or
/// before the first other byte, or near the end of the text.
const char* skipSpaces(const char* p, const char* end) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        while (end - p >= 8 && *p == ' ') { // most lines of a compact text start at once
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            const std::uint64_t others = word ^ 0x2020202020202020;
            if (others != 0) {
                return p + std::countr_zero(others) / 8;
            }
            p += 8;
        }
    }
    return p;
}

/// How many of the bytes of `word`, lowest first, are ASCII digits before the first other
/// byte (8 when all are). A byte is a digit when its high nibble is 3, also after adding
/// 6, which carries the bytes above '9' out of it; a carry out of a byte above 0xF9 only
/// spoils bytes after it.
int leadingDigits(std::uint64_t word) noexcept {
    constexpr std::uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0;
    const std::uint64_t nibbles =
        (word & kHighNibbles) | (((word + 0x0606060606060606) & kHighNibbles) >> 4);
    const std::uint64_t others = nibbles ^ 0x3333333333333333;
    return others == 0 ? 8 : std::countr_zero(others) / 8;
}

/// The value of eight ASCII digits, the first in the lowest byte: neighbours are joined
/// into two-digit numbers, then those into one number by two multiplications that place
/// each pair at its power of 100 in the upper half.
constexpr std::uint64_t eightDigitsValue(std::uint64_t word) noexcept {
    word -= 0x3030303030303030;
    word = word * 10 + (word >> 8); // bytes 0, 2, 4, 6: the pairs
    constexpr std::uint64_t kPairs = 0x000000FF000000FF;
    const std::uint64_t first = (word & kPairs) * (100 + (std::uint64_t{1'000'000} << 32));
    const std::uint64_t second = ((word >> 16) & kPairs) * (1 + (std::uint64_t{10'000} << 32));
    return (first + second) >> 32;
}

constexpr std::array<std::uint64_t, 9> kPowersOf10 = {
    1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000,
};

/// Appends the digits at `p` to `mantissa` (wrapping around past 19 of them); returns the
/// position after them. Reads up to eight digits at a time: the ones found move to the
/// top of the word and zero digits fill in below them.
inline const char* readDigits(const char* p, const char* end, std::uint64_t& mantissa) noexcept {
    std::uint64_t value = mantissa; // a local: stores through char pointers cannot touch it
    if constexpr (std::endian::native == std::endian::little) {
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            const int count = leadingDigits(word);
            if (count == 8) {
                value = value * 100'000'000 + eightDigitsValue(word);
                p += 8;
                continue;
            }
            if (count != 0) {
                const int empty = 64 - 8 * count;
                word = (word << empty) | (0x3030303030303030 >> (8 * count));
                value =
                    value * kPowersOf10[static_cast<std::size_t>(count)] + eightDigitsValue(word);
                p += count;
            }
            mantissa = value;
            return p;
        }
    }
    for (; p != end && isDigit(*p); ++p) {
        value = value * 10 + static_cast<unsigned>(*p - '0');
    }
    mantissa = value;
    return p;
}

template <class Sink> Token Reader<Sink>::next() {
    m_lastEnd = m_cur;
    m_lastEndLine = m_line;
    m_lastEndLineStart = m_lineStart;
    for (;;) {
        if (m_cur == m_end) {
            return m_token = Token::tkEOF;
        }
        const char c = *m_cur;
        switch (c) {
        case ' ':
        case '\t':
        case '\r':
        case '\n':
            skipWhitespace();
            continue;
        case '"':
        case '\'':
            return m_token = scanString(c);
        case '-':
        case '.':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            return m_token = scanNumber();
        case ',':
            ++m_cur;
            return m_token = Token::tkComma;
        case ':':
            ++m_cur;
            return m_token = Token::tkColon;
        case '{':
            ++m_cur;
            return m_token = Token::tkCurlyBraceOpen;
        case '}':
            ++m_cur;
            return m_token = Token::tkCurlyBraceClose;
        case '[':
            ++m_cur;
            return m_token = Token::tkSquaredBraceOpen;
        case ']':
            ++m_cur;
            return m_token = Token::tkSquaredBraceClose;
        case '\0':
            return m_token = Token::tkEOF;
        default:
            if (kIdentifierBytes[static_cast<unsigned char>(c)] && !isDigit(c)) {
                return m_token = scanIdentifier();
            }
            failCharacter(m_cur);
        }
    }
}

template <class Sink> void Reader<Sink>::skipWhitespace() noexcept {
    const char* p = m_cur;
    while (p != m_end) {
        const char c = *p;
        if (c == ' ' || c == '\t') {
            ++p;
        } else if (c == '\n') {
            newLine(++p);
            p = skipSpaces(p, m_end);
        } else if (c == '\r') {
            if (++p != m_end && *p == '\n') {
                ++p;
            }
            newLine(p);
            p = skipSpaces(p, m_end);
        } else {
            break;
        }
    }
    m_cur = p;
}

template <class Sink> Token Reader<Sink>::scanString(char quote) {
    const ByteTable& stops = quote == '"' ? kDoubleQuoteStops : kSingleQuoteStops;
    const std::int64_t startLine = m_line;
    m_tokenLine = m_line;
    m_tokenPos = m_cur - m_lineStart;
    const char* p = m_cur + 1;
    const char* run = p;
    bool escaped = false;
    for (;;) {
        p = skipPlainText(p, m_end, quote);
        while (p != m_end && !stops[static_cast<unsigned char>(*p)]) {
            ++p;
        }
        if (atEnd(p)) {
            failStringCut(p, startLine);
        }
        const char c = *p;
        if (c == quote) {
            break;
        }
        if ((static_cast<unsigned char>(c) & 0x80) != 0) {
            p = takeNonAscii(p);
        } else if (c == '\\') {
            if (!escaped) {
                m_scratch.clear();
                escaped = true;
            }
            m_scratch.append(run, p);
            p = run = appendEscape(p, startLine);
        } else if (c == '\n') {
            newLine(++p);
        } else { // CR, alone or before LF
            if (++p != m_end && *p == '\n') {
                ++p;
            }
            newLine(p);
        }
    }
    m_textInScratch = escaped;
    if (escaped) {
        m_scratch.append(run, p);
        m_tokenText = m_scratch;
    } else {
        m_tokenText = std::string_view(run, static_cast<std::size_t>(p - run));
    }
    m_cur = p + 1;
    return Token::tkString;
}

template <class Sink> const char* Reader<Sink>::takeNonAscii(const char* p) noexcept {
    do {
        const std::size_t length = utf8Length(p, m_end);
        if (length == 0) {
            if (m_invalidUtf8Line == 0) {
                m_invalidUtf8Line = m_line;
                m_invalidUtf8Pos = p - m_lineStart;
            }
            ++p;
        } else {
            p += length;
        }
    } while (p != m_end && (static_cast<unsigned char>(*p) & 0x80) != 0);
    return p;
}

/// Appends what the escape at `backslash` stands for to m_scratch; returns the position
/// after the escape.
template <class Sink>
const char* Reader<Sink>::appendEscape(const char* backslash, std::int64_t startLine) {
    const char* p = backslash + 1;
    if (atEnd(p)) {
        failStringCut(p, startLine);
    }
    switch (*p) {
    case '/':
        m_escapesSeen |= kSawEscapedSlash;
        m_scratch += *p;
        return p + 1;
    case '"':
    case '\'':
    case '\\':
        m_scratch += *p;
        return p + 1;
    case 'b':
        m_scratch += '\b';
        return p + 1;
    case 'f':
        m_scratch += '\f';
        return p + 1;
    case 'n':
        m_scratch += '\n';
        return p + 1;
    case 'r':
        m_scratch += '\r';
        return p + 1;
    case 't':
        m_scratch += '\t';
        return p + 1;
    case 'u':
        break;
    default:
        failCharacter(p);
    }
    std::uint32_t unit = 0;
    p = readHex4(p + 1, startLine, unit);
    if (unit >= 0x80) {
        m_escapesSeen |= kSawUnicodeEscape;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        // Only a complete low surrogate escape right behind pairs up; anything else is
        // left for the next round, so its own faults are reported at its own bytes.
        std::uint32_t low = 0;
        if (m_end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
            int i = 2;
            for (; i < 6 && hexValue(p[i]) >= 0; ++i) {
                low = low * 16 + static_cast<std::uint32_t>(hexValue(p[i]));
            }
            if (i == 6 && low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(m_scratch, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                return p + 6;
            }
        }
    }
    // A surrogate outside a pair too, in its three-byte form: the writer turns that back
    // into the escape, so the string survives a save.
    appendUtf8(m_scratch, unit);
    return p;
}

/// Reads the four hexadecimal digits of a \u escape at `p` into `unit`.
template <class Sink>
const char* Reader<Sink>::readHex4(const char* p, std::int64_t startLine, std::uint32_t& unit) {
    for (int i = 0; i < 4; ++i, ++p) {
        if (atEnd(p)) {
            failStringCut(p, startLine);
        }
        const int digit = hexValue(*p);
        if (digit < 0) {
            failCharacter(p);
        }
        if (digit >= 10) {
            m_escapesSeen |= *p >= 'a' ? kSawLowerHex : kSawUpperHex;
        }
        unit = unit * 16 + static_cast<std::uint32_t>(digit);
    }
    return p;
}

template <class Sink> Token Reader<Sink>::scanNumber() {
    const char* const start = m_cur;
    const char* p = start;
    m_numNegative = *p == '-';
    if (m_numNegative) {
        ++p;
    }
    if (atEnd(p) || (!isDigit(*p) && *p != '.')) {
        failCharacter(p);
    }
    const char* const digits = p;
    // Wraps around past 19 significant digits; readLongMantissa then reads them again.
    std::uint64_t mantissa = 0;
    // Integer parts are short as a rule: one digit at a time beats the eight-byte reads.
    for (; p != m_end && isDigit(*p); ++p) {
        mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    }
    m_numHasDigits = p != digits;
    m_numIsInteger = m_numHasDigits;
    m_numExponent = 0;
    m_numTruncated = false;
    std::ptrdiff_t digitCount = p - digits;
    if (p != m_end && *p == '.') {
        const char* const dot = p;
        p = scanFraction(p, mantissa);
        digitCount += p - dot - 1;
    }
    const char* const mantissaEnd = p;
    if (p != m_end && (*p == 'e' || *p == 'E')) {
        p = scanExponent(p);
    }
    if (p != m_end && !kNumberEnds[static_cast<unsigned char>(*p)]) {
        failCharacter(p);
    }
    m_numMagnitude = mantissa;
    if (digitCount > 19) {
        readLongMantissa(digits, mantissaEnd);
    }
    const std::string_view taken(start, static_cast<std::size_t>(p - start));
    m_textInScratch = *start == '.';
    if (m_textInScratch) {
        m_scratch.assign(1, '0');
        m_scratch += taken;
        m_tokenText = m_scratch;
    } else {
        m_tokenText = taken;
    }
    m_cur = p;
    return Token::tkNumber;
}

/// Takes the "." at `p` with the digits after it, or alone before an exponent; the digits
/// go on into `mantissa`.
template <class Sink>
const char* Reader<Sink>::scanFraction(const char* p, std::uint64_t& mantissa) {
    m_numIsInteger = false;
    const char* const dot = p;
    ++p;
    const char* const fraction = p;
    p = readDigits(p, m_end, mantissa);
    if (p != fraction) {
        m_numHasDigits = true;
        m_numExponent = fraction - p;
        return p;
    }
    if (p != m_end && (*p == 'e' || *p == 'E')) {
        return p;
    }
    failCharacter(dot);
}

/// Exponents are capped here: far beyond any double, and far from int64 overflow.
constexpr std::int64_t kExponentCap = 1'000'000'000;

/// Takes the exponent that starts with the "e" or "E" at `p`.
template <class Sink> const char* Reader<Sink>::scanExponent(const char* p) {
    m_numIsInteger = false;
    ++p;
    const bool negative = p != m_end && *p == '-';
    if (p != m_end && (*p == '+' || *p == '-')) {
        ++p;
    }
    if (atEnd(p) || !isDigit(*p)) {
        failCharacter(p);
    }
    std::int64_t exponent = 0;
    for (; p != m_end && isDigit(*p); ++p) {
        exponent = exponent < kExponentCap ? exponent * 10 + (*p - '0') : exponent;
    }
    m_numExponent += negative ? -exponent : exponent;
    return p;
}

/// The mantissa digits between `digits` and `end` ("." included) are more than 19: keeps
/// an integer whole while it fits 64 bits, else the first 19 significant digits.
template <class Sink>
void Reader<Sink>::readLongMantissa(const char* digits, const char* end) noexcept {
    if (m_numIsInteger) {
        std::uint64_t magnitude = 0;
        bool fits = true;
        for (const char* p = digits; p != end && fits; ++p) {
            const auto digit = static_cast<unsigned>(*p - '0');
            fits = magnitude <= (std::numeric_limits<std::uint64_t>::max() - digit) / 10;
            magnitude = magnitude * 10 + digit;
        }
        if (fits) {
            m_numMagnitude = magnitude;
            return;
        }
        m_numIsInteger = false;
    }
    const char* p = digits;
    while (p != end && (*p == '0' || *p == '.')) {
        ++p;
    }
    std::uint64_t mantissa = 0;
    int kept = 0;
    for (; p != end; ++p) {
        if (*p == '.') {
            continue;
        }
        if (kept < 19) {
            mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
            ++kept;
        } else {
            ++m_numExponent;
            m_numTruncated = m_numTruncated || *p != '0';
        }
    }
    m_numMagnitude = mantissa;
}

template <class Sink> Token Reader<Sink>::scanIdentifier() noexcept {
    m_tokenLine = m_line;
    m_tokenPos = m_cur - m_lineStart;
    const char* p = m_cur;
    while (p != m_end && kIdentifierBytes[static_cast<unsigned char>(*p)]) {
        ++p;
    }
    const std::string_view word(m_cur, static_cast<std::size_t>(p - m_cur));
    m_cur = p;
    m_textInScratch = false;
    if (isKeyword(word, "true")) {
        return Token::tkTrue;
    }
    if (isKeyword(word, "false")) {
        return Token::tkFalse;
    }
    if (isKeyword(word, "null")) {
        return Token::tkNull;
    }
    m_tokenText = word;
    return Token::tkIdentifier;
}

// --- Grammar -----------------------------------------------------------------------------

template <class Sink> bool Reader<Sink>::run() {
    const Token first = next();
    if (first == Token::tkEOF) {
        return false;
    }
    readValue(first, 0);
    return true;
}

template <class Sink> void Reader<Sink>::readValue(Token first, std::size_t depth) {
    try {
        startValue(first);
        while (m_stack.size() > depth) {
            step();
            reportProgress();
        }
    } catch (const EJSON& e) {
        if (typeid(e) != typeid(EJSON)) {
            throw;
        }
        failRepeatedName(e);
    }
}

template <class Sink> bool Reader<Sink>::runLines(TJsonLinesMode mode) {
    // The line the last value ended on; no value has ended on line 0.
    std::int64_t endLine = 0;
    if (mode == TJsonLinesMode::Always) {
        openLines();
    } else if (!run()) {
        return false;
    } else {
        endLine = m_line;
        m_record = 1;
    }
    for (;;) {
        skipWhitespace();
        if (atEnd(m_cur)) {
            break;
        }
        if (m_line == endLine) {
            if (!m_lines) {
                return true; // one value and text after it, as run() reads it
            }
            failRecordStart();
        }
        if (!m_lines) {
            openLines();
        }
        readRecord(m_line);
        endLine = m_line;
    }
    if (m_lines) {
        m_sink.Close(m_stack.back(), true); // records on lines of their own
        m_stack.pop_back();
    }
    return true;
}

template <class Sink> void Reader<Sink>::openLines() {
    m_lines = true;
    m_stack.push_back(Frame{m_sink.Lines(), false, false});
}

template <class Sink> void Reader<Sink>::readRecord(std::int64_t line) {
    ++m_record;
    // Handing over the record's number costs nothing until a fault: the records' loop is as
    // quick as an array's items.
    const auto named = [&](const auto& fault) {
        return "Record " + std::to_string(m_record) + " (line " + std::to_string(line) +
               "): " + fault.what();
    };
    try {
        readValue(next(), 1);
        reportProgress();
    } catch (const EScannerError& e) {
        throw EScannerError(named(e), e.Line(), e.Pos());
    } catch (const EJSONParser& e) {
        throw EJSONParser(named(e), e.Line(), e.Pos());
    }
}

/// Reads up to the next value of the innermost open container, or closes it.
template <class Sink> void Reader<Sink>::step() {
    Frame& frame = m_stack.back();
    const bool inObject = frame.inObject;
    const Token close = inObject ? Token::tkCurlyBraceClose : Token::tkSquaredBraceClose;
    Token t = next();
    if (frame.fresh) {
        frame.fresh = false;
    } else if (t != close) {
        if (t != Token::tkComma) {
            failExpected(inObject ? "Expected comma (,) or curly brace (}), got token \"%s\"."
                                  : "Expected comma (,) or square bracket (]), got token \"%s\".");
        }
        t = next();
        if (t == close) {
            failGrammar("Unexpected token (%s) encountered.");
        }
    }
    if (t == close) {
        // The line breaks between the container's own tokens tell how it was laid out.
        const std::int64_t span = m_line - frame.openLine;
        m_sink.Close(frame, span != frame.innerLines);
        m_stack.pop_back();
        if (!m_stack.empty()) {
            m_stack.back().innerLines += span;
        }
        return;
    }
    if (inObject) {
        readMemberName(t);
        t = next();
    }
    startValue(t); // may grow m_stack: `frame` is not used from here on
}

/// Takes `t` as the pending member name and reads the colon after it.
template <class Sink> void Reader<Sink>::readMemberName(Token t) {
    if (t != Token::tkString && t != Token::tkIdentifier) {
        failExpected("Expected element name, got token \"%s\"");
    }
    // The value's token may reuse the scratch buffer: a name there needs its own copy.
    m_pendingName = m_tokenText;
    m_nameLine = m_tokenLine;
    m_namePos = m_tokenPos;
    if (m_textInScratch) {
        m_nameBuffer.assign(m_tokenText);
        m_pendingName = m_nameBuffer;
    }
    if (next() != Token::tkColon) {
        failExpected("Expected colon (:), got token \"%s\".");
    }
}

/// Hands the value that starts with token `t` to the sink; a container becomes the
/// innermost open one.
template <class Sink> void Reader<Sink>::startValue(Token t) {
    const Frame* const parent = m_stack.empty() ? nullptr : &m_stack.back();
    const std::string_view name =
        parent != nullptr && parent->inObject ? m_pendingName : std::string_view();
    switch (t) {
    case Token::tkString:
        m_sink.String(parent, name, m_tokenText);
        return;
    case Token::tkNumber:
        m_sink.Number(parent, name, readNumber());
        return;
    case Token::tkTrue:
    case Token::tkFalse:
        m_sink.Boolean(parent, name, t == Token::tkTrue);
        return;
    case Token::tkNull:
        m_sink.Null(parent, name);
        return;
    case Token::tkCurlyBraceOpen:
    case Token::tkSquaredBraceOpen: {
        const bool object = t == Token::tkCurlyBraceOpen;
        m_stack.push_back(Frame{m_sink.Open(parent, name, object), object, true, m_line});
        return;
    }
    case Token::tkEOF:
        failGrammar("Unexpected EOF encountered.");
    default:
        failGrammar("Unexpected token (%s) encountered.");
    }
}

template <class Sink> NumberRead Reader<Sink>::readNumber() const {
    if (m_tokenText.size() >= kMaxNumberLength) {
        failGrammar("Number is not an integer or real number: %s");
    }
    const std::uint64_t magnitude = m_numMagnitude;
    if (m_numIsInteger && !m_numNegative) {
        if (magnitude > kMaxInt64) {
            return NumberRead{JsonNumberKind::QWord, magnitude, 0.0, m_tokenText};
        }
        return NumberRead{magnitude > kMaxInt32 ? JsonNumberKind::Int64 : JsonNumberKind::Integer,
                          magnitude, 0.0, m_tokenText};
    }
    if (m_numIsInteger && magnitude <= kMaxInt64 + 1) {
        // Negating in unsigned arithmetic keeps -2^63 exact.
        return NumberRead{magnitude > kMaxInt32 ? JsonNumberKind::Int64 : JsonNumberKind::Integer,
                          0 - magnitude, 0.0, m_tokenText};
    }
    double value = 0.0;
    if (!m_numHasDigits) {
        value = m_numNegative ? -0.0 : 0.0; // "-.e5": no digit, so a zero
    } else if (!DecimalToDouble(magnitude, m_numExponent, m_numNegative, m_numTruncated, value) &&
               !TextToDouble(m_tokenText, value)) {
        failGrammar("Number is not an integer or real number: %s");
    }
    return NumberRead{JsonNumberKind::Float, 0, value, m_tokenText};
}

// --- Sinks -------------------------------------------------------------------------------

/// Builds a value tree with the value factory.
class ValueSink {
public:
    using Container = TJSONData*;
    using Frame = ReaderFrame<Container>;

    void String(const Frame* parent, std::string_view name, std::string_view text) {
        put(parent, name, CreateJSONString(text));
    }
    void Number(const Frame* parent, std::string_view name, const NumberRead& number) {
        switch (number.kind) {
        case JsonNumberKind::QWord:
            put(parent, name, CreateJSONQWord(number.bits));
            return;
        case JsonNumberKind::Int64:
            put(parent, name, CreateJSONInt64(static_cast<std::int64_t>(number.bits)));
            return;
        case JsonNumberKind::Integer:
            put(parent, name, CreateJSONInteger(static_cast<std::int32_t>(number.bits)));
            return;
        case JsonNumberKind::Float:
            put(parent, name, CreateJSONFloat(number.value));
            return;
        }
    }
    void Boolean(const Frame* parent, std::string_view name, bool value) {
        put(parent, name, CreateJSONBoolean(value));
    }
    void Null(const Frame* parent, std::string_view name) { put(parent, name, CreateJSONNull()); }
    Container Open(const Frame* parent, std::string_view name, bool object) {
        std::unique_ptr<TJSONData> container;
        if (object) {
            container = CreateJSONObject();
        } else {
            container = CreateJSONArray();
        }
        TJSONData* const open = container.get();
        put(parent, name, std::move(container));
        return open;
    }
    static void Close(const Frame& frame, bool /*lineBreak*/) noexcept {
        if (frame.inObject) {
            // The index is only needed while members are being added.
            static_cast<TJSONObject*>(frame.container)->ReleaseIndex();
        }
    }

    /// The top-level value so far, if any, becomes the first item of the records' array.
    Container Lines() {
        std::unique_ptr<TJSONData> lines = CreateJSONArray();
        TJSONData* const container = lines.get();
        if (m_root != nullptr) {
            static_cast<TJSONArray*>(container)->Add(std::move(m_root));
        }
        m_root = std::move(lines);
        return container;
    }

    std::unique_ptr<TJSONData> TakeRoot() noexcept { return std::move(m_root); }

private:
    void put(const Frame* parent, std::string_view name, std::unique_ptr<TJSONData> value) {
        if (parent == nullptr) {
            m_root = std::move(value);
        } else if (parent->inObject) {
            static_cast<TJSONObject*>(parent->container)->AddMember(name, std::move(value));
        } else {
            static_cast<TJSONArray*>(parent->container)->Add(std::move(value));
        }
    }

    std::unique_ptr<TJSONData> m_root; // freed with the sink when the parse fails
};

/// Forwards the values to an IJsonReadEvents.
class EventSink {
public:
    struct Container {};
    using Frame = ReaderFrame<Container>;

    explicit EventSink(IJsonReadEvents& events) noexcept : m_events(events) {}

    void String(const Frame* /*parent*/, std::string_view name, std::string_view text) {
        m_events.String(name, text);
    }
    void Number(const Frame* /*parent*/, std::string_view name, const NumberRead& number) {
        switch (number.kind) {
        case JsonNumberKind::QWord:
            m_events.QWord(name, number.bits);
            break;
        case JsonNumberKind::Int64:
        case JsonNumberKind::Integer:
            m_events.Integer(name, static_cast<std::int64_t>(number.bits));
            break;
        case JsonNumberKind::Float:
            m_events.Float(name, number.value);
            m_events.NumberText(number.text);
            return;
        }
        // An integer's text is its digits but for a sign on zero and leading zeros.
        const std::string_view text = number.text;
        const std::size_t digits = text[0] == '-' ? 1 : 0;
        if (text[digits] == '0' && text.size() > 1) {
            m_events.NumberText(text);
        }
    }
    void Boolean(const Frame* /*parent*/, std::string_view name, bool value) {
        m_events.Boolean(name, value);
    }
    void Null(const Frame* /*parent*/, std::string_view name) { m_events.Null(name); }
    Container Open(const Frame* /*parent*/, std::string_view name, bool object) {
        m_events.Open(name, object ? JsonType::Object : JsonType::Array);
        return {};
    }
    void Close(const Frame& /*frame*/, bool lineBreak) { m_events.Close(lineBreak); }
    Container Lines() {
        m_events.Lines();
        return {};
    }

private:
    IJsonReadEvents& m_events;
};

// --- Failures ----------------------------------------------------------------------------

/// `at` is the offending byte, or the end of the text (shown as nothing).
template <class Sink> void Reader<Sink>::failCharacter(const char* at) const {
    std::string message = "Invalid character at line " + std::to_string(m_line) + ", pos " +
                          std::to_string(at - m_lineStart) + ": '";
    if (!atEnd(at)) {
        message += *at;
    }
    message += '\'';
    throw EScannerError(message, m_line, at - m_lineStart);
}

template <class Sink> void Reader<Sink>::failStringEnd(std::int64_t startLine) {
    throw EScannerError("string exceeds end of line " + std::to_string(startLine), startLine, 0);
}

template <class Sink>
void Reader<Sink>::failStringCut(const char* at, std::int64_t startLine) const {
    if (at == m_end) {
        failStringEnd(startLine);
    }
    // The zero byte ends the text as everywhere, but inside a string the user sees a
    // string going on and needs to know which byte stopped it.
    const std::ptrdiff_t pos = at - m_lineStart;
    throw EScannerError("Zero byte (NUL) in a string at line " + std::to_string(m_line) + ", pos " +
                            std::to_string(pos) +
                            ": the text ends there; a string writes it as \\u0000",
                        m_line, pos);
}

template <class Sink> void Reader<Sink>::failGrammar(std::string_view message) const {
    const bool atEof = m_token == Token::tkEOF;
    std::int64_t line = m_line;
    std::ptrdiff_t pos = atEof ? 0 : m_cur - m_lineStart;
    if (atEof && m_lines) {
        // An unfinished record: where its last token ends, not past the text's last line.
        line = m_lastEndLine;
        pos = m_lastEnd - m_lastEndLineStart;
    }
    std::string text =
        "Error at line " + std::to_string(line) + ", Pos " + std::to_string(pos) + ": ";
    const std::size_t hole = message.find("%s");
    if (hole == std::string_view::npos) {
        text += message;
    } else {
        const bool hasText = m_token == Token::tkString || m_token == Token::tkNumber ||
                             m_token == Token::tkIdentifier;
        text += message.substr(0, hole);
        if (hasText) {
            AppendTokenExcerpt(m_tokenText, text);
        } else {
            text += kTokenDisplay[static_cast<std::size_t>(m_token)];
        }
        text += message.substr(hole + 2);
    }
    throw EJSONParser(text, line, pos);
}

template <class Sink> void Reader<Sink>::failExpected(std::string_view message) const {
    const bool hasText = m_token == Token::tkString || m_token == Token::tkIdentifier;
    const std::int64_t tokenLine = hasText ? m_tokenLine : m_line;
    if (!m_lines || m_token == Token::tkEOF || tokenLine == m_lastEndLine) {
        failGrammar(message);
    }
    const std::ptrdiff_t pos = m_lastEnd - m_lastEndLineStart;
    std::string text =
        "Error at line " + std::to_string(m_lastEndLine) + ", Pos " + std::to_string(pos) + ": ";
    constexpr std::string_view kGot = "token \"%s\"";
    const std::size_t got = message.find(kGot);
    text += message.substr(0, got);
    text += "the end of the line";
    text += message.substr(got + kGot.size());
    throw EJSONParser(text, m_lastEndLine, pos);
}

template <class Sink> void Reader<Sink>::failRepeatedName(const EJSON& fault) const {
    throw EJSONParser("Error at line " + std::to_string(m_nameLine) + ", Pos " +
                          std::to_string(m_namePos) + ": " + fault.what(),
                      m_nameLine, m_namePos);
}

template <class Sink> void Reader<Sink>::failRecordStart() const {
    const std::ptrdiff_t pos = m_cur - m_lineStart;
    throw EJSONParser("Record " + std::to_string(m_record + 1) + " (line " +
                          std::to_string(m_line) + "): Error at line " + std::to_string(m_line) +
                          ", Pos " + std::to_string(pos) +
                          ": the record starts on the line where the one before it ends; JSON "
                          "Lines put each record on a line of its own.",
                      m_line, pos);
}

} // namespace

void IJsonReadEvents::Lines() {
    throw std::logic_error("This reader of JSON events does not take JSON Lines");
}

std::size_t Utf8CharacterLength(std::string_view text) noexcept {
    if (text.empty()) {
        return 0;
    }
    if ((static_cast<unsigned char>(text[0]) & 0x80) == 0) {
        return 1;
    }
    return utf8Length(text.data(), text.data() + text.size());
}

bool IsUtf8(std::string_view text) noexcept {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
        if ((static_cast<unsigned char>(*p) & 0x80) == 0) {
            ++p;
        } else if (const std::size_t length = utf8Length(p, end); length != 0) {
            p += length;
        } else {
            return false;
        }
    }
    return true;
}

void AppendTokenExcerpt(std::string_view token, std::string& out) {
    const char* const end = token.data() + token.size();
    const char* p = token.data();
    for (std::size_t count = 0; p != end && count < kExcerptCharacters; ++count) {
        p += characterLength(p, end);
    }
    out.append(token.data(), p);
    if (p != end) {
        out += "...";
    }
}

std::unique_ptr<TJSONData> ParseJson(std::string_view text, const TParseProgress& progress,
                                     TTextAfterValue* after) {
    // The tree gets a zone of its own, so freeing it later returns the zone at once.
    JsonPool::ZoneScope zone;
    ValueSink sink;
    Reader reader(text, sink, &progress);
    if (reader.run() && after != nullptr) {
        *after = reader.afterValue();
    }
    std::unique_ptr<TJSONData> root = sink.TakeRoot();
    zone.Seal(root.get());
    return root;
}

bool ReadJsonEvents(std::string_view text, IJsonReadEvents& events, const TParseProgress& progress,
                    TTextAfterValue* after) {
    EventSink sink(events);
    Reader reader(text, sink, &progress);
    if (!reader.run()) {
        return false;
    }
    if (after != nullptr) {
        *after = reader.afterValue();
    }
    return true;
}

bool ReadJsonLinesEvents(std::string_view text, IJsonReadEvents& events, TJsonLinesMode mode,
                         const TParseProgress& progress, TTextAfterValue& after) {
    EventSink sink(events);
    Reader reader(text, sink, &progress);
    if (!reader.runLines(mode)) {
        return false;
    }
    after = reader.afterValue();
    after.jsonLines = reader.readAsLines();
    return true;
}

std::unique_ptr<TJSONData> ParseJsonLines(std::string_view text, TJsonLinesMode mode,
                                          const TParseProgress& progress, TTextAfterValue& after) {
    JsonPool::ZoneScope zone;
    ValueSink sink;
    Reader reader(text, sink, &progress);
    if (reader.runLines(mode)) {
        after = reader.afterValue();
        after.jsonLines = reader.readAsLines();
    }
    std::unique_ptr<TJSONData> root = sink.TakeRoot();
    zone.Seal(root.get());
    return root;
}

} // namespace qn
