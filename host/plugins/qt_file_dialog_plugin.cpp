/*
 * Shows Qt file dialogs for opening files, saving one and picking a folder, and awaits each as a
 * coroutine. newDialog builds a window-modal dialog over the view's window with optional name
 * filters, and each entry point sets its mode. run then opens the dialog, waits for finished,
 * collects the selection and schedules the dialog's deletion.
 */
#include "host/plugins/qt_file_dialog_plugin.h"

#include <QCoro/QCoroSignal>

namespace veyra::host {

namespace {

// One entry per filter, the label followed by its patterns: label "Images" with png and jpg gives
// "Images (*.png *.jpg)".
QStringList nameFilters(const QList<engine::FileTypeFilter> &filters)
{
    QStringList result;
    for (const engine::FileTypeFilter &filter : filters) {
        QStringList patterns;
        for (const QString &extension : filter.extensions)
            patterns.append(QStringLiteral("*.") + extension);
        result.append(QStringLiteral("%1 (%2)").arg(filter.label, patterns.join(QLatin1Char(' '))));
    }
    return result;
}

std::optional<QString> first(const QStringList &paths)
{
    // Save and folder dialogs use only the first path. An empty list, as from a cancel, becomes
    // nullopt.
    return paths.isEmpty() ? std::nullopt : std::optional<QString>(paths.first());
}

} // namespace

QtFileDialogPlugin::QtFileDialogPlugin(engine::PluginRegistrar *registrar)
    : engine::FileDialogPlugin(registrar->view())
    , m_view(registrar->view())
{ }

QFileDialog *QtFileDialogPlugin::newDialog(
    const QString &title, const QList<engine::FileTypeFilter> &filters)
{
    // With no view left, the dialog has no parent window and is top-level.
    auto *dialog = new QFileDialog(m_view ? m_view->window() : nullptr, title);
    dialog->setWindowModality(Qt::WindowModal);
    if (!filters.isEmpty())
        dialog->setNameFilters(nameFilters(filters));
    return dialog;
}

QCoro::Task<QStringList> QtFileDialogPlugin::run(QPointer<QFileDialog> dialog)
{
    dialog->open();
    const auto result = co_await qCoro(dialog.data(), &QDialog::finished);
    // The dialog may be destroyed while the coroutine waits. The guarded pointer then reads null,
    // and an empty list is returned.
    if (!dialog)
        co_return QStringList();
    const QStringList paths = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    dialog->deleteLater();
    co_return paths;
}

QCoro::Task<QStringList> QtFileDialogPlugin::openFiles(
    QString title, QList<engine::FileTypeFilter> filters, bool multiple)
{
    QFileDialog *dialog = newDialog(title, filters);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    co_return co_await run(dialog);
}

QCoro::Task<std::optional<QString>> QtFileDialogPlugin::saveFile(
    QString title, QString suggestedName, QList<engine::FileTypeFilter> filters)
{
    QFileDialog *dialog = newDialog(title, filters);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggestedName);
    const QStringList paths = co_await run(dialog);
    co_return first(paths);
}

QCoro::Task<std::optional<QString>> QtFileDialogPlugin::pickFolder(QString title)
{
    QFileDialog *dialog = newDialog(title, {});
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    const QStringList paths = co_await run(dialog);
    co_return first(paths);
}

} // namespace veyra::host
