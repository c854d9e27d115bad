// SPDX-License-Identifier: GPL-3.0-or-later
// Times node commands of the document view on large documents: each document is loaded
// once with LoadFile (default settings), then every command of kCommands runs once per
// sample, in turn; the table shows the best sample of each. Prints markdown tables.
//
// Usage: commands_bench [--samples N] FILE...
//
// A command is one function that prepares the view (untimed) and returns the seconds of
// the part the user waits for. To add one, write such a function and list it in
// kCommands; a command that changes the document calls Document::Reload() in its
// untimed part, so that the commands after it see the document as loaded.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "diagnostics/Log.h"
#include "editor/FormJsonEditor.h"
#include "editor/NodeFind.h"
#include "editor/NodePaths.h"
#include "editor/NodeReplace.h"
#include "platform/RecordingPorts.h"
#include "settings/Settings.h"

namespace {

using namespace qn::bench; // NOLINT(google-build-using-namespace)

/// One loaded document in a view on the recording ports, with default settings.
class Document {
public:
    explicit Document(std::string path) : m_path(std::move(path)) { Reload(); }

    /// Loads the file again into a new view; throws when it does not load cleanly.
    void Reload() {
        m_view.reset();
        m_ports = std::make_unique<qn::RecordingEditorPorts>();
        m_view = std::make_unique<qn::TfrmJsonEditor>(m_ports->Ports(), m_settings);
        if (m_view->LoadFile(m_path) != 0 || !m_ports->dialogs.shown.empty() ||
            m_view->tree.TotalCount() == 0) {
            throw std::runtime_error("LoadFile failed for " + m_path);
        }
    }

    qn::TfrmJsonEditor& view() { return *m_view; }
    qn::RecordingEditorPorts& ports() { return *m_ports; }

