// SPDX-License-Identifier: GPL-3.0-or-later
// Opens and closes documents the way the editor does: LoadFile into a new document view
// (reading, parsing, building the node tree, the automatic expansion), the text of the
// root node in both layouts, FormClose and the view's destruction, beside RapidJSON's
// parse of the same text as the reference. Measures the peak resident memory of an
// opening and the heap the node tree keeps. Prints markdown tables.
//
// Usage: document_bench [--samples N] FILE...
// Every document's first opening runs in a fresh process (the program runs itself with
// one of the child modes below), so that its time includes the first touch of every page
// and its peak is that document's. The child modes print "key value" lines and can be run
// by hand, e.g. under callgrind:
//   document_bench --cold-load FILE       LoadFile, close and destroy in a fresh view
//   document_bench --cold-rapidjson FILE  one RapidJSON parse

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gnu/libc-version.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "BenchSupport.h"
#include "HeapProbe.h"
#include "diagnostics/Log.h"
#include "editor/FormJsonEditor.h"
#include "platform/RecordingPorts.h"
#include "settings/Settings.h"
#include "json/JsonPool.h"

extern char** environ;

namespace {

using namespace qn::bench; // NOLINT(google-build-using-namespace)
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

// Goals for opening and closing a document.
constexpr double kMaxLoadOverParse = 3.0;
constexpr double kMaxCloseSeconds = 0.1;
constexpr double kMaxPeakOverFile = 5.0;
constexpr double kMaxTreeOverFile = 3.0;

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

template <class Action> double timed(Action action) {
    const Clock::time_point start = Clock::now();
    action();
    return secondsBetween(start, Clock::now());
}

/// CPU time in the kernel and in the program, and page faults, since the process began.
struct CpuUse {
    double system = 0;
    double user = 0;
    double faults = 0;
};

CpuUse cpuNow() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return {seconds(use.ru_stime), seconds(use.ru_utime),
            double(use.ru_minflt) + double(use.ru_majflt)};
}

void printCpuUse(const char* prefix, const CpuUse& before, const CpuUse& after) {
    std::printf("%s_system %.9g\n%s_user %.9g\n%s_faults %.9g\n", prefix,
                after.system - before.system, prefix, after.user - before.user, prefix,
                after.faults - before.faults);
}

// --- Phases from the log ----------------------------------------------------------------

/// Takes the log lines (so that they stay off standard error) and notes when each came.
class LogClock {
public:
    LogClock() {
        qn::TLogger::Instance().SetLineHandler([this](const std::string& line, bool& handled) {
            m_lines.push_back(Line{line, Clock::now()});
            handled = true;
        });
    }
    ~LogClock() { qn::TLogger::Instance().SetLineHandler({}); }
    LogClock(const LogClock&) = delete;
    LogClock& operator=(const LogClock&) = delete;

    void Reset() { m_lines.clear(); }
    /// When the first line since Reset that begins with `prefix` came.
    [[nodiscard]] std::optional<Clock::time_point> At(std::string_view prefix) const {
        for (const Line& line : m_lines) {
            if (std::string_view(line.text).substr(0, prefix.size()) == prefix) {
                return line.when;
            }
        }
        return std::nullopt;
    }

private:
    struct Line {
        std::string text;
        Clock::time_point when;
    };
    std::vector<Line> m_lines;
};

/// Seconds between two moments; missing when the log did not show one of them.
double span(std::optional<Clock::time_point> from, std::optional<Clock::time_point> to) {
    return from && to ? secondsBetween(*from, *to) : kMissing;
}

struct LoadTiming {
    double total = kNever;
    double read = kMissing;  // LoadFile's start to "SetTreeFromText start"
    double parse = kMissing; // to "SetTreeFromText: JSON parsed"
    double build = kMissing; // to "SetTreeFromText end": nodes, expansion, values freed
    double rest = kMissing;  // to LoadFile's return: the text view
};

struct TextTiming {
    double total = kNever;
    double toValues = kMissing; // GetNodeJsonData
    double write = kMissing;    // the writer
    double free = kMissing;     // freeing the value tree
    std::size_t bytes = 0;
};

