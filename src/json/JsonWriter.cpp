// SPDX-License-Identifier: GPL-3.0-or-later
#include "JsonWriter.h"

#include "FloatText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace qn {

namespace {

/// For each byte: 0 when it is copied as it is, 'u' for a \u00XX escape, 's' for the
/// first byte of a surrogate's three-byte form (copied when it starts none), otherwise
/// the letter written after the backslash.
constexpr std::array<char, 256> kEscapes = [] {
    std::array<char, 256> table{};
    for (std::size_t c = 0; c < 32; ++c)
        table[c] = 'u';
    table[0xED] = 's';
    table['"'] = '"';
    table['\\'] = '\\';
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    return table;
}();

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kLowerHexDigits[] = "0123456789abcdef";

constexpr std::uint64_t kEachByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

/// True when one of the eight bytes of `word` is a quote, a backslash, below 32 or the
/// byte that may start a surrogate.
constexpr bool anyNeedsEscape(std::uint64_t word) {
    const auto anyZero = [](std::uint64_t x) { return (x - kEachByte) & ~x & kHighBits; };
    const std::uint64_t belowSpace = (word - kEachByte * 0x20) & ~word & kHighBits;
    return (belowSpace | anyZero(word ^ (kEachByte * '"')) | anyZero(word ^ (kEachByte * '\\')) |
            anyZero(word ^ (kEachByte * 0xED))) != 0;
}

/// The first byte from `p` on that needs an escape, or `end`.
const char* skipPlainBytes(const char* p, const char* end) {
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (anyNeedsEscape(word))
            break;
    }
    while (p != end && kEscapes[static_cast<unsigned char>(*p)] == 0)
        ++p;
    return p;
}

/// The UTF-16 code unit of the surrogate whose three-byte form (ED A0..BF 80..BF) starts
/// at `p`, or 0 when none does.
std::uint32_t surrogateAt(const char* p, const char* end) {
    if (end - p < 3 || static_cast<unsigned char>(p[0]) != 0xED)
        return 0;
    const auto second = static_cast<unsigned char>(p[1]);
    const auto third = static_cast<unsigned char>(p[2]);
    if (second < 0xA0 || second > 0xBF || (third & 0xC0) != 0x80)
        return 0;
    return 0xD000 | static_cast<std::uint32_t>(second & 0x3F) << 6 | (third & 0x3F);
}

/// Writes the escape of the byte at `p` (one that kEscapes marks) or, for the start of a
/// surrogate, of the surrogate; returns the position after what was written.
template <class Out> const char* writeEscape(const char* p, const char* end, Out& out) {
    const auto byte = static_cast<unsigned char>(*p);
    const char escape = kEscapes[byte];
    if (escape == 's') {
        const std::uint32_t unit = surrogateAt(p, end);
        if (unit < 0xDC00 && surrogateAt(p + 3, end) >= 0xDC00) {
            // A high and a low surrogate side by side would read back from their escapes
            // as one character: copied as they are, they read back as themselves.
            out.put(std::string_view(p, 6));
            return p + 6;
        }
        const char unicode[6] = {'\\',
                                 'u',
                                 kLowerHexDigits[unit >> 12],
                                 kLowerHexDigits[(unit >> 8) & 15],
                                 kLowerHexDigits[(unit >> 4) & 15],
                                 kLowerHexDigits[unit & 15]};
        out.put(std::string_view(unicode, sizeof unicode));
        return p + 3;
    }
    if (escape == 'u') {
        const char unicode[6] = {'\\', 'u', '0', '0', kHexDigits[byte >> 4], kHexDigits[byte & 15]};
        out.put(std::string_view(unicode, sizeof unicode));
    } else {
        const char pair[2] = {'\\', escape};
        out.put(std::string_view(pair, sizeof pair));
    }
    return p + 1;
}

