// SPDX-License-Identifier: GPL-3.0-or-later
#include "NodeTexts.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include <unicode/uchar.h>

namespace qn {
namespace {

// FillCellText pads display cells shorter than this many bytes. The length counts bytes, not
// characters, so a short non-ASCII text gets fewer visible blanks.
constexpr std::size_t kCellTextMinLength = 8;
// The significant digits of the general float format. It also sizes RoundedDigits::digits and,
// less one, sets the scientific precision of roundTo15Digits.
constexpr int kGeneralDigits = 15;
// Fixed notation covers decimal exponents from -5 (0.00001) to 14 (15 digits before ".").
constexpr int kFixedMinExponent = -5;
// After rounding, any value below 1e15 (exponent up to 14) shows in fixed notation, so
// 123456789012345 stays fixed while 1e15 becomes "1E15".
constexpr int kFixedMaxExponent = kGeneralDigits - 1;

// 24 chars hold any 64-bit integer with its sign. std::to_chars ignores the locale and writes no
// terminator, so only the written range is appended.
template <class Integer> void appendDecimal(Integer value, std::string& out) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

/// The value rounded to 15 significant digits: the digits without trailing zeros and the
/// decimal exponent of the first one. `value` is finite and not zero.
struct RoundedDigits {
    // No terminator; only the first `count` chars are meaningful.
    char digits[kGeneralDigits];
    int count = 0;
    int exponent = 0;
};

// Example: 0.1 gives "1.00000000000000e-01", which is digits "100000000000000" and exponent -1,
// trimmed to "1". The sign is dropped by fabs, and the caller writes it.
RoundedDigits roundTo15Digits(double value) {
    // "d.dddddddddddddde+XX", correctly rounded to 15 significant digits.
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific, kGeneralDigits - 1);
    RoundedDigits rounded;
    const char* p = buffer;
    // Copies the mantissa without its '.'. The precision caps it at 15 digits, the size of
    // `digits`.
    for (; p != result.ptr && *p != 'e'; ++p) {
        if (*p != '.') {
            rounded.digits[rounded.count++] = *p;
        }
    }
    ++p; // 'e'
    // to_chars always writes a sign after 'e', and from_chars does not accept '+'. So the sign is
    // stepped over and applied by hand.
    const bool negativeExponent = *p == '-';
    ++p; // sign
    std::from_chars(p, result.ptr, rounded.exponent);
    if (negativeExponent) {
        rounded.exponent = -rounded.exponent;
    }
    // Keeps at least one digit, so 1e20 ends as digits "1".
    while (rounded.count > 1 && rounded.digits[rounded.count - 1] == '0') {
        --rounded.count;
    }
    return rounded;
}

// Worked cases: 0.00123 (digits "123", exponent -3) gives "0." + "00" + "123". 1500 (digits "15",
// exponent 3) gives "15" + "00". 3.25 (digits "325", exponent 0) gives "3.25".
void appendFixed(const RoundedDigits& r, std::string& out) {
    if (r.exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-r.exponent - 1), '0');
        out.append(r.digits, static_cast<std::size_t>(r.count));
        return;
    }
    const int integerDigits = r.exponent + 1;
    if (r.count <= integerDigits) {
        out.append(r.digits, static_cast<std::size_t>(r.count));
        out.append(static_cast<std::size_t>(integerDigits - r.count), '0');
        return;
    }
    out.append(r.digits, static_cast<std::size_t>(integerDigits));
    out += '.';
    out.append(r.digits + integerDigits, static_cast<std::size_t>(r.count - integerDigits));
}

// 1.5e20 (digits "15", exponent 20) gives "1.5E20", and 1e-6 gives "1E-6". There is no '+' and no
// leading zeros in the exponent.
void appendScientific(const RoundedDigits& r, std::string& out) {
    out += r.digits[0];
    if (r.count > 1) {
        out += '.';
        out.append(r.digits + 1, static_cast<std::size_t>(r.count - 1));
    }
    out += 'E';
    if (r.exponent < 0) {
        out += '-';
    }
    appendDecimal(r.exponent < 0 ? -r.exponent : r.exponent, out);
}

/// The code point of the UTF-8 sequence at `at`, and its length; length 0 where the bytes
/// are no complete sequence.
struct Decoded {
    char32_t code = 0;
    std::size_t length = 0;
};

