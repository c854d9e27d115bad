// SPDX-License-Identifier: GPL-3.0-or-later
// Opens documents of about a gigabyte as the editor does, each in a fresh process, beside
// simdjson's and RapidJSON's DOM parse of the same file in fresh processes; then, in
// another fresh process per sample, saves the document after a one-value edit, expands
// every node, runs a filter pass and the statistics, and closes it. Reports; asserts
// nothing. Prints markdown tables.
//
// Usage: gigabyte_bench [--samples N] [--reference-huge-pages] [--undo-only] FILE...
//   (default: 3 samples, medians; --reference-huge-pages runs simdjson and RapidJSON with
//   their heap on transparent huge pages, as our opening asks for its large arrays)
// Child modes, one measured process each, as the parent runs them ("key value" lines):
//   gigabyte_bench --simdjson FILE     simdjson::dom::parser::load
//   gigabyte_bench --rapidjson FILE    one fread into a buffer, then Document::Parse
//   gigabyte_bench --open FILE         LoadFile into a new document view, then exit
//   gigabyte_bench --after-open FILE   LoadFile, edit, save, expand all, filter,
//                                      statistics, close
//   gigabyte_bench --undo FILE         LoadFile, then large steps undone and done again
// With --undo-only the parent runs only the --undo children and prints their table.
// With --lines (gigabyte_bench --lines [--samples N] ARRAY LINES) it runs only the --open
// and --after-open children, on the same records as one JSON array and as JSON Lines, and
// compares their opening.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <simdjson.h>

#include "BenchSupport.h"
#include "diagnostics/Log.h"
#include "editor/FormJsonEditor.h"
#include "editor/NodeFind.h"
#include "platform/FileBytes.h"
#include "platform/RecordingPorts.h"
#include "settings/Settings.h"
#include "json/JsonWriter.h"

extern char** environ;

namespace {

using namespace qn::bench; // NOLINT(google-build-using-namespace)
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

// Goals on a gigabyte document.
constexpr double kMaxOpenOverSimdjson = 1.0;
constexpr double kMaxOpenPeakOverFile = 2.5;
constexpr double kMaxSaveGrowthOverTree = 0.10;
constexpr double kMaxCloseSeconds = 0.1;
constexpr double kMaxCommandSeconds = 2.0;
/// "Find next" across the whole document, and the longest piece of the find bar's count
/// (a keystroke must get its turn within 50 ms).
constexpr double kMaxFindNextSeconds = 1.0;
constexpr double kMaxCountPieceSeconds = 0.05;
/// Nodes a piece of the find bar's count tests between two looks at the clock.
constexpr std::size_t kCountPieceNodes = 8192;

/// The value the edit gives one string node; found again in the saved file.
constexpr std::string_view kEditedValue = "gigabyte bench edited this value";
constexpr std::string_view kFilterText = "id";

// --- Child side ----------------------------------------------------------------------------

/// The monotonic clock in nanoseconds: the parent and its children read the same clock, so
/// a child's reading minus the parent's reading before the start is the time since the start.
double clockNanoseconds() {
    return double(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
            .count());
}

/// Sets the process's peak resident size (VmHWM) back to its resident size now.
void resetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5\n";
    if (!clear.flush()) {
        throw std::runtime_error("cannot reset the peak through /proc/self/clear_refs");
    }
}

/// Ends a child the way every child ends: the output flushed, no teardown of its own, so
/// that the kernel's release of the memory is all that follows the work in every process.
[[noreturn]] void exitChild() {
    std::fflush(stdout);
    std::_Exit(0);
}

[[noreturn]] void runSimdjson(const std::string& path) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (const simdjson::error_code error = parser.load(path).get(root);
        error != simdjson::SUCCESS) {
        throw std::runtime_error(std::string("simdjson: ") + simdjson::error_message(error));
    }
    printValue("done_ns", clockNanoseconds());
    exitChild();
}

[[noreturn]] void runRapidJson(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr || std::fseek(file, 0, SEEK_END) != 0) {
        throw std::runtime_error("cannot open " + path);
    }
    const long size = std::ftell(file);
    std::rewind(file);
    if (size <= 0) {
        throw std::runtime_error("cannot tell the size of " + path);
    }
    // Not value-initialised: the fread is the first touch of these pages.
    const std::unique_ptr<char[]> text(new char[std::size_t(size)]);
    const std::size_t got = std::fread(text.get(), 1, std::size_t(size), file);
    std::fclose(file);
    if (got != std::size_t(size)) {
        throw std::runtime_error("short read of " + path);
    }
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseDefaultFlags>(text.get(), got);
    if (doc.HasParseError()) {
        throw std::runtime_error(std::string("RapidJSON: ") +
                                 rapidjson::GetParseError_En(doc.GetParseError()));
    }
    printValue("done_ns", clockNanoseconds());
    exitChild();
}

/// A fresh document view on recording ports with default settings, as a new tab gets.
class OpenDocument {
public:
    explicit OpenDocument(const std::string& path) {
        m_residentBefore = statusBytes("VmRSS");
        m_view = std::make_unique<qn::TfrmJsonEditor>(m_ports.Ports(), m_settings);
        m_load = timed([&] { m_loaded = m_view->LoadFile(path); });
        if (m_loaded != 0 || !m_ports.dialogs.shown.empty() || m_view->tree.TotalCount() == 0) {
            const std::string why = m_ports.dialogs.shown.empty()
                                        ? std::string("no nodes")
                                        : m_ports.dialogs.shown.front().text;
            throw std::runtime_error("LoadFile failed: " + why);
        }
    }

