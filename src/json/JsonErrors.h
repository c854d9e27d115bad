// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qn {

/// A failure of a JSON value operation: a conversion that has no answer, a duplicate
/// member name, a refused class registration.
class EJSON : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The failure of adding a member whose name the object already has.
inline EJSON DuplicateMemberError(std::string_view name) {
    return EJSON("Duplicate object member: \"" + std::string(name) + "\"");
}

/// Base of the reader's failures; the message names the line and position of the fault.
class EParserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    /// `line` counts from 1; `pos` is the number of bytes between the line's start and the
    /// fault.
    EParserError(const std::string& message, std::int64_t line, std::int64_t pos)
        : std::runtime_error(message), m_line(line), m_pos(pos) {}

    /// The place the message names: its line (0 when it names none) and pos.
    [[nodiscard]] std::int64_t Line() const noexcept { return m_line; }
    [[nodiscard]] std::int64_t Pos() const noexcept { return m_pos; }

private:
    std::int64_t m_line = 0;
    std::int64_t m_pos = 0;
};

/// A byte the tokenizer cannot take, or a text that ends inside a string.
class EScannerError : public EParserError {
public:
    using EParserError::EParserError;
};

/// A token the grammar does not allow where it stands, or a number with no reading.
class EJSONParser : public EParserError {
public:
    using EParserError::EParserError;
};

} // namespace qn
