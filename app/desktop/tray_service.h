#pragma once

#include "engine/plugins/tray_plugin.h"
#include "engine/plugins/window_manager_plugin.h"
#include "utils/clock.h"
#include "utils/preference_store.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace veyra {

// The tray icon with its tooltip and menu, and what closing the main window does: hide it to the
// tray, unless the user switched that off. Works through the engine's tray and window-management
// plugins. Nothing here throws at its caller: failures end in a diagnostic line, and a failed
// start also in initError().
class TrayService : public QObject
{
    Q_OBJECT

public:
    TrayService(engine::TrayPlugin *tray, engine::WindowManagerPlugin *windows, Clock &clock,
        PreferenceStore &preferences, QString iconPath, QString logFolder,
        QObject *parent = nullptr);

    // The process's service, over the running engine's plugins.
    static TrayService &instance();
    // The program's icon: "data", the engine's assets folder, then assets/images beside the
    // program.
    static QString defaultIconPath();
    // "Veyra" in the folder LOCALAPPDATA names, else in the temporary folder.
    static QString defaultLogFolder();

    // Switches close prevention on, then shows the icon, tooltip and menu. A start that is
    // running or has succeeded makes this return at once.
    QCoro::Task<> init();
    // Why the last start failed; none while a start runs and after one succeeded.
    const std::optional<QString> &initError() const { return m_initError; }

    QCoro::Task<> showWindow();
    QCoro::Task<> hideWindow();
    QCoro::Task<> toggleWindow();
    QCoro::Task<> quit();

    // A left-button press on the icon; two within 500 ms toggle the window.
    void onTrayIconMouseDown();
    // A close request of the main window while closing is prevented.
    QCoro::Task<> onWindowClose();

    QString logFilePath() const;

Q_SIGNALS:
    void initErrorChanged();

private:
    void setInitError(std::optional<QString> error);
    void listen();
    void runMenuEntry(const QString &key);
    void showNow();
    void destroy();
    void _writeTrayLog(const QString &message);

    QPointer<engine::TrayPlugin> m_tray;
    QPointer<engine::WindowManagerPlugin> m_windows;
    Clock &m_clock;
    PreferenceStore &m_preferences;
    QString m_iconPath;
    QString m_logFolder;

    std::optional<QString> m_initError;
    bool _initialized = false;
    bool _initializing = false;
    bool _quitting = false;
    bool m_listening = false;
    // Whether an icon is in the tray: without one a hidden window could never be brought back.
    bool m_hasIcon = false;
    std::optional<QDateTime> _lastMouseDown;
};

// Whether closing the window hides it to the tray; true when not stored. A value that is not a
// boolean is an error, thrown at the caller.
QCoro::Task<bool> loadTrayMinimizeOnClose(
    PreferenceStore &preferences = PreferenceStore::instance());
// False when the preference file could not be written.
QCoro::Task<bool> saveTrayMinimizeOnClose(
    bool value, PreferenceStore &preferences = PreferenceStore::instance());

} // namespace veyra
