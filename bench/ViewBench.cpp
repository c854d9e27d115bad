// SPDX-License-Identifier: GPL-3.0-or-later
// Times the document view in Qt (JsonEditorWidget) on large documents, offscreen, in a
// window of 1280 x 800: "Expand / All" and "Collapse all" with the repaint that follows,
// a keystroke in the filter box and the filter pass it starts, scrolling one page at the
// bottom of the expanded tree, filling the text page, and the heap the view holds per
// visible row. Then the same changes once with ranged row notifications (the model's
// default) and once with a model reset after every change. Prints markdown tables.
//
// Usage: view_bench [--samples N] FILE... [--long-line FILE...] [--long-value-only]
//                   [--long-value-bytes=N]
//
// Files after --long-line, and always a generated 10 MiB document on one line, are measured on
// the text page only, reached in two ways (shown cut, then formatted; edited as it is):
// switching to it, a keystroke at the end of the longest line, and the processor time while
// the window sits idle with the caret there.
//
// Then a generated document with a string value of 10 MiB on one line (or N bytes): the
// in-place editor opened on it with F2, a keystroke at its start and at its end, and the
// commit. --long-value-only measures this alone.
//
// Every time is the median of the samples. A change is timed up to the moment the user
// sees it: the call, then the event loop's pending work (Qt's delayed layout) and a paint
// of the tree's viewport.

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <Qsci/qsciscintillabase.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "HeapProbe.h"
#include "diagnostics/Log.h"
#include "editor/LongLines.h"
#include "gui/FilterPanel.h"
#include "gui/JsonEditorWidget.h"
#include "gui/JsonTreeView.h"
#include "gui/ScintillaTextView.h"
#include "gui/TreeRowModel.h"
#include "platform/RecordingPorts.h"
#include "settings/Settings.h"

namespace {

using namespace qn::bench; // NOLINT(google-build-using-namespace)

double megabytes(std::size_t bytes) {
    return double(bytes) / kMB;
}

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;

/// One document in a shown JsonEditorWidget with default settings.
class View {
public:
    explicit View(const std::string& path)
        : m_widget(std::make_unique<qn::JsonEditorWidget>(m_settings, m_dialogs, m_messages)) {
        m_widget->resize(kWindowWidth, kWindowHeight);
        m_widget->show();
        if (!QTest::qWaitForWindowExposed(m_widget.get())) {
            throw std::runtime_error("the window was not exposed");
        }
        if (editor().LoadFile(path) != 0 || !m_messages.shown.empty() ||
            editor().tree.TotalCount() == 0) {
            throw std::runtime_error("LoadFile failed for " + path);
        }
        Settle();
    }

    qn::JsonEditorWidget& widget() { return *m_widget; }
    qn::TfrmJsonEditor& editor() { return m_widget->Editor(); }
    qn::JsonTreeView& tree() { return m_widget->Tree(); }
    qn::TreeRowModel& model() { return m_widget->Tree().RowModel(); }
    [[nodiscard]] int Rows() { return model().rowCount(); }

