#pragma once

#include <QWidget>

#include <optional>

namespace veyra {

// What a start shows instead of the program when another process runs on the same profile and
// did not take the hand-off: nothing of the profile is read or written, and closing the window
// or the button ends this process.
class AlreadyRunningPage : public QWidget
{
    Q_OBJECT

public:
    // A start with a link says that it keeps trying to hand the link over while it is shown.
    explicit AlreadyRunningPage(bool keepsLink, QWidget *parent = nullptr);

Q_SIGNALS:
    void quitRequested();
};

// Fills the engine's view with the page; its button ends the event loop.
void showAlreadyRunning(QWidget *view, const std::optional<QString> &link);

} // namespace veyra
