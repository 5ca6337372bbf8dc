#include "providers/app_lifecycle.h"

#include <QGuiApplication>

namespace veyra {

namespace {

AppLifecycleState stateOf(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        break;
    }
    return AppLifecycleState::paused;
}

} // namespace

AppLifecycleSource::AppLifecycleSource(QObject *parent)
    : QObject(parent)
{
    // Whoever raises the signal (the window system, a test), the state follows it.
    connect(this, &AppLifecycleSource::stateChanged, this,
        [this](AppLifecycleState state) { m_state = state; });
}

QtAppLifecycleSource::QtAppLifecycleSource(QObject *parent)
    : AppLifecycleSource(parent)
{
    // Without a GUI application (a console tool) there is no foreground to return to.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        setInitialState(stateOf(app->applicationState()));
        connect(app, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { Q_EMIT stateChanged(stateOf(state)); });
    }
}

} // namespace veyra
