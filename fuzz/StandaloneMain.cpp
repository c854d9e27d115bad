// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a fuzz target over the files named on the command line (folders are walked), for
// builds without libFuzzer and for replaying a finding under a debugger.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

// The fuzz target every collected file is passed to; its return value is ignored.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// Appends every regular file found under a folder, walked recursively, or the path itself if it is
// a regular file; anything else returns false.
bool collectInputs(const fs::path& path, std::vector<fs::path>& inputs) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
        for (const auto& entry : fs::recursive_directory_iterator(path, error)) {
            if (entry.is_regular_file()) {
                inputs.push_back(entry.path());
            }
        }
    } else if (fs::is_regular_file(path, error)) {
        inputs.push_back(path);
    } else {
        return false;
    }
    // Set when the folder iterator cannot be opened: nothing is added then, and the result is
    // false.
    return !error;
}

bool runInput(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    // The whole file is held in memory; an empty file is still run, with size 0.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        // Stops with exit code 2 at the first bad argument, before any input runs.
        if (!collectInputs(argv[i], inputs)) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i]);
            return 2;
        }
    }
    // Sorted so the run order does not depend on directory order; a file named twice runs twice.
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path& input : inputs) {
        if (!runInput(input)) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], input.c_str());
            return 2;
        }
    }
    // With no arguments, nothing runs and this prints 0.
    std::printf("%zu inputs passed\n", inputs.size());
    return 0;
}
