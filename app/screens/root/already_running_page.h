#pragma once

#include <QWidget>

#include <optional>

namespace veyra {

class EmptyState;

// What a start shows instead of the program when another process runs on the same profile: at
// once, that it hands over to that process, and then, when that one does not take the hand-off,
// that it is already running. Nothing of the profile is read or written, and closing the window
// or the button ends this process.
class AlreadyRunningPage : public QWidget
{
    Q_OBJECT

public:
    // A start with a link says that it keeps trying to hand the link over while it is shown.
    explicit AlreadyRunningPage(bool keepsLink, QWidget *parent = nullptr);

    // The running one did not take the hand-off in time.
    void showNoAnswer();

Q_SIGNALS:
    void quitRequested();

private:
    bool m_keepsLink;
    EmptyState *m_message;
};

// Fills the engine's view with the page, saying that it hands over; its button ends the event
// loop.
AlreadyRunningPage *showAlreadyRunning(QWidget *view, const std::optional<QString> &link);
// Takes the page out of the view again: the profile came free, and the program runs on it.
void removeAlreadyRunning(QWidget *view);

} // namespace veyra
