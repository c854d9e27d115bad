// SPDX-License-Identifier: GPL-3.0-or-later
// Opens documents of about 1 MB made to be slow, the way the editor opens a file
// (LoadFile into a new document view: reading, parsing, the node tree, the automatic
// expansion), beside the same size of ordinary content. Goal: every one opens, or is
// refused with its message, in under a second. Prints a markdown table; exits with 1 when
// a document misses the goal.
//
// Usage: hostile_bench [--samples N] [--size BYTES]     (defaults: 3 samples, 1000000 bytes)

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "../tests/support/CollidingNames.h"
#include "BenchSupport.h"
#include "diagnostics/Log.h"
#include "editor/FormJsonEditor.h"
#include "platform/RecordingPorts.h"
#include "settings/Settings.h"

namespace {

using namespace qn::bench; // NOLINT(google-build-using-namespace)

constexpr double kGoalSeconds = 1.0;

using qn::test::collidingNames;
using qn::test::jsonName;

/// An object of the members `name(i): 0` for i = 0, 1, ... up to about `size` bytes.
std::string objectOf(std::size_t size, const std::function<std::string(std::size_t)>& name) {
    std::string text = "{";
    for (std::size_t i = 0; text.size() < size; ++i) {
        text += (i == 0 ? "" : ",") + jsonName(name(i)) + ":0";
    }
    return text + "}";
}

/// `item` repeated in an array up to about `size` bytes.
std::string arrayOf(std::size_t size, std::string_view item) {
    std::string text = "[";
    while (text.size() < size) {
        text += text.size() == 1 ? "" : ",";
        text += item;
    }
    return text + "]";
}

struct Document {
    std::string name;
    std::string text;
};

std::vector<Document> documents(std::size_t size) {
    std::vector<Document> list;
    const std::size_t members = size / 21; // "16-byte name":0, with escapes now and then
    const std::vector<std::string> colliding = collidingNames(members);
    list.push_back({"names colliding in the standard string hash",
                    objectOf(size, [&](std::size_t i) { return colliding.at(i); })});
    list.push_back({"ordinary names of the same length", objectOf(size, [](std::size_t i) {
                        std::string name = "member " + std::to_string(i);
                        name.resize(16, '.');
                        return name;
                    })});
    list.push_back({"long names sharing a 1000-byte head", objectOf(size, [](std::size_t i) {
                        return std::string(1000, 'n') + std::to_string(i);
                    })});
    list.push_back({"nested arrays", std::string(size / 2, '[') + std::string(size / 2, ']')});
    std::string nestedObjects;
    for (std::size_t i = 0; i < size / 6; ++i) {
        nestedObjects += "{\"a\":";
    }
    nestedObjects += "0" + std::string(size / 6, '}');
    list.push_back({"nested objects", std::move(nestedObjects)});
    list.push_back({"one-digit numbers", arrayOf(size, "0")});
    list.push_back({"empty containers", arrayOf(size, "{},[]")});
    list.push_back({"255-digit numbers", arrayOf(size, "1." + std::string(253, '7'))});
    list.push_back({"one long string", "[\"" + std::string(size, 's') + "\"]"});
    std::string escapes = "[\"";
    while (escapes.size() < size) {
        escapes += "\\u00e9\\ud834\\udd1e\\n";
    }
    list.push_back({"escapes", escapes + "\"]"});
    std::string unclosed = arrayOf(size, "[0,{\"k\":\"v\"}]");
    unclosed.pop_back();
    list.push_back({"error at the end", std::move(unclosed)});
    std::string duplicate = objectOf(size, [](std::size_t i) { return "m" + std::to_string(i); });
    duplicate.back() = ',';
    list.push_back({"duplicate name at the end", duplicate + "\"m0\":1}"});
    return list;
}

struct Opening {
    double seconds = kNever;
    int nodes = 0;
    std::string message; // the message shown, for a refused document
};

/// The best of `samples` openings of `path` in a new document view, closing included.
Opening open(const std::string& path, int samples) {
    Opening best;
    for (int sample = 0; sample < samples; ++sample) {
        qn::TAppSettings settings;
        qn::RecordingEditorPorts ports;
        auto view = std::make_unique<qn::TfrmJsonEditor>(ports.Ports(), settings);
        const double seconds = timed([&] {
            (void)view->LoadFile(path);
            best.nodes = view->tree.TotalCount();
            view->FormClose();
            view.reset();
        });
        best.seconds = std::min(best.seconds, seconds);
        best.message = ports.dialogs.shown.empty() ? "" : ports.dialogs.shown.back().text;
    }
    return best;
}

std::string firstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    return line.size() > 60 ? line.substr(0, 57) + "..." : line;
}

} // namespace

int main(int argc, char** argv) {
    int samples = 3;
    std::size_t size = 1000000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--samples") {
            samples = std::max(1, std::atoi(argv[i + 1]));
        } else if (option == "--size") {
            size = static_cast<std::size_t>(std::max(1000L, std::atol(argv[i + 1])));
        }
    }
    const qn::LogSilencer silencer;
    keepFreedMemory();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qn-hostile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);

    std::printf("## Hostile documents: opening in the document view (%s, best of %d)\n\n",
                nowStamp().c_str(), samples);
    printMachineFacts();
    std::printf("\n| document | size (bytes) | nodes | open and close (ms) | goal %.0f ms | "
                "message |\n|---|---:|---:|---:|---|---|\n",
                kGoalSeconds * 1e3);
    bool allMet = true;
    for (const Document& document : documents(size)) {
        const std::string path = (folder / "document.json").string();
        std::ofstream(path, std::ios::binary)
            .write(document.text.data(), static_cast<std::streamsize>(document.text.size()));
        const Opening opening = open(path, samples);
        const bool met = opening.seconds < kGoalSeconds;
        allMet = allMet && met;
        std::printf("| %s | %zu | %d | %s | %s | %s |\n", document.name.c_str(),
                    document.text.size(), opening.nodes, ms(opening.seconds).c_str(),
                    met ? "met" : "**missed**", firstLine(opening.message).c_str());
        std::fflush(stdout);
    }
    std::filesystem::remove_all(folder);
    return allMet ? 0 : 1;
}
