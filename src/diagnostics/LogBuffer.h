// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace qn {

/// What one change did, for a view that updates itself piecewise: all lines went
/// (`cleared`), or the first `removedFront` of the earlier lines went and the last
/// `appended` entries of Lines() are new.
struct TLogBufferChange {
    bool cleared = false;
    std::size_t removedFront = 0;
    std::size_t appended = 0;
};

/// The log window's text: time-stamped lines, at most kMaxLines, oldest dropped first.
/// The window only shows it. GUI thread only.
class TLogBuffer {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using ChangeHandler = std::function<void(const TLogBufferChange&)>;

    static constexpr std::size_t kMaxLines = 5000;

    /// `clock` gives the time of each line (the system clock unless a test sets one).
    explicit TLogBuffer(Clock clock = std::chrono::system_clock::now);
    /// Detaches itself from the logger when it is the attached handler.
    ~TLogBuffer();
    TLogBuffer(const TLogBuffer&) = delete;
    TLogBuffer& operator=(const TLogBuffer&) = delete;

    /// Makes OnDebugLnEvent the process logger's line handler.
    void AttachToLogger();
    /// The line handler: appends time stamp, " " and `text`; a text with line breaks
    /// gives several lines. Drops the oldest lines beyond kMaxLines; sets `handled`.
    void OnDebugLnEvent(std::string_view text, bool& handled);
    /// Empties the text ("Clear").
    void Clear();

    /// Oldest first.
    [[nodiscard]] const std::deque<std::string>& Lines() const noexcept { return m_lines; }
    /// The lines joined by "\n".
    [[nodiscard]] std::string Text() const;
    /// Called after every change; replaces any earlier handler.
    void SetOnChange(ChangeHandler handler) { m_onChange = std::move(handler); }

private:
    Clock m_clock;
    ChangeHandler m_onChange;
    std::deque<std::string> m_lines;
    bool m_attached = false;
};

} // namespace qn
