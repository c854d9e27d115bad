// SPDX-License-Identifier: GPL-3.0-or-later
// Times reading, writing (compact and formatted) and freeing of value trees, and measures
// the trees' heap use, for qn_json beside RapidJSON and nlohmann/json on the same texts in
// the same run. Prints markdown tables.
//
// Usage: json_bench [--samples N] [--fresh-memory] FILE... [--ours-only FILE...]
// Files after --ours-only are measured with our code only (the deep documents: the other
// libraries' writers and RapidJSON's reader recurse per level).

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gnu/libc-version.h>
#include <malloc.h>
#include <sys/utsname.h>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "BenchSupport.h"
#include "HeapProbe.h"
#include "json/JsonPool.h"
#include "json/JsonReader.h"
#include "json/JsonWriter.h"
#include "json/TJSONData.h"

namespace {

using namespace qn::bench; // NOLINT(google-build-using-namespace)
// A sample repeats an operation over about this many input bytes, so that a small document
// is timed over many runs rather than one the clock barely resolves.
constexpr std::size_t kBytesPerSample = std::size_t{16} << 20;
// The formatted text of a deep document holds one TAB per level on every line; past this
// size writing it measures only the allocator and the machine's memory.
constexpr double kMaxFormattedIndentBytes = double(std::size_t{1} << 30);

// --- The three libraries behind one face --------------------------------------------------

struct Quillnode {
    // Each of the three library structs has the same static members (kName, Tree, parse,
    // poolBlocks, writeCompact, writeFormatted), so the templates measureSample and sample can
    // drive any of them. kName becomes Result::library, and printResults compares against it.
    static constexpr const char* kName = "Quillnode";
    using Tree = std::unique_ptr<qn::TJSONData>;

    // A null tree becomes an exception. sample() then stores its message in Result::error, and the
    // writers never dereference a null pointer.
    static Tree parse(const std::string& text) {
        Tree tree = qn::ParseJson(text);
        if (!tree) {
            throw std::runtime_error("the text holds no value");
        }
        return tree;
    }
    // measureSample takes the change in this count across the parsing and adds it to the operator
    // new calls to get the blocks per tree.
    static std::uint64_t poolBlocks() { return qn::JsonPool::BlocksInUse(); }
    // Only the output's size is kept; it is reported as "compact out MB". The string starts empty
    // on every call, so its growth is part of the timed work.
    static std::size_t writeCompact(const Tree& tree) {
        std::string out;
        qn::WriteCompact(*tree, out);
        return out.size();
    }
    static std::size_t writeFormatted(const Tree& tree) {
        std::string out;
        // An empty indentation buffer is passed for each tree, so no tree inherits another's
        // indentation.
        std::string indentation;
        qn::WriteFormatted(*tree, out, indentation);
        return out.size();
    }
};

struct RapidJson {
    static constexpr const char* kName = "RapidJSON";
    using Tree = std::unique_ptr<rapidjson::Document>;

    static Tree parse(const std::string& text) {
        auto doc = std::make_unique<rapidjson::Document>();
        doc->Parse(text.data(), text.size());
        if (doc->HasParseError()) {
            throw std::runtime_error(rapidjson::GetParseError_En(doc->GetParseError()));
        }
        return doc;
    }
    static std::uint64_t poolBlocks() { return 0; } // its pool's chunks come from malloc
    template <class Writer>
    static std::size_t write(const Tree& doc, rapidjson::StringBuffer& out, Writer& writer) {
        // Accept returns false when the writer refuses a value. The exception sends that to
        // Result::error, just like a parse error.
        if (!doc->Accept(writer)) {
            throw std::runtime_error("the writer refused a value");
        }
        return out.GetSize();
    }
    static std::size_t writeCompact(const Tree& doc) {
        rapidjson::StringBuffer out;
        rapidjson::Writer<rapidjson::StringBuffer> writer(out);
        return write(doc, out, writer);
    }
    static std::size_t writeFormatted(const Tree& doc) {
        rapidjson::StringBuffer out;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(out);
        writer.SetIndent('\t', 1); // the same layout as ours
        return write(doc, out, writer);
    }
};

struct Nlohmann {
    static constexpr const char* kName = "nlohmann";
    using Tree = std::unique_ptr<nlohmann::json>;

