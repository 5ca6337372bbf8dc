/*
 * Describes the displays Qt knows of and signals displaysChanged when one is added or removed, or
 * when its geometry, available area or logical DPI changes. Every screen present at construction,
 * and every one added later, is watched.
 */
#include "host/plugins/qt_screen_plugin.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace veyra::host {

namespace {

engine::DisplayInfo describe(const QScreen *screen)
{
    // A missing screen, such as no primary one, gives a default-constructed description.
    if (!screen)
        return {};
    // The second field is the model, or the name again when the model is empty.
    return { screen->name(), screen->model().isEmpty() ? screen->name() : screen->model(),
        screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio() };
}

} // namespace

QtScreenPlugin::QtScreenPlugin(engine::PluginRegistrar *registrar)
    : engine::ScreenPlugin(registrar->view())
{
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        watch(screen);
        Q_EMIT displaysChanged();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, &QtScreenPlugin::displaysChanged);
}

void QtScreenPlugin::watch(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, &QtScreenPlugin::displaysChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &QtScreenPlugin::displaysChanged);
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, &QtScreenPlugin::displaysChanged);
}

QList<engine::DisplayInfo> QtScreenPlugin::displays() const
{
    QList<engine::DisplayInfo> result;
    for (const QScreen *screen : QGuiApplication::screens())
        result.append(describe(screen));
    return result;
}

engine::DisplayInfo QtScreenPlugin::primaryDisplay() const
{
    return describe(QGuiApplication::primaryScreen());
}

QPoint QtScreenPlugin::cursorPosition() const
{
    // Global screen coordinates, read at call time.
    return QCursor::pos();
}

} // namespace veyra::host
