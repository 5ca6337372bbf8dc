#pragma once

#include "engine/engine_export.h"

#include <QObject>
#include <QString>
#include <QUrl>

namespace veyra::engine {

// Hands URLs and files to the system's shell.
class VEYRA_ENGINE_EXPORT UrlLauncherPlugin : public QObject
{
    Q_OBJECT

public:
    static QString pluginName() { return QStringLiteral("url_launcher"); }

    using QObject::QObject;

    // Whether launch() has a chance: a well-formed URL, and for a local file one that exists.
    virtual bool canLaunch(const QUrl &url) const = 0;
    // False when the system found nothing to open it with.
    virtual bool launch(const QUrl &url) = 0;
};

} // namespace veyra::engine
