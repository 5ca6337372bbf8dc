#pragma once

#include "engine/engine_export.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QEvent;

namespace veyra::engine {

// Sees an event of the host's top-level window before the host does; true when it handled the
// event (a close that it held back, for instance), and the host then leaves it alone.
using TopLevelEventDelegate = std::function<bool(QEvent *event)>;

// What a native plugin gets from the engine when it registers: the view it serves, a place to
// publish the object through which application code reaches it, and the first look at the
// events of the window that holds the view.
class VEYRA_ENGINE_EXPORT PluginRegistrar
{
public:
    PluginRegistrar(QString pluginName, QWidget *view);

    const QString &pluginName() const { return m_pluginName; }
    QWidget *view() const { return m_view; }

    // The registrar does not own the implementation: a plugin parents it to the view, so it
    // lives as long as the view does.
    void publish(QObject *implementation) { m_implementation = implementation; }
    QObject *implementation() const { return m_implementation; }

    void addTopLevelEventDelegate(TopLevelEventDelegate delegate);
    bool handleTopLevelEvent(QEvent *event) const;

private:
    QString m_pluginName;
    QPointer<QWidget> m_view;
    QPointer<QObject> m_implementation;
    std::vector<TopLevelEventDelegate> m_delegates;
};

} // namespace veyra::engine