    /// What follows a change before the user sees it: the event loop's pending work
    /// (the view's delayed layout among it), then a paint of the tree.
    void Settle() {
        QCoreApplication::processEvents();
        tree().viewport()->repaint();
    }
    /// "Expand / All" with no node selected, and the repaint.
    double ExpandAll() {
        editor().tree.ClearSelection();
        return timed([&] {
            editor().miExpandAllClick();
            Settle();
        });
    }
    /// "Collapse all" with no node selected, and the repaint.
    double CollapseAll() {
        editor().tree.ClearSelection();
        return timed([&] {
            editor().miCollapseAllClick();
            Settle();
        });
    }
    /// Expands or collapses one node through the tree control, as a click on its sign
    /// does, and repaints.
    double SetExpanded(qn::TNode node, bool expanded) {
        return timed([&] {
            editor().tree.SetExpanded(node, expanded);
            Settle();
        });
    }

private:
    qn::TAppSettings m_settings; // defaults, no settings file
    qn::RecordingEditorDialogs m_dialogs;
    qn::RecordingDialogs m_messages; // a failure must not open a modal box
    std::unique_ptr<qn::JsonEditorWidget> m_widget;
};

/// The middle child of the node with the most children: an item in the middle of the
/// document's largest array or object, with its subtree.
qn::TNode middleItem(qn::TTreeControl& tree) {
    qn::TNode widest = tree.GetFirst();
    int most = 0;
    for (qn::TNode n = tree.GetFirst(); n != qn::kNoNode; n = tree.GetNext(n)) {
        const int count = tree.ChildCount(n);
        if (count > most) {
            most = count;
            widest = n;
        }
    }
    qn::TNode item = tree.FirstChild(widest);
    for (int i = 0; i < most / 2; ++i) {
        item = tree.NextSibling(item);
    }
    return item;
}

/// Nodes below `node`, which show when it and all its descendants are expanded.
int descendants(qn::TTreeControl& tree, qn::TNode node) {
    int count = 0;
    const qn::TNode end = tree.GetNextSkippingChildren(node);
    for (qn::TNode n = tree.GetNext(node); n != end; n = tree.GetNext(n)) {
        ++count;
    }
    return count;
}

/// A formatted text of `view`'s document cut at the last line end that keeps it within
/// the text view's limit (10 MiB).
std::string textPageText(View& view) {
    std::string text = view.editor().GetNodeJsonText(view.editor().tree.GetFirst());
    if (text.size() > qn::kTextViewMaxLength) {
        text.resize(text.rfind('\n', qn::kTextViewMaxLength - 1) + 1);
    }
    return text;
}

// --- one document --------------------------------------------------------------------------

/// The seconds of every sample of one measure.
using Samples = std::vector<double>;

/// One node in the middle of the expanded tree, as when the user clicks its sign.
struct ItemSamples {
    Samples collapseItem;
    Samples expandItem;
};

struct DocumentResult {
    std::string name;
    double size = 0;
    int nodes = 0;
    double load = kNever;
    // Rows and heap: collapsed, expanded and laid out, collapsed again.
    int rowsCollapsed = 0;
    int rowsExpanded = 0;
    std::size_t heapCollapsed = 0;
    std::size_t heapExpanded = 0;
    std::size_t heapCollapsedAgain = 0;
    std::size_t coreRowsBytes = 0; // the tree control's row list, its capacity
    double firstExpand = kNever;
    // The timed measures.
    Samples expandAll;
    Samples collapseAll;
    Samples keystroke;
    Samples filterPass;
    Samples filterClear;
    int rowsFiltered = 0;
    Samples scrollPage;
    int scrollValue = 0;
    int pageStep = 0;
    Samples setText;
    Samples getText;
    std::size_t textBytes = 0;
    int textLines = 0;
    int itemRows = 0;
    ItemSamples item;
    std::string error;
};

/// Heap per visible row: collapsed, then expanded and painted, then collapsed again.
/// Runs first, on the freshly loaded view, so that no row list has grown before.
void measureRowMemory(View& view, DocumentResult& r) {
    view.CollapseAll();
    r.rowsCollapsed = view.Rows();
    r.heapCollapsed = heapNow().bytes;
    r.firstExpand = view.ExpandAll();
    r.rowsExpanded = view.Rows();
    r.heapExpanded = heapNow().bytes;
    r.coreRowsBytes = view.editor().tree.VisibleRows().capacity() * sizeof(qn::TTreeRow);
    view.CollapseAll();
    r.heapCollapsedAgain = heapNow().bytes;
}

/// One sample of the measures under the model's default notifications; leaves the tree
/// fully collapsed.
void sampleView(View& view, const std::string& text, DocumentResult& r) {
    // Expand all, then one page up from the bottom of the expanded tree.
    r.expandAll.push_back(view.ExpandAll());
    QScrollBar& bar = *view.tree().verticalScrollBar();
    view.tree().scrollToBottom();
    view.Settle();
    r.scrollValue = bar.value();
    r.pageStep = bar.pageStep();
    r.scrollPage.push_back(timed([&] {
        bar.setValue(bar.value() - bar.pageStep());
        view.tree().viewport()->repaint();
    }));
    r.collapseAll.push_back(view.CollapseAll());

    // A keystroke in the filter box returns at once; the pass runs on the filter timer,
    // called here directly.
    QLineEdit& edit = *view.widget().Filter().FilterEdit();
    r.keystroke.push_back(timed([&] { QTest::keyClick(&edit, 'a'); }));
    r.filterPass.push_back(timed([&] {
        view.editor().tmrUpdateFilterTimer();
        view.Settle();
    }));
    r.rowsFiltered = view.Rows();
    edit.clear();
    r.filterClear.push_back(timed([&] {
        view.editor().tmrUpdateFilterTimer();
        view.Settle();
    }));
    view.CollapseAll(); // the filter pass expanded every node

    // The text page.
    r.setText.push_back(timed([&] { view.editor().SetTextViewText(text); }));
    std::string back;
    r.getText.push_back(timed([&] { back = view.widget().Text().GetText(); }));
    if (back != text) {
        throw std::runtime_error("the text page gave back another text");
    }
}

/// One sample of collapsing and expanding `item` in the fully expanded tree.
void sampleItem(View& view, qn::TNode item, ItemSamples& s) {
    view.ExpandAll();
    // The item at the top of the window, as when the user clicks its sign.
    view.tree().scrollTo(view.model().IndexOf(item, 0), QAbstractItemView::PositionAtTop);
    view.Settle();
    s.collapseItem.push_back(view.SetExpanded(item, false));
    s.expandItem.push_back(view.SetExpanded(item, true));
    view.CollapseAll();
}

DocumentResult benchDocument(const std::string& path, int samples) {
    DocumentResult r;
    r.name = baseName(path);
    try {
        r.size = double(readFile(path).size()); // also brings the file into the page cache
        std::fprintf(stderr, "%s (%.1f MB): loading\n", r.name.c_str(), r.size / kMB);
        std::unique_ptr<View> view;
        r.load = timed([&] { view = std::make_unique<View>(path); });
        r.nodes = view->editor().tree.TotalCount();
        measureRowMemory(*view, r);
        const std::string text = textPageText(*view);
        r.textBytes = text.size();
        r.textLines = int(std::count(text.begin(), text.end(), '\n'));
        const qn::TNode item = middleItem(view->editor().tree);
        r.itemRows = descendants(view->editor().tree, item);
        for (int s = 0; s < samples; ++s) {
            std::fprintf(stderr, "  sample %d of %d\n", s + 1, samples);
            sampleView(*view, text, r);
            sampleItem(*view, item, r.item);
        }
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    return r;
}

// --- a long line on the text page -----------------------------------------------------------

/// How a sample reaches the editable long line: the text page shows the text cut, and the
/// user formats it; or the user chose to edit long lines as they are before the switch.
enum class LongLineWay { formatted, asItIs };

struct LongLineResult {
    std::string name;
    LongLineWay way = LongLineWay::formatted;
    double size = 0;
    long longestLine = 0; // characters, in the editable text
    Samples switchToText;
    Samples format; // the "Format the text" button, events, repaint
    Samples caretToEnd;
    Samples keystroke;
    Samples idleCpu; // processor seconds per second of the idle event loop
    bool focused = false;
    std::string error;
};

constexpr double kIdleSeconds = 2.0;

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

/// A document of just under 10 MiB on one line: an array of coordinate pairs, as a
/// geographic document written without line ends.
std::string writeLongLineDocument() {
    const std::string path = "/tmp/view_bench_long_line.json";
    std::string text = "[";
    // Numbers that seldom repeat, as measured coordinates do.
    std::uint64_t state = 88172645463325252ULL;
    char pair[64];
    while (text.size() + sizeof pair < qn::kTextViewMaxLength) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const int length =
            std::snprintf(pair, sizeof pair, "[-%u.%09u,%u.%09u],", unsigned(state % 180),
                          unsigned(state % 1000000000), unsigned((state >> 20) % 90),
                          unsigned((state >> 30) % 1000000000));
        text.append(pair, std::size_t(length));
    }
    text.back() = ']';
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

/// The end of the text view's longest line, and its length.
std::pair<long, long> longestLineEnd(qn::ScintillaTextView& text) {
    const long lines = text.SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
    long longest = 0;
    long end = 0;
    for (long line = 0; line < lines; ++line) {
        const auto l = static_cast<unsigned long>(line);
        const long lineEnd = text.SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, l);
        const long length =
            lineEnd - text.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, l);
        if (length > longest) {
            longest = length;
            end = lineEnd;
        }
    }
    return {end, longest};
}