    /// Puts `controls` into the filter panel and copies them into the filter record, as
    /// a change of a filter control does. The timer that change starts is stopped: the
    /// commands apply the filter themselves, and an undo would otherwise run the pending
    /// pass first.
    void SetFilterControls(const qn::TFilterControls& controls) {
        m_ports->filterPanel.controls = controls;
        m_view->UpdateFilterFromControls();
        m_view->tmrUpdateFilter->Stop();
    }

private:
    std::string m_path;
    qn::TAppSettings m_settings; // defaults, no settings file
    std::unique_ptr<qn::RecordingEditorPorts> m_ports;
    std::unique_ptr<qn::TfrmJsonEditor> m_view;
};

/// One timed run: its seconds and a short note on what it did.
struct Run {
    double seconds = kNever;
    std::string note;
};

// --- the commands -------------------------------------------------------------------------

constexpr std::string_view kFilterText = "id";

/// A filter pass of the timer's handler: expands every node and hides the rejected ones.
Run filterPass(Document& doc) {
    doc.SetFilterControls({.edFilter = std::string(kFilterText)});
    Run run;
    run.seconds = timed([&] { doc.view().ApplyFilter(); });
    const qn::TTreeControl& tree = doc.view().tree;
    run.note = std::to_string(tree.TotalCount() - tree.HiddenCount()) + " of " +
               std::to_string(tree.TotalCount()) + " nodes shown";
    return run;
}

/// Clearing an applied filter: the pass that shows every node again.
Run filterClear(Document& doc) {
    doc.SetFilterControls({.edFilter = std::string(kFilterText)});
    doc.view().ApplyFilter();
    doc.SetFilterControls({});
    Run run;
    run.seconds = timed([&] { doc.view().ApplyFilter(); });
    run.note = std::to_string(doc.view().tree.HiddenCount()) + " nodes hidden after";
    return run;
}

/// The statistics report of the root node.
Run rootStatistics(Document& doc) {
    qn::TfrmJsonEditor& view = doc.view();
    std::string report;
    Run run;
    run.seconds = timed([&] { report = view.GetNodeStatisticsText(view.tree.GetFirst()); });
    // The number after the 26 characters of "total nodes:" and its blanks.
    const std::size_t total = report.find("total nodes:") + 26;
    run.note = report.substr(total, report.find('\n', total) - total) + " nodes counted";
    return run;
}

/// Go to path, as Enter in the go-to box runs it, on the path of `target`.
Run goTo(Document& doc, qn::TNode target) {
    qn::TfrmJsonEditor& view = doc.view();
    const std::string path = qn::NodePathText(view.tree, target, 0);
    std::string error = "not run";
    Run run;
    run.seconds = timed([&] { error = view.GoToPath(path); });
    if (!error.empty() || view.tree.FocusedNode() != target) {
        throw std::runtime_error("Go to path missed " + path + ": " + error);
    }
    run.note = std::to_string(view.tree.Level(target) + 1) + " steps";
    return run;
}

/// The node with the most children, and their number.
std::pair<qn::TNode, int> widestNode(const qn::TTreeControl& tree) {
    std::pair<qn::TNode, int> widest{tree.GetFirst(), 0};
    for (qn::TNode n = tree.GetFirst(); n != qn::kNoNode; n = tree.GetNext(n)) {
        const qn::TNode last = tree.LastChild(n);
        if (last != qn::kNoNode && tree.Index(last) + 1 > widest.second) {
            widest = {n, tree.Index(last) + 1};
        }
    }
    return widest;
}

/// The deepest node of `top`'s subtree, the last of them in document order.
qn::TNode deepestNode(const qn::TTreeControl& tree, qn::TNode top) {
    qn::TNode deepest = top;
    const qn::TNode end = tree.GetNextSkippingChildren(top);
    for (qn::TNode n = top; n != end; n = tree.GetNext(n)) {
        if (tree.Level(n) >= tree.Level(deepest)) {
            deepest = n;
        }
    }
    return deepest;
}

/// Go to the deepest node of the last item of the longest array: near the end of the
/// document, and its index step is the last of the longest list of siblings.
Run goToDeepAtEnd(Document& doc) {
    const qn::TTreeControl& tree = doc.view().tree;
    const auto [widest, items] = widestNode(tree);
    Run run = goTo(doc, deepestNode(tree, tree.LastChild(widest)));
    run.note += ", in item " + std::to_string(items - 1) + " of " + std::to_string(items);
    return run;
}

/// Go to the deepest node of the middle item of the longest array: the index step walks
/// half of the longest list of siblings there is.
Run goToDeepInTheMiddle(Document& doc) {
    const qn::TTreeControl& tree = doc.view().tree;
    const auto [widest, items] = widestNode(tree);
    qn::TNode middle = tree.FirstChild(widest);
    for (int i = 0; i < items / 2; ++i) {
        middle = tree.NextSibling(middle);
    }
    Run run = goTo(doc, deepestNode(tree, middle));
    run.note += ", in item " + std::to_string(items / 2) + " of " + std::to_string(items);
    return run;
}

/// A find that has to cross the document: the text of the last string value of at least
/// 16 bytes, without case, in names and values, so that every name and string is compared.
qn::TFindOptions findAcrossOptions(const qn::TTreeControl& tree) {
    for (qn::TNode n = qn::LastInDocument(tree); n != qn::kNoNode;
         n = qn::PreviousInDocument(tree, n)) {
        const qn::TNodeView data = tree.Data(n);
        if (data.jsonType == qn::JsonType::String && data.stringValue.size() >= 16) {
            return {.text = data.stringValue.str()};
        }
    }
    throw std::runtime_error("the document has no string value of 16 bytes");
}

/// The place of `node` in document order, from 1.
long documentPosition(const qn::TTreeControl& tree, qn::TNode node) {
    long position = 1;
    for (qn::TNode n = tree.GetFirst(); n != node && n != qn::kNoNode; n = tree.GetNext(n)) {
        ++position;
    }
    return position;
}

/// "Find next" from the top to the first match of a text near the end.
Run findNextAcross(Document& doc) {
    const qn::TTreeControl& tree = doc.view().tree;
    const qn::TNodeMatcher matcher(findAcrossOptions(tree));
    qn::TFindResult found;
    Run run;
    run.seconds = timed([&] { found = qn::FindNode(tree, matcher, qn::kNoNode, true); });
    run.note = "found node " + std::to_string(documentPosition(tree, found.node)) + " of " +
               std::to_string(tree.TotalCount());
    return run;
}

/// Counting the matches of "id" in names and values in the find bar's pieces of 8192
/// nodes; the note gives the longest piece, which is what a keystroke could wait for.
Run findCount(Document& doc) {
    const qn::TTreeControl& tree = doc.view().tree;
    const qn::TNodeMatcher matcher({.text = std::string(kFilterText)});
    qn::TFindCounter counter;
    double longest = 0;
    Run run;
    run.seconds = timed([&] {
        counter.Start(tree, qn::kNoNode);
        bool done = false;
        while (!done) {
            const double piece = timed([&] { done = counter.Continue(tree, matcher, 8192); });
            longest = std::max(longest, piece);
        }
    });
    run.note = std::to_string(counter.Count()) + " matches, longest piece " + ms(longest) + " ms";
    return run;
}

/// The child of the root node with the largest subtree.
qn::TNode largestRootMember(const qn::TTreeControl& tree) {
    qn::TNode largest = qn::kNoNode;
    int largestCount = -1;
    for (qn::TNode c = tree.FirstChild(tree.GetFirst()); c != qn::kNoNode;
         c = tree.NextSibling(c)) {
        int count = 0;
        const qn::TNode end = tree.GetNextSkippingChildren(c);
        for (qn::TNode n = c; n != end; n = tree.GetNext(n)) {
            ++count;
        }
        if (count > largestCount) {
            largest = c;
            largestCount = count;
        }
    }
    return largest;
}

/// Undo of "Delete node" on the root's largest member (nearly the whole document), with
/// the rows the view then asks for; the delete and the redo are in the note. The document
/// is as loaded afterwards. With `filtered`, under the filter "id", which an undo passes
/// again over the tree.
Run undoLargestDelete(Document& doc, bool filtered) {
    qn::TfrmJsonEditor& view = doc.view();
    if (filtered) {
        doc.SetFilterControls({.edFilter = std::string(kFilterText)});
        view.ApplyFilter();
    }
    qn::TTreeControl& tree = view.tree;
    const int nodes = tree.TotalCount();
    tree.ClearSelection();
    tree.SetSelected(largestRootMember(tree), true);
    const double remove = timed([&] {
        view.miDeleteNodeClick();
        (void)tree.VisibleRows();
    });
    const int gone = nodes - tree.TotalCount();
    const double held = double(view.Document().HistoryBytes());
    Run run;
    run.seconds = timed([&] {
        view.miUndoClick();
        (void)tree.VisibleRows();
    });
    const double redo = timed([&] {
        view.miRedoClick();
        (void)tree.VisibleRows();
    });
    view.miUndoClick();
    if (tree.TotalCount() != nodes || !doc.ports().dialogs.shown.empty()) {
        throw std::runtime_error("undoing the delete did not give the document back");
    }
    if (filtered) {
        doc.SetFilterControls({});
        view.ApplyFilter();
    }
    run.note = std::to_string(gone) + " nodes back; delete " + ms(remove) + " ms, redo " +
               ms(redo) + " ms; history " + mb(held) + " MB after the delete, " +
               mb(double(view.Document().HistoryBytes())) + " after the undo";
    return run;
}

Run undoDelete(Document& doc) {
    return undoLargestDelete(doc, false);
}
Run undoDeleteFiltered(Document& doc) {
    return undoLargestDelete(doc, true);
}

/// "Replace all" of "http" by "HTTP" in values (match case): every link of the document.
/// The document is loaded again afterwards, untimed.
Run replaceAllLinks(Document& doc) {
    qn::TReplaceResult result;
    Run run;
    run.seconds = timed([&] {
        const qn::TNodeMatcher matcher(
            {.text = "http", .matchCase = true, .in = qn::TFindIn::Values});
        result = doc.view().ReplaceAll(matcher, "HTTP");
    });
    run.note = qn::ReplaceStatusText(result.counts);
    doc.Reload();
    return run;
}

struct Command {
    const char* name;
    const char* what;
    double goalSeconds;
    Run (*run)(Document&);
};

const Command kCommands[] = {
    {"filter pass", "`ApplyFilter`, text \"id\", every node expanded", 1.0, filterPass},
    {"filter clearing", "`ApplyFilter` after the controls are back to inactive", 0.5, filterClear},
    {"statistics", "`GetNodeStatisticsText` of the root node", 0.3, rootStatistics},
    {"go to a deep node at the end",
     "`GoToPath`: the deepest node of the last item of the longest array, by its path", 0.1,
     goToDeepAtEnd},
    {"go to a deep node in the middle", "`GoToPath`: the same in the middle item", 0.1,
     goToDeepInTheMiddle},
    {"find next across",
     "`FindNode` from the top to the last string of 16+ bytes (its text, no case)", 0.1,
     findNextAcross},
    {"find count", "`TFindCounter` over every node, \"id\", 8192 nodes a piece", 0.2, findCount},
    {"undo delete node", "`miUndoClick` after `miDeleteNodeClick` on the root's largest member",
     0.5, undoDelete},
    {"undo delete node, filtered", "the same under the filter \"id\"", 0.5, undoDeleteFiltered},
    {"replace all", "`ReplaceAll` of \"http\" by \"HTTP\" in values, match case, one step", 2.0,
     replaceAllLinks},
};

// --- commands on generated arrays ----------------------------------------------------------

/// A view holding `[{"id":0,"v":"item"}, ...]` with `items` items, built from text.
class ArrayDocument {
public:
    explicit ArrayDocument(int items) : ArrayDocument(items, false) {}
    /// With `strings`, the items are strings instead: `["item 0", ...]`; with `members`
    /// the root is an object instead: `{"k0":0, ...}`.
    ArrayDocument(int items, bool strings, bool members = false) {
        std::string text = members ? "{" : "[";
        for (int i = 0; i < items; ++i) {
            text += i == 0 ? "" : ",";
            text += members ? "\"k" : strings ? "\"item " : "{\"id\":";
            text += std::to_string(i);
            text += members ? "\":0" : strings ? "\"" : ",\"v\":\"item\"}";
        }
        text += members ? '}' : ']';
        m_view = std::make_unique<qn::TfrmJsonEditor>(m_ports.Ports(), m_settings);
        m_view->SetJsonText(text);
    }
    qn::TfrmJsonEditor& view() { return *m_view; }
    qn::RecordingEditorPorts& ports() { return m_ports; }
    /// Selects the item at `index` of the root array.
    void SelectItem(int index) {
        qn::TNode n = m_view->tree.FirstChild(m_view->tree.GetFirst());
        for (int i = 0; i < index; ++i) {
            n = m_view->tree.NextSibling(n);
        }
        m_view->tree.ClearSelection();
        m_view->tree.SetSelected(n, true);
    }
    [[nodiscard]] int Items() { return m_view->tree.ChildCount(m_view->tree.GetFirst()); }

private:
    qn::RecordingEditorPorts m_ports;
    qn::TAppSettings m_settings;
    std::unique_ptr<qn::TfrmJsonEditor> m_view;
};

constexpr int kDeleteArrayItems = 1000000;
constexpr int kCloneArrayItems = 100000;
constexpr int kCloneCopies = 1000;

/// "Delete all siblings", "before node" or "after node", on the middle item.
Run deleteSiblings(bool before) {
    ArrayDocument doc(kDeleteArrayItems);
    doc.SelectItem(kDeleteArrayItems / 2);
    Run run;
    run.seconds = timed([&] {
        before ? doc.view().miDeleteAllSiblingsBeforeNodeClick()
               : doc.view().miDeleteAllSiblingsAfterNodeClick();
    });
    run.note = std::to_string(doc.Items()) + " items left";
    return run;
}

Run deleteSiblingsBefore() {
    return deleteSiblings(true);
}
Run deleteSiblingsAfter() {
    return deleteSiblings(false);
}

/// "Clone node N times" with the count 1000 on the middle item.
Run cloneItem() {
    ArrayDocument doc(kCloneArrayItems);
    doc.SelectItem(kCloneArrayItems / 2);
    doc.ports().editorDialogs.cloneCountAnswers = {std::to_string(kCloneCopies)};
    Run run;
    run.seconds = timed([&] { doc.view().miCloneNodeNTimesClick(); });
    run.note = std::to_string(doc.Items()) + " items after";
    return run;
}

constexpr int kUndoCloneCopies = 1000000;
constexpr int kTextPageItems = 300000;

/// Times the undo of the last step and the redo after it, with the rows the view asks for;
/// the note tells what the step did, its own time and the redo's.
Run undoAndRedo(ArrayDocument& doc, double stepSeconds, const std::string& what) {
    qn::TfrmJsonEditor& view = doc.view();
    const double held = double(view.Document().HistoryBytes());
    Run run;
    run.seconds = timed([&] {
        view.miUndoClick();
        (void)view.tree.VisibleRows();
    });
    const int itemsUndone = doc.Items();
    const double redo = timed([&] {
        view.miRedoClick();
        (void)view.tree.VisibleRows();
    });
    if (!doc.ports().dialogs.shown.empty()) {
        throw std::runtime_error(what + ": " + doc.ports().dialogs.shown.front().text);
    }
    run.note = what + ", " + std::to_string(itemsUndone) + " items after the undo; step " +
               ms(stepSeconds) + " ms, redo " + ms(redo) + " ms; history " + mb(held) +
               " MB before the undo";
    return run;
}

/// Undo of "Delete all siblings after node" on the first item of a 1,000,000-item array.
Run undoDeleteSiblings() {
    ArrayDocument doc(kDeleteArrayItems);
    doc.SelectItem(0);
    const double step = timed([&] { doc.view().miDeleteAllSiblingsAfterNodeClick(); });
    return undoAndRedo(doc, step, std::to_string(kDeleteArrayItems - 1) + " siblings");
}

/// Undo of "Clone node N times" with 1,000,000 copies of an item of three nodes.
Run undoClone() {
    ArrayDocument doc(10);
    doc.SelectItem(0);
    doc.ports().editorDialogs.cloneCountAnswers = {std::to_string(kUndoCloneCopies)};
    doc.ports().dialogs.answers = {qn::TMsgDlgBtn::mbYes}; // "Create 1000000 copies?"
    const double step = timed([&] { doc.view().miCloneNodeNTimesClick(); });
    doc.ports().dialogs.shown.clear();
    return undoAndRedo(doc, step, std::to_string(kUndoCloneCopies) + " copies");
}

/// Undo of an edit on the Text page once the Tree page has taken it: the old tree comes
/// back whole. The document's text is a little under the Text page's 10 MiB.
Run undoTextPageEdit() {
    ArrayDocument doc(kTextPageItems);
    qn::TfrmJsonEditor& view = doc.view();
    qn::RecordingEditorPorts& ports = doc.ports();
    ports.pages.page = qn::TEditorPage::tsText;
    view.pageControlChange();
    std::string text = ports.textView.text;
    const std::size_t size = text.size();
    text.replace(text.find("item"), 4, "edit");
    ports.textView.TypeText(text);
    ports.pages.page = qn::TEditorPage::tsTree;
    const double step = timed([&] { view.pageControlChange(); });
    if (!view.CanUndo()) {
        throw std::runtime_error("the Text page's edit made no step");
    }
    return undoAndRedo(doc, step, mb(double(size)) + " MB of text");
}

constexpr int kReplaceArrayItems = 1000000;

/// "Replace all" of "item" by "entry" in every string of a 1,000,000-string array; with
/// `undo`, the undo of that step is timed instead.
Run replaceAllStrings(bool undo) {
    ArrayDocument doc(kReplaceArrayItems, true);
    qn::TReplaceResult result;
    const auto replaceAll = [&] {
        const qn::TNodeMatcher matcher({.text = "item", .in = qn::TFindIn::Values});
        result = doc.view().ReplaceAll(matcher, "entry");
    };
    Run run;
    if (undo) {
        replaceAll();
        run.seconds = timed([&] { doc.view().miUndoClick(); });
        run.note = doc.view().Document().CanRedo() ? "undone" : "not undone";
    } else {
        run.seconds = timed(replaceAll);
        run.note = qn::ReplaceStatusText(result.counts);
    }
    return run;
}

/// "Replace all" in the names of a 1,000,000-member object: each new name is looked up
/// among its siblings.
Run renameAllMembers() {
    ArrayDocument doc(kReplaceArrayItems, false, true);
    qn::TReplaceResult result;
    Run run;
    run.seconds = timed([&] {
        const qn::TNodeMatcher matcher(
            {.text = R"(^k(\d+))", .in = qn::TFindIn::Names, .regularExpression = true});
        result = doc.view().ReplaceAll(matcher, R"(m\1)");
    });
    run.note = qn::ReplaceStatusText(result.counts);
    return run;
}

Run replaceAllInStrings() {
    return replaceAllStrings(false);
}
Run undoReplaceAllInStrings() {
    return replaceAllStrings(true);
}

struct ArrayCommand {
    const char* name;
    const char* what;
    double goalSeconds;
    Run (*run)();
};

const ArrayCommand kArrayCommands[] = {
    {"delete all siblings before node", "middle item of a 1,000,000-item array of objects", 0.2,
     deleteSiblingsBefore},
    {"delete all siblings after node", "middle item of a 1,000,000-item array of objects", 0.2,
     deleteSiblingsAfter},
    {"clone node N times", "1,000 copies of an item inside a 100,000-item array", 1.0, cloneItem},
    {"undo delete all siblings after node",
     "first item of a 1,000,000-item array: 999,999 siblings back", 0.5, undoDeleteSiblings},
    {"undo clone node N times", "1,000,000 copies of an item of 3 nodes taken out", 0.5, undoClone},
    {"undo Text page edit", "the tree before an edit of a 300,000-item array's text", 0.5,
     undoTextPageEdit},
    {"replace all", "\"item\" by \"entry\" in a 1,000,000-string array, one step", 2.0,
     replaceAllInStrings},
    {"undo replace all", "the step above undone", 0.5, undoReplaceAllInStrings},
    {"replace all in names", "\"k(\\d+)\" by \"m\\1\" in a 1,000,000-member object", 2.0,
     renameAllMembers},
};

std::vector<Run> benchArrayCommands(int samples) {
    std::vector<Run> best(std::size(kArrayCommands));
    for (int s = 0; s < samples; ++s) {
        std::fprintf(stderr, "generated arrays: sample %d of %d\n", s + 1, samples);
        for (std::size_t c = 0; c < std::size(kArrayCommands); ++c) {
            Run run = kArrayCommands[c].run();
            if (run.seconds < best[c].seconds) {
                best[c] = std::move(run);
            }
        }
    }
    return best;
}

// --- running and reporting ------------------------------------------------------------------

struct DocumentResult {
    std::string name;
    double size = 0;
    double load = kNever;
    int nodes = 0;
    std::vector<Run> best; // per command
    std::string error;
};

DocumentResult benchDocument(const std::string& path, int samples) {
    DocumentResult r;
    r.name = baseName(path);
    r.best.resize(std::size(kCommands));
    try {
        r.size = double(readFile(path).size()); // also brings the file into the page cache
        std::fprintf(stderr, "%s (%.1f MB): loading\n", r.name.c_str(), r.size / kMB);
        const Clock::time_point start = Clock::now();
        Document doc(path);
        r.load = secondsSince(start);
        r.nodes = doc.view().tree.TotalCount();
        for (int s = 0; s < samples; ++s) {
            std::fprintf(stderr, "  sample %d of %d\n", s + 1, samples);
            for (std::size_t c = 0; c < std::size(kCommands); ++c) {
                Run run = kCommands[c].run(doc);
                if (run.seconds < r.best[c].seconds) {
                    r.best[c] = std::move(run);
                }
            }
        }
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    return r;
}

/// Prints the report; returns the number of documents whose run failed.
int printReport(const std::vector<DocumentResult>& docs, const std::vector<Run>& arrays,
                int samples) {
    std::printf("# Node commands on large documents (commands_bench, %s)\n\n", nowStamp().c_str());
    printMachineFacts();
    std::printf("- best of %d samples in one process that keeps freed memory; default "
                "settings\n\n",
                samples);
    std::printf("| command | measures |\n|---|---|\n");
    for (const Command& c : kCommands) {
        std::printf("| %s | %s |\n", c.name, c.what);
    }
    std::printf("\n## Results and goals\n\n");
    std::printf("| document | MB | nodes | LoadFile ms | command | ms | goal ms | | what it did "
                "|\n|---|--:|--:|--:|---|--:|--:|---|---|\n");
    for (const DocumentResult& d : docs) {
        for (std::size_t c = 0; c < std::size(kCommands); ++c) {
            const Run& run = d.best[c];
            const double goal = kCommands[c].goalSeconds;
            std::printf("| %s | %s | %d | %s | %s | %s | %s | %s | %s |\n", d.name.c_str(),
                        fixed(d.size / kMB, 1).c_str(), d.nodes, ms(d.load).c_str(),
                        kCommands[c].name, ms(run.seconds).c_str(), ms(goal).c_str(),
                        verdict(run.seconds < goal), run.note.c_str());
        }
    }
    std::printf("\n## Commands on generated arrays\n\n");
    std::printf("Items are objects of two members (`{\"id\":N,\"v\":\"item\"}`), three "
                "nodes each.\n\n");
    std::printf("| command | document | ms | goal ms | | what it did |\n"
                "|---|---|--:|--:|---|---|\n");
    for (std::size_t c = 0; c < std::size(kArrayCommands); ++c) {
        const double goal = kArrayCommands[c].goalSeconds;
        std::printf("| %s | %s | %s | %s | %s | %s |\n", kArrayCommands[c].name,
                    kArrayCommands[c].what, ms(arrays[c].seconds).c_str(), ms(goal).c_str(),
                    verdict(arrays[c].seconds < goal), arrays[c].note.c_str());
    }
    std::printf("\n");
    return printFailures(docs);
}

} // namespace

int main(int argc, char** argv) {
    try {
        const auto [samples, files] = parseSamplesAndFiles(argc, argv);
        if (files.empty()) {
            std::fprintf(stderr, "usage: commands_bench [--samples N] FILE...\n");
            return 2;
        }
        keepFreedMemory();
        const qn::LogSilencer silencer;
        std::vector<DocumentResult> docs;
        for (const std::string& path : files) {
            docs.push_back(benchDocument(path, samples));
        }
        const std::vector<Run> arrays = benchArrayCommands(samples);
        return printReport(docs, arrays, samples) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "commands_bench: %s\n", e.what());
        return 1;
    }
}