LoadTiming timedLoad(qn::TfrmJsonEditor& view, const qn::RecordingEditorPorts& ports,
                     const std::string& path, LogClock& log) {
    log.Reset();
    const Clock::time_point start = Clock::now();
    const int result = view.LoadFile(path);
    const Clock::time_point end = Clock::now();
    if (result != 0 || !ports.dialogs.shown.empty() || view.tree.TotalCount() == 0) {
        const std::string why = ports.dialogs.shown.empty() ? std::string("no nodes")
                                                            : ports.dialogs.shown.front().text;
        throw std::runtime_error("LoadFile failed: " + why);
    }
    LoadTiming t;
    t.total = secondsBetween(start, end);
    const auto started = log.At("SetTreeFromText start");
    const auto parsed = log.At("SetTreeFromText: JSON parsed");
    const auto built = log.At("SetTreeFromText end");
    t.read = span(start, started);
    t.parse = span(started, parsed);
    t.build = span(parsed, built);
    t.rest = span(built, end);
    return t;
}

TextTiming timedRootText(const qn::TfrmJsonEditor& view, LogClock& log) {
    log.Reset();
    std::string text;
    TextTiming t;
    t.total = timed([&] { text = view.GetNodeJsonText(view.tree.GetFirst()); });
    t.bytes = text.size();
    const auto valuesDone = log.At("GetNodeJsonData done");
    const auto written = log.At("Got text, freeing jsonData");
    t.toValues = span(log.At("GetNodeJsonText start"), valuesDone);
    t.write = span(valuesDone, written);
    t.free = span(written, log.At("GetNodeJsonText end"));
    return t;
}

// --- Child modes: one cold measurement in a fresh process --------------------------------

// The first LoadFile of the process, with the C library's default heap, then FormClose and
// the view's destruction.
int runColdLoad(const std::string& path) {
    qn::TAppSettings settings;
    qn::RecordingEditorPorts ports;
    LogClock log;
    const double peakBefore = statusBytes("VmHWM");
    auto view = std::make_unique<qn::TfrmJsonEditor>(ports.Ports(), settings);
    const double residentBefore = statusBytes("VmRSS");
    const HeapState heapBefore = heapNow();
    const std::size_t mappedBefore = mallinfo2().hblkhd;
    const CpuUse cpuBefore = cpuNow();
    const LoadTiming load = timedLoad(*view, ports, path, log);
    printCpuUse("load", cpuBefore, cpuNow());
    const HeapState heapAfter = heapNow();
    const std::size_t mappedAfter = mallinfo2().hblkhd;
    printValue("peak_before", peakBefore);
    printValue("peak_after", statusBytes("VmHWM"));
    printValue("rss_after", statusBytes("VmRSS"));
    printValue("tree_resident", statusBytes("VmRSS") - residentBefore);
    printValue("tree_heap", double(heapAfter.bytes) - double(heapBefore.bytes));
    printValue("tree_heap_mapped", double(mappedAfter) - double(mappedBefore));
    printValue("pool_blocks", double(qn::JsonPool::BlocksInUse()));
    printValue("nodes", view->tree.TotalCount());
    printValue("load", load.total);
    printValue("load_read", load.read);
    printValue("load_parse", load.parse);
    printValue("load_build", load.build);
    printValue("load_rest", load.rest);
    printValue("close", timed([&] { view->FormClose(); }));
    printValue("destroy", timed([&] { view.reset(); }));
    return 0;
}

// The first RapidJSON parse of the process; the text is read before the clock starts.
int runColdRapidJson(const std::string& path) {
    const std::string text = readFile(path);
    const double peakBefore = statusBytes("VmHWM");
    rapidjson::Document doc;
    const CpuUse cpuBefore = cpuNow();
    const double seconds =
        timed([&] { doc.Parse<rapidjson::kParseDefaultFlags>(text.data(), text.size()); });
    printCpuUse("parse", cpuBefore, cpuNow());
    if (doc.HasParseError()) {
        throw std::runtime_error(rapidjson::GetParseError_En(doc.GetParseError()));
    }
    printValue("parse", seconds);
    printValue("peak_before", peakBefore);
    printValue("peak_after", statusBytes("VmHWM"));
    return 0;
}

