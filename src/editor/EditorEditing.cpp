// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormJsonEditor.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "editor/InPlaceEditing.h"
#include "editor/NodeTexts.h"
#include "editor/UpdateBracket.h"
#include "json/JsonErrors.h"
#include "json/JsonStyle.h"

namespace qn {
namespace {

bool isContainer(JsonType type) noexcept {
    return type == JsonType::Object || type == JsonType::Array;
}

/// `value` rounded to the nearest integer, halves to the even neighbour. Values beyond
/// the signed 64-bit range give its nearest bound, NaN gives 0.
std::int64_t roundHalfEvenToInt64(double value) noexcept {
    if (std::isnan(value)) {
        return 0;
    }
    // 2^63 is exact as a double; every double below it converts without overflow.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (value >= kTwoTo63) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value < -kTwoTo63) {
        return std::numeric_limits<std::int64_t>::min();
    }
    // Not nearbyint: the result must not depend on the thread's rounding mode.
    double rounded = std::floor(value);
    const double fraction = value - rounded; // exact for every double
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0)) {
        rounded += 1.0;
    }
    return static_cast<std::int64_t>(rounded);
}

double intValueAsDouble(const TNodeView& data) noexcept {
    return data.isQWord ? static_cast<double>(data.qwordValue())
                        : static_cast<double>(data.intValue);
}

/// Different numbers for the document: -0 and 0 are written differently.
bool floatsDiffer(double a, double b) noexcept {
    return a != b || std::signbit(a) != std::signbit(b);
}

/// Whether a double holds the number `token` reads as: one of at most 15 significant
/// digits (what every double keeps) within the double's range.
bool doubleHoldsNumber(std::string_view token, double real) noexcept {
    if (!std::isfinite(real)) {
        return false;
    }
    constexpr int kDigitsEveryDoubleHolds = 15;
    int digits = 0;
    int zerosPending = 0;
    bool leading = true;
    for (const char c : token) {
        if (c == 'e' || c == 'E') {
            break;
        }
        if (c < '0' || c > '9') {
            continue;
        }
        if (c == '0') {
            zerosPending += leading ? 0 : 1; // trailing zeros count only when a digit follows
            continue;
        }
        leading = false;
        digits += zerosPending + 1;
        zerosPending = 0;
    }
    return digits <= kDigitsEveryDoubleHolds;
}

/// Column 1: applies a type name to `data`; `old` is the record before. True when the
/// kind changed.
bool applyTypeText(const TNodeView& old, TTreeData& data, std::string_view text) {
    TfrmJsonEditor::SetNodeTypeFromText(data, text);
    if (old.jsonType == JsonType::Number && data.jsonType == JsonType::Number &&
        old.isFloat != data.isFloat) {
        if (data.isFloat) {
            data.floatValue = intValueAsDouble(old);
        } else {
            data.intValue = roundHalfEvenToInt64(old.floatValue);
            data.isQWord = false;
        }
    }
    if (data.jsonType == JsonType::String && old.jsonType != JsonType::String) {
        data.stringValue = NodeValueText(old);
    }
    const bool changed = data.jsonType != old.jsonType || data.isFloat != old.isFloat;
    if (changed) {
        data.numberText = false; // a number this node had or gets is written anew
    }
    return changed;
}

/// Column 2: applies a value text to `data`; `old` is the record before. True when the
/// node's value changed. A number node takes the number as the reader would read the
/// text: an integer node given a fraction or an exponent becomes a float node, a float
/// node stays one; a text that is no number leaves the value as it was. A number with
/// more digits than a double holds keeps the text typed, as one read from a file does.
bool applyValueText(const TNodeView& old, TTreeData& data, std::string_view text) {
    data.numberText = false; // an edited number is written in the writer's form
    if (data.jsonType == JsonType::Boolean) {
        data.intValue = text == "true" ? 1 : 0;
        data.isQWord = false;
        return data.intValue != old.intValue;
    }
    data.stringValue = text;
    // A string carries the number its text reads as, for a later change to a number.
    if (const std::optional<TTypedNumber> number = ReadTypedNumber(text)) {
        if (number->kind != JsonNumberKind::Float) {
            data.intValue = static_cast<std::int64_t>(number->integer);
            data.isQWord = number->kind == JsonNumberKind::QWord;
        } else if (data.jsonType == JsonType::Number) {
            data.isFloat = true;
            if (!doubleHoldsNumber(number->token, number->real) &&
                IsStrictJsonNumber(number->token)) {
                data.stringValue = number->token;
                data.numberText = true;
            }
        }
        data.floatValue = number->real;
    }
    switch (data.jsonType) {
    case JsonType::String:
        return !(old.stringValue == text);
    case JsonType::Number:
        if (data.isFloat != old.isFloat) {
            return true;
        }
        if (data.isFloat) {
            // A text kept for its digits changes the number when it differs from the one
            // the node kept.
            return floatsDiffer(data.floatValue, old.floatValue) ||
                   (data.numberText &&
                    !(old.numberText && old.stringValue == data.stringValue.view()));
        }
        return data.intValue != old.intValue || data.isQWord != old.isQWord;
    default:
        return false;
    }
}

} // namespace

