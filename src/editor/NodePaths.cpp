// SPDX-License-Identifier: GPL-3.0-or-later
#include "NodePaths.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "platform/TTreeData.h"

namespace qn {
namespace {

// The JSONPath root, written by formats 0 and 1; Read also accepts it as the start of a path in
// any format.
constexpr std::string_view kDollarRoot = "$";
// The JsonCpp root, written by every format other than 0 and 1. Read tests it before "$", though
// neither is a prefix of the other.
constexpr std::string_view kJsonCppRoot = "root";

// Writes an array item's step: index 2 appends "[2]". Items are always written this way, whatever
// the notation.
void appendIndexSegment(int index, std::string& path) {
    path += '[';
    path += std::to_string(index);
    path += ']';
}

/// A member segment in brackets and `quote`s, with `quote` and the backslash escaped by a
/// backslash.
void appendQuotedSegment(std::string_view name, char quote, std::string& path) {
    // With quote '\'' the name a'b becomes ['a\'b']; PathReader::readEscape turns "\'" back into
    // the quote, so the path reads back to the same name.
    path += '[';
    path += quote;
    for (const char c : name) {
        if (c == quote || c == '\\') {
            path += '\\';
        }
        path += c;
    }
    path += quote;
    path += ']';
}

/// A name the dot notation cannot write as it is: the reader would take its '.' or '['
/// for the start of the next step, and an empty one would read as JSONPath's "..".
bool needsBrackets(std::string_view name) {
    // For example "a.b" in dot notation would read back as two steps, "a" and "b", so it is
    // written as ['a.b'] instead.
    return name.empty() || name.find_first_of(".[") != std::string_view::npos;
}

/// One step of a read path: a member by name or an item by position.
struct PathStep {
    // For an index step only indexText and index are set; for a member step only name is.
    bool isIndex = false;
    std::string name;        // a member's name
    std::string indexText;   // an item's position as written
    // Capped at the largest uint64 value rather than wrapping, so a huge index stays huge and is
    // reported as a missing item instead of landing on a small one.
    std::uint64_t index = 0; // saturated at the largest value
};

/// A path read into its steps, or the byte where it stops making sense and what was
/// expected there.
struct ParsedPath {
    // Holds the steps read so far even when faultAt is set, but FindNodeByPath ignores them then.
    std::vector<PathStep> steps;
    std::optional<std::size_t> faultAt;
    std::string_view expected;
};

/// The 1-based position of the character that starts at byte `at` of `text` (UTF-8).
std::size_t characterPosition(std::string_view text, std::size_t at) {
    // Counts the bytes before `at` that are not UTF-8 continuation bytes (10xxxxxx). For "$.é…"
    // with `at` 4, the bytes '$', '.', 0xC3 and 0xA9 give three starts, so the result is 4.
    std::size_t position = 1;
    for (std::size_t i = 0; i < at && i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0U) != 0x80U) {
            ++position;
        }
    }
    return position;
}

// Encodes one code point as UTF-8 in one to four bytes, for example 0xE9 as C3 A9.
// readUnicodeEscape never passes a lone surrogate here.
void appendUtf8(std::uint32_t code, std::string& out) {
    const auto byte = [&out](std::uint32_t value) { out += static_cast<char>(value); };
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        byte(0xC0 | (code >> 6));
        byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        byte(0xE0 | (code >> 12));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    } else {
        byte(0xF0 | (code >> 18));
        byte(0x80 | ((code >> 12) & 0x3F));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    }
}

/// Reads a path character by character; every method leaves `at` after what it took.
class PathReader {
public:
    explicit PathReader(std::string_view path) : m_path(path) {}

