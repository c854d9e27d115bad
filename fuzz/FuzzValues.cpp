// SPDX-License-Identifier: GPL-3.0-or-later
#include "FuzzValues.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "json/JsonWriter.h"

namespace qn::fuzz {
namespace {

using Kind = ValueAtom::Kind;

// Turns one non-container value into an atom. Numbers keep their class in the kind and their value
// in `bits`, and a double goes in bit for bit, so 0.0 and -0.0 give different atoms. A number kind
// outside the four cases leaves the switch, and so does any other value type; both give a Null
// atom.
ValueAtom scalarAtom(const TJSONData& value) {
    switch (value.ValueType()) {
    case JsonType::String:
        return {Kind::String, std::string(static_cast<const TJSONString&>(value).Value())};
    case JsonType::Boolean:
        return {Kind::Boolean, {}, static_cast<const TJSONBoolean&>(value).Value() ? 1U : 0U};
    case JsonType::Number:
        switch (static_cast<const TJSONNumber&>(value).NumberKind()) {
        case JsonNumberKind::Integer:
            // The value is widened through int64 before the cast to uint64, so a negative Integer
            // gets the same bits as the decoder's `0 - magnitude`. For example, -5 becomes
            // 0xFFFFFFFFFFFFFFFB on both sides.
            return {Kind::Integer,
                    {},
                    static_cast<std::uint64_t>(static_cast<std::int64_t>(
                        static_cast<const TJSONIntegerNumber&>(value).Value()))};
        case JsonNumberKind::Int64:
            return {
                Kind::Int64,
                {},
                static_cast<std::uint64_t>(static_cast<const TJSONInt64Number&>(value).Value())};
        case JsonNumberKind::QWord:
            return {Kind::QWord, {}, static_cast<const TJSONQWordNumber&>(value).Value()};
        case JsonNumberKind::Float:
            return {
                Kind::Float,
                {},
                std::bit_cast<std::uint64_t>(static_cast<const TJSONFloatNumber&>(value).Value())};
        }
        break;
    default:
        break;
    }
    return {Kind::Null, {}};
}

// --- The decoder of texts ------------------------------------------------------------------

constexpr std::uint64_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();
constexpr std::uint64_t kMaxInt64 = std::numeric_limits<std::int64_t>::max();

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The bytes a bare word runs over: ASCII letters, digits and underscore.
bool isWordByte(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Gives -1 for any byte that is not a hexadecimal digit; hex4 uses that to reject the whole
// escape.
int hexDigit(char c) {
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Encodes `code` as UTF-8 with no range check, so a lone surrogate gets a three-byte form. For
// example, 0xE9 gives 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
void appendCodePoint(std::uint32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
        return;
    }
    if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
    } else {
        if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        }
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    }
    out += static_cast<char>(0x80 | (code & 0x3F));
}

// Compares ASCII without regard to case against a target that must already be lower case; adding
// 32 maps A–Z onto a–z, so "TRUE" matches "true".
bool sameWord(std::string_view word, std::string_view lowerCase) {
    if (word.size() != lowerCase.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] + 32) : word[i];
        if (c != lowerCase[i])
            return false;
    }
    return true;
}

// Walks the text once with the cursor `m_at` and appends atoms in the same order treeValues gives
// for a tree, so the two lists compare atom by atom.
class TextDecoder {
public:
    explicit TextDecoder(std::string_view text) : m_text(text) {}

    // `depth` counts the brackets still open. The loop stops once it falls back to zero after a
    // scalar or a closing bracket. A top-level scalar therefore yields one atom, and bytes after
    // the first value are never looked at.
    ValueAtoms run() {
        int depth = 0;
        while (skipBlanks()) {
            const char c = m_text[m_at];
            if (c == '{' || c == '[') {
                // The bracket kinds have the bracket characters as their values, so this cast
                // gives ObjectOpen or ArrayOpen.
                m_atoms.push_back({static_cast<Kind>(c), {}});
                ++depth;
                ++m_at;
                continue;
            }
            if (c == ',' || c == ':') {
                // A colon turns the atom just before it, a quoted string or a bare word, into a
                // member Name.
                if (c == ':' && !m_atoms.empty())
                    m_atoms.back().kind = Kind::Name;
                ++m_at;
                continue;
            }
            if (c == '}' || c == ']') {
                m_atoms.push_back({static_cast<Kind>(c), {}});
                --depth;
                ++m_at;
            } else if (c == '"' || c == '\'') {
                m_atoms.push_back({Kind::String, string(c)});
            } else if (isDigit(c) || c == '-' || c == '.') {
                m_atoms.push_back(number());
            } else {
                m_atoms.push_back(word());
            }
            if (depth <= 0)
                break;
        }
        return std::move(m_atoms);
    }

private:
    // Past the end this returns '\0', so lookahead never reads out of range; a real zero byte in
    // the text looks the same.
    char at(std::size_t offset) const {
        return m_at + offset < m_text.size() ? m_text[m_at + offset] : '\0';
    }