using Values = ChildValues;

/// Runs this program in `mode` on `path` and collects the "key value" lines it prints.
Values runChild(const char* mode, const std::string& path) {
    return runSelf("document_bench", {mode, path});
}

// --- Warm measurements in this process ----------------------------------------------------

struct DocumentResult {
    std::string name;
    std::size_t size = 0;
    Values coldLoad;
    Values coldParse;
    double parse = kNever; // RapidJSON, best warm
    LoadTiming load;       // the warm sample with the best total
    TextTiming formatted;
    TextTiming compact;
    double close = kNever;
    double destroy = kNever;
    std::string error;
};

template <class T> void keepBest(T& best, const T& sample) {
    if (sample.total < best.total) {
        best = sample;
    }
}

// One warm sample: RapidJSON's parse, then LoadFile into a new view, the root's text in
// both layouts, FormClose and the view's destruction. The two take turns, so that a change
// in the machine's load falls on both alike.
void warmSample(const std::string& path, const std::string& text, qn::TAppSettings& settings,
                LogClock& log, DocumentResult& r) {
    {
        rapidjson::Document doc;
        r.parse = std::min(r.parse, timed([&] {
                               doc.Parse<rapidjson::kParseDefaultFlags>(text.data(), text.size());
                           }));
        if (doc.HasParseError()) {
            throw std::runtime_error(rapidjson::GetParseError_En(doc.GetParseError()));
        }
    }
    qn::RecordingEditorPorts ports;
    auto view = std::make_unique<qn::TfrmJsonEditor>(ports.Ports(), settings);
    keepBest(r.load, timedLoad(*view, ports, path, log));
    settings.json.generateFormatted = true;
    keepBest(r.formatted, timedRootText(*view, log));
    settings.json.generateFormatted = false;
    keepBest(r.compact, timedRootText(*view, log));
    settings.json.generateFormatted = qn::TJsonSettings{}.generateFormatted;
    r.close = std::min(r.close, timed([&] { view->FormClose(); }));
    r.destroy = std::min(r.destroy, timed([&] { view.reset(); }));
}