bool TfrmJsonEditor::ApplyValueText(const TNodeView& old, TTreeData& data, std::string_view text) {
    return applyValueText(old, data, text);
}

bool TfrmJsonEditor::treeEditing(TNode node, int column) const {
    if (!tree.IsValid(node) || node == tree.RootNode()) {
        return false;
    }
    switch (column) {
    case kNameColumn: {
        const TNode parent = tree.Parent(node);
        return parent != tree.RootNode() && tree.Type(parent) != JsonType::Array;
    }
    case kTypeColumn:
        return node != m_document.LinesNode(); // the records' node stays what it is
    case kValueColumn: {
        const JsonType type = tree.Type(node);
        return type != JsonType::Null && !isContainer(type);
    }
    default:
        return false; // no such column
    }
}

TTreeEditorSetup TfrmJsonEditor::treeCreateEditor(TNode node, int column) const {
    TTreeEditorSetup setup;
    if (!tree.IsValid(node) || node == tree.RootNode()) {
        return setup;
    }
    const TNodeView data = tree.Data(node);
    const auto textBox = [&setup](bool multiline, std::string text) {
        setup.kind = multiline ? TTreeEditorKind::NodeValueString
                               : TTreeEditorKind::NodeValueStringSingleLine;
        setup.text = std::move(text);
    };
    if (column == kNameColumn) {
        textBox(m_settings.tree.multilineStringNameEditor, data.name.str());
    } else if (column == kTypeColumn) {
        setup.kind = TTreeEditorKind::NodeType;
        setup.items.assign(kNodeTypeNames.begin(), kNodeTypeNames.end());
        const std::string_view typeText = NodeTypeText(data);
        for (std::size_t i = 0; i < kNodeTypeNames.size(); ++i) {
            if (kNodeTypeNames[i] == typeText) {
                setup.itemIndex = static_cast<int>(i);
            }
        }
    } else if (column == kValueColumn) {
        switch (data.jsonType) {
        case JsonType::Boolean:
            setup.kind = TTreeEditorKind::NodeValueBool;
            setup.items.assign(kBooleanNames.begin(), kBooleanNames.end());
            setup.itemIndex = data.intValue != 0 ? 1 : 0;
            break;
        case JsonType::Number:
            textBox(false, NodeValueText(data));
            break;
        case JsonType::String:
            if (m_settings.tree.multilineStringValueEditor) {
                textBox(true, data.stringValue.str());
            } else {
                textBox(false, NodeValueText(data));
            }
            break;
        default:
            break;
        }
    }
    return setup;
}

void TfrmJsonEditor::SetNodeTypeFromText(TTreeData& data, std::string_view text) {
    struct Try {
        JsonType type;
        bool setsIsFloat;
        bool isFloat;
    };
    // The order decides which fields a failed try leaves behind (isFloat true after the
    // Float try), which the type change relies on.
    static constexpr Try kTries[] = {
        {JsonType::Object, false, false}, {JsonType::Array, false, false},
        {JsonType::String, false, false}, {JsonType::Number, true, false},
        {JsonType::Number, true, true},   {JsonType::Boolean, false, false},
        {JsonType::Null, false, false},
    };
    for (const Try& t : kTries) {
        data.jsonType = t.type;
        if (t.setsIsFloat) {
            data.isFloat = t.isFloat;
        }
        if (NodeTypeText(data) == text) {
            return;
        }
    }
    data.jsonType = JsonType::Unknown;
}