    qn::TfrmJsonEditor& view() { return *m_view; }
    qn::RecordingEditorPorts& ports() { return m_ports; }
    qn::TAppSettings& settings() { return m_settings; }
    /// Seconds LoadFile took.
    [[nodiscard]] double load() const { return m_load; }
    /// Resident bytes the view holds: the growth since before it was made.
    [[nodiscard]] double treeResident() const { return statusBytes("VmRSS") - m_residentBefore; }
    /// FormClose and the view's destruction, as closing a tab does: their seconds.
    std::pair<double, double> Close() {
        const double close = timed([&] { m_view->FormClose(); });
        const double destroy = timed([&] { m_view.reset(); });
        return {close, destroy};
    }

private:
    qn::TAppSettings m_settings; // defaults, no settings file
    qn::RecordingEditorPorts m_ports;
    std::unique_ptr<qn::TfrmJsonEditor> m_view;
    double m_residentBefore = 0;
    double m_load = 0;
    int m_loaded = -1;
};

[[noreturn]] void runOpen(const std::string& path) {
    const qn::LogSilencer silencer;
    OpenDocument doc(path);
    printValue("done_ns", clockNanoseconds());
    printValue("load", doc.load());
    printValue("nodes", doc.view().tree.TotalCount());
    exitChild();
}

/// The first String node after half of the nodes in document order: one value in the
/// middle of the document.
qn::TNode middleStringNode(qn::TTreeControl& tree) {
    const int half = tree.TotalCount() / 2;
    int seen = 0;
    for (qn::TNode n = tree.GetFirst(); n != qn::kNoNode; n = tree.GetNext(n)) {
        if (++seen > half && tree.Data(n).jsonType == qn::JsonType::String) {
            return n;
        }
    }
    throw std::runtime_error("the document has no string value in its second half");
}

/// FNV-1a over a byte stream, with its length and whether the edited value went by.
class TextDigest {
public:
    void Add(std::string_view piece) {
        for (const char c : piece) {
            m_hash = (m_hash ^ std::uint8_t(c)) * 0x100000001b3ULL;
        }
        m_bytes += piece.size();
        // The value may straddle two pieces: the seam is searched too.
        const std::size_t keep = m_needle.size() - 1;
        std::string seam = m_tail;
        seam.append(piece.substr(0, std::min(piece.size(), keep)));
        m_found = m_found || seam.find(m_needle) != std::string::npos ||
                  piece.find(m_needle) != std::string_view::npos;
        m_tail.append(piece.substr(piece.size() - std::min(piece.size(), keep)));
        m_tail.erase(0, m_tail.size() - std::min(m_tail.size(), keep));
    }
    [[nodiscard]] std::uint64_t hash() const { return m_hash; }
    [[nodiscard]] std::uint64_t bytes() const { return m_bytes; }
    [[nodiscard]] bool found() const { return m_found; }

private:
    std::uint64_t m_hash = 0xcbf29ce484222325ULL;
    std::uint64_t m_bytes = 0;
    std::string m_needle = "\"" + std::string(kEditedValue) + "\"";
    std::string m_tail;
    bool m_found = false;
};

TextDigest digestFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read the saved file " + path);
    }
    TextDigest digest;
    std::vector<char> buffer(std::size_t{1} << 20);
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
        digest.Add(std::string_view(buffer.data(), std::size_t(in.gcount())));
    }
    return digest;
}

/// A path for the saved copy in the document's folder, as a save over it would write.
std::string savedCopyPath(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    return folder + "/.gigabyte-bench-save-" + std::to_string(getpid()) + ".json";
}

/// One value edited as the in-place editor commits it, then the editor's save path into a
/// copy beside the document, with its peak; then the saved bytes checked against a second
/// write of the same text that only hashes it.
void editAndSave(OpenDocument& doc, const std::string& path) {
    qn::TfrmJsonEditor& view = doc.view();
    const qn::TNode node = middleStringNode(view.tree);
    // In the file's own style the saved text differs from the file by the edit alone.
    const qn::TJsonTextStyle& style = *view.Document().TextStyle();
    std::string oldText;
    std::string newText;
    qn::AppendEscapedJsonString(view.tree.Data(node).stringValue.view(), oldText, style);
    qn::AppendEscapedJsonString(kEditedValue, newText, style);
    view.tree.SetText(node, qn::kValueColumn, kEditedValue);
    if (!view.GetModified() || view.tree.Data(node).stringValue.view() != kEditedValue) {
        throw std::runtime_error("the edit did not change the value");
    }
    const std::string copy = savedCopyPath(path);
    const double residentBefore = statusBytes("VmRSS");
    resetPeakResident();
    const double save = timed([&] {
        qn::ReplaceFileContent(
            copy, [&view](const qn::TContentSink& sink) { view.WriteJsonText(sink, nullptr); });
    });
    printValue("save_peak", statusBytes("VmHWM"));
    printValue("save_rss_before", residentBefore);
    printValue("save", save);
    TextDigest written;
    view.WriteJsonText([&written](std::string_view piece) { written.Add(piece); });
    const TextDigest saved = digestFile(copy);
    std::remove(copy.c_str());
    printValue("saved_bytes", double(saved.bytes()));
    printValue("save_matches",
               saved.bytes() == written.bytes() && saved.hash() == written.hash() ? 1 : 0);
    printValue("save_has_edit", saved.found() ? 1 : 0);
    const double fileBytes = double(std::filesystem::file_size(path));
    printValue("saved_by_the_edit_only",
               double(saved.bytes()) - fileBytes == double(newText.size()) - double(oldText.size())
                   ? 1
                   : 0);

    // The same save with the program's own writer, as "formatted" or "compact" writes it.
    doc.settings().json.keepFileStyle = false;
    doc.settings().json.generateFormatted = style.multiLine;
    printValue("save_program", timed([&] {
                   qn::ReplaceFileContent(copy, [&view](const qn::TContentSink& sink) {
                       view.WriteJsonText(sink, nullptr);
                   });
               }));
    std::remove(copy.c_str());
    doc.settings().json.keepFileStyle = true;
}

