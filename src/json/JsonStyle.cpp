// SPDX-License-Identifier: GPL-3.0-or-later
#include "JsonStyle.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

/// The ways one separator is written in a sample, counted: the text's habit is the way most
/// of it uses, so that a few lines typed otherwise (a record added by hand) do not decide
/// the layout of all the others. A tie goes to the way seen first.
class SeparatorVote {
public:
    void Add(std::string_view before, std::string_view separator, std::string_view after) {
        const std::size_t length = before.size() + separator.size() + after.size();
        for (Way& way : m_ways) {
            const std::string_view text = way.text;
            if (text.size() == length && text.substr(0, before.size()) == before &&
                text.substr(before.size(), separator.size()) == separator &&
                text.substr(before.size() + separator.size()) == after) {
                ++way.count;
                return;
            }
        }
        // A sample with more ways than this has no habit worth keeping beyond them.
        if (m_ways.size() < kMostWays) {
            m_ways.push_back(
                {std::string(before) + std::string(separator) + std::string(after), 1});
        }
    }
    [[nodiscard]] std::optional<std::string> Winner() const {
        const Way* best = nullptr;
        for (const Way& way : m_ways) {
            if (best == nullptr || way.count > best->count) {
                best = &way;
            }
        }
        return best == nullptr ? std::nullopt : std::optional<std::string>(best->text);
    }

private:
    static constexpr std::size_t kMostWays = 8;
    struct Way {
        std::string text;
        std::size_t count = 0;
    };
    std::vector<Way> m_ways;
};

/// A walk over the tokens of a text's start that notes how each habit is written: the
/// separators by the way most of them are, the rest by its first instance.
class StyleSampler {
public:
    explicit StyleSampler(std::string_view text) : m_text(text) {}

    void Run() {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (isBlank(c)) {
                // Only inside a container: JSON Lines records are values on lines of
                // their own, each on one line.
                if (c == '\n' && !m_open.empty()) {
                    lineBreakInside = true;
                    m_open.back().broken = true;
                }
                ++m_pos;
                continue;
            }
            switch (c) {
            case '"':
                skipString();
                continue;
            case '{':
            case '[':
                m_open.push_back({opened(), false, m_text[m_pos] == '{', blanksAfter()});
                break;
            case '}':
            case ']':
                if (!m_open.empty()) {
                    closed(m_open.back());
                    m_open.pop_back();
                }
                break;
            case ':':
                colon.Add(blanksBefore(m_pos), ":", blanksAfter());
                break;
            case ',': {
                const std::string_view blanks = blanksAfter();
                const std::size_t next = m_pos + 1 + blanks.size();
                const bool lineBreak =
                    next < m_text.size() && (m_text[next] == '\n' || m_text[next] == '\r');
                (lineBreak ? commaBeforeBreak : commaInLine).Add({}, ",", blanks);
                break;
            }
            default:
                break;
            }
            ++m_pos;
        }
    }

    SeparatorVote colon;
    // With the blanks up to the line break or the next token.
    SeparatorVote commaBeforeBreak;
    SeparatorVote commaInLine;
    std::optional<std::string> indent;
    std::optional<bool> emptyOnOneLine;
    // The blanks inside the brackets of the first non-empty object and array on one line.
    std::optional<std::string> objectPadding;
    std::optional<std::string> arrayPadding;
    bool lineBreakInside = false; // a line break between two tokens inside a container
    bool rawSlash = false;
    bool rawNonAscii = false;

    /// The containers still open at the end of the sample: a line break in one counts.
    void Finish() {
        while (!m_open.empty()) {
            if (m_open.back().broken) {
                closed(m_open.back());
            }
            m_open.pop_back();
        }
    }
    /// The depths (the top value at 1) of the deepest container with its members or
    /// items on lines of their own and of the shallowest one on a single line.
    std::size_t deepestBroken = 0;
    std::size_t shallowestInline = std::string_view::npos;

private:
    struct Open {
        bool empty;
        bool broken; // a line break between its own tokens
        bool object;
        std::string_view padding; // the blanks after the opening bracket
    };

    /// Notes how the container on top of the stack was written.
    void closed(const Open& open) {
        if (open.empty) {
            return; // how empty ones are written is emptyOnOneLine
        }
        const std::size_t depth = m_open.size();
        if (open.broken) {
            deepestBroken = std::max(deepestBroken, depth);
        } else {
            shallowestInline = std::min(shallowestInline, depth);
            std::optional<std::string>& padding = open.object ? objectPadding : arrayPadding;
            if (!padding) {
                padding = std::string(open.padding);
            }
        }
    }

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

    /// Learns from the container opening at m_pos; true when it is empty.
    bool opened() {
        std::size_t next = m_pos + 1;
        bool lineBreak = false;
        while (next < m_text.size() && isBlank(m_text[next])) {
            lineBreak = lineBreak || m_text[next] == '\n';
            ++next;
        }
        if (next >= m_text.size()) {
            return false;
        }
        const char following = m_text[next];
        const bool empty = following == (m_text[m_pos] == '{' ? '}' : ']');
        if (empty) {
            if (!emptyOnOneLine) {
                emptyOnOneLine = !lineBreak;
            }
            return true;
        }
        // The first member or item on a line of its own (the root's, as a rule): its line's
        // indentation is one level per container broken so far around it, itself included.
        if (lineBreak && !m_indentSeen) {
            m_indentSeen = true;
            std::size_t lineStart = next;
            while (lineStart > 0 && m_text[lineStart - 1] != '\n') {
                --lineStart;
            }
            const std::size_t levels = 1 + static_cast<std::size_t>(std::count_if(
                                               m_open.begin(), m_open.end(),
                                               [](const Open& open) { return open.broken; }));
            const std::size_t width = next - lineStart;
            if (width % levels == 0) {
                indent = std::string(m_text.substr(lineStart, width / levels));
            }
        }
        return false;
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
    std::vector<Open> m_open;
    bool m_indentSeen = false;
};

} // namespace

TJsonLayoutSample SampleJsonLayout(std::string_view text) {
    TJsonLayoutSample sample;
    TJsonTextStyle& style = sample.style;
    style.sourceNumbers = true;
    if (text.starts_with(kUtf8ByteOrderMark)) {
        style.byteOrderMark = true;
        text.remove_prefix(kUtf8ByteOrderMark.size());
    }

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
    sampler.Finish();
    style.multiLine = sampler.lineBreakInside;
    if (style.multiLine) {
        style.indent = sampler.indent.value_or("\t");
    } else {
        style.indent.clear();
    }
    style.colon = sampler.colon.Winner().value_or(style.multiLine ? ": " : ":");
    // A multi-line text's commas are the ones that end lines.
    style.comma =
        (style.multiLine ? sampler.commaBeforeBreak : sampler.commaInLine).Winner().value_or(",");
    // Containers below some depth kept on one line each (an array of records one a line),
    // when no deeper one is broken: the rule for containers not read from the text. Those
    // read keep their own layout.
    if (style.multiLine && sampler.shallowestInline != std::string_view::npos &&
        sampler.shallowestInline > sampler.deepestBroken) {
        style.inlineDepth = static_cast<std::uint32_t>(sampler.shallowestInline);
    }
    if (style.multiLine) {
        style.inlineComma = sampler.commaInLine.Winner().value_or(",");
    }
    style.containerLayouts = true;
    style.objectPadding = sampler.objectPadding.value_or("");
    style.arrayPadding = sampler.arrayPadding.value_or("");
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
