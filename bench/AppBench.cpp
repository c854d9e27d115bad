// SPDX-License-Identifier: GPL-3.0-or-later
// Times the editor as its user meets it, each case in a fresh process: the start to a shown
// window with its first document (New1.json), opening each built-in example in that window,
// and a start with a large document on the command line until its tree shows, beside
// RapidJSON's parse of the same file in a fresh process. Prints markdown tables.
//
// Usage: app_bench [--samples N] FILE...
//        app_bench --child start | examples | open FILE       one measured process
//
// The parent runs itself in a child mode per case and sample and takes the medians. A
// child does what the program's main() does, waits until the window is exposed, the
// start-up step has made its tabs and the window has painted, prints its times since its
// main() began as "key value" lines and ends at once: its teardown is not measured. The
// parent times each child from fork to exit and takes its peak RSS from wait4. RapidJSON's
// parse is `document_bench --cold-rapidjson FILE`, found beside this program.

#include <QApplication>
#include <QLocale>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchSupport.h"
#include "editor/UserLocale.h"
#include "gui/Application.h"
#include "gui/JsonEditorWidget.h"
#include "gui/JsonTreeView.h"
#include "gui/MainWindow.h"
#include "gui/QtPorts.h"
#include "platform/RecordingPorts.h"
#include "settings/Settings.h"
#include "shell/Examples.h"

namespace {

using namespace qn::bench; // NOLINT(google-build-using-namespace)

/// The parent's clock reading at the fork, for the child.
constexpr const char* kForkTimeVariable = "APP_BENCH_FORK_TIME";
/// A child gives up when its window has not shown its document after this long.
constexpr double kChildDeadlineSeconds = 300;

// --- The child: one start of the program ----------------------------------------------------

/// Records that a widget received a paint event.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(QWidget& widget) { widget.installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted = true;
        }
        return QObject::eventFilter(watched, event);
    }
};