/// How many numbers keep their source text, and how many of those texts are too long to
/// sit in the node and take pool memory.
void countNumberTexts(OpenDocument& doc) {
    const qn::TTreeControl& tree = doc.view().tree;
    double numbers = 0;
    double kept = 0;
    double pooled = 0;
    for (qn::TNode n = tree.GetFirst(); n != qn::kNoNode; n = tree.GetNext(n)) {
        const qn::TNodeView data = tree.Data(n);
        if (data.jsonType == qn::JsonType::Number) {
            ++numbers;
            if (data.numberText) {
                ++kept;
                pooled += data.stringValue.size() > qn::kInlineTextBytes ? 1 : 0;
            }
        }
    }
    printValue("numbers", numbers);
    printValue("number_texts", kept);
    printValue("number_texts_pooled", pooled);
}

void expandAllFilterStatistics(OpenDocument& doc) {
    qn::TfrmJsonEditor& view = doc.view();
    qn::TTreeControl& tree = view.tree;
    std::size_t rows = 0;
    // The growth of the peak over the resident size before each step: its own memory.
    const auto growthFrom = [](double before) { return statusBytes("VmHWM") - before; };
    resetPeakResident();
    double before = statusBytes("VmRSS");
    printValue("expand_all", timed([&] {
                   tree.BeginUpdate();
                   tree.FullExpand();
                   tree.EndUpdate();
                   rows = tree.VisibleRows().size();
               }));
    printValue("expand_all_rows", double(rows));
    printValue("expand_all_growth", growthFrom(before));
    // As a change of the filter box: the controls copied into the filter record; the pass
    // is what the filter timer then runs, with the rows the view asks for after it.
    doc.ports().filterPanel.controls = {.edFilter = std::string(kFilterText)};
    view.UpdateFilterFromControls();
    resetPeakResident();
    before = statusBytes("VmRSS");
    printValue("filter", timed([&] {
                   view.ApplyFilter();
                   rows = tree.VisibleRows().size();
               }));
    printValue("filter_rows", double(rows));
    printValue("filter_growth", growthFrom(before));
    std::string report;
    printValue("statistics", timed([&] { report = view.GetNodeStatisticsText(tree.GetFirst()); }));
    if (report.find("total nodes:") == std::string::npos) {
        throw std::runtime_error("the statistics report has no node count");
    }
}

/// "Find next" from the top to the last string value of at least 16 bytes (its text, no
/// case, names and values: every name and string is compared on the way), then the find
/// bar's count of "id" in its pieces, with the longest piece.
void findAcross(OpenDocument& doc) {
    const qn::TTreeControl& tree = doc.view().tree;
    qn::TFindOptions options;
    for (qn::TNode n = qn::LastInDocument(tree); n != qn::kNoNode && options.text.empty();
         n = qn::PreviousInDocument(tree, n)) {
        const qn::TNodeView data = tree.Data(n);
        if (data.jsonType == qn::JsonType::String && data.stringValue.size() >= 16) {
            options.text = data.stringValue.str();
        }
    }
    const qn::TNodeMatcher across(options);
    qn::TFindResult found;
    printValue("find_next", timed([&] { found = qn::FindNode(tree, across, qn::kNoNode, true); }));
    double position = 1;
    for (qn::TNode n = tree.GetFirst(); n != found.node && n != qn::kNoNode; n = tree.GetNext(n)) {
        ++position;
    }
    printValue("find_next_position", position);
    const qn::TNodeMatcher id({.text = std::string(kFilterText)});
    qn::TFindCounter counter;
    double longest = 0;
    printValue("find_count", timed([&] {
                   counter.Start(tree, qn::kNoNode);
                   bool done = false;
                   while (!done) {
                       longest = std::max(longest, timed([&] {
                                              done = counter.Continue(tree, id, kCountPieceNodes);
                                          }));
                   }
               }));
    printValue("find_count_piece", longest);
    printValue("find_matches", double(counter.Count()));
}

[[noreturn]] void runAfterOpen(const std::string& path) {
    const qn::LogSilencer silencer;
    OpenDocument doc(path);
    printValue("load", doc.load());
    printValue("tree_resident", doc.treeResident());
    printValue("rss_open", statusBytes("VmRSS"));
    countNumberTexts(doc);
    editAndSave(doc, path);
    findAcross(doc); // before the filter hides nodes
    expandAllFilterStatistics(doc);
    const auto [close, destroy] = doc.Close();
    printValue("close", close);
    printValue("destroy", destroy);
    exitChild();
}

/// The find figures alone, by hand: `gigabyte_bench --find FILE` opens and finds, and
/// writes nothing beside the document.
[[noreturn]] void runFind(const std::string& path) {
    const qn::LogSilencer silencer;
    OpenDocument doc(path);
    printValue("load", doc.load());
    printValue("nodes", doc.view().tree.TotalCount());
    findAcross(doc);
    exitChild();
}

// --- Undo and redo ---------------------------------------------------------------------------

/// The root's member with the largest subtree, and the array with the most items.
struct LargestParts {
    qn::TNode member = qn::kNoNode;
    qn::TNode array = qn::kNoNode;
    int arrayItems = 0;
};

