// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/Application.h"

#include <QMessageBox>

#include <cstdio>

#include "diagnostics/ErrorMessage.h"
#include "diagnostics/Log.h"
#include "gui/QtPorts.h"

namespace qn {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

// Every event goes through notify, so catching here keeps an exception from any handler out of
// Qt's loop. The failed event is reported as not handled.
bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportUnexpectedError(std::current_exception());
        return false;
    }
}

// If logging or the message box throws in turn, the message still reaches standard error, which
// keeps the function noexcept.
void Application::ReportUnexpectedError(const std::exception_ptr& error) noexcept {
    const std::string message = ErrorMessageOf(error);
    try {
        Log("Unexpected error: ", message);
        QMessageBox::critical(activeWindow(), applicationName(), ToQString(message));
    } catch (...) {
        std::fprintf(stderr, "quillnode: %s\n", message.c_str());
    }
}

} // namespace qn