/// Writes `text` escaped to `out`, which takes pieces through put(std::string_view).
template <class Out> void writeEscaped(std::string_view text, Out& out) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const char* run = p;
    for (;;) {
        p = skipPlainBytes(p, end);
        if (p != end && kEscapes[static_cast<unsigned char>(*p)] == 's' &&
            surrogateAt(p, end) == 0) {
            ++p; // a byte of another character (U+D000 to U+D7FF), or of none
            continue;
        }
        out.put(std::string_view(run, static_cast<std::size_t>(p - run)));
        if (p == end)
            return;
        p = run = writeEscape(p, end, out);
    }
}

// --- Sinks: where a layout's text goes ----------------------------------------------------

/// Writes through a cursor into the caller's buffer, which it lengthens a step at a time
/// ahead of the cursor and cuts back to the text written when it is done.
class TextSink {
public:
    explicit TextSink(std::string& out)
        : m_out(out), m_cursor(out.data() + out.size()), m_end(m_cursor) {}
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;
    ~TextSink() { m_out.resize(used()); }

    void put(char c) {
        room(1);
        *m_cursor++ = c;
    }
    void put(std::string_view text) {
        room(text.size());
        std::memcpy(m_cursor, text.data(), text.size());
        m_cursor += text.size();
    }
    void fill(std::size_t count, char c) {
        room(count);
        std::memset(m_cursor, c, count);
        m_cursor += count;
    }
    void escaped(std::string_view text) { writeEscaped(text, *this); }

    /// The JSON text of a scalar of type `type`. Only the float slot ever holds a class
    /// other than the base of its kind, so the other kinds are written here without a
    /// virtual call per value.
    void scalar(const TJSONData& value, JsonType type) {
        switch (type) {
        case JsonType::String:
            put('"');
            escaped(static_cast<const TJSONString&>(value).Value());
            put('"');
            break;
        case JsonType::Number:
            number(static_cast<const TJSONNumber&>(value));
            break;
        case JsonType::Boolean:
            put(static_cast<const TJSONBoolean&>(value).Value() ? std::string_view("true")
                                                                : std::string_view("false"));
            break;
        default: // Null, and the bare abstract root, whose own text would come back here
            put(std::string_view("null"));
            break;
        }
    }

private:
    // Steps small enough that lengthening the buffer (which zero-fills) stays in cache.
    static constexpr std::size_t kStep = std::size_t{16} * 1024;
    static constexpr std::size_t kLongestInteger = 20; // "-9223372036854775808"

    std::size_t used() const { return static_cast<std::size_t>(m_cursor - m_out.data()); }

    void room(std::size_t count) {
        if (static_cast<std::size_t>(m_end - m_cursor) < count)
            grow(count);
    }

    void grow(std::size_t count) {
        const std::size_t done = used();
        const std::size_t size = done + std::max(count, kStep);
        if (size > m_out.capacity())
            m_out.reserve(std::max(size, 2 * m_out.capacity()));
        m_out.resize(size);
        m_cursor = m_out.data() + done;
        m_end = m_out.data() + size;
    }

    template <class Integer> void integer(Integer value) {
        room(kLongestInteger);
        m_cursor = std::to_chars(m_cursor, m_end, value).ptr;
    }

    void number(const TJSONNumber& number) {
        switch (number.NumberKind()) {
        case JsonNumberKind::Integer:
            integer(static_cast<const TJSONIntegerNumber&>(number).Value());
            break;
        case JsonNumberKind::Int64:
            integer(static_cast<const TJSONInt64Number&>(number).Value());
            break;
        case JsonNumberKind::QWord:
            integer(static_cast<const TJSONQWordNumber&>(number).Value());
            break;
        default: // the float classes differ in their text
            m_scratch.clear();
            number.AppendJsonText(m_scratch);
            put(m_scratch);
            break;
        }
    }

    std::string& m_out;
    char* m_cursor;
    char* m_end;
    std::string m_scratch;
};

