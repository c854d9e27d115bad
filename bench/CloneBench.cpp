// SPDX-License-Identifier: GPL-3.0-or-later
// "Clone node N times" at scale and the memory the process keeps after a cancelled clone
// and after a closed document, through the document view (qn_editor), one process per
// run so that each starts from a fresh heap. Prints "key value" lines.
//
// Usage: clone_bench FILE COUNT [--cancel]   clones the first item of the first array
//                                            COUNT times; with --cancel the user cancels
//                                            at nine tenths of the copies
//        clone_bench FILE --close            opens and closes FILE as a tab does
// Resident bytes are VmRSS; the heap keeps its default trimming.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "BenchSupport.h"
#include "diagnostics/Log.h"
#include "editor/FormJsonEditor.h"
#include "platform/HeapRelease.h"
#include "platform/RecordingPorts.h"
#include "settings/Settings.h"

namespace {

using namespace qn::bench; // NOLINT(google-build-using-namespace)

/// The first item of the first array in document order: a status of a twitter document.
qn::TNode firstItem(const qn::TTreeControl& tree) {
    for (qn::TNode n = tree.GetFirst(); n != qn::kNoNode; n = tree.GetNext(n)) {
        if (tree.Type(n) == qn::JsonType::Array && tree.FirstChild(n) != qn::kNoNode) {
            return tree.FirstChild(n);
        }
    }
    throw std::runtime_error("no array with items");
}

int subtreeNodes(const qn::TTreeControl& tree, qn::TNode node) {
    int count = 0;
    const qn::TNode end = tree.GetNextSkippingChildren(node);
    for (qn::TNode n = node; n != end; n = tree.GetNext(n)) {
        ++count;
    }
    return count;
}

void run(const std::string& path, std::string_view mode, long count) {
    qn::TAppSettings settings;
    auto ports = std::make_unique<qn::RecordingEditorPorts>();
    auto view = std::make_unique<qn::TfrmJsonEditor>(ports->Ports(), settings);
    printValue("rss_start", statusBytes("VmRSS"));
    if (view->LoadFile(path) != 0 || !ports->dialogs.shown.empty()) {
        throw std::runtime_error("LoadFile failed for " + path);
    }
    printValue("nodes", view->tree.TotalCount());
    printValue("rss_loaded", statusBytes("VmRSS"));
    if (mode == "--close") {
        const double destroy = timed([&] {
            view->FormClose();
            view.reset();
        });
        printValue("close_s", destroy);
        printValue("rss_closed", statusBytes("VmRSS"));
        const double release = timed([] { qn::ReleaseFreeHeap(); });
        printValue("release_s", release);
        printValue("rss_released", statusBytes("VmRSS"));
        return;
    }
    const qn::TNode item = firstItem(view->tree);
    const int perCopy = subtreeNodes(view->tree, item);
    printValue("nodes_per_copy", perCopy);
    view->tree.ClearSelection();
    view->tree.SetSelected(item, true);
    ports->editorDialogs.cloneCountAnswers = {std::to_string(count)};
    ports->dialogs.answers = {qn::TMsgDlgBtn::mbYes}; // "Create N copies?"
    if (mode == "--cancel") {
        const double reports = double(count) * perCopy / double(qn::kNodesPerReport);
        ports->progress.cancelAtReport = static_cast<int>(reports * 0.9);
    }
    const double clone = timed([&] { view->miCloneNodeNTimesClick(); });
    printValue("clone_s", clone);
    printValue("nodes_after", view->tree.TotalCount());
    printValue("rss_after", statusBytes("VmRSS"));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: clone_bench FILE COUNT [--cancel] | FILE --close\n");
        return 2;
    }
    const qn::LogSilencer silencer;
    try {
        const std::string second = argv[2];
        if (second == "--close") {
            run(argv[1], second, 0);
        } else {
            run(argv[1], argc > 3 ? argv[3] : "", std::stol(second));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "clone_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