LargestParts findLargestParts(const qn::TTreeControl& tree) {
    LargestParts parts;
    int largest = -1;
    for (qn::TNode c = tree.FirstChild(tree.GetFirst()); c != qn::kNoNode;
         c = tree.NextSibling(c)) {
        int count = 0;
        const qn::TNode end = tree.GetNextSkippingChildren(c);
        for (qn::TNode n = c; n != end; n = tree.GetNext(n)) {
            ++count;
        }
        if (count > largest) {
            parts.member = c;
            largest = count;
        }
    }
    for (qn::TNode n = tree.GetFirst(); n != qn::kNoNode; n = tree.GetNext(n)) {
        if (tree.Data(n).jsonType == qn::JsonType::Array) {
            const int items = tree.ChildCount(n);
            if (items > parts.arrayItems) {
                parts.array = n;
                parts.arrayItems = items;
            }
        }
    }
    return parts;
}

/// Runs one command as a step, then undoes and redoes it, each with the rows the view then
/// asks for, and undoes it again; reports `key`_do, _undo, _redo in seconds, the history's
/// bytes after the step and after the undo, and the resident size before the step, after
/// it, after the undo, and the peak during the undo.
void timeStep(qn::TfrmJsonEditor& view, const std::string& key, const std::function<void()>& step) {
    qn::TTreeControl& tree = view.tree;
    const int nodes = tree.TotalCount();
    const auto report = [&key](const char* what, double value) {
        printValue((key + what).c_str(), value);
    };
    report("_rss_before", statusBytes("VmRSS"));
    report("_do", timed([&] {
               step();
               (void)tree.VisibleRows();
           }));
    report("_nodes", std::abs(nodes - tree.TotalCount()));
    report("_history", double(view.Document().HistoryBytes()));
    report("_rss_done", statusBytes("VmRSS"));
    resetPeakResident();
    report("_undo", timed([&] {
               view.miUndoClick();
               (void)tree.VisibleRows();
           }));
    report("_undo_peak", statusBytes("VmHWM"));
    report("_rss_undone", statusBytes("VmRSS"));
    report("_history_undone", double(view.Document().HistoryBytes()));
    if (tree.TotalCount() != nodes) {
        throw std::runtime_error(key + ": the undo did not give the nodes back");
    }
    report("_redo", timed([&] {
               view.miRedoClick();
               (void)tree.VisibleRows();
           }));
    view.miUndoClick();
}

[[noreturn]] void runUndo(const std::string& path) {
    const qn::LogSilencer silencer;
    OpenDocument doc(path);
    qn::TfrmJsonEditor& view = doc.view();
    qn::TTreeControl& tree = view.tree;
    printValue("load", doc.load());
    printValue("nodes", tree.TotalCount());
    const LargestParts parts = findLargestParts(tree);
    const auto select = [&tree](qn::TNode n) {
        tree.ClearSelection();
        tree.SetSelected(n, true);
    };
    // Nearly the whole document: the root's largest member.
    timeStep(view, "member", [&] {
        select(parts.member);
        view.miDeleteNodeClick();
    });
    // Every item of the largest array but its first.
    printValue("run_items", parts.arrayItems - 1);
    timeStep(view, "run", [&] {
        select(tree.FirstChild(parts.array));
        view.miDeleteAllSiblingsAfterNodeClick();
    });
    // A million copies of the array's first item's first scalar member.
    qn::TNode small = tree.FirstChild(tree.FirstChild(parts.array));
    while (small != qn::kNoNode && tree.FirstChild(small) != qn::kNoNode) {
        small = tree.NextSibling(small);
    }
    if (small == qn::kNoNode) {
        throw std::runtime_error("the largest array's first item has no scalar member");
    }
    timeStep(view, "clone", [&] {
        select(small);
        doc.ports().editorDialogs.cloneCountAnswers = {"1000000"};
        doc.ports().dialogs.answers = {qn::TMsgDlgBtn::mbYes};
        view.miCloneNodeNTimesClick();
        doc.ports().dialogs.shown.clear();
    });
    // The root's largest member again under an active filter, applied as its timer applies
    // it: the run comes back under the same pass, with its states.
    doc.ports().filterPanel.controls = {.edFilter = std::string(kFilterText)};
    view.UpdateFilterFromControls();
    view.tmrUpdateFilterTimer();
    timeStep(view, "filtered", [&] {
        select(parts.member);
        view.miDeleteNodeClick();
    });
    if (!doc.ports().dialogs.shown.empty()) {
        throw std::runtime_error("a step showed: " + doc.ports().dialogs.shown.front().text);
    }
    exitChild();
}

// --- Parent side ---------------------------------------------------------------------------

using Values = ChildValues;

/// Whether simdjson and RapidJSON run with the C library's heap on transparent huge pages
/// (`--reference-huge-pages`), as our opening asks for its large arrays: without it their
/// times are mostly 4 KiB page faults on these machines.
bool g_referenceHugePages = false;

/// The environment of a child in `mode`.
std::vector<char*> childEnvironment(const std::string& mode, std::string& tunables) {
    std::vector<char*> env;
    const bool reference = mode == "--simdjson" || mode == "--rapidjson";
    for (char** e = environ; *e != nullptr; ++e) {
        if (!(reference && g_referenceHugePages &&
              std::string_view(*e).starts_with("GLIBC_TUNABLES="))) {
            env.push_back(*e);
        }
    }
    if (reference && g_referenceHugePages) {
        tunables = "GLIBC_TUNABLES=glibc.malloc.hugetlb=1";
        env.push_back(tunables.data());
    }
    env.push_back(nullptr);
    return env;
}

/// Runs this program in `mode` on `path` in a fresh process and collects what it reports
/// (see runSelf), with "until_done": from the start to the child's done_ns, when it printed
/// one.
Values runChild(const std::string& mode, const std::string& path) {
    std::string tunables;
    const std::vector<char*> env = childEnvironment(mode, tunables);
    Values values = runSelf("gigabyte_bench", {mode, path}, env.data());
    if (values.count("done_ns") != 0) {
        values["until_done"] = (values["done_ns"] - values["start_ns"]) * 1e-9;
    }
    return values;
}

