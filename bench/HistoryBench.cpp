// SPDX-License-Identifier: GPL-3.0-or-later
// history_bench: what the undo history keeps, and the process's memory with it, over a run
// of large steps under the budget the setting `undoHistoryMiB` gives. Each step is a
// "Replace all" that changes every one of ITEMS strings of 200 bytes ("a" by "b", then back),
// so each keeps ITEMS records with their old texts.
//
// Usage: history_bench [--items N] [--steps N] [--budget MiB]...
// Prints a Markdown table per budget (default: 0 and 512): after each step, the steps held,
// HistoryBytes and the resident memory of the process.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "diagnostics/Log.h"
#include "editor/FormJsonEditor.h"
#include "editor/NodeFind.h"
#include "editor/NodeReplace.h"
#include "platform/RecordingPorts.h"
#include "settings/Settings.h"

namespace {

constexpr std::size_t kTextBytes = 200;

struct Options {
    int items = 500000;
    int steps = 12;
    std::vector<int> budgets;
};

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view flag = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (flag == "--items") {
            options.items = value;
        } else if (flag == "--steps") {
            options.steps = value;
        } else if (flag == "--budget") {
            options.budgets.push_back(value);
        } else {
            throw std::runtime_error("unknown option " + std::string(flag));
        }
    }
    if (options.budgets.empty()) {
        options.budgets = {0, 512};
    }
    return options;
}

double mib(double bytes) {
    return bytes / double(1 << 20);
}

void runBudget(const Options& options, int budget) {
    qn::RecordingEditorPorts ports;
    qn::TAppSettings settings;
    settings.tree.undoHistoryMiB = budget;
    qn::TfrmJsonEditor view(ports.Ports(), settings);
    {
        const std::string item = "\"" + std::string(kTextBytes, 'a') + "\"";
        std::string text = "[";
        for (int i = 0; i < options.items; ++i) {
            text += i == 0 ? "" : ",";
            text += item;
        }
        text += "]";
        view.SetJsonText(text);
    }
    std::printf("\n### Budget %d MiB: %d strings of %zu bytes\n\n", budget, options.items,
                kTextBytes);
    std::printf("| step | ms | steps held | HistoryBytes (MiB) | resident (MiB) |\n"
                "|--:|--:|--:|--:|--:|\n");
    std::printf("| loaded | | 0 | 0 | %.0f |\n", mib(qn::bench::statusBytes("VmRSS")));
    for (int step = 1; step <= options.steps; ++step) {
        const bool forth = step % 2 == 1;
        const qn::TNodeMatcher matcher({.text = forth ? "a" : "b", .in = qn::TFindIn::Values});
        const auto start = std::chrono::steady_clock::now();
        (void)view.ReplaceAll(matcher, forth ? "b" : "a");
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        std::printf("| %d | %.0f | %zu | %.1f | %.0f |\n", step, ms, view.Document().StepCount(),
                    mib(double(view.Document().HistoryBytes())),
                    mib(qn::bench::statusBytes("VmRSS")));
        std::fflush(stdout);
    }
    int undone = 0;
    while (view.Document().CanUndo()) {
        view.miUndoClick();
        ++undone;
    }
    std::printf("\n%d steps undone; resident %.0f MiB at the end.\n", undone,
                mib(qn::bench::statusBytes("VmRSS")));
}

} // namespace

int main(int argc, char** argv) {
    try {
        const Options options = parseOptions(argc, argv);
        const qn::LogSilencer silencer;
        for (const int budget : options.budgets) {
            runBudget(options, budget);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "history_bench: %s\n", e.what());
        return 1;
    }
}
