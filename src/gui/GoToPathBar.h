// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>

class QLabel;
class QLineEdit;

namespace qn {

/// The go-to box above a document's tree: a line for a node path in any notation. Enter
/// asks to go there, Escape or the close button closes the box. A path that found no node
/// keeps its text, and the reason shows beside it until the text changes. Owned by its Qt
/// parent; hidden until Open.
class GoToPathBar final : public QFrame {
    Q_OBJECT

public:
    explicit GoToPathBar(QWidget* parent = nullptr);
    /// Shows the box with its last text selected and gives it the keyboard.
    void Open();
    /// Shows why the path found no node.
    void ShowError(const QString& message);
    [[nodiscard]] QLineEdit& PathEdit() noexcept { return *m_edit; }
    [[nodiscard]] QString Error() const;

signals:
    void goRequested(const QString& path);
    /// The user closed the box.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void closeBar();

    QLineEdit* m_edit = nullptr;
    QLabel* m_error = nullptr;
};

} // namespace qn