/// Reads the file once, a mebibyte at a time, so that every child finds it in the page
/// cache; its size.
double warmPageCache(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::vector<char> buffer(std::size_t{1} << 20);
    double size = 0;
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
        size += double(in.gcount());
    }
    return size;
}

/// Every sample of one child mode: each key's values in sample order.
using Samples = std::map<std::string, std::vector<double>>;

struct DocumentResult {
    std::string name;
    double size = 0;
    Samples simdjson;
    Samples rapidjson;
    Samples open;
    Samples afterOpen;
    Samples undo;
    std::string error;
};

const char* const kModes[] = {"--simdjson", "--rapidjson", "--open", "--after-open", "--undo"};
/// Only the undo children run (`--undo-only`).
bool g_undoOnly = false;
/// Only the opening and the work after it, the documents in turns (`--lines`).
bool g_linesOnly = false;
/// Our children only, for documents the references cannot hold in memory (`--ours-only`).
bool g_oursOnly = false;

DocumentResult benchDocument(const std::string& path, int samples) {
    DocumentResult r;
    r.name = baseName(path);
    try {
        r.size = warmPageCache(path);
        Samples* const results[] = {&r.simdjson, &r.rapidjson, &r.open, &r.afterOpen, &r.undo};
        for (int s = 0; s < samples; ++s) {
            // The programs take turns, so that a change in the machine's load falls on all.
            const std::size_t firstMode = g_undoOnly ? std::size(kModes) - 1 : g_oursOnly ? 2 : 0;
            for (std::size_t m = firstMode; m < std::size(kModes); ++m) {
                std::fprintf(stderr, "%s: sample %d of %d, %s\n", r.name.c_str(), s + 1, samples,
                             kModes[m]);
                for (const auto& [key, value] : runChild(kModes[m], path)) {
                    (*results[m])[key].push_back(value);
                }
            }
        }
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    return r;
}

/// `--lines`: the opening and the work after it of every document, the documents taking
/// turns within each sample, so that a change in the machine's load falls on all of them.
std::vector<DocumentResult> benchInTurns(const std::vector<std::string>& paths, int samples) {
    std::vector<DocumentResult> docs(paths.size());
    for (std::size_t d = 0; d < paths.size(); ++d) {
        docs[d].name = baseName(paths[d]);
        docs[d].size = warmPageCache(paths[d]);
    }
    for (int s = 0; s < samples; ++s) {
        for (const std::string mode : {"--open", "--after-open"}) {
            for (std::size_t d = 0; d < paths.size(); ++d) {
                DocumentResult& r = docs[d];
                if (!r.error.empty()) {
                    continue;
                }
                std::fprintf(stderr, "%s: sample %d of %d, %s\n", r.name.c_str(), s + 1, samples,
                             mode.c_str());
                try {
                    Samples& into = mode == "--open" ? r.open : r.afterOpen;
                    for (const auto& [key, value] : runChild(mode, paths[d])) {
                        into[key].push_back(value);
                    }
                } catch (const std::exception& e) {
                    r.error = e.what();
                }
            }
        }
    }
    return docs;
}

// --- Reporting -----------------------------------------------------------------------------

double med(const Samples& samples, const std::string& key) {
    const auto it = samples.find(key);
    return it == samples.end() ? kMissing : median(it->second);
}

double lowest(const Samples& samples, const std::string& key) {
    const auto it = samples.find(key);
    return it == samples.end() || it->second.empty()
               ? kMissing
               : *std::min_element(it->second.begin(), it->second.end());
}

double highest(const Samples& samples, const std::string& key) {
    const auto it = samples.find(key);
    return it == samples.end() || it->second.empty()
               ? kMissing
               : *std::max_element(it->second.begin(), it->second.end());
}

/// The median in seconds, with the range of the samples when there are several.
std::string secondsWithRange(const Samples& samples, const std::string& key) {
    std::string text = fixed(med(samples, key), 2);
    const auto it = samples.find(key);
    if (it != samples.end() && it->second.size() > 1) {
        text += " (" + fixed(lowest(samples, key), 2) + "–" + fixed(highest(samples, key), 2) + ")";
    }
    return text;
}

void printHeader(int samples) {
    std::printf("# Gigabyte documents (gigabyte_bench, %s)\n\n", nowStamp().c_str());
    printMachineFacts();
    std::printf("- simdjson %d.%d.%d, active implementation %s (`dom::parser::load`); "
                "RapidJSON %s (one `fread`, then `Document::Parse`, default flags)\n",
                int(simdjson::SIMDJSON_VERSION_MAJOR), int(simdjson::SIMDJSON_VERSION_MINOR),
                int(simdjson::SIMDJSON_VERSION_REVISION),
                simdjson::get_active_implementation()->name().c_str(), RAPIDJSON_VERSION_STRING);
    std::printf("- every figure is the median of %d fresh processes (range in brackets); the "
                "programs take turns within a sample; %s\n\n",
                samples,
                g_referenceHugePages ? "simdjson and RapidJSON with their heap on huge pages "
                                       "(`GLIBC_TUNABLES=glibc.malloc.hugetlb=1`)"
                                     : "simdjson and RapidJSON with the default heap");
}

void printOpening(const std::vector<DocumentResult>& docs) {
    std::printf("## Opening, fresh processes: start to exit (s), the file read included\n\n");
    std::printf("| document | MB | nodes | simdjson | RapidJSON | Quillnode | Quillnode / "
                "simdjson | Quillnode / RapidJSON | of it LoadFile |\n");
    std::printf("|---|--:|--:|--:|--:|--:|--:|--:|--:|\n");
    for (const DocumentResult& d : docs) {
        const double ours = med(d.open, "wall");
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", d.name.c_str(),
                    mb(d.size, 0).c_str(), fixed(med(d.open, "nodes"), 0).c_str(),
                    secondsWithRange(d.simdjson, "wall").c_str(),
                    secondsWithRange(d.rapidjson, "wall").c_str(),
                    secondsWithRange(d.open, "wall").c_str(),
                    fixed(ours / med(d.simdjson, "wall"), 2).c_str(),
                    fixed(ours / med(d.rapidjson, "wall"), 2).c_str(),
                    fixed(med(d.open, "load"), 2).c_str());
    }
    std::printf("\nThe same processes from the start to the work done (the exit, the kernel "
                "giving the memory back, left out) (s):\n\n");
    std::printf("| document | simdjson | RapidJSON | Quillnode | Quillnode / simdjson |\n");
    std::printf("|---|--:|--:|--:|--:|\n");
    for (const DocumentResult& d : docs) {
        std::printf("| %s | %s | %s | %s | %s |\n", d.name.c_str(),
                    secondsWithRange(d.simdjson, "until_done").c_str(),
                    secondsWithRange(d.rapidjson, "until_done").c_str(),
                    secondsWithRange(d.open, "until_done").c_str(),
                    fixed(med(d.open, "until_done") / med(d.simdjson, "until_done"), 2).c_str());
    }
    std::printf(
        "\nTheir CPU time (s, from wait4), in the program and in the kernel (page faults and "
        "the file read):\n\n");
    std::printf("| document | simdjson: program | kernel | RapidJSON: program | kernel | "
                "Quillnode: program | kernel |\n");
    std::printf("|---|--:|--:|--:|--:|--:|--:|\n");
    for (const DocumentResult& d : docs) {
        auto cpu = [](const Samples& s) {
            return fixed(med(s, "cpu_user"), 2) + " | " + fixed(med(s, "cpu_system"), 2);
        };
        std::printf("| %s | %s | %s | %s |\n", d.name.c_str(), cpu(d.simdjson).c_str(),
                    cpu(d.rapidjson).c_str(), cpu(d.open).c_str());
    }
    std::printf("\n## Peak resident memory of the same processes (MB, wait4's ru_maxrss)\n\n");
    std::printf("| document | file MB | simdjson | / file | RapidJSON | / file | Quillnode | / "
                "file |\n");
    std::printf("|---|--:|--:|--:|--:|--:|--:|--:|\n");
    for (const DocumentResult& d : docs) {
        auto peak = [&](const Samples& s) {
            const double bytes = med(s, "maxrss");
            return mb(bytes, 0) + " | " + fixed(bytes / d.size, 2);
        };
        std::printf("| %s | %s | %s | %s | %s |\n", d.name.c_str(), mb(d.size, 0).c_str(),
                    peak(d.simdjson).c_str(), peak(d.rapidjson).c_str(), peak(d.open).c_str());
    }
    std::printf("\n");
}

