// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>

#include <optional>
#include <string>

class QLabel;

namespace qn {

/// The bar above a text that the Text page shows cut because of a long line: what happened,
/// and the two ways to edit the text. Owned by its Qt parent.
class LongLineBar final : public QFrame {
    Q_OBJECT

public:
    explicit LongLineBar(QWidget* parent = nullptr);
    /// Shows the bar with `message`, or hides it (nullopt).
    void ShowMessage(const std::optional<std::string>& message);

signals:
    void formatClicked();
    void editClicked();

private:
    QLabel* m_label = nullptr;
};

} // namespace qn