LongLineResult benchLongLine(const std::string& path, LongLineWay way, int samples) {
    LongLineResult r;
    r.name = baseName(path);
    r.way = way;
    try {
        r.size = double(readFile(path).size());
        std::fprintf(stderr, "%s (%.1f MB): long line on the text page, %s\n", r.name.c_str(),
                     r.size / kMB, way == LongLineWay::formatted ? "formatted" : "as it is");
        for (int s = 0; s < samples; ++s) {
            std::fprintf(stderr, "  sample %d of %d\n", s + 1, samples);
            // A fresh window per sample: the text page holds the file's text as it is,
            // laid out by nobody yet.
            View view(path);
            qn::ScintillaTextView& text = view.widget().Text();
            QTabWidget& pages = view.widget().Pages();
            const auto paint = [&] {
                QCoreApplication::processEvents();
                text.viewport()->repaint();
            };
            view.Settle();
            if (way == LongLineWay::asItIs) {
                view.editor().btnEditLongLinesClick();
            }
            r.switchToText.push_back(timed([&] {
                pages.setCurrentIndex(1);
                paint();
            }));
            if (way == LongLineWay::formatted) {
                r.format.push_back(timed([&] {
                    view.editor().btnFormatLongLinesClick();
                    paint();
                }));
            }
            view.widget().activateWindow();
            text.setFocus(Qt::OtherFocusReason);
            r.focused = text.hasFocus() && !text.isReadOnly();
            const auto [end, longest] = longestLineEnd(text);
            r.longestLine = longest;
            r.caretToEnd.push_back(timed([&] {
                text.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(end));
                paint();
            }));
            // A blank at the end of the line keeps the document valid.
            r.keystroke.push_back(timed([&] {
                QTest::keyClick(&text, Qt::Key_Space);
                paint();
            }));
            const double cpu = processCpuSeconds();
            const double wall = timed([&] { QTest::qWait(int(kIdleSeconds * 1000)); });
            r.idleCpu.push_back((processCpuSeconds() - cpu) / wall);
        }
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    return r;
}