    // nlohmann::json::parse throws on invalid text, and its exceptions derive from std::exception,
    // so sample() catches them without a check here.
    static Tree parse(const std::string& text) {
        return std::make_unique<nlohmann::json>(nlohmann::json::parse(text));
    }
    static std::uint64_t poolBlocks() { return 0; }
    static std::size_t writeCompact(const Tree& doc) { return doc->dump().size(); }
    // dump(1, '\t') indents one TAB per level, the same layout as the other two formatted writers.
    static std::size_t writeFormatted(const Tree& doc) { return doc->dump(1, '\t').size(); }
};

// --- Measuring ----------------------------------------------------------------------------

struct Result {
    std::string library;
    // kNever is the starting value so std::min keeps the best sample. rate() and ratio() print "-"
    // for a time that was never measured.
    double parse = kNever; // best seconds per operation over the samples
    double compact = kNever;
    double formatted = kNever;
    double free = kNever;
    std::size_t compactBytes = 0;
    std::size_t formattedBytes = 0;
    // Signed, because the heap can be smaller after parsing than before, which gives a negative
    // difference.
    long long treeBytes = 0;
    std::uint64_t blocks = 0; // heap blocks per tree: operator new calls and pooled blocks
    bool formattedSkipped = false;
    std::string error;
};

struct Plan {
    // samples is the number of rounds. repeats is the number of trees parsed per round (see
    // planFor). formatted says whether the formatted writer runs at all.
    int samples = 5;
    int repeats = 1;
    bool formatted = true;
};

// Parses `repeats` trees, writes each once per layout, frees them all. The first sample
// also takes the heap the trees hold once the reader has returned and the blocks they
// took, per tree: over many trees a pool's retained chunk no longer hides a small tree.
template <class Lib>
void measureSample(const std::string& text, const Plan& plan, bool first, Result& r) {
    // The reserve happens before the first heap probe, so the vector's own buffer counts neither
    // in treeBytes nor in the allocation count.
    std::vector<typename Lib::Tree> trees;
    trees.reserve(static_cast<std::size_t>(plan.repeats));
    const HeapState before = heapNow();
    const std::uint64_t poolBefore = Lib::poolBlocks();
    auto start = Clock::now();
    for (int i = 0; i < plan.repeats; ++i) {
        trees.push_back(Lib::parse(text));
    }
    // The time is divided by repeats to give seconds per tree. std::min over the rounds keeps the
    // fastest.
    r.parse = std::min(r.parse, secondsSince(start) / plan.repeats);
    if (first) {
        const HeapState after = heapNow();
        // The heap growth is averaged over the trees. For example, 4 repeats and 40 MB of growth
        // give 10 MB per tree.
        r.treeBytes = (static_cast<long long>(after.bytes) - static_cast<long long>(before.bytes)) /
                      plan.repeats;
        r.blocks = (after.allocations - before.allocations + Lib::poolBlocks() - poolBefore) /
                   static_cast<std::uint64_t>(plan.repeats);
    }

    start = Clock::now();
    for (const auto& tree : trees) {
        // Each call overwrites the size; every tree comes from the same text, so every size is the
        // same.
        r.compactBytes = Lib::writeCompact(tree);
    }
    r.compact = std::min(r.compact, secondsSince(start) / plan.repeats);

    if (plan.formatted) {
        start = Clock::now();
        for (const auto& tree : trees) {
            r.formattedBytes = Lib::writeFormatted(tree);
        }
        r.formatted = std::min(r.formatted, secondsSince(start) / plan.repeats);
    }

    start = Clock::now();
    // clear() destroys every tree, so the freeing time covers all repeats and is then divided per
    // tree.
    trees.clear();
    r.free = std::min(r.free, secondsSince(start) / plan.repeats);
}

// On the first round the library name and the skipped flag are recorded. Once a round has failed,
// later rounds are skipped, so only the first error message remains.
template <class Lib> void sample(const std::string& text, const Plan& plan, bool first, Result& r) {
    if (first) {
        r.library = Lib::kName;
        r.formattedSkipped = !plan.formatted;
    }
    if (!r.error.empty()) {
        return;
    }
    try {
        measureSample<Lib>(text, plan, first, r);
    } catch (const std::exception& e) {
        r.error = e.what();
    }
}

// Shape of one of our trees, walked without recursion.
struct TreeShape {
    std::size_t values = 0;
    std::size_t maxDepth = 0;
    double formattedIndentBytes = 0; // TABs the formatted layout writes
};

TreeShape shapeOf(const qn::TJSONData& root) {
    TreeShape shape;
    // An explicit stack of (value, depth) pairs replaces recursion, so documents nested very deep
    // do not exhaust the call stack. The root sits at depth 0.
    std::vector<std::pair<const qn::TJSONData*, std::size_t>> stack{{&root, 0}};
    while (!stack.empty()) {
        const auto [value, depth] = stack.back();
        stack.pop_back();
        ++shape.values;
        shape.maxDepth = std::max(shape.maxDepth, depth);
        // its own line, and a closing line for a container
        shape.formattedIndentBytes += double(depth) * (value->IsContainer() ? 2 : 1);
        // Children are visited in reverse order. That does not matter here, because only counts
        // and the maximum are gathered.
        for (int i = 0; i < value->Count(); ++i) {
            stack.emplace_back(value->Item(i), depth + 1);
        }
    }
    return shape;
}

// --- Reporting ----------------------------------------------------------------------------

struct Document {
    std::string name;
    std::size_t size = 0;
    TreeShape shape;
    // results[0] is Quillnode, then RapidJSON and nlohmann when the document is compared.
    // printRatios and printDeep rely on this order.
    std::vector<Result> results; // ours first
};

void printMachine(bool warmHeap) {
    std::printf("## Machine\n\n");
    printMachineFacts();
    std::printf("- RapidJSON %s (default parse flags, DOM Document), nlohmann/json %d.%d.%d\n",
                RAPIDJSON_VERSION_STRING, NLOHMANN_JSON_VERSION_MAJOR, NLOHMANN_JSON_VERSION_MINOR,
                NLOHMANN_JSON_VERSION_PATCH);
    std::printf("- heap: %s\n\n",
                warmHeap ? "freed memory kept in the process (later samples reuse touched pages)"
                         : "the C library's defaults (--fresh-memory)");
}

std::string rate(std::size_t bytes, double seconds) {
    // kNever marks a time that was never taken, such as the formatted layout when it was skipped.
    if (seconds == kNever) {
        return "-";
    }
    char text[32];
    // This is MB of the input per second. For example, 50 MB (bytes / kMB) parsed in 0.25 s prints
    // 200.
    std::snprintf(text, sizeof text, "%.0f", double(bytes) / kMB / seconds);
    return text;
}

void printResults(const std::vector<Document>& docs) {
    std::printf("## Results (MB/s of the input document's size; best of the samples)\n\n");
    std::printf("| document | MB | library | parse MB/s | compact MB/s | formatted MB/s "
                "| free ms | tree MB | tree / file | blocks | compact out MB "
                "| formatted out MB |\n");
    std::printf("|---|--:|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n");
    for (const Document& d : docs) {
        for (const Result& r : d.results) {
            if (!r.error.empty()) {
                // The trailing empty cells keep the row at the table's column count.
                std::printf("| %s | %.2f | %s | failed: %s |||||||||\n", d.name.c_str(),
                            double(d.size) / kMB, r.library.c_str(), r.error.c_str());
                continue;
            }
            std::printf("| %s | %.2f | %s | %s | %s | %s | %s | %s | %s | %s | %.2f | %s |\n",
                        d.name.c_str(), double(d.size) / kMB, r.library.c_str(),
                        rate(d.size, r.parse).c_str(), rate(d.size, r.compact).c_str(),
                        rate(d.size, r.formatted).c_str(), fixed(r.free * 1e3, 2).c_str(),
                        fixed(double(r.treeBytes) / kMB, 1).c_str(),
                        fixed(double(r.treeBytes) / double(d.size), 2).c_str(),
                        r.library == RapidJson::kName ? "-" : std::to_string(r.blocks).c_str(),
                        double(r.compactBytes) / kMB,
                        r.formattedSkipped ? "-"
                                           : fixed(double(r.formattedBytes) / kMB, 2).c_str());
        }
    }
    std::printf("\n");
}

std::string ratio(double ourSeconds, double theirSeconds) {
    // The ratio is their time over ours. Ours at 0.10 s against theirs at 0.15 s prints 1.50,
    // which means ours is faster.
    return ourSeconds == kNever || theirSeconds == kNever ? "-"
                                                          : fixed(theirSeconds / ourSeconds, 2);
}

void printRatios(const std::vector<Document>& docs) {
    std::printf("## Quillnode against RapidJSON (speed ratio: RapidJSON's time / ours; "
                "above 1 is faster)\n\n");
    std::printf("| document | values | bytes / value | parse | compact | formatted "
                "| free ms (ours / RapidJSON) | tree / file (ours / RapidJSON) |\n");
    std::printf("|---|--:|--:|--:|--:|--:|--:|--:|\n");
    for (const Document& d : docs) {
        // A row needs both Quillnode's and RapidJSON's results without error.
        if (d.results.size() < 2 || !d.results[0].error.empty() || !d.results[1].error.empty()) {
            continue;
        }
        const Result& ours = d.results[0];
        const Result& rapid = d.results[1];
        std::printf(
            "| %s | %zu | %.1f | %s | %s | %s | %.2f / %.2f | %.2f / %.2f |\n", d.name.c_str(),
            d.shape.values, double(ours.treeBytes) / double(d.shape.values),
            ratio(ours.parse, rapid.parse).c_str(), ratio(ours.compact, rapid.compact).c_str(),
            ratio(ours.formatted, rapid.formatted).c_str(), ours.free * 1e3, rapid.free * 1e3,
            double(ours.treeBytes) / double(d.size), double(rapid.treeBytes) / double(d.size));
    }
    std::printf("\n");
}

void printDeep(const std::vector<Document>& docs) {
    std::printf("## Deep documents, Quillnode only (ms, best of the samples)\n\n");
    std::printf("| document | MB | depth | parse ms | compact ms | formatted ms | free ms "
                "| tree MB | blocks |\n");
    std::printf("|---|--:|--:|--:|--:|--:|--:|--:|--:|\n");
    for (const Document& d : docs) {
        // Documents given after --ours-only hold only Quillnode's result.
        const Result& r = d.results[0];
        if (!r.error.empty()) {
            std::printf("| %s | %.2f | failed: %s |||||||\n", d.name.c_str(), double(d.size) / kMB,
                        r.error.c_str());
            continue;
        }
        // When the formatted layout was skipped, the cell shows the TAB volume it would have
        // written, in GB.
        const std::string formatted =
            r.formattedSkipped
                ? "skipped: " + fixed(d.shape.formattedIndentBytes / 1e9, 1) + " GB of TABs"
                : fixed(r.formatted * 1e3, 1);
        std::printf("| %s | %.2f | %zu | %.1f | %.1f | %s | %.1f | %.1f | %llu |\n", d.name.c_str(),
                    double(d.size) / kMB, d.shape.maxDepth, r.parse * 1e3, r.compact * 1e3,
                    formatted.c_str(), r.free * 1e3, double(r.treeBytes) / kMB,
                    static_cast<unsigned long long>(r.blocks));
    }
    std::printf("\n");
}

// --- Driving ------------------------------------------------------------------------------

Plan planFor(std::size_t size, int samples) {
    Plan plan;
    plan.samples = samples;
    // Example: kBytesPerSample is 16 MiB (16777216). A 100000-byte file gives 167 repeats, and a
    // 1000-byte file gives 16777, clamped to 1000. Any file over 16 MiB gives 0, clamped to 1.
    // max(size, 1) keeps an empty file from dividing by zero.
    plan.repeats = static_cast<int>(
        std::clamp<std::size_t>(kBytesPerSample / std::max<std::size_t>(size, 1), 1, 1000));
    return plan;
}

Document benchDocument(const std::string& path, int samples, bool compare) {
    Document d;
    d.name = baseName(path);
    const std::string text = readFile(path);
    d.size = text.size();
    std::fprintf(stderr, "%s (%.1f MB)\n", d.name.c_str(), double(d.size) / kMB);
    Plan plan = planFor(d.size, samples);
    try {
        // The shape comes from a separate parse that is not timed. If that parse throws, the shape
        // stays zero.
        d.shape = shapeOf(*Quillnode::parse(text));
    } catch (const std::exception&) {
        // reported by the measurement below
    }
    // Example: 50000 nested arrays put containers at depths 0 to 49999, each adding twice its
    // depth. That is about 2.5e9 TABs, over the 1 GiB limit, so the formatted layout is skipped. A
    // shape left at zero keeps it on.
    plan.formatted = d.shape.formattedIndentBytes <= kMaxFormattedIndentBytes;
    // The libraries take turns, so that a change in the machine's load during the run
    // falls on all of them alike.
    d.results.resize(compare ? 3 : 1);
    for (int s = 0; s < plan.samples; ++s) {
        std::fprintf(stderr, "  sample %d of %d\n", s + 1, plan.samples);
        sample<Quillnode>(text, plan, s == 0, d.results[0]);
        if (compare) {
            sample<RapidJson>(text, plan, s == 0, d.results[1]);
            sample<Nlohmann>(text, plan, s == 0, d.results[2]);
        }
    }
    return d;
}

} // namespace

