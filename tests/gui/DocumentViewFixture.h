// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>

#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../core/EditorDump.h"
#include "gui/FilterPanel.h"
#include "gui/JsonEditorWidget.h"
#include "gui/JsonTreeView.h"
#include "platform/RecordingPorts.h"
#include "settings/Settings.h"

namespace qn::test {

/// One document widget on screen (offscreen), with recording message boxes and node
/// dialogs, real timers and the real clipboard.
class DocumentViewTest : public testing::Test {
protected:
    void SetUp() override {
        settings.tree.editDelay = 100; // short, so that waiting for it stays quick
    }
    void TearDown() override { widget.reset(); }

    /// Opens `json` in a new widget of `width` × `height` and waits until it shows.
    void Open(std::string_view json, int width = 800, int height = 600) {
        widget = std::make_unique<JsonEditorWidget>(settings, editorDialogs, messages);
        widget->resize(width, height);
        widget->show();
        widget->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
        Core().SetJsonText(json);
        Tree().setFocus();
        QApplication::processEvents();
    }

    TfrmJsonEditor& Core() { return widget->Editor(); }
    JsonTreeView& Tree() { return widget->Tree(); }
    TreeRowModel& Model() { return widget->Tree().RowModel(); }

    /// The node whose path (dot notation) is `path`, or kNoNode.
    TNode Node(std::string_view path) {
        for (TNode n = Core().tree.GetFirst(); n != kNoNode; n = Core().tree.GetNext(n)) {
            if (Core().GetNodePath(n) == path) {
                return n;
            }
        }
        return kNoNode;
    }
    [[nodiscard]] std::string Dump() { return test::Dump(Core().tree); }
    /// The centre of a cell, in viewport coordinates.
    QPoint CellCentre(TNode node, int column) {
        return Tree().visualRect(Model().IndexOf(node, column)).center();
    }
    void Click(TNode node, int column) {
        QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, CellCentre(node, column));
    }
    /// The node of the current row and its column, as "path@column".
    std::string Current() {
        const QModelIndex current = Tree().currentIndex();
        if (!current.isValid()) {
            return "none";
        }
        return Core().GetNodePath(Model().NodeAt(current.row())) + "@" +
               std::to_string(current.column());
    }
    /// The model's rows equal the tree control's visible rows.
    ::testing::AssertionResult RowsAgree() {
        const auto& rows = Core().tree.VisibleRows();
        if (static_cast<int>(rows.size()) != Model().rowCount()) {
            return ::testing::AssertionFailure()
                   << "model " << Model().rowCount() << " rows, tree " << rows.size();
        }
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (Model().NodeAt(static_cast<int>(r)) != rows[r].node) {
                return ::testing::AssertionFailure() << "row " << r << " differs";
            }
        }
        return ::testing::AssertionSuccess();
    }

    TAppSettings settings;
    RecordingDialogs messages;
    RecordingEditorDialogs editorDialogs;
    std::unique_ptr<JsonEditorWidget> widget;
};

} // namespace qn::test
