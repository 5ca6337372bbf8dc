#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class QWidget;

namespace veyra {

class ChatBackdropStore;
class NotificationSoundService;
class TrayService;

// What the settings page changes beyond the screen context: the notification sound, the tray,
// the chat backgrounds, and where a picture and the program's version come from. A member left
// empty makes the control that needs it stay disabled, as when its value could not be loaded.
// system() gives the running program's.
struct SettingsServices
{
    NotificationSoundService *sounds = nullptr;
    // The system's ringtones, each a map with "uri" and "title".
    std::function<QCoro::Task<QList<QVariantMap>>()> ringtones;
    // Its start failure is shown below the close-to-tray switch.
    TrayService *tray = nullptr;
    ChatBackdropStore *backdrops = nullptr;
    // One picture chosen by the user from the picture library; none when nothing was chosen.
    // Throws when the picker cannot be shown.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *place)> pickImage;
    // The running program's version as built, build number included; none when unknown.
    std::function<std::optional<QString>()> version;

    static SettingsServices system();
};

} // namespace veyra
