/*
 * Opens the system save dialog window-modally over the context's window and awaits its finished
 * signal instead of running a nested loop. It starts in the documents folder, or home when that is
 * empty, with the suggested name. A rejection, a deleted dialog or an empty selection answers
 * none.
 */
#include "screens/chat/export_file_dialog.h"

#include "l10n.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace veyra {

QCoro::Task<std::optional<QString>> ExportFileDialog::chooseSavePath(
    QWidget *context, QString suggestedName, QString format)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString filter = format == QLatin1String("json") ? QStringLiteral("JSON (*.json)")
                                                           : QStringLiteral("TXT (*.txt)");
    // The QPointer turns null if WA_DeleteOnClose deletes the dialog during the await, which the
    // check after it relies on.
    QPointer<QFileDialog> dialog = new QFileDialog(context ? context->window() : nullptr,
        L10n::tr(QStringLiteral("export_chat")), QDir(folder).filePath(suggestedName), filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // When the user types a name without a suffix, the format is appended.
    dialog->setDefaultSuffix(format);
    dialog->open();
    const std::optional<int> result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog || !result || *result != QDialog::Accepted)
        co_return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

} // namespace veyra