/// Runs the event loop, sleeping between events, until `done()` holds.
template <class Condition> void waitUntil(Condition done, const char* what) {
    // Wakes the loop now and then so that the deadline is seen even when nothing happens.
    QTimer wake;
    wake.start(250);
    const Clock::time_point start = Clock::now();
    while (!done()) {
        if (secondsSince(start) > kChildDeadlineSeconds) {
            throw std::runtime_error(std::string("timed out waiting for ") + what);
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

/// What a change needs before the user sees it: the pending work (layouts, posted
/// updates), then a paint of the whole window. Throws unless the active document's tree
/// shows rows and has painted.
void showActiveDocument(qn::MainWindow& window) {
    qn::JsonEditorWidget* view = window.DocumentWidget(window.Documents().currentIndex());
    if (view == nullptr) {
        throw std::runtime_error("no document tab is active");
    }
    PaintWatch watch(*view->Tree().viewport());
    QCoreApplication::processEvents();
    window.repaint();
    if (view->Tree().model()->rowCount() == 0 || !watch.painted) {
        throw std::runtime_error("the active document's tree did not paint any row");
    }
}

/// The program's start as main() does it, with message boxes that record instead of
/// blocking: one shown box is a failure of the run.
int runChild(Clock::time_point mainStart, std::string_view mode, const std::string& file) {
    std::optional<Clock::time_point> fork;
    if (const char* forkTime = std::getenv(kForkTimeVariable)) {
        fork = Clock::time_point(Clock::duration(std::strtoll(forkTime, nullptr, 10)));
        printValue("main", std::chrono::duration<double>(mainStart - *fork).count());
    }
    int argc = 1;
    char name[] = "quillnode";
    char* argv[] = {name, nullptr};
    qn::Application app(argc, argv);
    QApplication::setApplicationName("Quillnode");
    qn::SetUserDecimalSeparator(qn::ToStdString(QLocale::system().decimalPoint()));
    qn::TAppSettings settings; // defaults: no settings file
    settings.Read(qn::QtMonitors());
    std::vector<std::string> commandLine;
    if (mode == "open") {
        commandLine.push_back(file);
    }
    qn::RecordingDialogs messages;
    qn::RecordingFileDialogs files;
    qn::MainWindow window(settings, std::move(commandLine), {&messages, &files});
    window.show();

    waitUntil(
        [&] { return window.windowHandle() != nullptr && window.windowHandle()->isExposed(); },
        "the window to be exposed");
    printValue("exposed", secondsSince(mainStart));
    waitUntil([&] { return window.Documents().count() > 0; }, "the start-up step");
    printValue("startup", secondsSince(mainStart));
    showActiveDocument(window);
    printValue("shown", secondsSince(mainStart));
    if (fork) {
        printValue("fork_to_shown", secondsSince(*fork));
    }

    if (mode == "examples") {
        const int count = static_cast<int>(qn::Examples().size());
        for (int index = 0; index < count; ++index) {
            const int tabsBefore = window.Documents().count();
            const double seconds = timed([&] {
                window.Core().OpenExample(index);
                showActiveDocument(window);
            });
            if (window.Documents().count() != tabsBefore + 1) {
                throw std::runtime_error("example " + std::to_string(index) + " made no tab");
            }
            printValue(("example" + std::to_string(index)).c_str(), seconds);
        }
    }
    if (!messages.shown.empty()) {
        throw std::runtime_error("a message box was shown: " + messages.shown.front().text);
    }
    std::printf("platform %s\n", qn::ToStdString(QGuiApplication::platformName()).c_str());
    std::fflush(stdout);
    std::_Exit(0); // the teardown is not what is measured
}

// --- The parent: child processes ------------------------------------------------------------

/// One child process: its wall time from fork to exit, its peak RSS and its "key value"
/// lines.
struct ChildRun {
    double seconds = kNever;
    double peakRss = kNever; // bytes
    std::map<std::string, std::string> values;

    [[nodiscard]] double number(const std::string& key) const {
        const auto it = values.find(key);
        return it == values.end() ? kNever : std::strtod(it->second.c_str(), nullptr);
    }
};

/// Runs `program` with `args`, its standard output captured. Throws when it fails.
ChildRun runProcess(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> storage;
    storage.push_back(program);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : storage) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const Clock::time_point start = Clock::now();
    // The child reports when its main() began relative to this (steady_clock is the
    // system-wide monotonic clock).
    const std::string forkTime = std::to_string(start.time_since_epoch().count());
    setenv(kForkTimeVariable, forkTime.c_str(), 1);
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);) {
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    ChildRun run;
    run.seconds = secondsSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(baseName(program) + " " + (args.empty() ? "" : args.front()) +
                                 " failed (status " + std::to_string(status) + ")");
    }
    run.peakRss = double(usage.ru_maxrss) * 1024;
    std::istringstream lines(output);
    for (std::string key, value; lines >> key >> value;) {
        run.values[key] = value;
    }
    return run;
}

/// The runs of one case over the samples.
struct CaseRuns {
    std::vector<ChildRun> runs;

    [[nodiscard]] double seconds() const {
        std::vector<double> all;
        for (const ChildRun& r : runs) {
            all.push_back(r.seconds);
        }
        return median(all);
    }
    [[nodiscard]] double peakRss() const {
        std::vector<double> all;
        for (const ChildRun& r : runs) {
            all.push_back(r.peakRss);
        }
        return median(all);
    }
    [[nodiscard]] double number(const std::string& key) const {
        std::vector<double> all;
        for (const ChildRun& r : runs) {
            all.push_back(r.number(key));
        }
        return median(all);
    }
    [[nodiscard]] std::string text(const std::string& key) const {
        if (runs.empty()) {
            return "?";
        }
        const auto it = runs.front().values.find(key);
        return it == runs.front().values.end() ? "?" : it->second;
    }
};

struct Document {
    std::string path;
    std::string name;
    double size = 0;
    CaseRuns app;
    CaseRuns rapidJson;
    std::string error;
};

/// Reads the file once so that every child finds it in the page cache, as a document the
/// user just saved or downloaded is.
void warmPageCache(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
    }
}

/// The Qt platform the children use: the one set in QT_QPA_PLATFORM, the X server's when
/// DISPLAY is set, offscreen otherwise.
std::string choosePlatform() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0') {
        return std::string("QT_QPA_PLATFORM=") + platform + " (set by the caller)";
    }
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') {
        return std::string("the X server of DISPLAY=") + display;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return "offscreen (DISPLAY is not set)";
}