void printSave(const std::vector<DocumentResult>& docs) {
    std::printf("## Saving after one value's edit (the open process of `--after-open`)\n\n");
    std::printf("| document | save s | LoadFile s | save / LoadFile | open tree resident MB | "
                "resident before the save MB | peak during the save MB | growth MB | growth / "
                "tree | saved MB | saved bytes |\n");
    std::printf("|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|---|\n");
    for (const DocumentResult& d : docs) {
        const Samples& a = d.afterOpen;
        const double growth = med(a, "save_peak") - med(a, "save_rss_before");
        const bool allMatch = lowest(a, "save_matches") == 1 && lowest(a, "save_has_edit") == 1;
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", d.name.c_str(),
                    secondsWithRange(a, "save").c_str(), fixed(med(a, "load"), 2).c_str(),
                    fixed(med(a, "save") / med(a, "load"), 2).c_str(),
                    mb(med(a, "tree_resident"), 0).c_str(),
                    mb(med(a, "save_rss_before"), 0).c_str(), mb(med(a, "save_peak"), 0).c_str(),
                    fixed(growth / kMB, 1).c_str(),
                    (fixed(100 * growth / med(a, "tree_resident"), 2) + " %").c_str(),
                    mb(med(a, "saved_bytes"), 0).c_str(),
                    allMatch ? "equal to a second write, edit present" : "**differ**");
    }
    std::printf("\n");
}

void printFileStyle(const std::vector<DocumentResult>& docs) {
    std::printf("## The file's own style (the same processes)\n\n");
    std::printf("| document | save as in the file s | save with the program's writer s | "
                "saved text = file but the edit | numbers | kept texts | of them in the pool "
                "|\n");
    std::printf("|---|--:|--:|---|--:|--:|--:|\n");
    for (const DocumentResult& d : docs) {
        const Samples& a = d.afterOpen;
        std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", d.name.c_str(),
                    secondsWithRange(a, "save").c_str(),
                    secondsWithRange(a, "save_program").c_str(),
                    lowest(a, "saved_by_the_edit_only") == 1 ? "yes" : "**no**",
                    fixed(med(a, "numbers"), 0).c_str(), fixed(med(a, "number_texts"), 0).c_str(),
                    fixed(med(a, "number_texts_pooled"), 0).c_str());
    }
    std::printf("\n");
}

