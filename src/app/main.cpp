// SPDX-License-Identifier: GPL-3.0-or-later
// quillnode [FILE]: the JSON editor.
#include <QLocale>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "diagnostics/ErrorMessage.h"
#include "diagnostics/Log.h"
#include "diagnostics/VersionInfo.h"
#include "editor/UserLocale.h"
#include "gui/Application.h"
#include "gui/MainWindow.h"
#include "gui/QtPorts.h"
#include "settings/Settings.h"

namespace {

constexpr const char* kUsage = "Usage: quillnode [FILE]\n"
                               "Opens FILE, or a new document, in the Quillnode JSON editor.\n"
                               "\n"
                               "Options:\n"
                               "  -h, --help     show this help and exit\n"
                               "  -v, --version  show the version and exit\n";

/// Qt ends the process when it finds no display to draw on; say so plainly instead of
/// leaving a core dump behind.
void reportFatalQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    const QByteArray text = message.toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "quillnode: cannot start: no usable display. Start it from a desktop "
                             "session (DISPLAY or WAYLAND_DISPLAY set).\n");
        std::_Exit(1);
    }
}

bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

/// Writes the settings file; the program ends normally when it cannot.
void writeSettings(const qn::TAppSettings& settings) {
    try {
        settings.Write();
    } catch (...) {
        const std::string message = qn::ErrorMessageOf(std::current_exception());
        qn::Log("Settings not saved: ", message);
        std::fprintf(stderr, "quillnode: settings not saved: %s\n", message.c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    // Answered before Qt starts, so that they work without a display.
    if (argc > 1 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc > 1 && (!std::strcmp(argv[1], "--version") || !std::strcmp(argv[1], "-v"))) {
        std::printf("Quillnode %s\n", qn::VersionText(qn::TVersionInfo().FixedInfo()).c_str());
        return 0;
    }
    if (!hasDisplay()) {
        std::fprintf(stderr, "quillnode: cannot start: no display (DISPLAY and WAYLAND_DISPLAY "
                             "are not set). Start it from a desktop session.\n");
        return 1;
    }

    qInstallMessageHandler(reportFatalQtMessage);
    qn::Application app(argc, argv);
    qInstallMessageHandler(nullptr);
    QApplication::setApplicationName("Quillnode");
    QApplication::setApplicationVersion(
        QString::fromStdString(qn::VersionText(qn::TVersionInfo().FixedInfo())));
    QApplication::setDesktopFileName("quillnode");
    // Numbers the user types are read with the locale's separator; shown ones use ".".
    qn::SetUserDecimalSeparator(qn::ToStdString(QLocale::system().decimalPoint()));

    qn::TAppSettings& settings = qn::AppSettings();
    settings.Read(qn::QtMonitors());

    std::vector<std::string> commandLine;
    const QStringList arguments = QApplication::arguments(); // without Qt's own options
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        commandLine.push_back(qn::ToStdString(arguments.at(i)));
    }
    int result = 0;
    {
        qn::MainWindow window(settings, std::move(commandLine));
        // Other windows (the log, statistics) may still be open: the main window ends it.
        QObject::connect(&window, &qn::MainWindow::Closed, &app, &QApplication::quit,
                         Qt::QueuedConnection);
        window.show();
        result = QApplication::exec();
        writeSettings(settings); // while the log window still takes lines
    }
    return result;
}
