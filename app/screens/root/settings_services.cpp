#include "screens/settings/settings_services.h"

#include "chat_appearance/chat_appearance_store.h"
#include "desktop/notification_sound_service.h"
#include "desktop/tray_service.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace veyra {

namespace {

// The file dialog of the desktop in place of a picture library, opened without a loop of its
// own. It cannot scale or recompress what it hands over.
QCoro::Task<std::optional<QString>> pickPictureFile(QWidget *place)
{
    const QPointer<QFileDialog> dialog
        = new QFileDialog(place ? place->window() : nullptr, QStringLiteral("选择图片"),
            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
            QStringLiteral("图片 (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"));
    dialog->setObjectName(QStringLiteral("pictureFileDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    // Read before it goes: the answer is the dialog's own state.
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

} // namespace

SettingsServices SettingsServices::system()
{
    SettingsServices services;
    services.sounds = &NotificationSoundService::instance();
    services.ringtones = [] { return SystemRingtoneService::list(); };
    services.tray = &TrayService::instance();
    services.backdrops = &ChatBackdropStore::instance();
    services.pickImage = pickPictureFile;
    services.version = []() -> std::optional<QString> {
        const QString version = QCoreApplication::applicationVersion();
        if (version.trimmed().isEmpty())
            return std::nullopt;
        return version;
    };
    return services;
}

} // namespace veyra
