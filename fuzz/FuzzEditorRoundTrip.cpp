// SPDX-License-Identifier: GPL-3.0-or-later
// Properties of the document view's open and save path, checked on arbitrary bytes against
// the reader and the writer on their own:
// 1. A text the reader refuses (or finds no value in) shows exactly one warning, "Could not
//    parse text as JSON." and the reader's message, and leaves the node tree as it was.
// 2. A text the reader accepts becomes a node tree whose text, in the compact and in the
//    formatted layout, is byte for byte what the writer makes of the reader's value (or
//    fails with the same EJSON message), and whose node counter holds the number of values.
//    It shows no message, unless the text goes on after its first value: then one notice
//    names the line where the reader says the rest begins.
// 3. Written in the style the text was read with (its layout, escapes and number texts, as a
//    save of a file writes it), the tree's text reads back as the same value.
// Each input is loaded into a view with an empty tree, then again into the same view once
// it holds a small document of its own, so that both a first load and a replacement, and
// a refused text over an existing tree, are covered.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzValues.h"
#include "diagnostics/Log.h"
#include "editor/FormJsonEditor.h"
#include "platform/RecordingPorts.h"
#include "json/JsonReader.h"
#include "json/JsonWriter.h"
#include "json/TJSONData.h"

namespace {

using qn::TJSONData;
using qn::TNode;
using qn::fuzz::compactText;
using qn::fuzz::formattedText;
using qn::fuzz::kMaxFormattedIndentBytes;
using qn::fuzz::TreeSize;
using qn::fuzz::treeSize;

constexpr std::string_view kPreviousDocument =
    R"({"previous":[1,-2.5e3,"text",true,null,{"": {}},[]],"x":"\u00e9"})";

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_editor_roundtrip: %s\n", what);
    std::abort();
}

void checkEqual(const char* what, std::string_view expected, std::string_view actual) {
    qn::fuzz::checkSameText("fuzz_editor_roundtrip", what, expected, actual);
}

/// A text, or the message of the EJSON that came instead: what a layout must produce.
struct Outcome {
    std::string text;
    bool failed = false;

    [[nodiscard]] std::string Describe() const { return (failed ? "EJSON: " : "") + text; }
};

template <class Make> Outcome outcomeOf(Make make) {
    Outcome outcome;
    try {
        outcome.text = make();
    } catch (const qn::EJSON& e) {
        outcome.text = e.what();
        outcome.failed = true;
    }
    return outcome;
}

/// Every node with its three cells, depth first: the whole tree as the user sees it.
std::string dumpTree(const qn::TfrmJsonEditor& editor) {
    std::string dump;
    std::vector<std::pair<TNode, int>> pending;
    const auto pushChildren = [&](TNode parent, int depth) {
        const std::size_t first = pending.size();
        for (TNode c = editor.tree.FirstChild(parent); c != qn::kNoNode;
             c = editor.tree.NextSibling(c)) {
            pending.emplace_back(c, depth);
        }
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    };
    pushChildren(editor.tree.RootNode(), 0);
    std::string cell;
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        dump.append(static_cast<std::size_t>(depth), ' ');
        for (const int column : {qn::kNameColumn, qn::kTypeColumn, qn::kValueColumn}) {
            cell.clear();
            editor.treeGetText(node, column, cell);
            dump += cell;
            dump += '|';
        }
        dump += '\n';
        pushChildren(node, depth + 1);
    }
    return dump;
}

/// The reader's verdict on the input: a value, or the message the view must show.
struct Expected {
    std::unique_ptr<TJSONData> value;
    std::string message;                  // when there is no value; empty for a text without one
    std::optional<std::int64_t> restLine; // where a text with a value goes on after it
    bool lines = false;                   // read as JSON Lines: the value is the records' array
    TreeSize size;
    Outcome compact;
    std::optional<Outcome> formatted; // none when too large to check
};