/// Appends to a string; escapes and the stream's layouts write through it.
struct StringOut {
    std::string& out;
    void put(char c) { out.push_back(c); }
    void put(std::string_view text) { out.append(text); }
    void fill(std::size_t count, char c) { out.append(count, c); }
    void escaped(std::string_view text) { writeEscaped(text, *this); }
};

/// Adds up what a layout would write, each piece weighted by the number of values it
/// stands for; escapes are taken as absent and numbers at their longest.
class SizeSink {
public:
    void weigh(double weight) { m_weight = weight; }
    void put(char) { add(1); }
    void put(std::string_view text) { add(text.size()); }
    void fill(std::size_t count, char) { add(count); }
    void escaped(std::string_view text) { add(text.size()); }
    void scalar(const TJSONData& value, JsonType type) {
        switch (type) {
        case JsonType::String:
            add(static_cast<const TJSONString&>(value).Value().size() + 2);
            break;
        case JsonType::Number:
            add(numberLength(static_cast<const TJSONNumber&>(value)));
            break;
        default:
            add(5); // "false"
            break;
        }
    }
    [[nodiscard]] double size() const { return m_size; }

private:
    static constexpr std::size_t kLongestFloat = 23; // "-0.00012345678901234567"

    template <class Integer> static std::size_t integerLength(Integer value) {
        char digits[24];
        return static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr -
                                        digits);
    }

    static std::size_t numberLength(const TJSONNumber& number) {
        switch (number.NumberKind()) {
        case JsonNumberKind::Integer:
            return integerLength(static_cast<const TJSONIntegerNumber&>(number).Value());
        case JsonNumberKind::Int64:
            return integerLength(static_cast<const TJSONInt64Number&>(number).Value());
        case JsonNumberKind::QWord:
            return integerLength(static_cast<const TJSONQWordNumber&>(number).Value());
        default:
            return kLongestFloat;
        }
    }

    void add(std::size_t count) { m_size += m_weight * static_cast<double>(count); }

    double m_weight = 1.0;
    double m_size = 0.0;
};

// --- Layouts: the punctuation and white space around members and items --------------------

template <class Sink> class CompactLayout {
public:
    explicit CompactLayout(Sink& sink) : m_sink(sink) {}
    Sink& sink() { return m_sink; }
    void open(bool /*object*/, char bracket, bool /*empty*/) { m_sink.put(bracket); }
    void member(bool first, std::string_view name) {
        m_sink.put(first ? "\"" : ",\"");
        m_sink.escaped(name);
        m_sink.put("\":");
    }
    void item(bool first) {
        if (!first)
            m_sink.put(',');
    }
    void close(bool /*object*/, char bracket, bool /*empty*/) { m_sink.put(bracket); }

private:
    Sink& m_sink;
};

template <class Sink> class FormattedLayout {
public:
    FormattedLayout(Sink& sink, std::string& indentation)
        : m_sink(sink), m_indentation(indentation) {}
    Sink& sink() { return m_sink; }
    void open(bool /*object*/, char bracket, bool /*empty*/) {
        m_sink.put(bracket);
        m_indentation.push_back('\t');
    }
    void member(bool first, std::string_view name) {
        newLine(first);
        m_sink.put('"');
        m_sink.escaped(name);
        m_sink.put("\": ");
    }
    void item(bool first) { newLine(first); }
    void close(bool /*object*/, char bracket, bool /*empty*/) {
        m_indentation.pop_back();
        newLine(true);
        m_sink.put(bracket);
    }

private:
    void newLine(bool first) {
        m_sink.put(first ? "\n" : ",\n");
        m_sink.put(m_indentation);
    }

    Sink& m_sink;
    std::string& m_indentation;
};

