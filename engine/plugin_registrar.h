#pragma once

#include "engine/engine_export.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace veyra::engine {

// What a native plugin gets from the engine when it registers: the view it serves and a place to
// publish the object through which application code reaches it.
class VEYRA_ENGINE_EXPORT PluginRegistrar
{
public:
    PluginRegistrar(QString pluginName, QWidget *view);

    const QString &pluginName() const { return m_pluginName; }
    QWidget *view() const { return m_view; }

    // The registrar does not own the implementation; the host keeps it alive.
    void publish(QObject *implementation) { m_implementation = implementation; }
    QObject *implementation() const { return m_implementation; }

private:
    QString m_pluginName;
    QPointer<QWidget> m_view;
    QPointer<QObject> m_implementation;
};

} // namespace veyra::engine