Expected expectedFor(std::string_view text) {
    Expected expected;
    qn::TTextAfterValue after;
    try {
        // The view's document has no file name: JSON Lines when the values show it.
        expected.value = qn::ParseJsonLines(text, qn::TJsonLinesMode::Detect, {}, after);
    } catch (const qn::EParserError& e) {
        expected.message = e.what();
    } catch (const qn::EJSON& e) {
        expected.message = e.what();
    }
    if (expected.value) {
        if (after.offset < text.size()) {
            expected.restLine = after.line;
        }
        expected.lines = after.jsonLines;
        const TJSONData& value = *expected.value;
        expected.size = treeSize(value);
        expected.compact = outcomeOf([&] { return compactText(value); });
        if (expected.size.indentBytes <= kMaxFormattedIndentBytes) {
            expected.formatted = outcomeOf([&] { return formattedText(value); });
        }
    }
    return expected;
}

Outcome editorText(qn::TfrmJsonEditor& editor, qn::TAppSettings& settings, bool formatted) {
    settings.json.keepFileStyle = false;
    settings.json.generateFormatted = formatted;
    return outcomeOf([&] { return editor.GetNodeJsonText(editor.tree.GetFirst()); });
}

void checkRefused(const Expected& expected, qn::RecordingEditorPorts& ports,
                  qn::TfrmJsonEditor& editor, std::size_t shownBefore,
                  const std::string& treeBefore, std::int32_t countBefore) {
    if (ports.dialogs.shown.size() != shownBefore + 1) {
        fail("a refused text did not show exactly one message");
    }
    const qn::TShownMessage& shown = ports.dialogs.shown.back();
    std::string shownText = shown.text;
    // The document names a repeated member's path, which the value reader cannot know.
    if (expected.message.find("Duplicate object member") != std::string::npos) {
        const std::size_t path = shownText.rfind(" (path $");
        if (path != std::string::npos && shownText.ends_with(')')) {
            shownText.erase(path);
        }
    }
    checkEqual("the refusal's text", "Could not parse text as JSON.\n" + expected.message,
               shownText);
    checkEqual("the refusal's caption", "Text parsing failed", shown.caption);
    if (shown.icon != qn::TMsgDlgType::mtWarning) {
        fail("the refusal is not a warning");
    }
    if (ports.pages.page != qn::TEditorPage::tsText) {
        fail("a refused text did not switch to the text page");
    }
    checkEqual("a refused text changed the tree", treeBefore, dumpTree(editor));
    if (editor.tree.TotalCount() != countBefore) {
        fail("a refused text changed the node count");
    }
}

void checkRestNotice(const Expected& expected, const qn::RecordingEditorPorts& ports,
                     const qn::TfrmJsonEditor& editor, std::size_t shownBefore) {
    if (editor.TextAfterValueLine() != expected.restLine) {
        fail("the view's line of the text after the value is not the reader's");
    }
    if (!expected.restLine) {
        if (ports.dialogs.shown.size() != shownBefore) {
            checkEqual("a text the reader accepts whole showed a message", "",
                       ports.dialogs.shown.back().text);
        }
        return;
    }
    if (ports.dialogs.shown.size() != shownBefore + 1) {
        fail("text after the first value was not told in exactly one message");
    }
    const qn::TShownMessage& shown = ports.dialogs.shown.back();
    checkEqual("the notice's caption", qn::kTextAfterValueCaption, shown.caption);
    if (shown.icon != qn::TMsgDlgType::mtInformation) {
        fail("the notice of text after the value is not an information");
    }
    const std::string line = "from line " + std::to_string(*expected.restLine) + ".";
    if (shown.text.find(line) == std::string::npos) {
        checkEqual("the notice's line", line, shown.text);
    }
}