template <class Sink> class IndentedLayout {
public:
    IndentedLayout(Sink& sink, std::size_t size) : m_sink(sink), m_size(size) {}
    Sink& sink() { return m_sink; }
    void open(bool object, char bracket, bool empty) {
        m_sink.put(bracket);
        if (object && empty)
            return; // written whole: "{}"
        m_spaces += m_size;
    }
    void member(bool first, std::string_view name) {
        newLine(first);
        m_sink.put('"');
        m_sink.escaped(name);
        m_sink.put("\" : ");
    }
    void item(bool first) { newLine(first); }
    void close(bool object, char bracket, bool empty) {
        if (object && empty) {
            m_sink.put(bracket);
            return;
        }
        m_spaces -= m_size;
        newLine(true);
        m_sink.put(bracket);
    }

private:
    void newLine(bool first) {
        m_sink.put(first ? "\r\n" : ",\r\n");
        m_sink.fill(m_spaces, ' ');
    }

    Sink& m_sink;
    std::size_t m_size;
    std::size_t m_spaces = 0;
};

// --- The walk: one loop over an explicit stack of open containers ---------------------------

struct OpenContainer {
    const TJSONData* container;
    int next;
    int count;
    bool object;
};

template <class Layout>
void openContainer(const TJSONData& value, bool object, Layout& layout,
                   std::vector<OpenContainer>& open) {
    const int count = object ? static_cast<const TJSONObject&>(value).Count()
                             : static_cast<const TJSONArray&>(value).Count();
    layout.open(object, object ? '{' : '[', count == 0);
    open.push_back({&value, 0, count, object});
}

/// Closes the finished containers on top of `open`; returns the one that has a next
/// child, or none when the walk is over.
template <class Layout> OpenContainer* nextOpen(Layout& layout, std::vector<OpenContainer>& open) {
    while (!open.empty()) {
        OpenContainer& top = open.back();
        if (top.next < top.count)
            return &top;
        layout.close(top.object, top.object ? '}' : ']', top.count == 0);
        open.pop_back();
    }
    return nullptr;
}

template <class Layout> void writeTree(const TJSONData& root, Layout& layout) {
    std::vector<OpenContainer> open;
    const TJSONData* value = &root;
    for (;;) {
        const JsonType type = value->ValueType();
        if (type == JsonType::Object || type == JsonType::Array)
            openContainer(*value, type == JsonType::Object, layout, open);
        else
            layout.sink().scalar(*value, type);

        OpenContainer* parent = nextOpen(layout, open);
        if (parent == nullptr)
            return;
        const int index = parent->next++;
        if (parent->object) {
            const auto& object = static_cast<const TJSONObject&>(*parent->container);
            layout.member(index == 0, object.MemberName(index));
            value = object.Item(index);
        } else {
            layout.item(index == 0);
            value = static_cast<const TJSONArray&>(*parent->container).Item(index);
        }
    }
}

// --- Growing the buffer once ahead of a large text ------------------------------------------
//
// A buffer that grows step by step is copied, and its memory touched afresh, at every
// step; for a text of many megabytes that costs more than writing it. So the length is
// estimated first from a sample of the tree, and the buffer grown once.

struct SampledContainer {
    const TJSONData* container;
    int next;
    int count;
    int stride;
    bool object;
    double weight;      // the containers this one stands for
    double childWeight; // the children each sampled child stands for
};

constexpr int kSamples = 32;           // children looked at per container
constexpr int kLookBudget = 64 * 1024; // values looked at before giving up

template <class Layout>
void openSampled(const TJSONData& value, bool object, double weight, Layout& layout,
                 std::vector<SampledContainer>& open) {
    const int count = object ? static_cast<const TJSONObject&>(value).Count()
                             : static_cast<const TJSONArray&>(value).Count();
    const int stride = count > kSamples ? count / kSamples : 1;
    const int samples = (count + stride - 1) / stride;
    layout.open(object, object ? '{' : '[', count == 0);
    open.push_back(
        {&value, 0, count, stride, object, weight, samples == 0 ? 0.0 : weight * count / samples});
}

