#pragma once

#include <QWidget>

#include <optional>

namespace veyra {

class EmptyState;

// What a start shows instead of the program when another process runs on the same profile: at
// once, that it hands over to that process, and then, when that one does not take the hand-off,
// that it is already running. It takes the theme of the tree it is placed in. Closing the window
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

// Fills the engine's view with the page, saying that it hands over, in the theme the user chose;
// its button ends the event loop. The profile is the other process's: of it, only the dark-mode
// choice is read, and nothing is written.
AlreadyRunningPage *showAlreadyRunning(QWidget *view, const std::optional<QString> &link);
// Takes the page out of the view again: the profile came free, and the program runs on it.
void removeAlreadyRunning(QWidget *view);

} // namespace veyra