// Only the lead byte's range and the continuation bytes' top two bits are checked. Example: C3 A9
// gives (0x03 << 6) | 0x29 = U+00E9, length 2. Lead bytes C0, C1, F5 and above, and a lone
// continuation byte, give length 0. `at` must be inside `text`.
Decoded decodeUtf8(std::string_view text, std::size_t at) noexcept {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) {
        return {lead, 1};
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0FU;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07U;
    } else {
        return {};
    }
    // A sequence cut off by the end of the text counts as no sequence.
    if (text.size() - at < length) {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0U) != 0x80U) {
            return {};
        }
        code = (code << 6) | (next & 0x3FU);
    }
    return {code, length};
}

constexpr char32_t kZeroWidthJoiner = 0x200D;
// Tag sequences that spell a region follow this pictograph; FindHiddenCharacters tracks them with
// `inFlag`.
constexpr char32_t kBlackFlag = 0x1F3F4;
constexpr char32_t kVariationSelector16 = 0xFE0F;

bool isTag(char32_t c) noexcept {
    return c >= 0xE0020 && c <= 0xE007F;
}

bool isPictographic(char32_t c) noexcept {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EXTENDED_PICTOGRAPHIC) != 0;
}

/// A character that may close the emoji before a joiner: the pictograph itself, or its
/// presentation selector or skin tone.
bool endsEmoji(char32_t c) noexcept {
    return isPictographic(c) || c == kVariationSelector16 ||
           u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_MODIFIER) != 0;
}

} // namespace

// Cheap range checks come first, so printable ASCII never reaches the ICU lookup. Only non-ASCII
// characters outside the listed ones ask for the general category.
bool IsHiddenCharacter(char32_t c) noexcept {
    if (c < 0x20) {
        return c != '\t' && c != '\n' && c != '\r';
    }
    if (c < 0x7F) {
        return false;
    }
    if (c <= 0x9F) {
        return true; // DEL and the C1 controls
    }
    switch (c) {
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
    case 0x115F: // Hangul fillers: letters that are drawn as blank space
    case 0x1160:
    case 0x3164:
    case 0xFFA0:
        return true;
    default:
        return u_charType(static_cast<UChar32>(c)) == U_FORMAT_CHAR;
    }
}

// The walk keeps two things about the preceding character: its code point, for the joiner rule,
// and whether a flag's tag run is still going on. A printable ASCII byte or an undecodable byte
// resets both.
std::vector<THiddenCharacter> FindHiddenCharacters(std::string_view text) {
    std::vector<THiddenCharacter> found;
    char32_t previous = 0;
    bool inFlag = false; // after a black flag and the tags that spell its region
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x20 && byte < 0x7F) {
            previous = byte;
            inFlag = false;
            ++at;
            continue;
        }
        const Decoded d = decodeUtf8(text, at);
        // A byte that starts no sequence is stepped over one byte at a time and never reported.
        // The joiner rule then sees no preceding emoji.
        if (d.length == 0) {
            previous = 0;
            inFlag = false;
            ++at;
            continue;
        }
        bool hidden = IsHiddenCharacter(d.code);
        // U+1F468 ZWJ U+1F469 leaves the joiner unmarked. A joiner after an emoji is still marked
        // when it ends the text or is followed by a non-pictograph or bad bytes.
        if (d.code == kZeroWidthJoiner && endsEmoji(previous)) {
            const Decoded next =
                at + d.length < text.size() ? decodeUtf8(text, at + d.length) : Decoded{};
            hidden = next.length == 0 || !isPictographic(next.code);
        } else if (isTag(d.code)) {
            hidden = !inFlag;
        }
        // U+1F3F4 starts a run that each following tag extends. Any other character ends it, so a
        // tag after "A" is marked.
        inFlag = d.code == kBlackFlag || (inFlag && isTag(d.code));
        if (hidden) {
            found.push_back({at, d.length, d.code});
        }
        previous = d.code;
        at += d.length;
    }
    return found;
}

// Example: 0x200B becomes "200b" in base 16 and then "U+200B". 0xAD becomes "ad", padded to
// "U+00AD". Eight chars hold any 32-bit value in hex.
std::string HiddenCharacterMark(char32_t c) {
    char digits[8] = {};
    const auto result =
        std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(c), 16);
    std::string mark = "U+";
    const auto count = static_cast<std::size_t>(result.ptr - digits);
    if (count < 4) {
        mark.append(4 - count, '0');
    }
    for (const char* p = digits; p != result.ptr; ++p) {
        // std::to_chars writes lower-case hex digits, so they are raised by hand.
        mark += static_cast<char>(*p >= 'a' ? *p - 'a' + 'A' : *p);
    }
    return mark;
}