/// The approximate length of the text `layout` writes for `root`, from evenly spaced
/// samples of each container's children; 0 when the tree is too bushy to sample cheaply.
template <class Layout> double estimateText(const TJSONData& root, Layout& layout, SizeSink& sink) {
    std::vector<SampledContainer> open;
    const TJSONData* value = &root;
    double weight = 1.0;
    for (int looked = 0;; ++looked) {
        const JsonType type = value->ValueType();
        if (type == JsonType::Object || type == JsonType::Array)
            openSampled(*value, type == JsonType::Object, weight, layout, open);
        else
            sink.scalar(*value, type);
        while (!open.empty() && (open.back().next >= open.back().count || looked >= kLookBudget)) {
            const SampledContainer& top = open.back();
            sink.weigh(top.weight);
            layout.close(top.object, top.object ? '}' : ']', top.count == 0);
            open.pop_back();
        }
        if (open.empty())
            return looked >= kLookBudget ? 0.0 : sink.size();
        SampledContainer& parent = open.back();
        const int index = parent.next;
        parent.next += parent.stride;
        weight = parent.childWeight;
        sink.weigh(weight);
        if (parent.object) {
            const auto& object = static_cast<const TJSONObject&>(*parent.container);
            layout.member(index == 0, object.MemberName(index));
            value = object.Item(index);
        } else {
            layout.item(index == 0);
            value = static_cast<const TJSONArray&>(*parent.container).Item(index);
        }
    }
}

/// Grows `buffer` once for the estimated text of `root`, then writes the text.
template <template <class> class Layout, class... Settings>
void writeSized(const TJSONData& root, std::string& buffer, Settings&&... settings) {
    if (root.IsContainer()) {
        SizeSink size;
        Layout<SizeSink> measure(size, settings...);
        // A quarter more for escapes and the error of the sample.
        const double estimate = estimateText(root, measure, size) * 1.25;
        const double limit = static_cast<double>(buffer.max_size()) / 2;
        const std::size_t room = buffer.capacity() - buffer.size();
        if (estimate > static_cast<double>(room) && estimate < limit) {
            try {
                buffer.reserve(buffer.size() + static_cast<std::size_t>(estimate));
            } catch (const std::bad_alloc&) {
                // Only the head start is lost: the buffer still grows as it is written.
            }
        }
    }
    TextSink sink(buffer);
    Layout<TextSink> layout(sink, settings...);
    writeTree(root, layout);
}

} // namespace

void AppendEscapedJsonString(std::string_view text, std::string& out) {
    StringOut pieces{out};
    writeEscaped(text, pieces);
}

namespace {

/// The code point of the UTF-8 sequence at `p` and its length, or a length of 0 when no
/// well-formed sequence starts there. The three-byte forms of surrogates count as
/// characters: the reader keeps an escaped surrogate outside a pair that way.
std::pair<std::uint32_t, std::size_t> decodeUtf8(const char* p, const char* end) noexcept {
    const auto lead = static_cast<unsigned char>(*p);
    std::size_t length = 0;
    std::uint32_t cp = 0;
    if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07u;
    } else if (lead >= 0xE0) {
        length = lead <= 0xEF ? 3 : 0;
        cp = lead & 0x0Fu;
    } else if (lead >= 0xC2) {
        length = 2;
        cp = lead & 0x1Fu;
    }
    if (length == 0 || static_cast<std::size_t>(end - p) < length) {
        return {0, 0};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(p[i]);
        if ((byte & 0xC0) != 0x80) {
            return {0, 0};
        }
        cp = cp << 6 | (byte & 0x3Fu);
    }
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF) {
        return {0, 0};
    }
    return {cp, length};
}

void appendUnitEscape(std::uint32_t unit, const char* digits, std::string& out) {
    const char unicode[6] = {'\\',
                             'u',
                             digits[unit >> 12],
                             digits[(unit >> 8) & 15],
                             digits[(unit >> 4) & 15],
                             digits[unit & 15]};
    out.append(unicode, sizeof unicode);
}

} // namespace

