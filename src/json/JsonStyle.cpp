// SPDX-License-Identifier: GPL-3.0-or-later
#include "JsonStyle.h"

#include <algorithm>
#include <optional>

namespace qn {

TJsonTextStyle ProgramTextStyle(bool formatted) {
    TJsonTextStyle style;
    if (!formatted) {
        style.multiLine = false;
        style.indent.clear();
        style.colon = ":";
    }
    return style;
}

TJsonTextStyle JsonLinesStyle(TJsonTextStyle style) {
    style.multiLine = false;
    style.indent.clear();
    return style;
}

namespace {

/// How much of a text the layout is learnt from: enough for any writer's habits to show,
/// little enough to take no time next to the read.
constexpr std::size_t kSampleBytes = std::size_t{1} << 20;

bool isBlank(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/// A walk over the tokens of a text's start that notes the first instance of each habit.
class StyleSampler {
public:
    explicit StyleSampler(std::string_view text) : m_text(text) {}

    void Run() {
        std::size_t depth = 0;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (isBlank(c)) {
                // Only inside a container: JSON Lines records are values on lines of
                // their own, each on one line.
                lineBreakInside = lineBreakInside || (c == '\n' && depth > 0);
                ++m_pos;
                continue;
            }
            switch (c) {
            case '"':
                skipString();
                continue;
            case '{':
            case '[':
                opened(depth);
                ++depth;
                break;
            case '}':
            case ']':
                depth = depth > 0 ? depth - 1 : 0;
                break;
            case ':':
                if (!colon) {
                    colon = std::string(blanksBefore(m_pos)) + ':' + std::string(blanksAfter());
                }
                break;
            case ',': {
                const std::string_view blanks = blanksAfter();
                const std::size_t next = m_pos + 1 + blanks.size();
                const bool lineBreak =
                    next < m_text.size() && (m_text[next] == '\n' || m_text[next] == '\r');
                std::optional<std::string>& seen = lineBreak ? commaBeforeBreak : commaInLine;
                if (!seen) {
                    seen = ',' + std::string(blanks);
                }
                break;
            }
            default:
                break;
            }
            ++m_pos;
        }
    }

    std::optional<std::string> colon;
    // With the blanks up to the line break or the next token.
    std::optional<std::string> commaBeforeBreak;
    std::optional<std::string> commaInLine;
    std::optional<std::string> indent;
    std::optional<bool> emptyOnOneLine;
    bool lineBreakInside = false; // a line break between two tokens inside a container
    bool rawSlash = false;
    bool rawNonAscii = false;

private:
    /// The blanks right before `at` on its line.
    [[nodiscard]] std::string_view blanksBefore(std::size_t at) const {
        std::size_t start = at;
        while (start > 0 && (m_text[start - 1] == ' ' || m_text[start - 1] == '\t')) {
            --start;
        }
        return m_text.substr(start, at - start);
    }

    /// The blanks after the current byte, up to a line break or a token.
    [[nodiscard]] std::string_view blanksAfter() const {
        std::size_t end = m_pos + 1;
        while (end < m_text.size() && (m_text[end] == ' ' || m_text[end] == '\t')) {
            ++end;
        }
        return m_text.substr(m_pos + 1, end - m_pos - 1);
    }

    void opened(std::size_t depth) {
        std::size_t next = m_pos + 1;
        bool lineBreak = false;
        while (next < m_text.size() && isBlank(m_text[next])) {
            lineBreak = lineBreak || m_text[next] == '\n';
            ++next;
        }
        if (next >= m_text.size()) {
            return;
        }
        const char following = m_text[next];
        const bool empty = following == (m_text[m_pos] == '{' ? '}' : ']');
        if (empty) {
            if (!emptyOnOneLine) {
                emptyOnOneLine = !lineBreak;
            }
            return;
        }
        // The root's first member or item: its line's indentation is one level.
        if (depth == 0 && lineBreak && !indent) {
            std::size_t lineStart = next;
            while (lineStart > 0 && m_text[lineStart - 1] != '\n') {
                --lineStart;
            }
            indent = std::string(m_text.substr(lineStart, next - lineStart));
        }
    }

    void skipString() {
        ++m_pos;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == '"') {
                ++m_pos;
                return;
            }
            if (c == '\\') {
                m_pos += 2;
                continue;
            }
            rawSlash = rawSlash || c == '/';
            rawNonAscii = rawNonAscii || static_cast<unsigned char>(c) >= 0x80;
            ++m_pos;
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

} // namespace

TJsonLayoutSample SampleJsonLayout(std::string_view text) {
    TJsonLayoutSample sample;
    TJsonTextStyle& style = sample.style;
    style.sourceNumbers = true;

    std::size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1])) {
        --end;
    }
    const std::string_view value = text.substr(0, end);
    const std::string_view tail = text.substr(end);
    const std::size_t firstBreak = text.find('\n');
    if (firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r') {
        style.lineEnd = "\r\n";
    }
    style.finalLineEnd = tail.find('\n') != std::string_view::npos;

    StyleSampler sampler(value.substr(0, std::min(value.size(), kSampleBytes)));
    sampler.Run();
    style.multiLine = sampler.lineBreakInside;
    if (style.multiLine) {
        style.indent = sampler.indent.value_or("\t");
    } else {
        style.indent.clear();
    }
    style.colon = sampler.colon.value_or(style.multiLine ? ": " : ":");
    // A multi-line text's commas are the ones that end lines; a short array kept on one
    // line inside it is written broken like the rest.
    style.comma = (style.multiLine ? sampler.commaBeforeBreak : sampler.commaInLine).value_or(",");
    // Unseen: as nearly every writer but this program's formatted one has them.
    style.emptyOnOneLine = sampler.emptyOnOneLine.value_or(true);
    sample.rawSlash = sampler.rawSlash;
    sample.rawNonAscii = sampler.rawNonAscii;
    return sample;
}

TJsonTextStyle FileTextStyle(const TJsonLayoutSample& sample, std::uint8_t escapesSeen) {
    TJsonTextStyle style = sample.style;
    style.escapeSlash = (escapesSeen & kSawEscapedSlash) != 0 && !sample.rawSlash;
    style.escapeNonAscii = (escapesSeen & kSawUnicodeEscape) != 0 && !sample.rawNonAscii;
    const bool lower = (escapesSeen & kSawLowerHex) != 0;
    const bool upper = (escapesSeen & kSawUpperHex) != 0;
    style.hexCase = lower == upper ? THexCase::Own : (lower ? THexCase::Lower : THexCase::Upper);
    return style;
}

TJsonTextStyle DetectJsonTextStyle(std::string_view text, std::uint8_t escapesSeen) {
    return FileTextStyle(SampleJsonLayout(text), escapesSeen);
}

bool IsStrictJsonNumber(std::string_view text) noexcept {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        return i - start;
    };
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    const std::size_t intStart = i;
    const std::size_t intDigits = digits();
    if (intDigits == 0 || (intDigits > 1 && text[intStart] == '0')) {
        return false;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (digits() == 0) {
            return false;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (digits() == 0) {
            return false;
        }
    }
    return i == text.size();
}

} // namespace qn
