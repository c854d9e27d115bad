// SPDX-License-Identifier: GPL-3.0-or-later
#include "JsonWriter.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

namespace qn {

namespace {

/// For each byte: 0 when it is copied as it is, 'u' for a \u00XX escape, otherwise the
/// letter written after the backslash.
constexpr std::array<char, 256> kEscapes = [] {
    std::array<char, 256> table{};
    for (int c = 0; c < 32; ++c)
        table[c] = 'u';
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

template <class Integer>
void appendInteger(Integer value, std::string& out) {
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

void appendNumber(const TJSONNumber& number, std::string& out) {
    switch (number.NumberKind()) {
    case JsonNumberKind::Integer:
        appendInteger(static_cast<const TJSONIntegerNumber&>(number).Value(), out);
        break;
    case JsonNumberKind::Int64:
        appendInteger(static_cast<const TJSONInt64Number&>(number).Value(), out);
        break;
    case JsonNumberKind::QWord:
        appendInteger(static_cast<const TJSONQWordNumber&>(number).Value(), out);
        break;
    default: // the float classes differ in their text
        number.AppendJsonText(out);
        break;
    }
}

/// The JSON text of a scalar of type `type`. Only the float slot ever holds a class
/// other than the base of its kind, so the other kinds are written here without a
/// virtual call per value.
void appendScalar(const TJSONData& value, JsonType type, std::string& out) {
    switch (type) {
    case JsonType::String:
        out.push_back('"');
        AppendEscapedJsonString(static_cast<const TJSONString&>(value).Value(), out);
        out.push_back('"');
        break;
    case JsonType::Number:
        appendNumber(static_cast<const TJSONNumber&>(value), out);
        break;
    case JsonType::Boolean:
        out.append(static_cast<const TJSONBoolean&>(value).Value() ? "true" : "false");
        break;
    default:
        // Null, and the bare abstract root, whose own text would come back here.
        out.append("null");
        break;
    }
}

// --- Layouts: the punctuation and white space around members and items --------------------

class CompactLayout {
public:
    explicit CompactLayout(std::string& out) : m_out(out) {}
    std::string& out() { return m_out; }
    void open(bool /*object*/, char bracket, bool /*empty*/) { m_out.push_back(bracket); }
    void member(bool first, std::string_view name) {
        m_out.append(first ? "\"" : ",\"");
        AppendEscapedJsonString(name, m_out);
        m_out.append("\":");
    }
    void item(bool first) {
        if (!first)
            m_out.push_back(',');
    }
    void close(bool /*object*/, char bracket, bool /*empty*/) { m_out.push_back(bracket); }

private:
    std::string& m_out;
};

class FormattedLayout {
public:
    FormattedLayout(std::string& out, std::string& indentation)
        : m_out(out), m_indentation(indentation) {}
    std::string& out() { return m_out; }
    void open(bool /*object*/, char bracket, bool /*empty*/) {
        m_out.push_back(bracket);
        m_indentation.push_back('\t');
    }
    void member(bool first, std::string_view name) {
        newLine(first);
        m_out.push_back('"');
        AppendEscapedJsonString(name, m_out);
        m_out.append("\": ");
    }
    void item(bool first) { newLine(first); }
    void close(bool /*object*/, char bracket, bool /*empty*/) {
        m_indentation.pop_back();
        newLine(true);
        m_out.push_back(bracket);
    }

private:
    void newLine(bool first) {
        m_out.append(first ? "\n" : ",\n");
        m_out.append(m_indentation);
    }

    std::string& m_out;
    std::string& m_indentation;
};

class IndentedLayout {
public:
    IndentedLayout(std::string& out, int size)
        : m_out(out), m_size(static_cast<std::size_t>(size)) {}
    std::string& out() { return m_out; }
    void open(bool object, char bracket, bool empty) {
        m_out.push_back(bracket);
        if (object && empty)
            return; // written whole: "{}"
        m_spaces += m_size;
    }
    void member(bool first, std::string_view name) {
        newLine(first);
        m_out.push_back('"');
        AppendEscapedJsonString(name, m_out);
        m_out.append("\" : ");
    }
    void item(bool first) { newLine(first); }
    void close(bool object, char bracket, bool empty) {
        if (object && empty) {
            m_out.push_back(bracket);
            return;
        }
        m_spaces -= m_size;
        newLine(true);
        m_out.push_back(bracket);
    }

private:
    void newLine(bool first) {
        m_out.append(first ? "\r\n" : ",\r\n");
        m_out.append(m_spaces, ' ');
    }

    std::string& m_out;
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
template <class Layout>
OpenContainer* nextOpen(Layout& layout, std::vector<OpenContainer>& open) {
    while (!open.empty()) {
        OpenContainer& top = open.back();
        if (top.next < top.count)
            return &top;
        layout.close(top.object, top.object ? '}' : ']', top.count == 0);
        open.pop_back();
    }
    return nullptr;
}

template <class Layout>
void writeTree(const TJSONData& root, Layout& layout) {
    std::vector<OpenContainer> open;
    const TJSONData* value = &root;
    for (;;) {
        const JsonType type = value->ValueType();
        if (type == JsonType::Object || type == JsonType::Array)
            openContainer(*value, type == JsonType::Object, layout, open);
        else
            appendScalar(*value, type, layout.out());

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

} // namespace

void AppendEscapedJsonString(std::string_view text, std::string& out) {
    const char* run = text.data();
    const char* const end = run + text.size();
    for (const char* p = run; p != end; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        const char escape = kEscapes[byte];
        if (escape == 0)
            continue;
        out.append(run, p);
        if (escape == 'u') {
            const char unicode[6] = {'\\', 'u', '0', '0', kHexDigits[byte >> 4],
                                     kHexDigits[byte & 15]};
            out.append(unicode, sizeof unicode);
        } else {
            const char pair[2] = {'\\', escape};
            out.append(pair, sizeof pair);
        }
        run = p + 1;
    }
    out.append(run, end);
}

std::string EscapeJsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendEscapedJsonString(text, out);
    return out;
}

void WriteCompact(const TJSONData& value, std::string& buffer) {
    CompactLayout layout(buffer);
    writeTree(value, layout);
}

void WriteFormatted(const TJSONData& value, std::string& buffer, std::string& indentation) {
    // Puts the indentation back should the buffer fail to grow half-way.
    struct Restore {
        std::string& text;
        std::size_t size;
        ~Restore() { text.resize(size); }
    } restore{indentation, indentation.size()};
    FormattedLayout layout(buffer, indentation);
    writeTree(value, layout);
}

std::string IndentedText(const TJSONData& value, int size) {
    std::string text;
    IndentedLayout layout(text, size > 0 ? size : 0);
    writeTree(value, layout);
    return text;
}

} // namespace qn