void AppendEscapedJsonString(std::string_view text, std::string& out, const TJsonTextStyle& style) {
    const char* controlDigits = style.hexCase == THexCase::Lower ? kLowerHexDigits : kHexDigits;
    const char* otherDigits = style.hexCase == THexCase::Upper ? kHexDigits : kLowerHexDigits;
    const char* p = text.data();
    const char* const end = p + text.size();
    const char* run = p;
    while (p != end) {
        const auto byte = static_cast<unsigned char>(*p);
        const bool plain = byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\' &&
                           !(byte == '/' && style.escapeSlash);
        if (plain || (byte == 0x7F && !style.escapeNonAscii)) {
            ++p;
            continue;
        }
        if (byte >= 0x80 && !style.escapeNonAscii && surrogateAt(p, end) == 0) {
            ++p;
            continue;
        }
        out.append(run, p);
        if (byte == '/') {
            out.append("\\/");
            ++p;
        } else if (byte < 0x80 && kEscapes[byte] != 'u' && kEscapes[byte] != 0) {
            const char pair[2] = {'\\', kEscapes[byte]};
            out.append(pair, sizeof pair);
            ++p;
        } else if (byte < 0x80) {
            appendUnitEscape(byte, byte == 0x7F ? otherDigits : controlDigits, out);
            ++p;
        } else if (const std::uint32_t unit = surrogateAt(p, end); unit != 0) {
            if (unit < 0xDC00 && surrogateAt(p + 3, end) >= 0xDC00) {
                // Escaped side by side they would read back as one character.
                out.append(p, 6);
                p += 6;
            } else {
                appendUnitEscape(unit, otherDigits, out);
                p += 3;
            }
        } else if (const auto [cp, length] = decodeUtf8(p, end); length != 0) {
            if (cp >= 0x10000) {
                appendUnitEscape(0xD800 + ((cp - 0x10000) >> 10), otherDigits, out);
                appendUnitEscape(0xDC00 + ((cp - 0x10000) & 0x3FF), otherDigits, out);
            } else {
                appendUnitEscape(cp, otherDigits, out);
            }
            p += length;
        } else {
            out.push_back(*p++); // a byte of no character: as it is
        }
        run = p;
    }
    out.append(run, p);
}

std::string EscapeJsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendEscapedJsonString(text, out);
    return out;
}

void WriteCompact(const TJSONData& value, std::string& buffer) {
    writeSized<CompactLayout>(value, buffer);
}

void WriteFormatted(const TJSONData& value, std::string& buffer, std::string& indentation) {
    // Puts the indentation back should the buffer fail to grow half-way.
    class Restore {
    public:
        explicit Restore(std::string& text) : m_text(text), m_size(text.size()) {}
        ~Restore() { m_text.resize(m_size); }
        Restore(const Restore&) = delete;
        Restore& operator=(const Restore&) = delete;

    private:
        std::string& m_text;
        std::size_t m_size;
    } restore(indentation);
    writeSized<FormattedLayout>(value, buffer, indentation);
}

// --- JsonTextStream ---------------------------------------------------------------------------

JsonTextStream::JsonTextStream(bool formatted, std::string& out, Flush flush, std::size_t chunk)
    : JsonTextStream(ProgramTextStyle(formatted), out, std::move(flush), chunk) {}

JsonTextStream::JsonTextStream(TJsonTextStyle style, std::string& out, Flush flush,
                               std::size_t chunk)
    : m_style(std::move(style)), m_ownEscapes(!m_style.escapeSlash && !m_style.escapeNonAscii &&
                                              m_style.hexCase == THexCase::Own),
      m_out(out), m_flush(std::move(flush)), m_chunk(chunk) {
    if (m_flush) {
        m_out.reserve(m_out.size() + m_chunk + m_chunk / 8);
    }
}

void JsonTextStream::escaped(std::string_view text) {
    if (m_ownEscapes) {
        StringOut sink{m_out};
        writeEscaped(text, sink);
    } else {
        AppendEscapedJsonString(text, m_out, m_style);
    }
}

