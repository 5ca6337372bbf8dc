#pragma once

#include "desktop/profile_lock.h"
#include "screens/root/media_image_access.h"
#include "screens/root/server_access.h"
#include "screens/root/shell_services.h"
#include "screens/root/store_access.h"
#include "screens/screen_context.h"
#include "widgets/notice_host.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

namespace veyra {

class AppStores;
class DeviceLockGate;
class MediaTokenService;
class Navigator;
class ThemeCrossFade;

// The root of every screen, filling the engine's view: the shared stores, the page stack inside
// the device lock gate with the splash screen as its start page, and the notice area above them.
// It loads the display choices into the store and follows them (theme with its fade, line
// height, text scale, language), and starts the tray after the first frame.
class VeyraApp : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kTrayHintDuration { 10000 };
    // A full disk, or a profile that cannot be used, stays up long enough to be read.
    static constexpr std::chrono::milliseconds kProblemNoticeDuration { 10000 };
    // What the user is told at start about a profile the program cannot use fully, naming the
    // cause; none when it can.
    static std::optional<QString> profileProblem(
        const std::optional<ProfileFolderProblem> &folderProblem,
        const std::optional<QString> &readFailure);
    static const QString kTrayHintShownKey;

    explicit VeyraApp(ShellServices services, QWidget *parent = nullptr);
    ~VeyraApp() override;

    // The application's own title; the host's window keeps its own.
    static const QString kTitle;

    AppStores &stores() { return *m_stores; }
    const ScreenContext &screenContext() const { return m_context; }
    Navigator *navigator() const { return m_navigator; }
    MessengerKey &messengerKey() { return m_messengerKey; }

private:
    QCoro::Task<> _loadPrefs();
    QCoro::Task<> _initTrayAndShowHint();
    // Puts the store's display choices on the whole tree, from the first frame on.
    void applyDisplayChoices();

    ShellServices m_services;
    std::unique_ptr<AppStores> m_stores;
    std::unique_ptr<MediaTokenService> m_mediaToken;
    StoreAccess m_store;
    ServerAccess m_server;
    MediaAccess m_media;
    ScreenContext m_context;
    ThemeCrossFade *m_fade;
    Navigator *m_navigator;
    DeviceLockGate *m_gate;
    MessengerKey m_messengerKey;
    bool m_firstFrameDrawn = false;
};

// Puts a new root application into the view and answers it.
VeyraApp *showRoot(QWidget *view, ShellServices services);

// The application's entry point: gets the command-line arguments after the program name and
// puts the root application into the engine's view.
void appMain(const QStringList &arguments);

} // namespace veyra
