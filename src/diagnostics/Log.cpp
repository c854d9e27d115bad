// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagnostics/Log.h"

#include <cstdio>
#include <ctime>
#include <utility>

namespace qn {

TLogger& TLogger::Instance() {
    // A function-local static is built on the first call, and the language makes that
    // initialization happen once.
    static TLogger logger;
    return logger;
}

void TLogger::SetLineHandler(LineHandler handler) {
    m_handler = std::move(handler);
}

void TLogger::Write(const std::string& line) {
    bool handled = false;
    if (m_handler) {
        // The handler decides through `handled` whether standard error also gets the line.
        m_handler(line, handled);
    }
    if (!handled) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
}

std::string LogTimeStamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // Flooring to whole seconds keeps the millisecond part in 0-999; for example, 12:34:56.789
    // gives 56 seconds and 789 milliseconds.
    const auto seconds = floor<std::chrono::seconds>(when);
    const auto millis = duration_cast<milliseconds>(when - seconds).count();
    const std::time_t time = system_clock::to_time_t(seconds);
    std::tm local{};
    // localtime_r fills `local` itself instead of returning a shared static buffer.
    localtime_r(&time, &local);
    // Integers only: no locale can change these separators or digits.
    char text[16];
    // "hh:nn:ss.zzz" takes 12 characters plus the terminator, within the 16-byte buffer.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(millis));
    return text;
}

} // namespace qn