    // A path must start with a root. After it, each loop turn reads exactly one step, so "$" or
    // "root" alone gives no steps and names the document's top value.
    ParsedPath Read() {
        if (m_path.starts_with(kJsonCppRoot)) {
            m_at = kJsonCppRoot.size();
        } else if (m_path.starts_with(kDollarRoot)) {
            m_at = kDollarRoot.size();
        } else {
            (void)fail("'$' or 'root'");
            return std::move(m_result);
        }
        while (m_at < m_path.size()) {
            PathStep step;
            // The post-increment uses up the step's first character, '.' or '['.
            const char c = m_path[m_at++];
            if (c == '.') {
                // A dot step's name runs to the next step: the dot notation escapes nothing.
                const std::size_t end = std::min(m_path.find_first_of(".[", m_at), m_path.size());
                step.name = m_path.substr(m_at, end - m_at);
                m_at = end;
            } else if (c != '[') {
                // Steps back so that the fault points at the unexpected character rather than the
                // one after it.
                --m_at;
                (void)fail("'.' or '['");
                return std::move(m_result);
            } else if (!readBracketStep(step)) {
                return std::move(m_result);
            }
            m_result.steps.push_back(std::move(step));
        }
        return std::move(m_result);
    }

private:
    /// Notes that the path stops making sense at the current byte; always false.
    bool fail(std::string_view expected) {
        // A byte offset; FindNodeByPath turns it into a character position for the message.
        m_result.faultAt = m_at;
        m_result.expected = expected;
        return false;
    }

    [[nodiscard]] bool at(char c) const { return m_at < m_path.size() && m_path[m_at] == c; }
    [[nodiscard]] bool atDigit() const {
        return m_at < m_path.size() && m_path[m_at] >= '0' && m_path[m_at] <= '9';
    }

    /// What follows a '[': an index or a quoted name, then ']'.
    bool readBracketStep(PathStep& step) {
        // Leading zeros are allowed: "[007]" reads as 7, while indexText keeps "007" for the
        // message.
        if (atDigit()) {
            step.isIndex = true;
            constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
            const std::size_t start = m_at;
            for (; atDigit(); ++m_at) {
                const auto digit = static_cast<std::uint64_t>(m_path[m_at] - '0');
                // The test keeps index*10+digit within range. With index 1844674407370955161 and
                // digit 6, (kMax-6)/10 is 1844674407370955160, which is smaller, so the index
                // saturates.
                step.index = step.index > (kMax - digit) / 10 ? kMax : step.index * 10 + digit;
            }
            step.indexText = m_path.substr(start, m_at - start);
            return closeBracket("']' after the index");
        }
        // Anything else after '[' is refused, a '-' or '*' included.
        if (!at('\'') && !at('"')) {
            return fail("an index or a quoted name after '['");
        }
        // Either quote opens the name and only the same one closes it, so the other quote may
        // appear inside unescaped.
        const char quote = m_path[m_at++];
        for (;;) {
            if (m_at >= m_path.size()) {
                // The path ended inside the quotes; the message names the quote that was opened.
                return fail(quote == '\'' ? "' to close the name" : "\" to close the name");
            }
            const char c = m_path[m_at];
            if (c == quote) {
                ++m_at;
                return closeBracket("']' after the name");
            }
            if (c != '\\') {
                step.name += c;
                ++m_at;
            } else if (!readEscape(step.name)) {
                return false;
            }
        }
    }

    // Consumes the ']' that ends a bracket step, or notes `expected` at the current byte.
    bool closeBracket(std::string_view expected) {
        if (!at(']')) {
            return fail(expected);
        }
        ++m_at;
        return true;
    }

    /// A backslash and what it stands for: the quotes and the backslash as themselves,
    /// and JSON's escapes, so that a name typed as in the document's text is found too.
    bool readEscape(std::string& name) {
        // `start` is the backslash's byte, so that a bad escape is reported where it begins.
        const std::size_t start = m_at++;
        if (m_at >= m_path.size()) {
            return fail("a character after '\\'");
        }
        const char c = m_path[m_at++];
        switch (c) {
        case '\\':
        case '\'':
        case '"':
        case '/':
            name += c;
            return true;
        case 'b':
            name += '\b';
            return true;
        case 'f':
            name += '\f';
            return true;
        case 'n':
            name += '\n';
            return true;
        case 'r':
            name += '\r';
            return true;
        case 't':
            name += '\t';
            return true;
        case 'u':
            return readUnicodeEscape(start, name);
        default:
            // A fault such as "\x" points back at its backslash, not at the 'x'.
            m_at = start;
            return fail(R"(an escape: \\, \', \", \/, \b, \f, \n, \r, \t or \uXXXX)");
        }
    }