DocumentResult benchDocument(const std::string& path, int samples, qn::TAppSettings& settings,
                             LogClock& log) {
    DocumentResult r;
    r.name = baseName(path);
    const std::string text = readFile(path); // also brings the file into the page cache
    r.size = text.size();
    std::fprintf(stderr, "%s (%.1f MB)\n", r.name.c_str(), double(r.size) / kMB);
    try {
        std::fprintf(stderr, "  cold: RapidJSON, then LoadFile\n");
        r.coldParse = runChild("--cold-rapidjson", path);
        r.coldLoad = runChild("--cold-load", path);
        for (int s = 0; s < samples; ++s) {
            std::fprintf(stderr, "  warm sample %d of %d\n", s + 1, samples);
            warmSample(path, text, settings, log, r);
        }
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    return r;
}

// --- Reporting ----------------------------------------------------------------------------

double valueOf(const Values& values, const std::string& key) {
    const auto it = values.find(key);
    return it == values.end() ? kMissing : it->second;
}

void printMachine(int samples) {
    std::printf("# Opening and closing documents (document_bench, %s)\n\n", nowStamp().c_str());
    printMachineFacts();
    std::printf("- RapidJSON %s (Document::Parse, default flags)\n", RAPIDJSON_VERSION_STRING);
    std::printf("- cold: the first operation of a fresh process, default heap; warm: best of "
                "%d samples in one process that keeps freed memory\n\n",
                samples);
}

void printOpening(const std::vector<DocumentResult>& docs) {
    std::printf("## Opening: LoadFile to a ready tree against RapidJSON's parse (ms)\n\n");
    std::printf("| document | MB | RapidJSON cold | LoadFile cold | cold ratio | RapidJSON warm "
                "| LoadFile warm | warm ratio |\n");
    std::printf("|---|--:|--:|--:|--:|--:|--:|--:|\n");
    for (const DocumentResult& d : docs) {
        const double parseCold = valueOf(d.coldParse, "parse");
        const double loadCold = valueOf(d.coldLoad, "load");
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", d.name.c_str(),
                    mb(double(d.size)).c_str(), ms(parseCold).c_str(), ms(loadCold).c_str(),
                    fixed(loadCold / parseCold, 2).c_str(), ms(d.parse).c_str(),
                    ms(d.load.total).c_str(), fixed(d.load.total / d.parse, 2).c_str());
    }
    std::printf("\nThe cold openings' CPU time in the kernel, nearly all of it page faults "
                "(ms, and faults):\n\n");
    std::printf("| document | RapidJSON cold: kernel | faults | LoadFile cold: kernel | faults "
                "| LoadFile cold: program |\n");
    std::printf("|---|--:|--:|--:|--:|--:|\n");
    for (const DocumentResult& d : docs) {
        std::printf("| %s | %s | %s | %s | %s | %s |\n", d.name.c_str(),
                    ms(valueOf(d.coldParse, "parse_system")).c_str(),
                    fixed(valueOf(d.coldParse, "parse_faults"), 0).c_str(),
                    ms(valueOf(d.coldLoad, "load_system")).c_str(),
                    fixed(valueOf(d.coldLoad, "load_faults"), 0).c_str(),
                    ms(valueOf(d.coldLoad, "load_user")).c_str());
    }
    std::printf("\n## LoadFile's phases (ms, cold / warm)\n\n");
    // A document opened into an empty view gets its nodes while the text is read: the
    // "parse" phase holds them, the next one only the automatic expansion.
    std::printf("| document | read the file | parse (and the nodes) | expanded "
                "| the rest (text view) |\n");
    std::printf("|---|--:|--:|--:|--:|\n");
    for (const DocumentResult& d : docs) {
        auto pair = [&](const char* key, double warm) {
            return ms(valueOf(d.coldLoad, key)) + " / " + ms(warm);
        };
        std::printf(
            "| %s | %s | %s | %s | %s |\n", d.name.c_str(), pair("load_read", d.load.read).c_str(),
            pair("load_parse", d.load.parse).c_str(), pair("load_build", d.load.build).c_str(),
            pair("load_rest", d.load.rest).c_str());
    }
    std::printf("\n");
}

void printText(const std::vector<DocumentResult>& docs) {
    std::printf("## GetNodeJsonText of the root (warm, best of the samples)\n\n");
    std::printf("| document | layout | ms | out MB | out MB/s | nodes to values ms | write ms "
                "| free values ms |\n");
    std::printf("|---|---|--:|--:|--:|--:|--:|--:|\n");
    for (const DocumentResult& d : docs) {
        for (const auto& [layout, t] :
             {std::pair{"formatted", &d.formatted}, std::pair{"compact", &d.compact}}) {
            std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", d.name.c_str(), layout,
                        ms(t->total).c_str(), mb(double(t->bytes)).c_str(),
                        fixed(double(t->bytes) / kMB / t->total, 0).c_str(),
                        ms(t->toValues).c_str(), ms(t->write).c_str(), ms(t->free).c_str());
        }
    }
    std::printf("\n");
}

void printClosing(const std::vector<DocumentResult>& docs) {
    std::printf("## Closing (ms)\n\n");
    std::printf("| document | FormClose cold | FormClose warm | destroy view cold "
                "| destroy view warm |\n");
    std::printf("|---|--:|--:|--:|--:|\n");
    for (const DocumentResult& d : docs) {
        std::printf("| %s | %s | %s | %s | %s |\n", d.name.c_str(),
                    ms(valueOf(d.coldLoad, "close")).c_str(), ms(d.close).c_str(),
                    ms(valueOf(d.coldLoad, "destroy")).c_str(), ms(d.destroy).c_str());
    }
    std::printf("\n");
}