    /// Skips white space; false at the end of the text or at a zero byte.
    bool skipBlanks() {
        while (at(0) == ' ' || at(0) == '\t' || at(0) == '\r' || at(0) == '\n')
            ++m_at;
        return at(0) != '\0';
    }

    /// The four hexadecimal digits at `offset`, or -1.
    long hex4(std::size_t offset) const {
        // Builds the value of the four digits, for example "00e9" as 0xE9. Any byte that is not a
        // hex digit, including the end of the text, gives -1.
        long unit = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const int digit = hexDigit(at(offset + i));
            if (digit < 0)
                return -1;
            unit = unit * 16 + digit;
        }
        return unit;
    }

    std::string string(char quote) {
        std::string out;
        ++m_at;
        while (m_at < m_text.size() && m_text[m_at] != quote) {
            if (m_text[m_at] != '\\') {
                out += m_text[m_at++];
                continue;
            }
            const char escape = at(1);
            m_at += 2;
            switch (escape) {
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u':
                out += unicode();
                break;
            default:
                out += escape;
                break;
            }
        }
        ++m_at;
        return out;
    }

    /// The character of the \u escape whose digits start at the cursor.
    std::string unicode() {
        auto unit = static_cast<std::uint32_t>(hex4(0));
        m_at += 4;
        if (unit >= 0xD800 && unit < 0xDC00 && at(0) == '\\' && at(1) == 'u') {
            const long low = hex4(2);
            if (low >= 0xDC00 && low < 0xE000) {
                unit =
                    0x10000 + ((unit - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
                m_at += 6;
            }
        }
        std::string out;
        appendCodePoint(unit, out); // a surrogate alone: its three-byte form
        return out;
    }

    // Takes the longest run of digits, signs, dots and e/E as the token. Only an all-digit
    // magnitude that fits in 64 bits counts as an integer. Up to INT32_MAX it is an Integer, so
    // "-2147483648" becomes Int64. A positive value up to INT64_MAX is Int64 and above that QWord.
    // A negative value down to -2^63 is Int64. Everything else, including a lone "-", goes to
    // floatValue.
    ValueAtom number() {
        const std::size_t start = m_at;
        while (isDigit(at(0)) || at(0) == '-' || at(0) == '+' || at(0) == '.' || at(0) == 'e' ||
               at(0) == 'E')
            ++m_at;
        const std::string_view token = m_text.substr(start, m_at - start);
        const bool negative = token[0] == '-';
        const std::string_view unsignedPart = token.substr(negative ? 1 : 0);

        std::uint64_t magnitude = 0;
        bool integer = !unsignedPart.empty();
        for (const char c : unsignedPart) {
            const auto digit = static_cast<std::uint64_t>(c - '0');
            if (!isDigit(c) ||
                magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                integer = false; // a fraction or an exponent, or more than 64 bits
                break;
            }
            magnitude = magnitude * 10 + digit;
        }
        if (integer) {
            if (magnitude <= kMaxInt32)
                return {Kind::Integer, {}, negative ? 0 - magnitude : magnitude};
            if (!negative)
                return {magnitude <= kMaxInt64 ? Kind::Int64 : Kind::QWord, {}, magnitude};
            if (magnitude <= kMaxInt64 + 1)
                return {Kind::Int64, {}, 0 - magnitude};
        }
        return {Kind::Float, {}, std::bit_cast<std::uint64_t>(floatValue(token, negative))};
    }

    // A mantissa with no digit gives a signed zero. A leading dot gets a 0 in front, so "-.5" is
    // read as "-0.5". strtod stops at the first byte it cannot use, and the end pointer is not
    // kept, so any tail of the token is ignored.
    static double floatValue(std::string_view token, bool negative) {
        const std::size_t exponent = token.find_first_of("eE");
        const std::string_view mantissa = token.substr(0, exponent);
        if (mantissa.find_first_of("0123456789") == std::string_view::npos)
            return negative ? -0.0 : 0.0; // ".e5": no digit at all
        std::string text(negative ? "-" : "");
        const std::string_view rest = token.substr(negative ? 1 : 0);
        if (rest[0] == '.')
            text += '0';
        text += rest;
        return std::strtod(text.c_str(), nullptr);
    }

    // Bare words: true, false and null in any case, and any other word as a String for a following
    // colon to make a Name.
    ValueAtom word() {
        const std::size_t start = m_at;
        while (isWordByte(at(0)))
            ++m_at;
        const std::string_view word = m_text.substr(start, m_at - start);
        if (sameWord(word, "true") || sameWord(word, "false"))
            return {Kind::Boolean, {}, sameWord(word, "true") ? 1U : 0U};
        if (sameWord(word, "null"))
            return {Kind::Null, {}};
        // Stepping past the byte keeps run from meeting the same byte, and pushing atoms, forever.
        if (word.empty())
            ++m_at; // a byte no token starts with: the text was not one the reader takes
        return {Kind::String, std::string(word)}; // a bare member name
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    ValueAtoms m_atoms;
};

// Prints the kind as its character, the bits in hex and up to the first 48 bytes in hex. An index
// past the end of the list prints "nothing" with the list's length.
void printAtom(const char* label, const ValueAtoms& atoms, std::size_t index) {
    if (index >= atoms.size()) {
        std::fprintf(stderr, "  %s: nothing (%zu atoms)\n", label, atoms.size());
        return;
    }
    const ValueAtom& atom = atoms[index];
    std::fprintf(stderr, "  %s: kind '%c', bits %016llx, %zu bytes:", label,
                 static_cast<char>(atom.kind), static_cast<unsigned long long>(atom.bits),
                 atom.bytes.size());
    for (std::size_t i = 0; i < atom.bytes.size() && i < 48; ++i)
        std::fprintf(stderr, " %02x", static_cast<unsigned char>(atom.bytes[i]));
    std::fprintf(stderr, "\n");
}

} // namespace

// Walks the tree in preorder without recursion. `open` holds each unfinished container with the
// index of its next child. After each value, every container whose children are all done is
// closed. For example, {"a":[1]} gives {, Name a, [, Integer 1, ], }. An empty container closes
// right after it opens.
ValueAtoms treeValues(const TJSONData& root) {
    ValueAtoms atoms;
    struct Open {
        const TJSONData* container;
        int next;
    };
    std::vector<Open> open;
    const TJSONData* value = &root;
    for (;;) {
        if (const TJSONObject* object = value->AsObject()) {
            atoms.push_back({Kind::ObjectOpen, {}});
            open.push_back({object, 0});
        } else if (value->AsArray() != nullptr) {
            atoms.push_back({Kind::ArrayOpen, {}});
            open.push_back({value, 0});
        } else {
            atoms.push_back(scalarAtom(*value));
        }
        while (!open.empty() && open.back().next == open.back().container->Count()) {
            atoms.push_back(
                {open.back().container->AsObject() ? Kind::ObjectClose : Kind::ArrayClose, {}});
            open.pop_back();
        }
        if (open.empty())
            return atoms;
        Open& parent = open.back();
        const int index = parent.next++;
        if (const TJSONObject* object = parent.container->AsObject())
            atoms.push_back({Kind::Name, std::string(object->MemberName(index))});
        value = parent.container->Item(index);
    }
}

ValueAtoms textValues(std::string_view text) {
    // The reader passes over a UTF-8 byte order mark before the value.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
    }
    return TextDecoder(text).run();
}

