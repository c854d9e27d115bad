// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>

#include <exception>

namespace qn {

/// The program's QApplication: no exception ever leaves an event handler into Qt's event
/// loop. One that does is shown in an error box ("Out of memory" for an allocation
/// failure) and the program goes on.
class Application final : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    /// The general error report: an error box with the error's message, or standard
    /// error when no box can be shown.
    static void ReportUnexpectedError(const std::exception_ptr& error) noexcept;
};

} // namespace qn