void printMemory(const std::vector<DocumentResult>& docs) {
    std::printf("## Memory of the first opening in a fresh process (MB)\n\n");
    std::printf("| document | file | nodes | peak RSS | peak / file | RapidJSON peak RSS "
                "| node tree heap | of it mapped | tree / file | bytes / node "
                "| node tree resident | resident / file | pooled blocks |\n");
    std::printf("|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n");
    for (const DocumentResult& d : docs) {
        const double size = double(d.size);
        const double nodes = valueOf(d.coldLoad, "nodes");
        const double peak = valueOf(d.coldLoad, "peak_after");
        const double tree = valueOf(d.coldLoad, "tree_heap");
        const double resident = valueOf(d.coldLoad, "tree_resident");
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n",
                    d.name.c_str(), mb(size).c_str(), fixed(nodes, 0).c_str(), mb(peak).c_str(),
                    fixed(peak / size, 2).c_str(), mb(valueOf(d.coldParse, "peak_after")).c_str(),
                    mb(tree).c_str(), mb(valueOf(d.coldLoad, "tree_heap_mapped")).c_str(),
                    fixed(tree / size, 2).c_str(), fixed(tree / nodes, 1).c_str(),
                    mb(resident).c_str(), fixed(resident / size, 2).c_str(),
                    fixed(valueOf(d.coldLoad, "pool_blocks"), 0).c_str());
    }
    std::printf("\n");
}

void printGoals(const std::vector<DocumentResult>& docs) {
    std::printf("## Goals\n\n");
    std::printf("| document | goal | measured | |\n");
    std::printf("|---|---|--:|---|\n");
    for (const DocumentResult& d : docs) {
        const double size = double(d.size);
        const double coldRatio = valueOf(d.coldLoad, "load") / valueOf(d.coldParse, "parse");
        const double warmRatio = d.load.total / d.parse;
        const double close = std::max(valueOf(d.coldLoad, "close"), d.close);
        const double peak = valueOf(d.coldLoad, "peak_after") / size;
        const double tree = valueOf(d.coldLoad, "tree_heap") / size;
        const char* name = d.name.c_str();
        std::printf("| %s | LoadFile <= 3x RapidJSON's parse, cold | %sx | %s |\n", name,
                    fixed(coldRatio, 2).c_str(), verdict(coldRatio <= kMaxLoadOverParse));
        std::printf("| %s | LoadFile <= 3x RapidJSON's parse, warm | %sx | %s |\n", name,
                    fixed(warmRatio, 2).c_str(), verdict(warmRatio <= kMaxLoadOverParse));
        std::printf("| %s | FormClose < 100 ms (the slower of cold and warm) | %s ms | %s |\n",
                    name, ms(close).c_str(), verdict(close < kMaxCloseSeconds));
        std::printf("| %s | peak RSS while opening < 5x the file | %sx | %s |\n", name,
                    fixed(peak, 2).c_str(), verdict(peak < kMaxPeakOverFile));
        const double resident = valueOf(d.coldLoad, "tree_resident") / size;
        const bool heapMet = tree <= kMaxTreeOverFile;
        const bool residentMet = resident <= kMaxTreeOverFile;
        std::printf("| %s | node tree <= 3x the file (heap; resident) | %sx; %sx | %s |\n", name,
                    fixed(tree, 2).c_str(), fixed(resident, 2).c_str(),
                    heapMet == residentMet ? verdict(heapMet)
                    : heapMet              ? "met (heap), missed (resident)"
                                           : "missed (heap), met (resident)");
    }
    std::printf("\n");
}

int runParent(int argc, char** argv) {
    const auto [samples, files] = parseSamplesAndFiles(argc, argv);
    if (files.empty()) {
        std::fprintf(stderr, "usage: document_bench [--samples N] FILE...\n"
                             "       document_bench --cold-load FILE | --cold-rapidjson FILE\n");
        return 2;
    }
    keepFreedMemory();
    qn::TAppSettings settings; // defaults, no settings file
    LogClock log;
    std::vector<DocumentResult> docs;
    for (const std::string& path : files) {
        docs.push_back(benchDocument(path, samples, settings, log));
    }
    printMachine(samples);
    printOpening(docs);
    printText(docs);
    printClosing(docs);
    printMemory(docs);
    printGoals(docs);
    return printFailures(docs) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 3 && std::string_view(argv[1]) == "--cold-load") {
            return runColdLoad(argv[2]);
        }
        if (argc == 3 && std::string_view(argv[1]) == "--cold-rapidjson") {
            return runColdRapidJson(argv[2]);
        }
        return runParent(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "document_bench: %s\n", e.what());
        return 1;
    }
}
