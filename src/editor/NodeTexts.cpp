// SPDX-License-Identifier: GPL-3.0-or-later
#include "NodeTexts.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace qn {
namespace {

constexpr std::size_t kCellTextMinLength = 8;
constexpr int kGeneralDigits = 15;
// Fixed notation covers decimal exponents from -5 (0.00001) to 14 (15 digits before ".").
constexpr int kFixedMinExponent = -5;
constexpr int kFixedMaxExponent = kGeneralDigits - 1;

template <class Integer> void appendDecimal(Integer value, std::string& out) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

/// The value rounded to 15 significant digits: the digits without trailing zeros and the
/// decimal exponent of the first one. `value` is finite and not zero.
struct RoundedDigits {
    char digits[kGeneralDigits];
    int count = 0;
    int exponent = 0;
};

RoundedDigits roundTo15Digits(double value) {
    // "d.dddddddddddddde+XX", correctly rounded to 15 significant digits.
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific, kGeneralDigits - 1);
    RoundedDigits rounded;
    const char* p = buffer;
    for (; p != result.ptr && *p != 'e'; ++p) {
        if (*p != '.') {
            rounded.digits[rounded.count++] = *p;
        }
    }
    ++p; // 'e'
    const bool negativeExponent = *p == '-';
    ++p; // sign
    std::from_chars(p, result.ptr, rounded.exponent);
    if (negativeExponent) {
        rounded.exponent = -rounded.exponent;
    }
    while (rounded.count > 1 && rounded.digits[rounded.count - 1] == '0') {
        --rounded.count;
    }
    return rounded;
}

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

} // namespace

void FillCellText(std::string& text) {
    if (text.size() < kCellTextMinLength) {
        text.append(kCellTextMinLength - text.size(), ' ');
    }
}

std::string_view NodeTypeText(const TTreeData& data) noexcept {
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

void AppendNodeValueText(const TTreeData& data, std::string& out) {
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
    case JsonType::Unknown:
    case JsonType::Array:
    case JsonType::Object:
        break;
    }
}

std::string NodeValueText(const TTreeData& data) {
    std::string text;
    AppendNodeValueText(data, text);
    return text;
}

void AppendDisplayText(std::string_view text, std::string& out) {
    // The form is ED A0..BF 80..BF; decoders that take it apart would show up to three
    // replacement characters for one surrogate.
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::size_t done = 0;
    for (std::size_t at = text.find('\xED'); at != std::string_view::npos;
         at = text.find('\xED', at + 1)) {
        if (text.size() - at < 3) {
            break;
        }
        const auto second = static_cast<unsigned char>(text[at + 1]);
        const auto third = static_cast<unsigned char>(text[at + 2]);
        if (second >= 0xA0 && second <= 0xBF && (third & 0xC0) == 0x80) {
            out.append(text.substr(done, at - done));
            out += kReplacement;
            done = at + 3;
        }
    }
    out.append(text.substr(done));
}

void AppendFloatGeneralText(double value, std::string& out) {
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
    if (value == 0.0) {
        out += '0';
        return;
    }
    const RoundedDigits rounded = roundTo15Digits(value);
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
