// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/InPlaceEditor.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

#include "editor/UserLocale.h"
#include "gui/JsonTreeView.h"
#include "gui/LongTextBox.h"
#include "gui/QtPorts.h"

namespace qn {
namespace {

TEditKey editKey(const QKeyEvent& key) {
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return TEditKey::Enter;
    case Qt::Key_Escape:
        return TEditKey::Escape;
    default:
        return TEditKey::Other;
    }
}

// The multi-line box shows at least this many lines and grows with its text up to the most.
constexpr int kFewestLines = 3;
constexpr int kMostLines = 12;

/// The height of the multi-line box for its text: its lines, kept between the bounds.
int multiLineHeight(const QPlainTextEdit& box) {
    const auto lines = static_cast<int>(box.document()->documentLayout()->documentSize().height());
    const int shown = std::clamp(lines, kFewestLines, kMostLines);
    const auto margin = static_cast<int>(box.document()->documentMargin());
    return shown * box.fontMetrics().lineSpacing() + 2 * (margin + box.frameWidth()) + 1;
}

} // namespace

InPlaceEditor::InPlaceEditor(TfrmJsonEditor& editor, TTreeSettings& settings, JsonTreeView& view)
    : QObject(&view), m_editor(editor), m_settings(settings), m_view(view) {}

InPlaceEditor::~InPlaceEditor() {
    close();
}

TNode InPlaceEditor::Node() const noexcept {
    return Editing() ? m_editor.tree.Resolve(m_node) : kNoNode;
}

bool InPlaceEditor::Begin(TNode node, int column) {
    if (Editing() && !Commit()) {
        return false; // the open editor's text was refused; it stays for the user
    }
    if (!m_editor.tree.IsValid(node) || !m_editor.treeEditing(node, column)) {
        return false;
    }
    const TTreeEditorSetup setup = m_editor.treeCreateEditor(node, column);
    m_node = m_editor.tree.Handle(node);
    m_column = column;
    m_kind = setup.kind;
    m_control = createControl(setup);
    auto* list = qobject_cast<QComboBox*>(m_control.data());
    // The list makes its popup on first use; made here, before any event reaches the filter.
    m_popup = list != nullptr ? list->view() : nullptr;
    m_control->installEventFilter(this);
    if (m_popup != nullptr) {
        m_popup->installEventFilter(this);
    }
    Place();
    m_control->show();
    m_control->setFocus(Qt::OtherFocusReason);
    if (list != nullptr) {
        list->showPopup(); // the lists open at once
    }
    return true;
}

QWidget* InPlaceEditor::createControl(const TTreeEditorSetup& setup) {
    QWidget* parent = m_view.viewport();
    const bool textKind = setup.kind == TTreeEditorKind::NodeValueString ||
                          setup.kind == TTreeEditorKind::NodeValueStringSingleLine;
    if (textKind && LongTextBox::Needs(setup.text)) {
        // Either box would lay the long line out whole, at opening and at every key.
        auto* box = new LongTextBox(parent, setup.kind != TTreeEditorKind::NodeValueString);
        box->setObjectName(setup.kind == TTreeEditorKind::NodeValueString
                               ? "nodeValueStringEditor"
                               : "nodeValueStringSingleLineEditor");
        box->SetText(ToQString(setup.text));
        box->setFrameShape(QFrame::StyledPanel);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setTabChangesFocus(true);
        box->document()->setDocumentMargin(2);
        return box;
    }
    switch (setup.kind) {
    case TTreeEditorKind::NodeType:
    case TTreeEditorKind::NodeValueBool: {
        auto* list = new QComboBox(parent);
        list->setObjectName(setup.kind == TTreeEditorKind::NodeType ? "nodeTypeEditor"
                                                                    : "nodeValueBoolEditor");
        for (const std::string_view item : setup.items) {
            list->addItem(ToQString(item));
        }
        list->setCurrentIndex(setup.itemIndex);
        list->setFrame(true);
        return list;
    }
    case TTreeEditorKind::NodeValueString: {
        auto* box = new QPlainTextEdit(parent);
        box->setObjectName("nodeValueStringEditor");
        box->setPlainText(ToQString(setup.text));
        // Framed and a few lines high, growing with the text: a second line must show.
        box->setFrameShape(QFrame::StyledPanel);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setTabChangesFocus(true);
        box->document()->setDocumentMargin(2);
        connect(box, &QPlainTextEdit::textChanged, this, &InPlaceEditor::Place);
        return box;
    }
    case TTreeEditorKind::NodeValueStringSingleLine:
    case TTreeEditorKind::None: {
        auto* box = new QLineEdit(parent);
        box->setObjectName(setup.kind == TTreeEditorKind::None ? "defaultEditor"
                                                               : "nodeValueStringSingleLineEditor");
        if (setup.kind == TTreeEditorKind::None) {
            // The view's own editor for a cell the core has none for starts from its text.
            std::string text;
            m_editor.treeGetText(m_node.node, m_column, text);
            box->setText(ToQString(TrimBlanks(text)));
        } else {
            box->setText(ToQString(setup.text));
        }
        box->setFrame(true);
        box->selectAll();
        return box;
    }
    }
    return nullptr;
}

