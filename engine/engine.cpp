#include "engine/engine.h"

#include <QDir>
#include <QTimer>
#include <QWidget>

namespace veyra::engine {

namespace {
Engine *s_instance = nullptr;
}

EngineProject EngineProject::fromDataFolder(const QString &dataFolder)
{
    const QDir dir(dataFolder);
    EngineProject project;
    project.assetsPath = dir.filePath(QStringLiteral("engine_assets"));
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

bool Engine::run()
{
    m_library.setFileName(m_project.applicationLibraryPath);
    if (!m_library.load()) {
        m_errorString = m_library.errorString();
        return false;
    }
    const auto entry = reinterpret_cast<AppEntryPoint>(m_library.resolve(kAppEntrySymbol));
    if (!entry) {
        m_errorString = m_library.errorString();
        return false;
    }
    std::vector<const char *> argv;
    argv.reserve(m_project.entrypointArguments.size());
    for (const std::string &argument : m_project.entrypointArguments)
        argv.push_back(argument.c_str());
    entry(static_cast<int>(argv.size()), argv.data());
    scheduleFrame();
    return true;
}

PluginRegistrar *Engine::registrarForPlugin(const QString &pluginName)
{
    auto &slot = m_registrars[pluginName];
    if (!slot)
        slot = std::make_unique<PluginRegistrar>(pluginName, m_view);
    return slot.get();
}

QObject *Engine::plugin(const QString &pluginName) const
{
    const auto it = m_registrars.find(pluginName);
    return it == m_registrars.end() ? nullptr : it->second->implementation();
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
