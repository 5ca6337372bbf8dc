#include "engine/engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace veyra::engine {

namespace {
Engine *s_instance = nullptr;
}

EngineProject EngineProject::fromDataFolder(const QString &dataFolder)
{
    const QDir dir(dataFolder);
    EngineProject project;
    project.assetsPath = dir.filePath(QLatin1String(kAssetsFolderName));
    project.icuDataPath = dir.filePath(QStringLiteral("icudtl.dat"));
    project.applicationLibraryPath = dir.filePath(QStringLiteral("app.so"));
    return project;
}

Engine::Engine(EngineProject project, QWidget *view)
    : m_project(std::move(project))
    , m_view(view)
{
    s_instance = this;
}

Engine::~Engine()
{
    if (s_instance == this)
        s_instance = nullptr;
    // The application library stays loaded: objects it created may outlive the engine until
    // the process ends.
}

Engine *Engine::instance()
{
    return s_instance;
}

bool Engine::load()
{
    // Only the library at the project's absolute path: a relative name would let the loader
    // search the working folder and the library path for a library of that name.
    const QFileInfo library(m_project.applicationLibraryPath);
    if (!library.isAbsolute()) {
        m_errorString = QStringLiteral("application library path is not absolute: %1")
                            .arg(library.filePath());
    } else {
        m_library.setFileName(library.filePath());
        if (m_library.load())
            m_entry = reinterpret_cast<AppEntryPoint>(m_library.resolve(kAppEntrySymbol));
        if (!m_entry)
            m_errorString = m_library.errorString();
    }
    if (!m_entry)
        std::fprintf(stderr, "Failed to create view controller. %s\n", qPrintable(m_errorString));
    return m_entry != nullptr;
}

void Engine::runEntryPoint()
{
    if (!m_entry)
        return;
    std::vector<const char *> argv;
    argv.reserve(m_project.entrypointArguments.size());
    for (const std::string &argument : m_project.entrypointArguments)
        argv.push_back(argument.c_str());
    m_entry(static_cast<int>(argv.size()), argv.data());
    scheduleFrame();
}

PluginRegistrar *Engine::registrarForPlugin(const QString &pluginName)
{
    auto &slot = m_registrars[pluginName];
    if (!slot) {
        slot = std::make_unique<PluginRegistrar>(pluginName, m_view);
        m_pluginOrder.append(pluginName);
    }
    return slot.get();
}

QObject *Engine::plugin(const QString &pluginName) const
{
    const auto it = m_registrars.find(pluginName);
    return it == m_registrars.end() ? nullptr : it->second->implementation();
}

bool Engine::handleTopLevelEvent(QEvent *event)
{
    for (const QString &name : std::as_const(m_pluginOrder)) {
        if (m_registrars.at(name)->handleTopLevelEvent(event))
            return true;
    }
    return false;
}

void Engine::reloadSystemFonts()
{
    // The font database follows the system by itself; what is cached is in the widgets, which
    // re-resolve their fonts when told that the application's font changed.
    if (m_view) {
        QEvent fontChange(QEvent::ApplicationFontChange);
        QCoreApplication::sendEvent(m_view, &fontChange);
        m_view->updateGeometry();
    }
    scheduleFrame();
    Q_EMIT systemFontsReloaded();
}

void Engine::addPostFrameCallback(std::function<void()> callback)
{
    m_postFrameCallbacks.push_back(std::move(callback));
    scheduleFrame();
}

void Engine::scheduleFrame()
{
    if (m_frameScheduled)
        return;
    m_frameScheduled = true;
    QTimer::singleShot(0, this, &Engine::drawFrame);
}

void Engine::drawFrame()
{
    m_frameScheduled = false;
    if (m_view) {
        // A hidden widget gets no paint events; rendering it off screen lays it out and paints
        // it all the same.
        if (m_view->isVisible())
            m_view->repaint();
        else
            m_view->grab();
    }
    auto callbacks = std::exchange(m_postFrameCallbacks, {});
    for (auto &callback : callbacks)
        callback();
    Q_EMIT frameDrawn();
}

} // namespace veyra::engine