/// A desktop session has a runtime folder; without one Qt warns in every child. Returns
/// the folder made for the children, or "" when the caller has one.
std::string ensureRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') {
        return {};
    }
    char folder[] = "/tmp/app_bench-XXXXXX"; // mode 0700
    if (mkdtemp(folder) == nullptr) {
        return {};
    }
    setenv("XDG_RUNTIME_DIR", folder, 1);
    return folder;
}

// --- Reporting ------------------------------------------------------------------------------

struct ExampleFigures {
    int slowest = 0;
    int largest = 0;
    std::vector<double> seconds;
};

ExampleFigures exampleFigures(const CaseRuns& examples) {
    ExampleFigures figures;
    const auto list = qn::Examples();
    for (std::size_t i = 0; i < list.size(); ++i) {
        figures.seconds.push_back(examples.number("example" + std::to_string(i)));
        if (list[i].json.size() > list[std::size_t(figures.largest)].json.size()) {
            figures.largest = int(i);
        }
        if (figures.seconds.back() > figures.seconds[std::size_t(figures.slowest)]) {
            figures.slowest = int(i);
        }
    }
    return figures;
}

void printStart(const CaseRuns& start, const CaseRuns& examples) {
    std::printf("## Start (median ms; exposed, start-up step and painted: since main() began)\n\n");
    std::printf("| case | process, fork to exit | fork to painted | fork to main() | window "
                "exposed | start-up step done | window painted | peak RSS MB |\n");
    std::printf("|---|--:|--:|--:|--:|--:|--:|--:|\n");
    const auto row = [](const char* name, const CaseRuns& c) {
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", name, ms(c.seconds()).c_str(),
                    ms(c.number("fork_to_shown")).c_str(), ms(c.number("main")).c_str(),
                    ms(c.number("exposed")).c_str(), ms(c.number("startup")).c_str(),
                    ms(c.number("shown")).c_str(), mb(c.peakRss()).c_str());
    };
    row("no document (New1.json)", start);
    row("then the ten examples opened", examples);
    std::printf("\n");
}

void printExamples(const ExampleFigures& figures) {
    std::printf("## Opening an example: OpenExample until the window has painted (median ms)\n\n");
    std::printf("| # | example | KB | ms |\n|--:|---|--:|--:|\n");
    const auto list = qn::Examples();
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::printf("| %zu | %.*s | %s | %s |\n", i + 1, int(list[i].caption.size()),
                    list[i].caption.data(), fixed(double(list[i].json.size()) / 1e3, 1).c_str(),
                    ms(figures.seconds[i]).c_str());
    }
    std::printf("\n");
}

void printDocuments(const std::vector<Document>& docs) {
    std::printf("## A large document on the command line, until its tree shows (median ms)\n\n");
    std::printf("In the process: since main() began. The start-up step opens the document.\n\n");
    std::printf("| document | MB | process, fork to exit | fork to painted | fork to main() | "
                "start-up step done | window painted | peak RSS MB | RapidJSON parse, fresh "
                "process | ratio |\n");
    std::printf("|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n");
    for (const Document& d : docs) {
        const double app = d.app.seconds();
        const double parse = d.rapidJson.number("parse");
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", d.name.c_str(),
                    mb(d.size).c_str(), ms(app).c_str(), ms(d.app.number("fork_to_shown")).c_str(),
                    ms(d.app.number("main")).c_str(), ms(d.app.number("startup")).c_str(),
                    ms(d.app.number("shown")).c_str(), mb(d.app.peakRss()).c_str(),
                    ms(parse).c_str(), fixed(app / parse, 2).c_str());
    }
    std::printf("\n");
}