QString InPlaceEditor::controlText() const {
    if (auto* longBox = qobject_cast<LongTextBox*>(m_control.data())) {
        return longBox->Text();
    }
    if (auto* list = qobject_cast<QComboBox*>(m_control.data())) {
        return list->currentText();
    }
    if (auto* box = qobject_cast<QPlainTextEdit*>(m_control.data())) {
        // The plain text would turn no-break spaces into blanks and U+2028 into line
        // breaks; only the paragraph ends are the text's line breaks.
        QString text = box->document()->toRawText();
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        return text;
    }
    if (auto* line = qobject_cast<QLineEdit*>(m_control.data())) {
        return line->text();
    }
    return {};
}

void InPlaceEditor::Place() {
    if (!Editing()) {
        return;
    }
    const TNode node = Node();
    if (node == kNoNode) {
        Cancel();
        return;
    }
    const QRect cell = m_view.CellRect(node, m_column);
    if (cell.isEmpty()) {
        m_control->hide();
        if (m_refusal != nullptr) {
            m_refusal->hide();
        }
        return;
    }
    // Rows are a line of text high; a framed control needs more, so it spreads over the
    // rows around its cell (the multi-line box downwards), inside the viewport.
    QRect box = cell;
    if (const auto* text = qobject_cast<QPlainTextEdit*>(m_control.data())) {
        box.setHeight(std::max(cell.height(), multiLineHeight(*text)));
    } else {
        box.setHeight(std::max(cell.height(), m_control->sizeHint().height()));
        box.moveTop(cell.top() - (box.height() - cell.height()) / 2);
    }
    const QRect area = m_view.viewport()->rect();
    if (box.bottom() > area.bottom()) {
        box.moveBottom(area.bottom());
    }
    if (box.top() < area.top()) {
        box.moveTop(area.top());
    }
    m_control->setGeometry(box);
    if (!m_control->isVisible() && !m_closing) {
        m_control->show();
    }
    placeRefusal();
}

void InPlaceEditor::placeRefusal() {
    if (m_refusal == nullptr || m_refusal->isHidden() || !Editing()) {
        return;
    }
    const QRect box = m_control->geometry();
    const QSize size = m_refusal->sizeHint();
    const QRect area = m_view.viewport()->rect();
    // Below the editor where it fits, above it otherwise.
    int top = box.bottom() + 1;
    if (top + size.height() > area.bottom() && box.top() - size.height() >= area.top()) {
        top = box.top() - size.height();
    }
    const int width = std::max(size.width(), box.width());
    // Kept inside the viewport, where a right-hand cell would push it out.
    const int left = std::max(area.left(), std::min(box.left(), area.right() + 1 - width));
    m_refusal->setGeometry(left, top, width, size.height());
    m_refusal->raise();
}

void InPlaceEditor::showRefusal(const QString& why) {
    if (m_refusal == nullptr) {
        m_refusal = new QLabel(m_view.viewport());
        m_refusal->setObjectName("editRefusal");
        m_refusal->setForegroundRole(QPalette::ToolTipText);
        m_refusal->setBackgroundRole(QPalette::ToolTipBase);
        m_refusal->setAutoFillBackground(true);
        m_refusal->setFrameShape(QFrame::Box);
        m_refusal->setMargin(2);
    }
    m_refusal->setText(why);
    m_refusal->show();
    placeRefusal();
}

bool InPlaceEditor::Commit() {
    return finish(true, hasFocus());
}

void InPlaceEditor::Cancel() {
    finish(false, hasFocus());
}

bool InPlaceEditor::finish(bool commit, bool focusTree) {
    if (!Editing() || m_closing) {
        return !Editing();
    }
    const std::string text = commit ? ToStdString(controlText()) : std::string();
    const TNode node = Node();
    const int column = m_column;
    if (commit && node != kNoNode) {
        // A text the cell cannot take stays in the editor, with the reason beside it.
        const std::string why = m_editor.treeRefusedText(node, column, text);
        if (!why.empty()) {
            showRefusal(ToQString(why));
            return false;
        }
    }
    close();
    if (commit && node != kNoNode) {
        // Runs treeNewText, which guards itself, then repaints the node.
        m_editor.tree.SetText(node, column, text);
    }
    if (focusTree) {
        // A list's popup was the active window; the keyboard goes back to the tree's.
        m_view.activateWindow();
        m_view.setFocus(Qt::OtherFocusReason);
    }
    return true;
}

