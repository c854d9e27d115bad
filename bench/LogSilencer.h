// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "diagnostics/Log.h"

namespace qn::bench {

/// Keeps the document view's log lines off standard error while it lives.
class LogSilencer {
public:
    LogSilencer() {
        TLogger::Instance().SetLineHandler(
            [](const std::string&, bool& handled) { handled = true; });
    }
    ~LogSilencer() { TLogger::Instance().SetLineHandler({}); }
    LogSilencer(const LogSilencer&) = delete;
    LogSilencer& operator=(const LogSilencer&) = delete;
};

} // namespace qn::bench