void printGoals(const CaseRuns& start, const ExampleFigures& examples,
                const std::vector<Document>& docs) {
    std::printf("## Goals\n\n| goal | measured | |\n|---|---|---|\n");
    const double startSeconds = start.seconds();
    std::printf("| start to a shown window, no document, < 300 ms | %s ms | %s |\n",
                ms(startSeconds).c_str(), verdict(startSeconds < 0.3));
    const double slowest = examples.seconds[std::size_t(examples.slowest)];
    std::printf("| opening an example < 100 ms | slowest: example %d, %s ms; largest: example "
                "%d, %s ms | %s |\n",
                examples.slowest + 1, ms(slowest).c_str(), examples.largest + 1,
                ms(examples.seconds[std::size_t(examples.largest)]).c_str(),
                verdict(slowest < 0.1));
    for (const Document& d : docs) {
        const double ratio = d.app.seconds() / d.rapidJson.number("parse");
        std::printf("| %s on the command line <= 3x RapidJSON's parse, fresh processes | "
                    "%sx (%s vs %s ms) | %s |\n",
                    d.name.c_str(), fixed(ratio, 2).c_str(), ms(d.app.seconds()).c_str(),
                    ms(d.rapidJson.number("parse")).c_str(), verdict(ratio <= 3));
    }
    std::printf("\n");
}

// --- The parent -----------------------------------------------------------------------------

std::string selfPath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

int runParent(int argc, char** argv) {
    const auto [samples, files] = parseSamplesAndFiles(argc, argv);
    const std::string platform = choosePlatform();
    const std::string runtimeFolder = ensureRuntimeFolder();
    const std::string self = selfPath();
    const std::string documentBench =
        (std::filesystem::path(self).parent_path() / "document_bench").string();
    if (!files.empty() && access(documentBench.c_str(), X_OK) != 0) {
        throw std::runtime_error(documentBench + " is missing: build the target document_bench");
    }
    std::vector<Document> docs;
    for (const std::string& path : files) {
        Document d;
        d.path = path;
        d.name = baseName(path);
        d.size = double(std::filesystem::file_size(path));
        warmPageCache(path);
        docs.push_back(std::move(d));
    }
    CaseRuns start;
    CaseRuns examples;
    // The cases take turns within a sample, so that a change in the machine's load falls
    // on all of them.
    for (int s = 0; s < samples; ++s) {
        std::fprintf(stderr, "sample %d of %d\n", s + 1, samples);
        start.runs.push_back(runProcess(self, {"--child", "start"}));
        examples.runs.push_back(runProcess(self, {"--child", "examples"}));
        for (Document& d : docs) {
            if (!d.error.empty()) {
                continue;
            }
            try {
                d.rapidJson.runs.push_back(runProcess(documentBench, {"--cold-rapidjson", d.path}));
                d.app.runs.push_back(runProcess(self, {"--child", "open", d.path}));
            } catch (const std::exception& e) {
                d.error = e.what();
            }
        }
    }
    std::printf("# The program in fresh processes (app_bench, %s)\n\n", nowStamp().c_str());
    printMachineFacts();
    std::printf("- Qt platform: %s; the children report \"%s\"\n", platform.c_str(),
                start.text("platform").c_str());
    std::printf("- every figure is the median of %d processes\n\n", samples);
    const ExampleFigures exampleTimes = exampleFigures(examples);
    printStart(start, examples);
    printExamples(exampleTimes);
    const std::size_t failures = std::erase_if(docs, [](const Document& d) {
        if (!d.error.empty()) {
            std::printf("**%s failed: %s**\n\n", d.name.c_str(), d.error.c_str());
        }
        return !d.error.empty();
    });
    if (!docs.empty()) {
        printDocuments(docs);
    }
    printGoals(start, exampleTimes, docs);
    if (!runtimeFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(runtimeFolder, ignored);
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const Clock::time_point mainStart = Clock::now();
    try {
        if (argc >= 3 && std::string_view(argv[1]) == "--child") {
            const std::string_view mode = argv[2];
            if ((mode == "start" || mode == "examples") && argc == 3) {
                return runChild(mainStart, mode, {});
            }
            if (mode == "open" && argc == 4) {
                return runChild(mainStart, mode, argv[3]);
            }
            std::fprintf(stderr, "usage: app_bench --child start | examples | open FILE\n");
            return 2;
        }
        return runParent(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "app_bench: %s\n", e.what());
        return 1;
    }
}
