// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace qn {

/// The process-wide logger. At most one line handler; it receives every line and may
/// mark it handled. Lines nobody handled (all lines before a handler is attached) go to
/// standard error. Logging never fails. GUI thread only.
class TLogger {
public:
    /// (line, handled): set handled to keep the line from standard error.
    using LineHandler = std::function<void(const std::string& line, bool& handled)>;

    /// The one logger, created on first use.
    [[nodiscard]] static TLogger& Instance();
    /// Attaches `handler`, replacing any earlier one; an empty handler detaches.
    void SetLineHandler(LineHandler handler);
    /// Hands one line to the handler, and to standard error unless it was handled.
    void Write(const std::string& line);

private:
    TLogger() = default;
    LineHandler m_handler;
};

/// Keeps every log line off standard error while it lives (headless runs: the command
/// line tool, benchmarks), then detaches its handler.
class LogSilencer {
public:
    LogSilencer() {
        TLogger::Instance().SetLineHandler(
            [](const std::string&, bool& handled) { handled = true; });
    }
    ~LogSilencer() { TLogger::Instance().SetLineHandler({}); }
    LogSilencer(const LogSilencer&) = delete;
    LogSilencer& operator=(const LogSilencer&) = delete;
};

/// Joins `parts` (texts) without a separator into one log line. Never throws: a line that
/// finds no memory (or a handler that fails) is dropped, so error reports may log.
template <class... Parts> void Log(const Parts&... parts) noexcept {
    try {
        std::string line;
        (line.append(std::string_view(parts)), ...);
        TLogger::Instance().Write(line);
    } catch (...) {
    }
}

/// "hh:nn:ss.zzz" of a local time: hours 00-23, two-digit minutes and seconds, three-digit
/// milliseconds, ":" and "." whatever the locale.
[[nodiscard]] std::string LogTimeStamp(std::chrono::system_clock::time_point when);

} // namespace qn