std::string TfrmJsonEditor::RefusedNumberText(TNode node, std::string_view text) const {
    if (!tree.IsValid(node)) {
        return {};
    }
    const TNodeView data = tree.Data(node);
    if (data.jsonType != JsonType::Number || NodeValueText(data) == text || ReadTypedNumber(text)) {
        return {};
    }
    std::string why = "\"";
    AppendTokenExcerpt(text, why);
    why += "\" is not a number.";
    return why;
}

std::string TfrmJsonEditor::treeRefusedText(TNode node, int column, std::string_view text) const {
    if (!tree.IsValid(node) || node == tree.RootNode()) {
        return {};
    }
    if (column == kNameColumn) {
        // A member's name must stay unique among its siblings, or the text cannot be saved.
        const TNode parent = tree.Parent(node);
        if (parent == tree.RootNode() || tree.Type(parent) != JsonType::Object ||
            tree.Name(node) == text) {
            return {};
        }
        std::string shownName;
        AppendDisplayText(tree.Name(node), shownName);
        if (shownName == text) {
            return {}; // committed untouched: treeNewText keeps the name
        }
        for (TNode s = tree.FirstChild(parent); s != kNoNode; s = tree.NextSibling(s)) {
            if (s != node && tree.Name(s) == text) {
                return DuplicateMemberError(text).what();
            }
        }
        return {};
    }
    if (column != kValueColumn) {
        return {};
    }
    std::string why = RefusedNumberText(node, text);
    if (!why.empty()) {
        why += " Escape keeps the value.";
    }
    return why;
}

void TfrmJsonEditor::treeNewText(TNode node, int column, std::string_view text) {
    runCommand([&] {
        if (!tree.IsAttached(node) || (column != kValueColumn && node == m_document.LinesNode())) {
            return;
        }
        const TNodeView data = tree.Data(node);
        // The editors start from the display text, which holds 15 digits of a number at
        // most and shows a lone surrogate as U+FFFD: committing it untouched must not
        // change the stored value.
        if (column == kValueColumn &&
            (data.jsonType == JsonType::Number || data.jsonType == JsonType::String) &&
            NodeValueText(data) == text) {
            return;
        }
        if (column == kNameColumn) {
            std::string shownName;
            AppendDisplayText(data.name.view(), shownName);
            if (shownName == text) {
                return;
            }
        }
        // Built aside and moved in at the end, so that a failure leaves the record whole.
        TTreeData next(data);
        bool changed = false;
        switch (column) {
        case kNameColumn:
            if (!(data.name == text)) {
                next.name = text;
                changed = true;
            }
            break;
        case kTypeColumn:
            changed = applyTypeText(data, next, text);
            break;
        case kValueColumn:
            changed = applyValueText(data, next, text);
            break;
        default:
            return;
        }
        if (!changed) {
            return;
        }
        const bool armsChildDeletion = column == kTypeColumn && !isContainer(next.jsonType);
        const std::string_view stepName = column == kNameColumn   ? "Edit name"
                                          : column == kTypeColumn ? "Change type"
                                                                  : "Edit value";
        if (node == std::exchange(m_addedNode, kNoNode) && column != kTypeColumn) {
            // The name or value typed into a node just added completes the Add: one step
            // undoes both.
            m_document.ContinueStep(m_addStep, stepName);
            try {
                m_document.SetData(node, std::move(next));
            } catch (...) {
                m_document.EndStep();
                throw;
            }
            m_document.EndStep();
            return;
        }
        DocumentStep step(m_document, stepName);
        m_document.SetData(node, std::move(next));
        bool armed = false;
        if (armsChildDeletion) {
            // One node waits at a time: one armed earlier whose timer has not run yet
            // loses its children now rather than keeping them under a scalar. When it
            // lies above this node, this node goes with its children anyway.
            const TNode waiting = pendingChildDeletionNode;
            if (waiting == kNoNode || !tree.IsAncestorOf(waiting, node)) {
                if (waiting != kNoNode && tree.IsAttached(waiting)) {
                    UpdateBracket bracket(tree);
                    DeleteNodeChildren(waiting);
                }
                pendingChildDeletionNode = node;
                armed = true;
            }
            tmrDeleteNodeChildren->Start();
        }
        step.Commit();
        if (armed) {
            m_pendingDeletionStep = m_document.LastStepSerial();
        }
    });
}

} // namespace qn