    // Reads four hex digits of either case and moves `at` past each one. On a bad digit or the end
    // of the path it stops there, so the fault points at that spot.
    std::optional<std::uint32_t> readHex4() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i, ++m_at) {
            if (m_at >= m_path.size()) {
                return std::nullopt;
            }
            const char c = m_path[m_at];
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return std::nullopt;
            }
        }
        return value;
    }

    /// After "\u": four hex digits; a high surrogate takes its low one from a second
    /// "\uXXXX".
    bool readUnicodeEscape(std::size_t start, std::string& name) {
        const std::optional<std::uint32_t> unit = readHex4();
        if (!unit) {
            return fail("four hex digits after \\u");
        }
        std::uint32_t code = *unit;
        // A low surrogate can only follow a high one; alone it is refused at its backslash.
        if (code >= 0xDC00 && code <= 0xDFFF) {
            m_at = start;
            return fail("a high surrogate before a low one");
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            std::optional<std::uint32_t> low;
            if (m_path.substr(m_at).starts_with("\\u")) {
                m_at += 2;
                low = readHex4();
            }
            if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                m_at = start;
                return fail("a \\uXXXX low surrogate after the high one");
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
        }
        appendUtf8(code, name);
        return true;
    }

    std::string_view m_path;
    std::size_t m_at = 0;
    ParsedPath m_result;
};

// Each text carries its article, so the messages can read "(it is an array)".
std::string_view kindText(const TNodeView& data) {
    switch (data.jsonType) {
    case JsonType::Object:
        return "an object";
    case JsonType::Array:
        return "an array";
    case JsonType::String:
        return "a string";
    case JsonType::Number:
        return "a number";
    case JsonType::Boolean:
        return "a Boolean";
    case JsonType::Null:
        return "null";
    case JsonType::Unknown:
        break;
    }
    return "a value of unknown type";
}

/// The child of `parent` at `index`, walking from the nearer end; kNoNode when there is
/// none, with `count` the number of children.
TNode childAt(const TTreeControl& tree, TNode parent, std::uint64_t index, std::uint64_t& count) {
    // The count comes from the last child's Index plus one, so no walk is needed to learn it. With
    // 10 children and index 7, 7 is not below 5, so the walk starts at the last child and takes
    // two PrevSibling steps.
    const TNode last = tree.LastChild(parent);
    count = last == kNoNode ? 0 : static_cast<std::uint64_t>(tree.Index(last)) + 1;
    if (index >= count) {
        return kNoNode;
    }
    if (index < count / 2) {
        TNode n = tree.FirstChild(parent);
        for (std::uint64_t i = 0; i < index; ++i) {
            n = tree.NextSibling(n);
        }
        return n;
    }
    TNode n = last;
    for (std::uint64_t i = count - 1; i > index; --i) {
        n = tree.PrevSibling(n);
    }
    return n;
}

// Returns the first child whose name has equal bytes, so with duplicate names the earliest one
// wins.
TNode memberNamed(const TTreeControl& tree, TNode parent, std::string_view name) {
    for (TNode c = tree.FirstChild(parent); c != kNoNode; c = tree.NextSibling(c)) {
        if (tree.Name(c) == name) {
            return c;
        }
    }
    return kNoNode;
}

// The note names the parent's kind for an object, or for a non-array with no children. For an
// empty array it says "(it is empty)"; otherwise it gives the item count, in the singular for 1.
std::string missingItem(const TTreeControl& tree, TNode parent, const PathStep& step,
                        std::uint64_t count, int format) {
    std::string text = "No item [" + step.indexText + "] in " + NodePathText(tree, parent, format);
    const TNodeView data = tree.Data(parent);
    if (data.jsonType == JsonType::Object || (count == 0 && data.jsonType != JsonType::Array)) {
        text.append(" (it is ").append(kindText(data)).append(")");
    } else if (count == 0) {
        text += " (it is empty)";
    } else {
        text += " (it has " + std::to_string(count) + (count == 1 ? " item)" : " items)");
    }
    return text;
}

