// SPDX-License-Identifier: GPL-3.0-or-later
// quillnode [FILE]: one document in a window of its own.
#include <QApplication>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>

#include <string>

#include "diagnostics/Log.h"
#include "editor/UserLocale.h"
#include "gui/FormJsonEditorChangeParentDialog.h"
#include "gui/FormJsonEditorCloneCount.h"
#include "gui/JsonEditorWidget.h"
#include "gui/JsonTreeView.h"
#include "gui/QtEditorDialogs.h"
#include "gui/QtPorts.h"
#include "settings/Settings.h"

namespace {

/// The window around the document; closing it frees every node of the document.
class DocumentWindow final : public QMainWindow {
public:
    DocumentWindow(qn::TAppSettings& settings, qn::IEditorDialogs& dialogs)
        : m_messages(this),
          m_document(new qn::JsonEditorWidget(settings, dialogs, m_messages, this)) {
        setObjectName("frmMain");
        setCentralWidget(m_document);
        QMenu* tools = menuBar()->addMenu("&Tools");
        QAction* statistics = tools->addAction("Tree: node statistics");
        statistics->setObjectName("miNodeStatistics");
        connect(statistics, &QAction::triggered, this,
                [this] { m_document->Editor().ShowNodeStatistics(); });
    }
    [[nodiscard]] qn::JsonEditorWidget& Document() { return *m_document; }

protected:
    void closeEvent(QCloseEvent* event) override {
        m_document->Editor().FormClose();
        QMainWindow::closeEvent(event);
    }

private:
    qn::QtMessageDialogs m_messages;
    qn::JsonEditorWidget* m_document;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillnode");
    QApplication::setApplicationVersion(QN_VERSION);
    // Numbers the user types are read with the locale's separator; shown ones use ".".
    qn::SetUserDecimalSeparator(qn::ToStdString(QLocale::system().decimalPoint()));

    qn::TAppSettings& settings = qn::AppSettings();
    settings.Read(qn::QtMonitors());

    qn::TfrmJsonEditorChangeParentDialog changeParentDialog;
    qn::TfrmJsonEditorCloneCount cloneCountDialog;
    qn::QtEditorDialogs dialogs(changeParentDialog, cloneCountDialog);
    DocumentWindow window(settings, dialogs);
    qn::TfrmJsonEditor& document = window.Document().Editor();
    const QStringList args = QApplication::arguments();
    try {
        if (args.size() > 1) {
            document.LoadFile(qn::ToStdString(args.at(1)));
        } else {
            document.SetFileName("New1.json", false);
            document.SetJsonText("{\n}");
        }
    } catch (const std::exception& e) {
        // Parse and read errors were shown by the document; this is anything else.
        qn::QtMessageDialogs(&window).MessageDlg("Quillnode", e.what(), qn::TMsgDlgType::mtError,
                                                 {qn::TMsgDlgBtn::mbOK});
    }
    window.setWindowTitle(qn::ToQString(document.GetFileName()) + " - Quillnode");
    window.resize(settings.frmMain.width, settings.frmMain.height);
    window.move(settings.frmMain.x, settings.frmMain.y);
    window.show();
    window.Document().Tree().setFocus();
    qn::Log("Application started");
    return QApplication::exec();
}
