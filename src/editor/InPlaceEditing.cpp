// SPDX-License-Identifier: GPL-3.0-or-later
#include "InPlaceEditing.h"

#include <exception>
#include <string>

#include "editor/UserLocale.h"
#include "json/JsonReader.h"

namespace qn {
namespace {

/// Keeps the one number of a text; anything else in it makes the text no number.
class NumberOnly final : public IJsonReadEvents {
public:
    // Thrown by the callbacks for any value that is not a number, so the read stops at the first
    // such value and readNumberToken answers none.
    struct NotANumber {};
    std::optional<TTypedNumber> number;

    void String(std::string_view, std::string_view) override { throw NotANumber{}; }
    // The signed value's bits go into `integer`, so -1 is kept as 2^64 - 1, while `real` holds the
    // same value as a double.
    void Integer(std::string_view, std::int64_t value) override {
        number = TTypedNumber{JsonNumberKind::Integer,
                              static_cast<std::uint64_t>(value),
                              static_cast<double>(value),
                              {}};
    }
    void QWord(std::string_view, std::uint64_t value) override {
        number = TTypedNumber{JsonNumberKind::QWord, value, static_cast<double>(value), {}};
    }
    void Float(std::string_view, double value) override {
        number = TTypedNumber{JsonNumberKind::Float, 0, value, {}};
    }
    void Boolean(std::string_view, bool) override { throw NotANumber{}; }
    void Null(std::string_view) override { throw NotANumber{}; }
    // An array or object start throws too, so "[1]" is no number even though it holds one.
    void Open(std::string_view, JsonType) override { throw NotANumber{}; }
    void Close(bool /*lineBreak*/) override {}
};

/// Whether `text` could be one number token: a "-", digits with at most one point, an
/// exponent. Saying no here spares the reader's exception, which Replace all would
/// otherwise pay for every string it changes ("2024-01-31", "2024.01.31").
bool hasNumberShape(std::string_view text) noexcept {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto digitsFrom = [&](std::size_t at) {
        while (at < text.size() && isDigit(text[at])) {
            ++at;
        }
        return at;
    };
    // A leading "-" is stepped over; `mantissa` is where the digits start, 0 or 1.
    const std::size_t mantissa = !text.empty() && text.front() == '-' ? 1 : 0;
    std::size_t at = digitsFrom(mantissa);
    if (at < text.size() && text[at] == '.') {
        at = digitsFrom(at + 1);
    }
    // A text with nothing but an optional "-", such as "" or "-", fails here; ".5" or "." still go
    // on to the exponent and end checks.
    if (at == mantissa) {
        return false;
    }
    // The exponent and its sign are optional, and digitsFrom may find no digits, so "1e" passes
    // the shape and the reader decides.
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            ++at;
        }
        at = digitsFrom(at);
    }
    // Anything left after the token fails the shape: for "1.2.3" the scan stops at index 3, the
    // second ".", short of the size 5.
    return at == text.size();
}

std::optional<TTypedNumber> readNumberToken(std::string_view text) {
    if (!hasNumberShape(text)) {
        return std::nullopt;
    }
    NumberOnly events;
    TTextAfterValue after;
    try {
        // A value the reader accepts still counts as no number when text is left after it.
        if (!ReadJsonEvents(text, events, {}, &after) || after.offset != text.size()) {
            return std::nullopt;
        }
    } catch (const NumberOnly::NotANumber&) {
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt; // the reader's refusal
    }
    if (events.number) {
        // The token is the text exactly as read, so it keeps its "-" and its exponent form.
        events.number->token = text;
    }
    return events.number;
}

} // namespace

std::optional<TTypedNumber> ReadTypedNumber(std::string_view text) {
    // Characters 0 to 32 take in the space, tab, CR and LF.
    const auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && isTrimmed(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isTrimmed(text.back())) {
        text.remove_suffix(1);
    }
    // "+5" becomes "5", but "+-5" and "++5" keep their "+" and then fail the shape check; a lone
    // "+" is kept and fails too.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
        text.remove_prefix(1);
    }
    if (text.empty() || text.find('\0') != std::string_view::npos) {
        return std::nullopt; // a zero byte would end the reader's text early
    }
    if (std::optional<TTypedNumber> number = readNumberToken(text)) {
        // The reader gives "-0" as Integer 0, whose double would be +0.0; setting `real` to -0.0
        // keeps the sign for a float cell.
        if (number->kind == JsonNumberKind::Integer && number->integer == 0 &&
            text.front() == '-') {
            number->real = -0.0; // "-0" typed into a float cell is a zero of its own
        }
        return number;
    }
    // The user's own separator, where it is not the "." that the cells show.
    const std::string& separator = UserDecimalSeparator();
    const std::size_t at = text.find(separator);
    if (separator == "." || at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string plain(text.substr(0, at));
    plain += '.';
    plain += text.substr(at + separator.size());
    return readNumberToken(plain);
}

TEditKeyAction EditKeyAction(TTreeEditorKind kind, TEditKey key, bool ctrlHeld, bool shiftHeld,
                             int multilineStringEnterHandling) noexcept {
    // After this, the key is Enter or Escape and the kind is one of the view's own editors.
    if (kind == TTreeEditorKind::None || key == TEditKey::Other) {
        return TEditKeyAction::PassToControl;
    }
    if (key == TEditKey::Escape) {
        return TEditKeyAction::Cancel;
    }
    // Only Enter reaches this switch.
    switch (kind) {
    case TTreeEditorKind::NodeType:
    case TTreeEditorKind::NodeValueBool:
    case TTreeEditorKind::NodeValueStringSingleLine:
        return TEditKeyAction::Commit;
    case TTreeEditorKind::NodeValueString: {
        // Traced: with setting 0, Enter commits and Ctrl+Enter breaks the line; with setting 1,
        // the reverse; Shift+Enter always breaks; Ctrl+Shift+Enter acts as Ctrl+Enter.
        const bool commits =
            !(shiftHeld && !ctrlHeld) && ((multilineStringEnterHandling == 0 && !ctrlHeld) ||
                                          (multilineStringEnterHandling == 1 && ctrlHeld));
        return commits ? TEditKeyAction::Commit : TEditKeyAction::InsertLineBreak;
    }
    // Already answered above; listed so the switch names every kind.
    case TTreeEditorKind::None:
        break;
    }
    return TEditKeyAction::PassToControl;
}

} // namespace qn
