// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

namespace qn {

/// The program's emblem, for window icons and the About box. Needs a QGuiApplication.
[[nodiscard]] QIcon ProgramIcon();

} // namespace qn
