// SPDX-License-Identifier: GPL-3.0-or-later
// Properties checked on arbitrary bytes that the reader accepts:
// 1. Writing the tree, reading that text back and writing again gives the same text, in
//    the compact and in the formatted layout, and the formatted text reads back to the same
//    tree as the compact one.
// 2. The tree read back from each written text holds the very values of the first tree:
//    the bits of every double, the bytes of every string and name, the class and value of
//    every integer. A text can be stable from its second write on and still have lost a
//    value in the first (a sign of zero, a character), which only this sees.
// 3. The first tree holds what the input says, as told by a small decoder of its own here,
//    written apart from the reader: so a value lost while reading shows too.
// Reader errors (EParserError, EJSON) are ordinary outcomes; anything else aborts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzValues.h"
#include "json/JsonReader.h"
#include "json/JsonWriter.h"
#include "json/TJSONData.h"

namespace {

using qn::TJSONData;
using qn::fuzz::compactText;
using qn::fuzz::formattedText;
using qn::fuzz::kMaxFormattedIndentBytes;
using qn::fuzz::printExcerpt;
using qn::fuzz::treeSize;

void checkSame(const char* what, std::string_view expected, std::string_view actual) {
    qn::fuzz::checkSameText("fuzz_json_roundtrip", what, expected, actual);
}

std::unique_ptr<TJSONData> readBack(std::string_view text, const char* layout) {
    std::unique_ptr<TJSONData> value;
    try {
        value = qn::ParseJson(text);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_json_roundtrip: the %s text does not read back: %s\n", layout,
                     e.what());
        printExcerpt("text", text, 0);
        std::abort();
    }
    if (!value) {
        std::fprintf(stderr, "fuzz_json_roundtrip: the %s text reads back as no value\n", layout);
        std::abort();
    }
    return value;
}

void checkRoundTrip(const TJSONData& parsed, const qn::fuzz::ValueAtoms& values) {
    const std::string compact = compactText(parsed);
    const std::unique_ptr<TJSONData> compactRead = readBack(compact, "compact");
    qn::fuzz::checkSameValues(values, qn::fuzz::treeValues(*compactRead),
                              "the compact text reads back with other values");
    const std::string compactAgain = compactText(*compactRead);
    checkSame("compact text changed after a read and a write", compact, compactAgain);

    if (treeSize(parsed).indentBytes > kMaxFormattedIndentBytes) {
        return;
    }
    const std::string formatted = formattedText(parsed);
    const std::unique_ptr<TJSONData> reread = readBack(formatted, "formatted");
    const std::string formattedAgain = formattedText(*reread);
    checkSame("formatted text changed after a read and a write", formatted, formattedAgain);
    const std::string compactOfFormatted = compactText(*reread);
    checkSame("the formatted text reads back as another tree", compact, compactOfFormatted);
    qn::fuzz::checkSameValues(values, qn::fuzz::treeValues(*reread),
                              "the formatted text reads back with other values");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The program writes every float through the custom class; so must the check.
    static const bool registered = [] {
        qn::RegisterValueClass(qn::JsonValueSlot::Float, &qn::TJSONFloatNumberCustom::ClassType());
        return true;
    }();
    (void)registered;

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<TJSONData> parsed;
    try {
        parsed = qn::ParseJson(text);
    } catch (const qn::EParserError&) {
        return 0;
    } catch (const qn::EJSON&) {
        return 0;
    }
    if (parsed) {
        const qn::fuzz::ValueAtoms values = qn::fuzz::treeValues(*parsed);
        qn::fuzz::checkSameValues(qn::fuzz::textValues(text), values,
                                  "the reader's values differ from the input's");
        checkRoundTrip(*parsed, values);
    }
    return 0;
}
