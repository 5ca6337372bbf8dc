#pragma once

#include "engine/plugin_registrar.h"
#include "engine/plugins/file_dialog_plugin.h"

#include <QFileDialog>
#include <QPointer>

namespace veyra::host {

// Qt's file dialogs, opened window-modal over the main window and awaited, never run in a loop
// of their own.
class QtFileDialogPlugin final : public engine::FileDialogPlugin
{
    Q_OBJECT

public:
    explicit QtFileDialogPlugin(engine::PluginRegistrar *registrar);

    QCoro::Task<QStringList> openFiles(
        QString title, QList<engine::FileTypeFilter> filters, bool multiple) override;
    QCoro::Task<std::optional<QString>> saveFile(
        QString title, QString suggestedName, QList<engine::FileTypeFilter> filters) override;
    QCoro::Task<std::optional<QString>> pickFolder(QString title) override;

private:
    QFileDialog *newDialog(const QString &title, const QList<engine::FileTypeFilter> &filters);
    // The chosen paths once the dialog closes; empty when it was cancelled or went away.
    static QCoro::Task<QStringList> run(QPointer<QFileDialog> dialog);

    QPointer<QWidget> m_view;
};

} // namespace veyra::host