int main(int argc, char** argv) {
    // The program writes every float through the custom class; so does the benchmark.
    qn::RegisterValueClass(qn::JsonValueSlot::Float, &qn::TJSONFloatNumberCustom::ClassType());

    int samples = 5;
    bool warmHeap = true;
    // compare is turned off at --ours-only and never turned back on, so every later file is
    // measured with ours only.
    std::vector<std::pair<std::string, bool>> files; // path, compared with the others
    bool compare = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--samples" && i + 1 < argc) {
            // A count of zero or a non-number (atoi gives 0) becomes 1.
            samples = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--fresh-memory") {
            warmHeap = false;
        } else if (arg == "--ours-only") {
            compare = false;
        } else {
            files.emplace_back(arg, compare);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: json_bench [--samples N] [--fresh-memory] FILE... "
                             "[--ours-only FILE...]\n");
        return 2;
    }
    // With a warm heap, later rounds reuse pages that earlier ones touched, as printMachine states
    // in the report.
    if (warmHeap) {
        keepFreedMemory();
    }

    std::vector<Document> compared;
    std::vector<Document> deep;
    try {
        for (const auto& [path, withOthers] : files) {
            (withOthers ? compared : deep).push_back(benchDocument(path, samples, withOthers));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "json_bench: %s\n", e.what());
        return 1;
    }
    // Progress goes to standard error while documents are measured. The tables go to standard
    // output only after all documents are done.
    printMachine(warmHeap);
    if (!compared.empty()) {
        printResults(compared);
        printRatios(compared);
    }
    if (!deep.empty()) {
        printDeep(deep);
    }
    return 0;
}