void printCommands(const std::vector<DocumentResult>& docs) {
    std::printf("## Closing, expanding, filtering, statistics (same processes)\n\n");
    std::printf("| document | FormClose + destroy ms | of it FormClose | expand all s | rows "
                "| filter pass (\"%s\") s | rows left | statistics s |\n",
                std::string(kFilterText).c_str());
    std::printf("|---|--:|--:|--:|--:|--:|--:|--:|\n");
    for (const DocumentResult& d : docs) {
        const Samples& a = d.afterOpen;
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", d.name.c_str(),
                    ms(med(a, "close") + med(a, "destroy")).c_str(), ms(med(a, "close")).c_str(),
                    secondsWithRange(a, "expand_all").c_str(),
                    fixed(med(a, "expand_all_rows"), 0).c_str(),
                    secondsWithRange(a, "filter").c_str(), fixed(med(a, "filter_rows"), 0).c_str(),
                    secondsWithRange(a, "statistics").c_str());
    }
    std::printf("\nMemory the expansion and the filter pass add: the growth of the peak over "
                "the resident size just before each (MB, and / the open tree):\n\n");
    std::printf("| document | open tree MB | expand all MB | / tree | filter pass MB | / tree |\n");
    std::printf("|---|--:|--:|--:|--:|--:|\n");
    for (const DocumentResult& d : docs) {
        const Samples& a = d.afterOpen;
        const double tree = med(a, "tree_resident");
        std::printf("| %s | %s | %s | %s %% | %s | %s %% |\n", d.name.c_str(), mb(tree, 0).c_str(),
                    mb(med(a, "expand_all_growth"), 0).c_str(),
                    fixed(100 * med(a, "expand_all_growth") / tree, 1).c_str(),
                    mb(med(a, "filter_growth"), 0).c_str(),
                    fixed(100 * med(a, "filter_growth") / tree, 1).c_str());
    }
    std::printf("\n");
}

void printFind(const std::vector<DocumentResult>& docs) {
    std::printf("## Find (same processes, before the filter)\n\n");
    std::printf("| document | nodes | find next across s | found at node | count of \"%s\" s | "
                "matches | longest count piece ms |\n",
                std::string(kFilterText).c_str());
    std::printf("|---|--:|--:|--:|--:|--:|--:|\n");
    for (const DocumentResult& d : docs) {
        const Samples& a = d.afterOpen;
        std::printf(
            "| %s | %s | %s | %s | %s | %s | %s |\n", d.name.c_str(),
            fixed(med(d.open, "nodes"), 0).c_str(), secondsWithRange(a, "find_next").c_str(),
            fixed(med(a, "find_next_position"), 0).c_str(),
            secondsWithRange(a, "find_count").c_str(), fixed(med(a, "find_matches"), 0).c_str(),
            ms(highest(a, "find_count_piece")).c_str());
    }
    std::printf("\n");
}

/// The median in milliseconds, with the range of the samples when there are several.
std::string msWithRange(const Samples& samples, const std::string& key) {
    std::string text = ms(med(samples, key));
    const auto it = samples.find(key);
    if (it != samples.end() && it->second.size() > 1) {
        text += " (" + ms(lowest(samples, key)) + "–" + ms(highest(samples, key)) + ")";
    }
    return text;
}

void printUndo(const std::vector<DocumentResult>& docs) {
    std::printf("## Undo and redo (`--undo`, one process per sample)\n\n");
    std::printf("| document | step | nodes | step ms | undo ms | redo ms | history after the "
                "step MB | after the undo MB | RSS before MB | after the step | after the undo "
                "| peak in the undo |\n");
    std::printf("|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n");
    for (const DocumentResult& d : docs) {
        const Samples& u = d.undo;
        const std::string runWhat = "Delete all siblings after: the first of the largest array's " +
                                    fixed(med(u, "run_items") + 1, 0) + " items";
        for (const auto& [key, what] :
             {std::pair{"member", "Delete node: the root's largest member"},
              std::pair{"run", runWhat.c_str()},
              std::pair{"clone", "Clone node N times: 1,000,000 copies of a scalar"},
              std::pair{"filtered", "Delete node: the root's largest member, filter \"id\" on"}}) {
            const std::string k = key;
            std::printf(
                "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", d.name.c_str(),
                what, fixed(med(u, k + "_nodes"), 0).c_str(), msWithRange(u, k + "_do").c_str(),
                msWithRange(u, k + "_undo").c_str(), msWithRange(u, k + "_redo").c_str(),
                mb(med(u, k + "_history"), 0).c_str(), mb(med(u, k + "_history_undone"), 0).c_str(),
                mb(med(u, k + "_rss_before"), 0).c_str(), mb(med(u, k + "_rss_done"), 0).c_str(),
                mb(med(u, k + "_rss_undone"), 0).c_str(), mb(med(u, k + "_undo_peak"), 0).c_str());
        }
    }
    std::printf("\n| document | goal | measured | |\n|---|---|--:|---|\n");
    for (const DocumentResult& d : docs) {
        for (const auto& [key, what] :
             {std::pair{"member", "undo of the root's largest member < 0.5 s"},
              std::pair{"run", "undo of the largest sibling run < 0.5 s"}}) {
            const double seconds = med(d.undo, std::string(key) + "_undo");
            std::printf("| %s | %s | %s ms | %s |\n", d.name.c_str(), what, ms(seconds).c_str(),
                        verdict(seconds < 0.5));
        }
        const double growth = med(d.undo, "member_undo_peak") - med(d.undo, "member_rss_before");
        std::printf("| %s | the step and its undo hold no memory beyond the nodes' | %s MB | "
                    "%s |\n",
                    d.name.c_str(), fixed(growth / kMB, 1).c_str(), verdict(growth < 16 * kMB));
    }
    std::printf("\n");
}

