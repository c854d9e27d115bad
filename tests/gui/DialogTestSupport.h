// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for tests that drive a modal dialog from inside its own event loop.
#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

namespace qn::test {

/// Runs `whileOpen` inside the dialog's modal loop once it is shown. Whatever `whileOpen`
/// does (a failed ASSERT included), the dialog is then rejected if still open, so a broken
/// test fails instead of hanging.
inline void WhileOpen(QDialog& dialog, const std::function<void()>& whileOpen) {
    QTimer::singleShot(0, &dialog, [&dialog, whileOpen] {
        EXPECT_TRUE(dialog.isVisible());
        whileOpen();
        if (dialog.isVisible()) {
            ADD_FAILURE() << "the dialog was still open";
            dialog.reject();
        }
    });
}

/// The child of `parent` with this object name (a test failure when there is none).
template <typename T> T* Child(const QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

} // namespace qn::test