bool JsonTextStream::opensBroken(bool empty, ContainerLayout layout) const noexcept {
    if (!m_style.multiLine) {
        return false;
    }
    if (m_style.containerLayouts) {
        switch (layout) {
        case ContainerLayout::OneLine:
        case ContainerLayout::EmptyOneLine:
            return false;
        case ContainerLayout::Broken:
            if (!empty) {
                return true;
            }
            break; // emptied since: as empty ones are written
        case ContainerLayout::EmptyBroken:
            if (empty) {
                return true;
            }
            break; // filled since: as a new container
        case ContainerLayout::Unknown:
            break;
        }
    }
    // Inside a container on one line, or at the depth where the style puts containers on
    // one line.
    const std::size_t depth = m_broken.size() + 1; // the top value at 1
    if ((!m_broken.empty() && m_broken.back() == 0) ||
        (m_style.inlineDepth != 0 && depth >= m_style.inlineDepth)) {
        return false;
    }
    return !(empty && m_style.emptyOnOneLine);
}

void JsonTextStream::separate(bool first) {
    const bool broken = !m_broken.empty() && m_broken.back() != 0;
    if (!first) {
        m_out.append(!broken && m_style.multiLine ? m_style.inlineComma : m_style.comma);
    }
    if (broken) {
        m_out.append(m_style.lineEnd);
        m_out.append(m_indentation);
    }
}

void JsonTextStream::Open(bool object, bool empty, ContainerLayout layout) {
    const bool broken = opensBroken(empty, layout);
    m_broken.push_back(broken ? 1 : 0);
    m_out.push_back(object ? '{' : '[');
    if (broken) {
        m_indentation.append(m_style.indent);
    } else if (!empty) {
        m_out.append(object ? m_style.objectPadding : m_style.arrayPadding);
    }
    checkFlush();
}

void JsonTextStream::Member(bool first, std::string_view name) {
    separate(first);
    m_out.push_back('"');
    escaped(name);
    m_out.push_back('"');
    m_out.append(m_style.colon);
    checkFlush();
}

void JsonTextStream::Item(bool first) {
    separate(first);
    checkFlush();
}

void JsonTextStream::Close(bool object, bool empty) {
    if (m_broken.back() != 0) {
        m_indentation.resize(m_indentation.size() - m_style.indent.size());
        m_out.append(m_style.lineEnd);
        m_out.append(m_indentation);
    } else if (!empty) {
        m_out.append(object ? m_style.objectPadding : m_style.arrayPadding);
    }
    m_broken.pop_back();
    m_out.push_back(object ? '}' : ']');
    checkFlush();
}

void JsonTextStream::String(std::string_view text) {
    m_out.push_back('"');
    escaped(text);
    m_out.push_back('"');
    checkFlush();
}

void JsonTextStream::Integer(std::int64_t value) {
    char digits[24];
    m_out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    checkFlush();
}

void JsonTextStream::Unsigned(std::uint64_t value) {
    char digits[24];
    m_out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    checkFlush();
}

void JsonTextStream::Float(double value) {
    AppendShortestFloatText(value, m_out);
    checkFlush();
}

void JsonTextStream::Boolean(bool value) {
    m_out.append(value ? std::string_view("true") : std::string_view("false"));
    checkFlush();
}

void JsonTextStream::Null() {
    m_out.append("null");
    checkFlush();
}

void JsonTextStream::NumberText(std::string_view text) {
    m_out.append(text);
    checkFlush();
}

void JsonTextStream::LineEnd() {
    m_out.append(m_style.lineEnd);
    checkFlush();
}

void JsonTextStream::ByteOrderMark() {
    m_out.append(kUtf8ByteOrderMark);
}

void JsonTextStream::Finish() {
    if (m_flush && !m_out.empty()) {
        flushNow();
    }
}

void JsonTextStream::flushNow() {
    m_flush(m_out);
    m_out.clear();
}

std::string IndentedText(const TJSONData& value, int size) {
    std::string text;
    writeSized<IndentedLayout>(value, text, static_cast<std::size_t>(size > 0 ? size : 0));
    return text;
}

} // namespace qn
