// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>

namespace qn {

/// A failure of a JSON value operation: a conversion that has no answer, a duplicate
/// member name, a refused class registration.
class EJSON : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Base of the reader's failures; the message names the line and position of the fault.
class EParserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