void printGoals(const std::vector<DocumentResult>& docs) {
    std::printf("## Goals\n\n| document | goal | measured | |\n|---|---|--:|---|\n");
    for (const DocumentResult& d : docs) {
        const char* name = d.name.c_str();
        const Samples& a = d.afterOpen;
        const double ratio = med(d.open, "wall") / med(d.simdjson, "wall");
        const double peak = med(d.open, "maxrss") / d.size;
        const double growth =
            (med(a, "save_peak") - med(a, "save_rss_before")) / med(a, "tree_resident");
        const double close = med(a, "close") + med(a, "destroy");
        std::printf("| %s | open <= simdjson's DOM parse, fresh processes | %sx | %s |\n", name,
                    fixed(ratio, 2).c_str(), verdict(ratio <= kMaxOpenOverSimdjson));
        std::printf("| %s | peak while opening <= 2.5x the file | %sx | %s |\n", name,
                    fixed(peak, 2).c_str(), verdict(peak <= kMaxOpenPeakOverFile));
        std::printf("| %s | save peak <= the open tree + 10 %% | +%s %% | %s |\n", name,
                    fixed(100 * growth, 2).c_str(), verdict(growth <= kMaxSaveGrowthOverTree));
        std::printf("| %s | close < 100 ms | %s ms | %s |\n", name, ms(close).c_str(),
                    verdict(close < kMaxCloseSeconds));
        for (const auto& [key, what] :
             {std::pair{"expand_all", "expand all"}, std::pair{"filter", "filter pass"},
              std::pair{"statistics", "statistics"}}) {
            const double seconds = med(a, key);
            std::printf("| %s | %s < 2 s | %s s | %s |\n", name, what, fixed(seconds, 2).c_str(),
                        verdict(seconds < kMaxCommandSeconds));
        }
        const double findNext = med(a, "find_next");
        std::printf("| %s | find next across < 1 s | %s s | %s |\n", name,
                    fixed(findNext, 2).c_str(), verdict(findNext < kMaxFindNextSeconds));
        const double piece = highest(a, "find_count_piece");
        std::printf("| %s | longest count piece < 50 ms | %s ms | %s |\n", name, ms(piece).c_str(),
                    verdict(piece < kMaxCountPieceSeconds));
    }
    std::printf("\n");
}

/// The opening of the same records as an array and as JSON Lines (`--lines`).
void printLinesOpening(const std::vector<DocumentResult>& docs) {
    std::printf("## The same records as one JSON array and as JSON Lines: opening, fresh "
                "processes (s)\n\n");
    std::printf("| document | MB | nodes | start to exit | start to open | of it LoadFile | "
                "peak MB | / the array's open |\n");
    std::printf("|---|--:|--:|--:|--:|--:|--:|--:|\n");
    const double arrayOpen = docs.empty() ? kMissing : med(docs.front().open, "wall");
    for (const DocumentResult& d : docs) {
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", d.name.c_str(),
                    mb(d.size, 0).c_str(), fixed(med(d.open, "nodes"), 0).c_str(),
                    secondsWithRange(d.open, "wall").c_str(),
                    secondsWithRange(d.open, "until_done").c_str(),
                    secondsWithRange(d.open, "load").c_str(), mb(med(d.open, "maxrss"), 0).c_str(),
                    fixed(med(d.open, "wall") / arrayOpen, 3).c_str());
    }
    std::printf("\n");
}

int runParent(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--reference-huge-pages") {
            g_referenceHugePages = true;
        } else if (std::string_view(argv[i]) == "--undo-only") {
            g_undoOnly = true;
        } else if (std::string_view(argv[i]) == "--lines") {
            g_linesOnly = true;
        } else if (std::string_view(argv[i]) == "--ours-only") {
            g_oursOnly = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    argc = static_cast<int>(args.size());
    argv = args.data();
    SamplesAndFiles parsed = parseSamplesAndFiles(argc, argv);
    const bool samplesGiven = std::any_of(
        argv + 1, argv + argc, [](const char* a) { return std::string_view(a) == "--samples"; });
    if (!samplesGiven) {
        parsed.samples = 3;
    }
    if (parsed.files.empty()) {
        std::fprintf(stderr,
                     "usage: gigabyte_bench [--samples N] [--reference-huge-pages] "
                     "[--undo-only | --ours-only] FILE...\n"
                     "       gigabyte_bench --lines [--samples N] ARRAY LINES\n"
                     "       gigabyte_bench --simdjson | --rapidjson | --open | --after-open "
                     "| --find | --undo FILE\n");
        return 2;
    }
    std::vector<DocumentResult> docs;
    if (g_linesOnly) {
        docs = benchInTurns(parsed.files, parsed.samples);
    }
    for (const std::string& path : g_linesOnly ? std::vector<std::string>() : parsed.files) {
        docs.push_back(benchDocument(path, parsed.samples));
    }
    printHeader(parsed.samples);
    if (g_linesOnly) {
        printLinesOpening(docs);
        printSave(docs);
        printCommands(docs);
        printFind(docs);
        return printFailures(docs) == 0 ? 0 : 1;
    }
    if (!g_undoOnly) {
        printOpening(docs);
        printSave(docs);
        printFileStyle(docs);
        printCommands(docs);
        printFind(docs);
        printGoals(docs);
    }
    printUndo(docs);
    return printFailures(docs) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 3) {
            const std::string_view mode = argv[1];
            if (mode == "--find") {
                runFind(argv[2]);
            }
            const std::function<void(const std::string&)> modes[] = {
                runSimdjson, runRapidJson, runOpen, runAfterOpen, runUndo};
            for (std::size_t m = 0; m < std::size(kModes); ++m) {
                if (mode == kModes[m]) {
                    modes[m](argv[2]);
                }
            }
        }
        return runParent(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gigabyte_bench: %s\n", e.what());
        return 1;
    }
}
