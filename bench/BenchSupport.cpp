// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <malloc.h>
#include <stdexcept>
#include <thread>

#include <gnu/libc-version.h>
#include <sys/utsname.h>

namespace qn::bench {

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

void keepFreedMemory() {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
}

SamplesAndFiles parseSamplesAndFiles(int argc, char** argv) {
    SamplesAndFiles parsed;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--samples" && i + 1 < argc) {
            parsed.samples = std::max(1, std::atoi(argv[++i]));
        } else {
            parsed.files.push_back(arg);
        }
    }
    return parsed;
}

} // namespace qn::bench
