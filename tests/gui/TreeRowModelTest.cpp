// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAbstractItemModelTester>
#include <QLoggingCategory>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "DocumentViewFixture.h"

namespace qn::test {
namespace {

// Text of every message above debug and info level received while the handler below is installed;
// cleared before and after each step so each step is checked on its own.
std::vector<std::string> g_warnings;

// Keeps the text of warning, critical and fatal messages and drops debug and info ones. With the
// tester in Warning mode, each failed model check arrives here as a warning.
void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) {
        g_warnings.push_back(message.toStdString());
    }
}

using TreeRowModelTest = DocumentViewTest;

// Every kind of change the document makes to its rows, under Qt's own model checker, with
// the model's rows compared to the tree control's after each step.
TEST_F(TreeRowModelTest, PassesTheModelTesterThroughEveryKindOfRowChange) {
    // One document with arrays, nested objects and scalars of several types, so the steps below
    // can work on each kind of row.
    Open(R"({"a": [1, 2, 3, {"x": "y"}], "b": {"c": {"d": null}}, "e": "text", "f": true})");
    g_warnings.clear();
    // Installed before the tester is built so the checks it makes on construction are caught too;
    // the previous handler is put back after the loop.
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    QAbstractItemModelTester tester(&Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    TfrmJsonEditor& core = Core();
    // Makes the node at `path` the current cell in column 0, then returns it for the step's own
    // use.
    const auto select = [&](std::string_view path) {
        Tree().SetCurrentCell(Node(path), 0);
        return Node(path);
    };
    // The steps run in this order on one document, and each works on the tree the earlier ones
    // left behind.
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"collapse all",
         [&] {
             core.tree.ClearSelection();
             core.miCollapseAllClick();
         }},
        {"expand all", [&] { core.miExpandAllClick(); }},
        {"collapse one", [&] { core.tree.SetExpanded(Node("$.a"), false); }},
        {"expand 2 levels",
         [&] {
             select("$.b");
             core.tree.FullCollapse(Node("$.b"));
             core.miExpandLevelsClick(2);
         }},
        {"add sibling",
         [&] {
             select("$.a");
             core.miAddNodeSiblingClick();
         }},
        {"add child to a scalar",
         [&] {
             select("$.f");
             // The queued answer is taken when the command asks how to turn the scalar into a
             // parent: here, into an array, so it can hold the new child.
             editorDialogs.parentKindAnswers.push_back(TParentKindChoice::array);
             core.micAddChildClick();
         }},
        {"delete",
         [&] {
             select("$.e");
             core.miDeleteNodeClick();
         }},
        {"delete then add in the freed slot",
         [&] {
             select("$.b.c");
             core.miDeleteNodeClick();
             select("$.b");
             core.micAddChildClick();
         }},
        {"duplicate",
         [&] {
             select("$.a[3]");
             core.miDuplicateNodeClick();
         }},
        {"delete siblings before",
         [&] {
             select("$.a[2]");
             core.miDeleteAllSiblingsBeforeNodeClick();
         }},
        {"filter",
         [&] {
             widget->Filter().SetControls(
                 TFilterControls{"x", false, false, 0, true, true, true, true, true, true});
             // The timer's handler is called directly so the filter applies now instead of when
             // the timer fires.
             core.tmrUpdateFilterTimer();
         }},
        {"clear filter", [&] { core.ClearFilter(); }},
        {"new text", [&] { core.SetJsonText("[[1],[2,[3]]]"); }},
        {"clear", [&] { core.FormClose(); }},
    };
    // After each step, pending events are processed so queued updates reach the model; then the
    // model's rows must match the tree control's and no checker warning may have been logged.
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        QApplication::processEvents();
        EXPECT_TRUE(RowsAgree());
        EXPECT_EQ(g_warnings, std::vector<std::string>{});
        g_warnings.clear();
    }
    qInstallMessageHandler(previous);
}

TEST_F(TreeRowModelTest, CellTextsHeaderAndHierarchyData) {
    Open("{\"a\": [\"two\\nlines\", 2.5], \"n\": null}");
    const QModelIndex item = Model().IndexOf(Node("$.a[0]"), 0);
    EXPECT_EQ(item.data().toString().toStdString(), "[0]");
    EXPECT_EQ(Model().IndexOf(Node("$.n"), 0).data().toString().toStdString(), "n       ");
    // A line break in a value is shown in the value column as the ↵ sign (U+21B5).
    EXPECT_EQ(item.siblingAtColumn(2).data().toString(), QString("two\u21B5lines"));
    // The first element of "a" is two levels below the root.
    EXPECT_EQ(item.data(TreeRowModel::DepthRole).toInt(), 2);
    const QModelIndex a = Model().IndexOf(Node("$.a"), 0);
    EXPECT_TRUE(a.data(TreeRowModel::HasChildrenRole).toBool());
    EXPECT_TRUE(a.data(TreeRowModel::ExpandedRole).toBool());
    EXPECT_EQ(Model().headerData(0, Qt::Horizontal).toString(), "Node path");
    EXPECT_EQ(Model().headerData(1, Qt::Horizontal).toString(), "Node type");
    EXPECT_EQ(Model().headerData(2, Qt::Horizontal).toString(), "Node value");
    EXPECT_TRUE(Model().headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    // The type column is at least 70 wide, or wider if its contents need it.
    EXPECT_EQ(Tree().columnWidth(0), 200);
    EXPECT_EQ(Tree().columnWidth(1), std::max(70, Tree().TypeColumnFit()));
}

} // namespace
} // namespace qn::test
