// SPDX-License-Identifier: GPL-3.0-or-later
#include "UserLocale.h"

#include <charconv>
#include <cmath>

#include "json/FloatText.h"

namespace qn {
namespace {

// The separator lives in a function-local static, so it exists on first use from any caller; it
// holds "." until SetUserDecimalSeparator replaces it.
std::string& separatorStore() {
    static std::string separator = ".";
    return separator;
}

bool isDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

} // namespace

std::string_view TrimBlanks(std::string_view text) noexcept {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

const std::string& UserDecimalSeparator() noexcept {
    return separatorStore();
}

void SetUserDecimalSeparator(std::string separator) {
    // An empty separator is stored as ".", so the parser always has a separator of at least one
    // character to look for.
    separatorStore() = separator.empty() ? std::string(".") : std::move(separator);
}

std::optional<double> ReadLocaleFloat(std::string_view text) {
    text = TrimBlanks(text);
    const std::string& separator = UserDecimalSeparator();
    // Rebuilt with "." so that the locale-free conversion can read it.
    std::string plain;
    plain.reserve(text.size());
    std::size_t i = 0;
    // A leading "+" is dropped and only "-" is copied, so the rebuilt text carries at most a minus
    // sign.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') {
            plain += '-';
        }
        ++i;
    }
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        plain += text[i++];
        ++digits;
    }
    // The separator may be several bytes long, so it is matched as a prefix and skipped whole. For
    // example, with "," the text "-1,5e3" is rebuilt as "-1.5e3".
    if (text.substr(i).starts_with(separator)) {
        i += separator.size();
        plain += '.';
        while (i < text.size() && isDigit(text[i])) {
            plain += text[i++];
            ++digits;
        }
    }
    // Digits before and after the separator count together: ",5" is accepted, while "," or "-"
    // alone is refused. This is checked before any exponent is read.
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            plain += text[i++];
        }
        std::size_t exponentDigits = 0;
        while (i < text.size() && isDigit(text[i])) {
            plain += text[i++];
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return std::nullopt;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    // A text with no digit before the point gets a "0" inserted, so ".5" becomes "0.5" and "-.5"
    // becomes "-0.5". plain[1] exists here because at least one digit follows the sign.
    if (plain.front() == '.' || (plain.front() == '-' && plain[1] == '.')) {
        plain.insert(plain.front() == '-' ? 1 : 0, 1, '0');
    }
    double value = 0.0;
    // A magnitude beyond the double range is not a number a user can keep.
    if (!TextToDouble(plain, value) || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// std::from_chars takes a "-" but not a "+", so a "+" is removed here first. "+-5" is then
// refused, so that it does not read as -5.
std::optional<std::int64_t> ReadInt64(std::string_view text) noexcept {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "12x" or "12 ", because blanks are not trimmed
    // here. An out-of-range value comes back as an error. The empty check also covers a lone "+".
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

} // namespace qn
