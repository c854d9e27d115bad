// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qn {

// The text page cannot edit a line of megabytes quickly: the text editor lays a line out
// whole, at the first paint and after every keystroke. A text with such a line is shown
// cut into short lines, read-only, until the user chooses how to edit it.

/// A line above this length makes the text page show its text cut.
inline constexpr std::size_t kLongLineLimit = 250000;
/// The length of the pieces a cut line is shown in.
inline constexpr std::size_t kCutPieceBytes = 1000;

struct TLongestLine {
    std::int64_t line = 0;  ///< from 1
    std::size_t length = 0; ///< bytes, without the line end
};

/// The longest line of `text`, the first of equals. Lines end at LF, CR or CR LF, as the
/// text editor counts them.
[[nodiscard]] TLongestLine FindLongestLine(std::string_view text) noexcept;

/// `text` with every line longer than `pieceBytes` cut into pieces of at most that length
/// by an LF after each piece. A piece ends after a comma in its last 64 bytes where there is
/// one, and never inside a UTF-8 sequence.
[[nodiscard]] std::string CutLongLines(std::string_view text, std::size_t pieceBytes);

struct TTextPlace {
    std::int64_t line = 0; ///< from 1
    std::int64_t pos = 0;  ///< bytes from the line's start
};

/// Where `place` of `text` is in CutLongLines(`text`, `pieceBytes`).
[[nodiscard]] TTextPlace CutPlace(std::string_view text, std::size_t pieceBytes,
                                  TTextPlace place) noexcept;

} // namespace qn
