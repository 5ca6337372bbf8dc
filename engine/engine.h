#pragma once

#include "engine/engine_export.h"
#include "engine/plugin_registrar.h"

#include <QLibrary>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QEvent;

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace veyra::engine {

// The symbol the application code library exports as its entry point. It receives the
// command-line arguments after the program name, as UTF-8.
inline constexpr char kAppEntrySymbol[] = "veyra_app_main";
using AppEntryPoint = void (*)(int argc, const char *const *argv);

// The engine's assets folder inside the data folder beside the program.
inline constexpr char kAssetsFolderName[] = "engine_assets";

// What the engine runs: the application code library and the arguments for its entry point.
struct VEYRA_ENGINE_EXPORT EngineProject
{
    QString assetsPath;
    QString icuDataPath;
    QString applicationLibraryPath;
    std::vector<std::string> entrypointArguments;

    // The layout beside the program: "data" holds the assets, the ICU data file and app.so.
    static EngineProject fromDataFolder(const QString &dataFolder);
};

// Runs the application code inside a view. There is one engine per process; application code
// reaches it, its view and the plugins through Engine::instance().
class VEYRA_ENGINE_EXPORT Engine : public QObject
{
    Q_OBJECT

public:
    Engine(EngineProject project, QWidget *view);
    ~Engine() override;

    static Engine *instance();

    // Loads the application library and finds its entry point. False when either is missing;
    // errorString() then says why, and the standard error stream has been told.
    bool load();
    // Calls the entry point found by load() with the project's arguments, then draws a frame.
    void runEntryPoint();
    QString errorString() const { return m_errorString; }

    QWidget *view() const { return m_view; }

    // Created on first request; one per plugin name.
    PluginRegistrar *registrarForPlugin(const QString &pluginName);
    // The plugin names in the order their registrars were first requested.
    QStringList pluginNames() const { return m_pluginOrder; }
    // The object a plugin published, or null when no such plugin is registered.
    QObject *plugin(const QString &pluginName) const;

    // The host hands every event of its top-level window here before handling it. The plugins'
    // delegates see it in registration order; true when one of them handled it.
    bool handleTopLevelEvent(QEvent *event);

    // The system's fonts changed: the view is laid out and drawn again, and code that keeps
    // font metrics hears of it.
    void reloadSystemFonts();

    // Runs once after the next frame is drawn. A frame is drawn even while the view is hidden,
    // so a host can reveal its window only once there is something to show.
    void addPostFrameCallback(std::function<void()> callback);
    void scheduleFrame();

Q_SIGNALS:
    void frameDrawn();
    void systemFontsReloaded();

private:
    void drawFrame();

    EngineProject m_project;
    QPointer<QWidget> m_view;
    QLibrary m_library;
    AppEntryPoint m_entry = nullptr;
    QString m_errorString;
    std::map<QString, std::unique_ptr<PluginRegistrar>> m_registrars;
    QStringList m_pluginOrder;
    std::vector<std::function<void()>> m_postFrameCallbacks;
    bool m_frameScheduled = false;
};

// The running engine's plugin of the given interface, or null without an engine or when no
// plugin of that name is registered. The interface names its plugin with a static pluginName().
template<typename Plugin> Plugin *findPlugin()
{
    Engine *engine = Engine::instance();
    return engine ? qobject_cast<Plugin *>(engine->plugin(Plugin::pluginName())) : nullptr;
}

} // namespace veyra::engine