// `index` stops at the first unequal atom or at the end of the shorter list. When one list is a
// prefix of the other, that side prints as "nothing".
void checkSameValues(const ValueAtoms& expected, const ValueAtoms& actual, const char* what) {
    std::size_t index = 0;
    while (index < expected.size() && index < actual.size() && expected[index] == actual[index])
        ++index;
    if (index == expected.size() && index == actual.size())
        return;
    std::fprintf(stderr, "fuzz_json_roundtrip: %s; first difference at atom %zu\n", what, index);
    printAtom("expected", expected, index);
    printAtom("actual  ", actual, index);
    std::abort();
}

// Depth-first walk with an explicit stack that adds 2 × depth per value; the root counts 0. For
// example, [1,2] gives 3 values and 4 indent bytes.
TreeSize treeSize(const TJSONData& root) {
    TreeSize size;
    std::vector<std::pair<const TJSONData*, std::size_t>> stack{{&root, 0}};
    while (!stack.empty()) {
        const auto [value, depth] = stack.back();
        stack.pop_back();
        ++size.values;
        size.indentBytes += 2 * depth; // its own line and, for a container, its closing line
        for (int i = 0; i < value->Count(); ++i) {
            stack.emplace_back(value->Item(i), depth + 1);
        }
    }
    return size;
}

std::string compactText(const TJSONData& value) {
    std::string out;
    WriteCompact(value, out);
    return out;
}

// WriteFormatted works in the caller's indentation buffer. Any bytes left in it afterwards mean
// the writer did not undo every level, so the check aborts.
std::string formattedText(const TJSONData& value) {
    std::string out;
    std::string indentation;
    WriteFormatted(value, out, indentation);
    if (!indentation.empty()) {
        std::fprintf(stderr, "fuzz: WriteFormatted left %zu indentation bytes\n",
                     indentation.size());
        std::abort();
    }
    return out;
}

// The window starts 40 bytes before `at`, or at 0, and substr cuts it at the end of the text. %.*s
// stops at a zero byte, so the excerpt may show less.
void printExcerpt(const char* label, std::string_view text, std::size_t at) {
    const std::size_t from = at > 40 ? at - 40 : 0;
    const std::string_view part = text.substr(from, 80);
    std::fprintf(stderr, "  %s (%zu bytes), from offset %zu: \"%.*s\"\n", label, text.size(), from,
                 static_cast<int>(part.size()), part.data());
}

// `at` ends at the first differing byte, or at the shorter length when one text is a prefix of the
// other.
void checkSameText(const char* target, const char* what, std::string_view expected,
                   std::string_view actual) {
    if (expected == actual) {
        return;
    }
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
        ++at;
    }
    std::fprintf(stderr, "%s: %s; first difference at offset %zu\n", target, what, at);
    printExcerpt("expected", expected, at);
    printExcerpt("actual  ", actual, at);
    std::abort();
}

} // namespace qn::fuzz