void FillCellText(std::string& text) {
    if (text.size() < kCellTextMinLength) {
        text.append(kCellTextMinLength - text.size(), ' ');
    }
}

std::string_view NodeTypeText(const TNodeView& data) noexcept {
    switch (data.jsonType) {
    case JsonType::Number:
        return data.isFloat ? "Float" : "Integer";
    case JsonType::String:
        return "String";
    case JsonType::Boolean:
        return "Bool";
    case JsonType::Null:
        return "Null";
    case JsonType::Array:
        return "Array";
    case JsonType::Object:
        return "Object";
    case JsonType::Unknown:
        break;
    }
    return "Unknown";
}

// Booleans print from intValue, in which TNodeTreeBuilder::Boolean stores 1 or 0. Integers that
// are not QWord print as signed.
void AppendNodeValueText(const TNodeView& data, std::string& out) {
    switch (data.jsonType) {
    case JsonType::Number:
        if (data.isFloat) {
            AppendFloatGeneralText(data.floatValue, out);
        } else if (data.isQWord) {
            appendDecimal(data.qwordValue(), out);
        } else {
            appendDecimal(data.intValue, out);
        }
        break;
    case JsonType::String:
        AppendDisplayText(data.stringValue.view(), out);
        break;
    case JsonType::Boolean:
        out += data.intValue != 0 ? "true" : "false";
        break;
    case JsonType::Null:
        out += "null";
        break;
    // Containers and Unknown append nothing, so their value text is empty.
    case JsonType::Unknown:
    case JsonType::Array:
    case JsonType::Object:
        break;
    }
}

std::string NodeValueText(const TNodeView& data) {
    std::string text;
    AppendNodeValueText(data, text);
    return text;
}

// Every three-byte surrogate form starts with ED, so only those bytes are examined, and the runs
// between replacements are copied whole. Example: "a" ED A0 80 "b" gives "a" EF BF BD "b".
void AppendDisplayText(std::string_view text, std::string& out) {
    // The form is ED A0..BF 80..BF; decoders that take it apart would show up to three
    // replacement characters for one surrogate.
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::size_t done = 0;
    for (std::size_t at = text.find('\xED'); at != std::string_view::npos;
         at = text.find('\xED', at + 1)) {
        // Fewer than three bytes after this ED means no complete form can start here or later.
        if (text.size() - at < 3) {
            break;
        }
        const auto second = static_cast<unsigned char>(text[at + 1]);
        const auto third = static_cast<unsigned char>(text[at + 2]);
        // ED with a second byte of 80..9F encodes U+D000..U+D7FF, an ordinary character, and stays
        // as it is.
        if (second >= 0xA0 && second <= 0xBF && (third & 0xC0) == 0x80) {
            out.append(text.substr(done, at - done));
            out += kReplacement;
            done = at + 3;
        }
    }
    out.append(text.substr(done));
}

void AppendFloatGeneralText(double value, std::string& out) {
    // NaN is tested before the sign, so it never shows a '-'. The sign comes before the infinity
    // and zero tests, so -0.0 prints "-0" and negative infinity "-Inf".
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::signbit(value)) {
        out += '-';
    }
    if (std::isinf(value)) {
        out += "Inf";
        return;
    }
    // Zero is settled here because roundTo15Digits needs a non-zero value.
    if (value == 0.0) {
        out += '0';
        return;
    }
    const RoundedDigits rounded = roundTo15Digits(value);
    // The rounded exponent decides the notation, not the raw one. 0.1 + 0.2 rounds to "3" with
    // exponent -1, giving "0.3". 999999999999999.9 rounds up to exponent 15, giving "1E15".
    if (rounded.exponent >= kFixedMinExponent && rounded.exponent <= kFixedMaxExponent) {
        appendFixed(rounded, out);
    } else {
        appendScientific(rounded, out);
    }
}

std::string FloatGeneralText(double value) {
    std::string text;
    AppendFloatGeneralText(value, text);
    return text;
}

} // namespace qn
