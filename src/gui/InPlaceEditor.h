// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractItemView>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "editor/FormJsonEditor.h"
#include "editor/InPlaceEditing.h"
#include "platform/TTreeControl.h"

namespace qn {

class JsonTreeView;

/// The one in-place editor of a tree view: the control that treeCreateEditor names (a
/// plain line edit where it names none) over the edited cell, with the editors' keys.
/// The edited node is kept as a handle: a node deleted meanwhile is never written to.
class InPlaceEditor final : public QObject {
    Q_OBJECT

public:
    InPlaceEditor(TfrmJsonEditor& editor, TTreeSettings& settings, JsonTreeView& view);
    ~InPlaceEditor() override;
    Q_DISABLE_COPY_MOVE(InPlaceEditor)

    /// Starts editing `column` of `node` when treeEditing allows it; true when an editor
    /// opened. A running edit is committed first.
    bool Begin(TNode node, int column);
    /// Applies the control's text through the tree control and closes the editor; false,
    /// with the editor left open and the reason shown under it, when the core refuses
    /// the text.
    bool Commit();
    /// Closes the editor without a change.
    void Cancel();

    [[nodiscard]] bool Editing() const noexcept { return m_control != nullptr; }
    [[nodiscard]] QWidget* Control() const noexcept { return m_control; }
    /// The edited node, or kNoNode when none is edited or it has been deleted.
    [[nodiscard]] TNode Node() const noexcept;
    [[nodiscard]] int Column() const noexcept { return m_column; }
    /// Puts the control over its cell again (after scrolling, resizing or row changes);
    /// cancels the edit of a deleted node and hides the control while its node does not
    /// show.
    void Place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] QWidget* createControl(const TTreeEditorSetup& setup);
    [[nodiscard]] QString controlText() const;
    /// Ends the edit, applying the text when `commit`; `focusTree` gives the keyboard back.
    /// False when a refused text keeps the editor open.
    bool finish(bool commit, bool focusTree);
    void showRefusal(const QString& why);
    void placeRefusal();
    void close();
    /// The keyboard focus is in the editor or its list (or nowhere).
    [[nodiscard]] bool hasFocus() const;
    bool handleKey(QKeyEvent* key);

    TfrmJsonEditor& m_editor;
    TTreeSettings& m_settings;
    JsonTreeView& m_view;
    QPointer<QWidget> m_control;
    /// The list editors' popup, which gets the keys while it is open.
    QPointer<QAbstractItemView> m_popup;
    /// Why the last commit was refused, under the editor until it closes.
    QPointer<QLabel> m_refusal;
    TTreeEditorKind m_kind = TTreeEditorKind::None;
    TNodeHandle m_node;
    int m_column = -1;
    bool m_closing = false;
};

} // namespace qn
