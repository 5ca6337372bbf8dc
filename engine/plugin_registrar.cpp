/*
 * Keeps a plugin's name, view and event delegates, and offers each event to the delegates in the
 * order they were added.
 */
#include "engine/plugin_registrar.h"

#include <QWidget>

namespace veyra::engine {

PluginRegistrar::PluginRegistrar(QString pluginName, QWidget *view)
    : m_pluginName(std::move(pluginName))
    , m_view(view)
{ }

void PluginRegistrar::addTopLevelEventDelegate(TopLevelEventDelegate delegate)
{
    m_delegates.push_back(std::move(delegate));
}

bool PluginRegistrar::handleTopLevelEvent(QEvent *event) const
{
    for (const TopLevelEventDelegate &delegate : m_delegates) {
        // The first delegate that returns true ends the loop, and later delegates never see the
        // event.
        if (delegate(event))
            return true;
    }
    return false;
}

} // namespace veyra::engine
