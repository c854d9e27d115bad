// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/JsonPool.h"
#include "json/JsonStyle.h"
#include "json/TJSONData.h"

namespace qn {

/// A node's text: UTF-8 bytes of any length in 16 bytes (up to 15 inline).
class TNodeText {
public:
    TNodeText() = default;
    TNodeText(std::string_view text) : m_text(text) {} // NOLINT(google-explicit-constructor)
    TNodeText& operator=(std::string_view text) {
        m_text = PooledText(text);
        return *this;
    }
    [[nodiscard]] std::string_view view() const noexcept { return m_text.View(); }
    operator std::string_view() const noexcept { return m_text.View(); } // NOLINT
    [[nodiscard]] std::string str() const { return std::string(m_text.View()); }
    [[nodiscard]] bool empty() const noexcept { return m_text.View().empty(); }
    [[nodiscard]] std::size_t size() const noexcept { return m_text.View().size(); }
    friend bool operator==(const TNodeText& a, std::string_view b) noexcept {
        return a.m_text.Equals(b);
    }

private:
    PooledText m_text;
};

/// A text read from a node: a view with the few operations records' texts offer.
class TTextView {
public:
    TTextView() = default;
    TTextView(std::string_view text) : m_text(text) {} // NOLINT(google-explicit-constructor)
    [[nodiscard]] std::string_view view() const noexcept { return m_text; }
    operator std::string_view() const noexcept { return m_text; } // NOLINT
    [[nodiscard]] std::string str() const { return std::string(m_text); }
    [[nodiscard]] bool empty() const noexcept { return m_text.empty(); }
    [[nodiscard]] std::size_t size() const noexcept { return m_text.size(); }
    friend bool operator==(const TTextView& a, std::string_view b) noexcept {
        return a.m_text == b;
    }

private:
    std::string_view m_text;
};

struct TTreeData;

/// A node's record as read from the tree: its texts are views into the tree's storage,
/// valid until the node changes or a node is created.
struct TNodeView {
    TTextView name;
    TTextView stringValue;
    std::int64_t intValue = 0;
    double floatValue = 0.0;
    JsonType jsonType = JsonType::Unknown;
    bool isFloat = false;
    bool isQWord = false;
    bool numberText = false;
    ContainerLayout layout = ContainerLayout::Unknown;

    TNodeView() = default;
    TNodeView(const TTreeData& data) noexcept; // NOLINT(google-explicit-constructor)

    [[nodiscard]] std::uint64_t qwordValue() const noexcept {
        return static_cast<std::uint64_t>(intValue);
    }
};

/// A node's record on its own, for edits and the undo history. Fields a kind does not use
/// keep their values across type changes, so a value can reappear when the type is
/// changed back.
struct TTreeData {
    /// Member name in the parent object; "root" for the top-level node.
    TNodeText name;
    TNodeText stringValue;
    /// Integer value; for a Boolean node, not 0 means true.
    std::int64_t intValue = 0;
    double floatValue = 0.0;
    JsonType jsonType = JsonType::Unknown;
    /// A Number node is a float (floatValue) or an integer (intValue).
    bool isFloat : 1 = false;
    /// An integer above 2^63 - 1: intValue holds its 64 bits, to be read as unsigned.
    bool isQWord : 1 = false;
    /// A Number node's stringValue is the text it was read with, for a save to write it
    /// again. Nothing else reads a Number's stringValue; any change of the value or the
    /// type clears this.
    bool numberText : 1 = false;
    /// How a container stood in the text it was read from; kept across type changes, as
    /// the values are.
    ContainerLayout layout = ContainerLayout::Unknown;

    /// The integer of an isQWord node: intValue's 64 bits read as unsigned.
    [[nodiscard]] std::uint64_t qwordValue() const noexcept {
        return static_cast<std::uint64_t>(intValue);
    }

    TTreeData() = default;
    explicit TTreeData(const TNodeView& view)
        : name(view.name.view()), stringValue(view.stringValue.view()), intValue(view.intValue),
          floatValue(view.floatValue), jsonType(view.jsonType), isFloat(view.isFloat),
          isQWord(view.isQWord), numberText(view.numberText), layout(view.layout) {}
};

inline TNodeView::TNodeView(const TTreeData& data) noexcept
    : name(data.name.view()), stringValue(data.stringValue.view()), intValue(data.intValue),
      floatValue(data.floatValue), jsonType(data.jsonType), isFloat(data.isFloat),
      isQWord(data.isQWord), numberText(data.numberText), layout(data.layout) {}

} // namespace qn
