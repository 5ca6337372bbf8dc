#pragma once

#include "engine/engine_export.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace veyra::engine {

// One entry of a dialog's type list, e.g. { "Images", { "png", "jpg" } }.
struct FileTypeFilter
{
    QString label;
    QStringList extensions;
};

// The system's file and folder dialogs. Each call completes when the dialog closes; the event
// loop runs meanwhile.
class VEYRA_ENGINE_EXPORT FileDialogPlugin : public QObject
{
    Q_OBJECT

public:
    static QString pluginName() { return QStringLiteral("file_dialogs"); }

    using QObject::QObject;

    // The chosen files; empty when the dialog was cancelled.
    virtual QCoro::Task<QStringList> openFiles(
        QString title, QList<FileTypeFilter> filters, bool multiple)
        = 0;
    virtual QCoro::Task<std::optional<QString>> saveFile(
        QString title, QString suggestedName, QList<FileTypeFilter> filters)
        = 0;
    virtual QCoro::Task<std::optional<QString>> pickFolder(QString title) = 0;
};

} // namespace veyra::engine
