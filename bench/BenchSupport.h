// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qn::bench {

using Clock = std::chrono::steady_clock;
inline constexpr double kMB = 1e6;
/// A time that was never measured.
inline constexpr double kNever = std::numeric_limits<double>::infinity();

/// Seconds from `start` to now.
[[nodiscard]] inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}
/// Seconds `action` takes.
template <class Action> [[nodiscard]] double timed(Action action) {
    const Clock::time_point start = Clock::now();
    action();
    return secondsSince(start);
}

/// The median of `values`: the middle one, or the mean of the two middle ones; kNever
/// when there are none.
[[nodiscard]] double median(std::vector<double> values);

/// The file name of `path`, without its folder.
[[nodiscard]] std::string baseName(const std::string& path);
/// The whole file; throws std::runtime_error when it cannot be read.
[[nodiscard]] std::string readFile(const std::string& path);
/// The value after the colon of the first line of `path` that starts with `key` (for
/// /proc files), or "?".
[[nodiscard]] std::string firstLineWith(const std::string& path, std::string_view key);
/// `value` with `decimals` decimals; "-" for a value that is not finite.
[[nodiscard]] std::string fixed(double value, int decimals);
/// `seconds` as milliseconds: two decimals below 10 ms, none above.
[[nodiscard]] inline std::string ms(double seconds) {
    return fixed(seconds * 1e3, seconds < 0.01 ? 2 : 0);
}
/// `bytes` in megabytes (10^6) with `decimals` decimals.
[[nodiscard]] inline std::string mb(double bytes, int decimals = 1) {
    return fixed(bytes / kMB, decimals);
}
/// How a goal's line in a report ends.
[[nodiscard]] inline const char* verdict(bool met) {
    return met ? "met" : "missed";
}
/// The local time now as "YYYY-MM-DD hh:mm", for the heading of a report.
[[nodiscard]] std::string nowStamp();
/// Prints the machine's CPU, memory, load, compiler, C library and kernel as list lines.
void printMachineFacts();
/// Keeps freed heap memory in the process. On some virtual machines the first touch of a
/// page costs several milliseconds per MB, which would otherwise decide every warm figure.
void keepFreedMemory();

/// Prints a "key value" line: how the benchmarks' child processes report to their parent.
void printValue(const char* key, double value);
/// A "Key: 1234 kB" field of /proc/self/status in bytes, or -1.
[[nodiscard]] double statusBytes(std::string_view key);

/// What a child process reported: its "key value" lines, and from the parent "wall"
/// (seconds from the spawn to the end of the wait), "start_ns" (the steady clock at the
/// spawn, in nanoseconds), "maxrss" (bytes) and "cpu_user" and "cpu_system" (seconds).
using ChildValues = std::map<std::string, double>;
/// Runs this program again, named `name`, with `args`, its output to a pipe, in the
/// environment `env` (null-terminated; this process's when null). Throws
/// std::runtime_error when it cannot start or does not exit with status 0.
[[nodiscard]] ChildValues runSelf(const std::string& name, const std::vector<std::string>& args,
                                  char* const* env = nullptr);

/// Prints a line for every document whose run failed (its `error` is set); their number.
template <class Result> int printFailures(const std::vector<Result>& docs) {
    int failures = 0;
    for (const Result& d : docs) {
        if (!d.error.empty()) {
            std::printf("**%s failed: %s**\n\n", d.name.c_str(), d.error.c_str());
            ++failures;
        }
    }
    return failures;
}

/// The command line shared by the benchmarks: `[--samples N] FILE...`.
struct SamplesAndFiles {
    int samples = 5;
    std::vector<std::string> files;
};
[[nodiscard]] SamplesAndFiles parseSamplesAndFiles(int argc, char** argv);

} // namespace qn::bench