void printLongLineReport(const std::vector<LongLineResult>& docs) {
    std::printf("\n## A long line on the text page\n\n");
    std::printf("Each document is loaded from its file. One sample: from the tree page, "
                "`Pages().setCurrentIndex(1)` with the events and a repaint of the text's "
                "viewport (*switch*; the page shows a text with a line over %zu bytes cut, "
                "read-only); *formatted*: `btnFormatLongLinesClick`, events, repaint "
                "(*format*); *as it is*: `btnEditLongLinesClick` before the switch, so the "
                "page shows the long line whole. Then the caret to the end of the longest "
                "line of the editable text (`SCI_GOTOPOS`, events, repaint); `QTest::keyClick` "
                "of a space there, events, repaint (*keystroke*); then %.0f s of the event "
                "loop (`QTest::qWait`) with the caret there: the process's processor time over "
                "the wall time (*idle CPU*). Every sample loads the file into a new window.\n\n",
                qn::kLongLineLimit, kIdleSeconds);
    std::printf("| document | MB | way | longest line (chars) | switch ms | format ms | caret to "
                "end ms | keystroke ms | idle CPU %% | editable | goals (< 500 ms, < 50 ms, ~0 "
                "%%) |\n"
                "|---|--:|---|--:|--:|--:|--:|--:|--:|---|---|\n");
    for (const LongLineResult& d : docs) {
        const double sw = median(d.switchToText);
        const double key = median(d.keystroke);
        const double idle = median(d.idleCpu);
        const bool formatted = d.way == LongLineWay::formatted;
        std::printf("| %s | %s | %s | %ld | %s | %s | %s | %s | %s | %s | %s |\n", d.name.c_str(),
                    fixed(d.size / kMB, 1).c_str(), formatted ? "formatted" : "as it is",
                    d.longestLine, ms(sw).c_str(), formatted ? ms(median(d.format)).c_str() : "",
                    ms(median(d.caretToEnd)).c_str(), ms(key).c_str(), fixed(idle * 100, 1).c_str(),
                    d.focused ? "yes" : "no",
                    verdict(sw < 0.5 && key < 0.05 && idle < 0.02 && d.focused));
    }
    std::printf("\n");
}