// The kind is added only when the parent is not an object, for example "(it is an array)".
std::string missingMember(const TTreeControl& tree, TNode parent, const PathStep& step,
                          int format) {
    std::string text = "No member '" + step.name + "' in " + NodePathText(tree, parent, format);
    const TNodeView data = tree.Data(parent);
    if (data.jsonType != JsonType::Object) {
        text.append(" (it is ").append(kindText(data)).append(")");
    }
    return text;
}

} // namespace

// Returns "$" or "root" for the document's top value.
std::string NodePathText(const TTreeControl& tree, TNode node, int format) {
    if (node == kNoNode) {
        return {};
    }
    std::vector<TNode> chain; // the node and its ancestors below the document's root node
    // Stops at the node whose parent is the tree's RootNode, the document's top value. That node
    // adds no segment of its own: the root marker stands for it.
    for (TNode n = node; tree.Parent(n) != tree.RootNode(); n = tree.Parent(n)) {
        chain.push_back(n);
    }
    // Formats 0 and 1 share "$"; every other value writes the JsonCpp root "root".
    std::string path(format == 0 || format == 1 ? kDollarRoot : kJsonCppRoot);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const TNode n = *it;
        // A node is written by its index when its parent is not an object, so array items always
        // use the "[n]" form.
        if (tree.Type(tree.Parent(n)) != JsonType::Object) {
            appendIndexSegment(tree.Index(n), path);
            continue;
        }
        const std::string_view name = tree.Name(n);
        // Only format 0 writes the dot form. Format 1 quotes with '\'' and every other format with
        // '"'.
        if (format == 0 && !needsBrackets(name)) {
            path.append(".").append(name);
        } else {
            appendQuotedSegment(name, format == 0 || format == 1 ? '\'' : '"', path);
        }
    }
    return path;
}

TNodePathMatch FindNodeByPath(const TTreeControl& tree, std::string_view path, int format) {
    // Builds a result with no node. The extra arguments are filled in only when the failing step
    // could name a new child.
    const auto missing = [](std::string error, TNode newChildParent = kNoNode,
                            std::string newMemberName = {}) {
        TNodePathMatch match;
        match.error = std::move(error);
        match.newChildParent = newChildParent;
        match.newMemberName = std::move(newMemberName);
        return match;
    };
    const ParsedPath parsed = PathReader(path).Read();
    if (parsed.faultAt) {
        return missing("Malformed path at character " +
                       std::to_string(characterPosition(path, *parsed.faultAt)) + ": expected " +
                       std::string(parsed.expected));
    }
    // Paths are walked from the document's top value, which "$" or "root" names.
    TNode node = tree.GetFirst();
    if (node == kNoNode) {
        return missing("The document is empty");
    }
    for (const PathStep& step : parsed.steps) {
        TNode next = kNoNode;
        // Compared by address, as each step is a distinct element of the vector.
        const bool last = &step == &parsed.steps.back();
        if (step.isIndex) {
            std::uint64_t count = 0;
            // An index never picks a member of an object; `count` then stays 0 for the message.
            if (tree.Type(node) != JsonType::Object) {
                next = childAt(tree, node, step.index, count);
            }
            if (next == kNoNode) {
                // For example, an array of 3 items with "[3]" as the last step offers that array
                // as newChildParent, while "[4]" or a non-last step offers nothing.
                const bool appends =
                    last && tree.Type(node) == JsonType::Array && step.index == count;
                return missing(missingItem(tree, node, step, count, format),
                               appends ? node : kNoNode);
            }
        } else {
            if (tree.Type(node) == JsonType::Object) {
                next = memberNamed(tree, node, step.name);
            }
            if (next == kNoNode) {
                // A missing member is offered as new only in an object and only on the last step;
                // a missing member earlier in the path offers nothing.
                const bool adds = last && tree.Type(node) == JsonType::Object;
                return missing(missingMember(tree, node, step, format), adds ? node : kNoNode,
                               adds ? step.name : std::string());
            }
        }
        node = next;
    }
    TNodePathMatch found;
    found.node = node;
    return found;
}

} // namespace qn
