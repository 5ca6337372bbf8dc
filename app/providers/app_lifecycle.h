#pragma once

#include <QObject>

namespace veyra {

// Where the application stands towards the user; only the return to the foreground (resumed)
// makes the store act.
enum class AppLifecycleState
{
    resumed, // in the foreground and taking input
    inactive, // visible, not taking input
    hidden,
    paused, // in the background
    detached,
};

// Announces every change of the application's lifecycle state. The store observes one source;
// tests raise the signal themselves.
class AppLifecycleSource : public QObject
{
    Q_OBJECT

public:
    explicit AppLifecycleSource(QObject *parent = nullptr);

    // The state last announced; resumed until the first change.
    AppLifecycleState state() const { return m_state; }

Q_SIGNALS:
    void stateChanged(veyra::AppLifecycleState state);

protected:
    void setInitialState(AppLifecycleState state) { m_state = state; }

private:
    AppLifecycleState m_state = AppLifecycleState::resumed;
};

// The lifecycle of the running Qt application: its application state, as the window system
// reports activation and deactivation.
class QtAppLifecycleSource final : public AppLifecycleSource
{
    Q_OBJECT

public:
    explicit QtAppLifecycleSource(QObject *parent = nullptr);
};

} // namespace veyra
