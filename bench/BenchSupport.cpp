// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchSupport.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <malloc.h>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gnu/libc-version.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

// The environment that runSelf hands to its child when the caller passes none.
extern char** environ;

namespace qn::bench {

// Takes its vector by value, so sorting leaves the caller's order alone. For {3, 1, 2, 5}: sorted
// 1, 2, 3, 5, mid is 2, the count is even, so the result is (2 + 3) / 2 = 2.5.
double median(std::vector<double> values) {
    if (values.empty()) {
        return kNever;
    }
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string firstLineWith(const std::string& path, std::string_view key) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // Matches `key` only as a prefix of the line. For "model name\t: X" the value starts after
        // the colon, past any spaces and tabs. A line without a colon is returned whole.
        if (line.compare(0, key.size(), key) == 0) {
            const std::size_t colon = line.find(':');
            return colon == std::string::npos
                       ? line
                       : line.substr(line.find_first_not_of(" \t", colon + 1));
        }
    }
    return "?";
}

std::string fixed(double value, int decimals) {
    // kNever is infinity, so a median taken over no runs prints as "-" rather than "inf".
    if (std::isnan(value) || std::isinf(value)) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string nowStamp() {
    const std::time_t now = std::time(nullptr);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", std::localtime(&now));
    return when;
}

void printMachineFacts() {
    std::printf("- CPU: %s, %u logical CPUs\n",
                firstLineWith("/proc/cpuinfo", "model name").c_str(),
                std::thread::hardware_concurrency());
    std::printf("- memory: %s\n", firstLineWith("/proc/meminfo", "MemTotal").c_str());
    // Keeps only the first 14 characters, which hold the three load averages when each is like
    // "0.52".
    std::printf("- load average at start: %s\n", readFile("/proc/loadavg").substr(0, 14).c_str());
#if defined(__clang__)
    const char* const compiler = "clang";
#else
    const char* const compiler = "GCC";
#endif
    utsname system{};
    uname(&system);
    std::printf("- compiler: %s %s, glibc %s, Linux %s\n", compiler, __VERSION__,
                gnu_get_libc_version(), system.release);
}

// With mmap disabled, large blocks come from the heap too, and the maximal trim threshold stops
// the heap's top from being given back. Together they keep freed pages in the process, so a later
// allocation reuses pages that are already touched.
void keepFreedMemory() {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
}

void printValue(const char* key, double value) {
    // 17 significant digits let the parent's strtod recover exactly the double that was printed.
    std::printf("%s %.17g\n", key, value);
}

double statusBytes(std::string_view key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        // Requires the colon right after the key, so a key that is a prefix of another field's
        // name is not matched. For "VmRSS:    1234 kB", atof skips the blanks and stops at " kB",
        // giving 1234 * 1024 = 1263616 bytes.
        if (line.compare(0, key.size(), key) == 0 && line.size() > key.size() &&
            line[key.size()] == ':') {
            return std::atof(line.c_str() + key.size() + 1) * 1024.0;
        }
    }
    return -1;
}

ChildValues runSelf(const std::string& name, const std::vector<std::string>& args,
                    char* const* env) {
    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, the read end is closed and the write end becomes stdout. The parent closes its
    // own write end once the spawn call returns, so the read loop sees end of file when the child
    // exits.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<std::string> words{name};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    // Always runs this program's own binary, so `name` only sets the child's argv[0].
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(),
                                    env != nullptr ? env : environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start a child process");
    }
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    // Retries while interrupted by a signal. On Linux, ru_maxrss is the child's peak resident size
    // in kilobytes, hence the factor of 1024.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const double wall = secondsSince(start);
    const std::string what = args.empty() ? name : args.front();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(what + " failed");
    }
    ChildValues values;
    std::istringstream lines(output);
    std::string key;
    std::string value;
    // Reads whitespace-separated pairs. A repeated key keeps its last value, and a value that is
    // not a number becomes 0.
    while (lines >> key >> value) {
        values[key] = std::strtod(value.c_str(), nullptr);
    }
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    // The parent's own figures are written last, so they replace any child line with the same key.
    values["wall"] = wall;
    values["start_ns"] = double(
        std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count());
    values["maxrss"] = double(usage.ru_maxrss) * 1024.0;
    values["cpu_user"] = seconds(usage.ru_utime);
    values["cpu_system"] = seconds(usage.ru_stime);
    return values;
}

SamplesAndFiles parseSamplesAndFiles(int argc, char** argv) {
    SamplesAndFiles parsed;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A trailing "--samples" with no value is taken as a file. The count is at least 1, so
        // "--samples 0 a.json" gives 1 sample of a.json.
        if (arg == "--samples" && i + 1 < argc) {
            parsed.samples = std::max(1, std::atoi(argv[++i]));
        } else {
            parsed.files.push_back(arg);
        }
    }
    return parsed;
}

} // namespace qn::bench
