#include "engine/plugin_registrar.h"

#include <QWidget>

namespace veyra::engine {

PluginRegistrar::PluginRegistrar(QString pluginName, QWidget *view)
    : m_pluginName(std::move(pluginName))
    , m_view(view)
{ }

} // namespace veyra::engine