bool InPlaceEditor::hasFocus() const {
    const QWidget* focus = QApplication::focusWidget();
    const auto holds = [focus](const QWidget* widget) {
        return widget != nullptr && (widget == focus || widget->isAncestorOf(focus));
    };
    return focus == nullptr || holds(m_control) || holds(m_popup);
}

void InPlaceEditor::close() {
    if (m_control == nullptr) {
        return;
    }
    m_closing = true;
    QWidget* control = m_control;
    m_control = nullptr;
    control->removeEventFilter(this);
    if (m_popup != nullptr) {
        m_popup->removeEventFilter(this);
        m_popup = nullptr;
    }
    if (auto* list = qobject_cast<QComboBox*>(control)) {
        list->hidePopup();
    }
    control->hide();
    if (m_refusal != nullptr) {
        m_refusal->hide();
    }
    // Released once the event that ended the edit has finished with it.
    control->deleteLater();
    m_node = {};
    m_column = -1;
    m_closing = false;
}

bool InPlaceEditor::handleKey(QKeyEvent* key) {
    const TEditKey which = editKey(*key);
    const bool ctrl = (key->modifiers() & Qt::ControlModifier) != 0;
    const bool shift = (key->modifiers() & Qt::ShiftModifier) != 0;
    TEditKeyAction action =
        EditKeyAction(m_kind, which, ctrl, shift, m_settings.multilineStringEnterHandling);
    if (m_kind == TTreeEditorKind::None && which != TEditKey::Other) {
        // The view's own line edit ends like any cell editor.
        action = which == TEditKey::Enter ? TEditKeyAction::Commit : TEditKeyAction::Cancel;
    }
    switch (action) {
    case TEditKeyAction::Commit:
        if (!finish(true, true)) {
            return true; // refused: the editor stays open with its text
        }
        // Posted, so that the tree moves on once the commit has completed.
        QCoreApplication::postEvent(&m_view,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
        return true;
    case TEditKeyAction::Cancel:
        finish(false, true);
        return true;
    case TEditKeyAction::InsertLineBreak:
        // Plain Qt takes Ctrl+Enter for nothing and Shift+Enter for U+2028.
        if (auto* longBox = qobject_cast<LongTextBox*>(m_control.data())) {
            longBox->InsertLineBreak();
        } else if (auto* box = qobject_cast<QPlainTextEdit*>(m_control.data())) {
            box->insertPlainText(QStringLiteral("\n"));
        }
        return true;
    case TEditKeyAction::PassToControl:
        break;
    }
    return false;
}

bool InPlaceEditor::eventFilter(QObject* watched, QEvent* event) {
    if (!Editing()) {
        return false;
    }
    auto* list = qobject_cast<QComboBox*>(m_control.data());
    const bool inPopup = m_popup != nullptr && watched == m_popup;
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (inPopup && editKey(*key) == TEditKey::Enter) {
            // Enter in the open list takes the highlighted entry, then ends the edit.
            list->setCurrentIndex(m_popup->currentIndex().row());
            list->hidePopup();
        }
        if (watched == m_control || inPopup) {
            return handleKey(key);
        }
        break;
    }
    case QEvent::ShortcutOverride:
        // Enter and Escape belong to the editor, not to a shortcut of the window.
        if (editKey(*static_cast<QKeyEvent*>(event)) != TEditKey::Other) {
            event->accept();
            return true;
        }
        break;
    case QEvent::FocusOut: {
        if (watched != m_control) {
            break;
        }
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        QWidget* next = QApplication::focusWidget();
        const bool staysInEditor =
            next != nullptr && (next == m_control || m_control->isAncestorOf(next) ||
                                (m_popup != nullptr && m_popup->isAncestorOf(next)));
        // Leaving for the list's popup or another window keeps the edit; anything else
        // in the tree's window ends it, as a click on another cell does.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
            !staysInEditor) {
            // The focus has gone where the user sent it; a refused text keeps the
            // editor, which takes the keyboard back from its own tree.
            if (!finish(true, false) && next == &m_view) {
                QTimer::singleShot(0, m_control, [control = m_control] {
                    if (control != nullptr) {
                        control->setFocus(Qt::OtherFocusReason);
                    }
                });
            }
        }
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace qn
