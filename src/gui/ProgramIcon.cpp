// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/ProgramIcon.h"

// Q_INIT_RESOURCE declares a function at namespace scope, so it cannot be used inside qn.
// Linking a static library leaves its resources out unless something refers to them.
static void registerIconResources() {
    Q_INIT_RESOURCE(resources);
}

namespace qn {

QIcon ProgramIcon() {
    static const bool registered = (registerIconResources(), true);
    (void)registered;
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/quillnode-256.png"), QSize(256, 256));
    icon.addFile(QStringLiteral(":/icons/quillnode-64.png"), QSize(64, 64));
    return icon;
}

} // namespace qn