void checkLoaded(const Expected& expected, qn::RecordingEditorPorts& ports,
                 qn::TfrmJsonEditor& editor, qn::TAppSettings& settings, std::size_t shownBefore) {
    checkRestNotice(expected, ports, editor, shownBefore);
    if (editor.Document().JsonLines() != expected.lines) {
        fail("the view and the reader disagree on whether the text is JSON Lines");
    }
    if (static_cast<std::size_t>(editor.tree.TotalCount()) != expected.size.values) {
        std::fprintf(stderr, "fuzz_editor_roundtrip: %d nodes counted for %zu values\n",
                     editor.tree.TotalCount(), expected.size.values);
        std::abort();
    }
    if (editor.tree.NextSibling(editor.tree.GetFirst()) != qn::kNoNode) {
        fail("the tree has more than one top-level node");
    }
    if (editor.Document().TreeStale() || editor.tree.FocusedNode() != editor.tree.GetFirst()) {
        fail("a loaded tree is stale or its root is not focused");
    }
    checkEqual("compact text", expected.compact.Describe(),
               editorText(editor, settings, false).Describe());
    if (expected.formatted) {
        checkEqual("formatted text", expected.formatted->Describe(),
                   editorText(editor, settings, true).Describe());
    }
    const qn::TJsonTextStyle& style = *editor.Document().TextStyle();
    const std::size_t indentBytes = expected.size.indentBytes * style.indent.size();
    if (!expected.compact.failed && indentBytes <= kMaxFormattedIndentBytes) {
        settings.json.keepFileStyle = true;
        editor.SetFileName("fuzz.json", true);
        editor.Document().SetTextViewStale(true);
        const std::string styled = editor.GetJsonText();
        editor.Document().SetTextViewStale(false);
        std::string reread;
        try {
            // JSON Lines are written as JSON Lines: read as the records' array again.
            const auto mode = editor.Document().JsonLines() ? qn::TJsonLinesMode::Always
                                                            : qn::TJsonLinesMode::Detect;
            qn::TTextAfterValue rest;
            if (const auto value = qn::ParseJsonLines(styled, mode, {}, rest)) {
                qn::WriteCompact(*value, reread);
            }
        } catch (const qn::EParserError& e) {
            reread = e.what();
        }
        checkEqual("the text in the file's style, read back", expected.compact.text, reread);
    }
}

/// Loads `text` as opening a file does and checks the outcome against `expected`.
void loadAndCheck(std::string_view text, const Expected& expected, qn::RecordingEditorPorts& ports,
                  qn::TfrmJsonEditor& editor, qn::TAppSettings& settings) {
    const std::size_t shownBefore = ports.dialogs.shown.size();
    const std::string treeBefore = expected.value ? std::string() : dumpTree(editor);
    const int countBefore = editor.tree.TotalCount();
    ports.pages.page = qn::TEditorPage::tsTree;
    editor.SetTreeFromText(text);
    if (expected.value) {
        checkLoaded(expected, ports, editor, settings, shownBefore);
    } else {
        checkRefused(expected, ports, editor, shownBefore, treeBefore, countBefore);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The view registers the program's float class when it is created; the reference
    // values must be read with it too. Log lines would only slow the fuzzer down.
    static const bool prepared = [] {
        qn::RegisterValueClass(qn::JsonValueSlot::Float, &qn::TJSONFloatNumberCustom::ClassType());
        qn::TLogger::Instance().SetLineHandler(
            [](const std::string&, bool& handled) { handled = true; });
        return true;
    }();
    (void)prepared;

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Expected expected = expectedFor(text);

    qn::RecordingEditorPorts ports;
    qn::TAppSettings settings;
    qn::TfrmJsonEditor editor(ports.Ports(), settings);
    loadAndCheck(text, expected, ports, editor, settings);

    static const std::size_t previousValues = treeSize(*qn::ParseJson(kPreviousDocument)).values;
    const std::size_t shownByFirstLoad = expected.value && !expected.restLine ? 0 : 1;
    editor.SetTreeFromText(kPreviousDocument);
    if (static_cast<std::size_t>(editor.tree.TotalCount()) != previousValues ||
        ports.dialogs.shown.size() != shownByFirstLoad) {
        fail("the fixed document did not load");
    }
    loadAndCheck(text, expected, ports, editor, settings);
    return 0;
}