// --- the in-place editor on a long value -----------------------------------------------------

struct LongValueResult {
    std::string name;
    double size = 0;
    Samples open;      // F2 on the value cell, events, repaint of the editor
    Samples keystroke; // a letter at the caret, events, repaint
    Samples keyAtEnd;  // Ctrl+End, a letter there, events, repaint
    Samples commit;    // Enter: the text read back and applied to the node
    bool committed = false;
    std::string error;
};

/// A document whose one member is a string of just under `bytes` on one line: words of
/// two to eleven letters between blanks, as a long text without line breaks.
std::string writeLongValueDocument(std::size_t bytes) {
    const std::string path = "/tmp/view_bench_long_value.json";
    std::string text = "{\"v\": \"";
    std::uint64_t state = 88172645463325252ULL;
    while (text.size() + 16 < bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        text.append(2 + state % 10, char('a' + state % 26));
        text += ' ';
    }
    text += "\"}";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

LongValueResult benchLongValue(const std::string& path, int samples) {
    LongValueResult r;
    r.name = baseName(path);
    try {
        r.size = double(readFile(path).size());
        std::fprintf(stderr, "%s (%.1f MB): the in-place editor on a long value\n",
                     baseName(path).c_str(), r.size / kMB);
        for (int s = 0; s < samples; ++s) {
            std::fprintf(stderr, "  sample %d of %d\n", s + 1, samples);
            View view(path);
            qn::JsonTreeView& tree = view.tree();
            const qn::TNode value = view.editor().tree.GetNext(view.editor().tree.GetFirst());
            tree.SetCurrentCell(value, qn::kValueColumn);
            view.Settle();
            QWidget* control = nullptr;
            const auto paint = [&] {
                QCoreApplication::processEvents();
                control->repaint();
            };
            r.open.push_back(timed([&] {
                QTest::keyClick(&tree, Qt::Key_F2);
                control = tree.Editor().Control();
                if (control == nullptr) {
                    throw std::runtime_error("no editor opened");
                }
                paint();
            }));
            r.keystroke.push_back(timed([&] {
                QTest::keyClick(control, Qt::Key_X);
                paint();
            }));
            QTest::keyClick(control, Qt::Key_End, Qt::ControlModifier);
            paint();
            r.keyAtEnd.push_back(timed([&] {
                QTest::keyClick(control, Qt::Key_Y);
                paint();
            }));
            r.commit.push_back(timed([&] {
                QTest::keyClick(control, Qt::Key_Return);
                view.Settle();
            }));
            const std::string_view stored = view.editor().tree.Data(value).stringValue.view();
            r.committed = !tree.Editor().Editing() && double(stored.size() + 7) == r.size &&
                          stored.front() == 'x' && stored.back() == 'y';
        }
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    return r;
}

void printLongValueReport(const LongValueResult& r) {
    std::printf("\n## The in-place editor on a long value\n\n");
    std::printf("A document whose one member is a string value of %.1f MB on one line, loaded "
                "into a new window per sample; its value cell made current. *open*: "
                "`QTest::keyClick` of F2 on the tree, events, repaint of the editor; "
                "*keystroke*: a letter typed at the caret (the start), events, repaint; "
                "*key at the end*: after Ctrl+End, a letter, events, repaint; *commit*: Enter, "
                "events, repaint of the tree.\n\n",
                r.size / kMB);
    std::printf("| open ms | keystroke ms | key at the end ms | commit ms | stored as typed | "
                "goals (< 300 ms, < 50 ms, < 50 ms) |\n|--:|--:|--:|--:|---|---|\n");
    const double open = median(r.open);
    const double key = median(r.keystroke);
    const double keyAtEnd = median(r.keyAtEnd);
    std::printf("| %s | %s | %s | %s | %s | %s |\n\n", ms(open).c_str(), ms(key).c_str(),
                ms(keyAtEnd).c_str(), ms(median(r.commit)).c_str(), r.committed ? "yes" : "no",
                verdict(open < 0.3 && key < 0.05 && keyAtEnd < 0.05 && r.committed));
}

// --- reporting ------------------------------------------------------------------------------

struct Measure {
    const char* name;
    const char* what;
    double goalSeconds; // kNever: no goal
    Samples DocumentResult::*samples;
};

const Measure kMeasures[] = {
    {"expand all", "`ClearSelection`, `miExpandAllClick`, events, viewport repaint", 1.5,
     &DocumentResult::expandAll},
    {"collapse all", "`ClearSelection`, `miCollapseAllClick`, events, viewport repaint", 0.2,
     &DocumentResult::collapseAll},
    {"filter keystroke",
     "`QTest::keyClick` of 'a' in the filter box (the pass waits for "
     "the 500 ms timer)",
     0.05, &DocumentResult::keystroke},
    {"filter pass", "`tmrUpdateFilterTimer` with the text \"a\", events, viewport repaint", kNever,
     &DocumentResult::filterPass},
    {"filter clearing", "the box emptied, then `tmrUpdateFilterTimer`, events, repaint", kNever,
     &DocumentResult::filterClear},
    {"scroll one page",
     "at the bottom of the expanded tree: scroll bar `setValue(value - "
     "pageStep)`, viewport repaint",
     0.016, &DocumentResult::scrollPage},
    {"text page: set", "`SetTextViewText` of a 10 MiB formatted text", 0.5,
     &DocumentResult::setText},
    {"text page: get", "`Text().GetText()` of that text", kNever, &DocumentResult::getText},
};

std::string goalText(double goal) {
    return goal == kNever ? "" : "< " + ms(goal);
}

std::string timeVerdict(double seconds, double goal) {
    if (goal == kNever) {
        return "";
    }
    return verdict(seconds < goal);
}

/// Prints the report; returns the number of documents whose run failed.
int printReport(const std::vector<DocumentResult>& docs, int samples) {
    std::printf("# Document view in Qt (view_bench, %s)\n\n", nowStamp().c_str());
    printMachineFacts();
    std::printf("- Qt %s, platform %s, window %d x %d\n", qVersion(),
                QGuiApplication::platformName().toUtf8().constData(), kWindowWidth, kWindowHeight);
    std::printf("- median of %d samples in one process that keeps freed memory; default "
                "settings\n\n",
                samples);
    std::printf("| measure | what is timed |\n|---|---|\n");
    for (const Measure& m : kMeasures) {
        std::printf("| %s | %s |\n", m.name, m.what);
    }

    std::printf("\n## Results and goals\n\n");
    std::printf("| document | MB | nodes | measure | ms | goal ms | |\n"
                "|---|--:|--:|---|--:|--:|---|\n");
    for (const DocumentResult& d : docs) {
        for (const Measure& m : kMeasures) {
            const double t = median(d.*m.samples);
            std::printf("| %s | %s | %d | %s | %s | %s | %s |\n", d.name.c_str(),
                        fixed(d.size / kMB, 1).c_str(), d.nodes, m.name, ms(t).c_str(),
                        goalText(m.goalSeconds).c_str(), timeVerdict(t, m.goalSeconds).c_str());
        }
    }
    std::printf("\n| document | window, LoadFile, first paint ms | rows expanded | rows after the "
                "filter pass | scroll bar value / page step | text page bytes | lines |\n"
                "|---|--:|--:|--:|--:|--:|--:|\n");
    for (const DocumentResult& d : docs) {
        std::printf("| %s | %s | %d | %d | %d / %d | %zu | %d |\n", d.name.c_str(),
                    ms(d.load).c_str(), d.rowsExpanded, d.rowsFiltered, d.scrollValue, d.pageStep,
                    d.textBytes, d.textLines);
    }

    std::printf("\n## Heap per visible row\n\n");
    std::printf("Heap (`mallinfo2`) after \"Collapse all\" and after \"Expand / All\", each "
                "with its events and one repaint, on the freshly loaded view; the growth "
                "over the rows added. Goal < 64 bytes per row. The growth is split into the "
                "tree control's row list (its capacity), the model's row list (4 bytes a "
                "row, allocated to size) and the rest: Qt's view items and whatever else the "
                "change left. The tree control's row index (4 bytes per node) exists in both "
                "states and is not in the growth.\n\n");
    std::printf("| document | rows collapsed | rows expanded | heap collapsed MB | heap "
                "expanded MB | growth MB | bytes / row | | tree control rows B/row | model "
                "rows B/row | Qt and the rest B/row | first expand all ms | heap collapsed "
                "again MB |\n|---|--:|--:|--:|--:|--:|--:|---|--:|--:|--:|--:|--:|\n");
    for (const DocumentResult& d : docs) {
        const double growth = double(d.heapExpanded) - double(d.heapCollapsed);
        const double added = std::max(1, d.rowsExpanded - d.rowsCollapsed);
        const double perRow = growth / added;
        const double core = double(d.coreRowsBytes) / added;
        const double model = double(sizeof(qn::TNode)) * d.rowsExpanded / added;
        std::printf("| %s | %d | %d | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n",
                    d.name.c_str(), d.rowsCollapsed, d.rowsExpanded,
                    fixed(megabytes(d.heapCollapsed), 1).c_str(),
                    fixed(megabytes(d.heapExpanded), 1).c_str(), fixed(growth / kMB, 1).c_str(),
                    fixed(perRow, 1).c_str(), verdict(perRow < 64), fixed(core, 1).c_str(),
                    fixed(model, 1).c_str(), fixed(perRow - core - model, 1).c_str(),
                    ms(d.firstExpand).c_str(), fixed(megabytes(d.heapCollapsedAgain), 1).c_str());
    }

    std::printf("\n## One node in the middle of the expanded tree\n\n");
    std::printf("Collapsing and expanding the middle child of the node with the most "
                "children, scrolled to the top of the window first, with the events and the "
                "repaint: a click on its sign.\n\n");
    std::printf("| document | rows below the node | collapse ms | expand ms |\n"
                "|---|--:|--:|--:|\n");
    for (const DocumentResult& d : docs) {
        std::printf("| %s | %d | %s | %s |\n", d.name.c_str(), d.itemRows,
                    ms(median(d.item.collapseItem)).c_str(), ms(median(d.item.expandItem)).c_str());
    }
    std::printf("\n");
    return printFailures(docs);
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        keepFreedMemory();
        QApplication app(argc, argv);
        auto [samples, files] = parseSamplesAndFiles(argc, argv);
        // The long value's size, for measuring a slow editor on less than 10 MiB.
        std::size_t longValueBytes = qn::kTextViewMaxLength;
        constexpr std::string_view kValueBytes = "--long-value-bytes=";
        for (auto at = files.begin(); at != files.end(); ++at) {
            if (at->starts_with(kValueBytes)) {
                longValueBytes = std::stoul(at->substr(kValueBytes.size()));
                files.erase(at);
                break;
            }
        }
        const auto valueOnly = std::find(files.begin(), files.end(), "--long-value-only");
        const bool longValueOnly = valueOnly != files.end();
        if (longValueOnly) {
            files.clear();
        }
        const auto split = std::find(files.begin(), files.end(), "--long-line");
        std::vector<std::string> longLineFiles(split == files.end() ? split : split + 1,
                                               files.end());
        files.erase(split, files.end());
        const qn::LogSilencer silencer;
        std::vector<DocumentResult> docs;
        for (const std::string& path : files) {
            docs.push_back(benchDocument(path, samples));
        }
        int failures = longValueOnly ? 0 : printReport(docs, samples);
        std::vector<LongLineResult> longLines;
        if (!longValueOnly) {
            longLineFiles.insert(longLineFiles.begin(), writeLongLineDocument());
        }
        for (const std::string& path : longLineFiles) {
            for (const LongLineWay way : {LongLineWay::formatted, LongLineWay::asItIs}) {
                longLines.push_back(benchLongLine(path, way, samples));
            }
        }
        if (!longValueOnly) {
            printLongLineReport(longLines);
            failures += printFailures(longLines);
        }
        const std::vector<LongValueResult> longValue{
            benchLongValue(writeLongValueDocument(longValueBytes), samples)};
        printLongValueReport(longValue.front());
        failures += printFailures(longValue);
        return failures == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "view_bench: %s\n", e.what());
        return 1;
    }
}
