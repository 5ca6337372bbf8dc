#include "screens/chat/export/export_file_dialog.h"

#include "l10n.h"
#include "widgets/completion.h"
#include "widgets/side_windows.h"

#include <QDir>
#include <QFileDialog>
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
    if (SideWindows::isHeld())
        co_return std::nullopt;
    auto *dialog = new QFileDialog(context ? context->window() : nullptr,
        L10n::tr(QStringLiteral("export_chat")), QDir(folder).filePath(suggestedName), filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(format);
    // The answer is taken when the dialog finishes and handed over from the event loop: a dialog
    // closed from outside (the lock, its window going) is deleted before a reply it would deliver
    // itself.
    Completion<std::optional<QString>> done;
    QObject::connect(dialog, &QFileDialog::finished, dialog, [done, dialog](int result) {
        const QStringList files
            = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
        done.completeLater(files.isEmpty() ? std::nullopt : std::optional(files.first()));
    });
    QObject::connect(dialog, &QObject::destroyed, [done] { done.completeLater(std::nullopt); });
    dialog->open();
    co_return co_await done;
}

} // namespace veyra
