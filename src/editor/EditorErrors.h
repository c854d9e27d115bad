// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/TTreeControl.h"
#include "json/JsonErrors.h"

namespace qn {

/// A failure of the file system or another input/output device while a document is read
/// or taken over. LoadFile reports it to the user; other error classes pass through.
class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The message of a text that did not read as JSON, after the reader's own message.
[[nodiscard]] inline std::string ParseFailureText(std::string_view readerMessage) {
    return "Could not parse text as JSON.\n" + std::string(readerMessage);
}

/// The reader's words for the first byte of a text's strings that is not UTF-8
/// (TTextAfterValue::invalidUtf8Line and Pos).
[[nodiscard]] inline std::string InvalidUtf8Text(std::int64_t line, std::int64_t pos) {
    return "Invalid UTF-8 at line " + std::to_string(line) + ", pos " + std::to_string(pos) +
           ": a string holds a byte that is not part of a UTF-8 character.";
}

/// The message of a document file that could not be read.
[[nodiscard]] inline std::string ReadFailureText(std::string_view path, bool missing) {
    return "Failed to read " + std::string(path) + (missing ? "\nThe file does not exist." : "");
}

/// A repeated member name met while a document's nodes are written: the message names the
/// name and the path of the object holding it, and `node` is the repeated member (a node of
/// the document that threw).
class EDuplicateMember : public EJSON {
public:
    EDuplicateMember(const std::string& message, TNode member) : EJSON(message), node(member) {}
    TNode node;
};

} // namespace qn
