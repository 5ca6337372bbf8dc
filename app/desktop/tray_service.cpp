/*
 * Sets up the tray icon, its tooltip and its menu, and decides what a close request of the main
 * window does. init switches close prevention on and connects the window and tray signals, then
 * installs the icon. Each signal starts a detached task (toggle, show, hide, quit or the close
 * handling) that catches its own errors. Close requests read the minimize-on-close preference and
 * hide the window only while an icon is in the tray; otherwise they quit through destroy. Progress
 * and failures of the start go to a tray log file, and failures of that write go to the debug log.
 */
#include "desktop/tray_service.h"

#include "engine/engine.h"
#include "utils/debug_log.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/file_write.h"
#include "utils/log_categories.h"
#include "utils/private_temp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace veyra {

namespace {

// Preference key read and written by loadTrayMinimizeOnClose and saveTrayMinimizeOnClose.
const QString kMinimizeOnCloseKey = QStringLiteral("tray_minimize_on_close");
const QString kToolTip = QStringLiteral("Veyra Veyra");
const QString kShowWindowKey = QStringLiteral("show_window");
const QString kHideWindowKey = QStringLiteral("hide_window");
const QString kQuitKey = QStringLiteral("quit_app");
// Inclusive limit: presses exactly 500 ms apart still count as a double press.
constexpr qint64 kDoublePressMs = 500;

// runMenuEntry matches the keys of these entries; the entry with an empty key and label matches
// nothing there.
QList<engine::TrayMenuItem> trayMenu()
{
    return {
        { kShowWindowKey, QStringLiteral("显示主界面") },
        { kHideWindowKey, QStringLiteral("隐藏到托盘") },
        { QString(), QString(), true, false },
        { kQuitKey, QStringLiteral("退出") },
    };
}

// Local time with milliseconds and no zone, as the tray log writes it.
QString logTime(const QDateTime &time)
{
    // Converted to local time first, so the log reads in the machine's own zone.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString logFileIn(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("tray.log"));
}

} // namespace

TrayService::TrayService(engine::TrayPlugin *tray, engine::WindowManagerPlugin *windows,
    Clock &clock, PreferenceStore &preferences, QString iconPath, LogFolder logFolder,
    QObject *parent)
    : QObject(parent)
    , m_tray(tray)
    , m_windows(windows)
    , m_clock(clock)
    , m_preferences(preferences)
    , m_iconPath(std::move(iconPath))
    , m_logFolder(std::move(logFolder))
{ }

// Built once on the first call; the plugins found at that moment are the ones the service keeps,
// and the QPointer members turn null if those objects are later deleted.
TrayService &TrayService::instance()
{
    static TrayService service(engine::findPlugin<engine::TrayPlugin>(),
        engine::findPlugin<engine::WindowManagerPlugin>(), Clock::system(),
        PreferenceStore::instance(), defaultIconPath(), &TrayService::defaultLogFolder);
    return service;
}

QString TrayService::defaultIconPath()
{
    const QString path = QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral("data/%1/assets/images/app_icon.ico")
                                           .arg(QLatin1String(engine::kAssetsFolderName)));
    return QDir::toNativeSeparators(path);
}

std::optional<QString> TrayService::defaultLogFolder()
{
    // When LOCALAPPDATA is unset or empty, the private temporary folder is used; none when there
    // is no such folder either, and nothing is then logged to a file.
    QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty()) {
        const std::optional<QString> temp = privateTempFolder();
        if (!temp)
            return std::nullopt;
        base = *temp;
    }
    return QDir(base).filePath(QStringLiteral("Veyra"));
}

std::optional<QString> TrayService::logFilePath() const
{
    // The folder is resolved again on every call instead of being stored.
    const std::optional<QString> folder = m_logFolder();
    if (!folder)
        return std::nullopt;
    return logFileIn(*folder);
}

// Emits only on a real change, so clearing an already empty error sends no signal.
void TrayService::setInitError(std::optional<QString> error)
{
    if (m_initError == error)
        return;
    m_initError = std::move(error);
    Q_EMIT initErrorChanged();
}

QCoro::Task<> TrayService::init()
{
    // Returns early on a second call, whether the first is still running or already succeeded;
    // after a failure neither flag is set, so calling init again retries.
    if (_initialized || _initializing)
        co_return;
    _initializing = true;
    // Cleared at the start so initError is empty while a start runs.
    setInitError(std::nullopt);
    _writeTrayLog(QStringLiteral("init start"));
    try {
        if (!m_windows)
            throw std::runtime_error("window management is not available");
        m_windows->setPreventClose(true);
        _writeTrayLog(QStringLiteral("setPreventClose(true) done"));

        // Connected before the icon checks, so close requests are handled even when the icon
        // fails; m_hasIcon then stays false and a close quits instead of hiding to an icon that is
        // not there.
        listen();

        const QFileInfo icon(m_iconPath);
        const bool exists = icon.isFile();
        _writeTrayLog(
            QStringLiteral("icon path=%1 exists=%2 bytes=%3")
                .arg(m_iconPath, exists ? QStringLiteral("true") : QStringLiteral("false"))
                .arg(exists ? icon.size() : 0));
        // Throws into the catch below before the tray is touched.
        if (!exists)
            throw std::runtime_error(
                (QStringLiteral("托盘图标文件不存在：") + m_iconPath).toStdString());

        if (!m_tray)
            throw std::runtime_error("the tray is not available");
        m_tray->setIcon(m_iconPath);
        // Set right after setIcon, so a later failure of the tooltip or menu still counts the icon
        // as present.
        m_hasIcon = true;
        _writeTrayLog(QStringLiteral("setIcon done"));
        m_tray->setToolTip(kToolTip);
        _writeTrayLog(QStringLiteral("setToolTip done"));
        m_tray->setContextMenu(trayMenu());
        _writeTrayLog(QStringLiteral("setContextMenu done"));

        // Set only after every step has passed.
        _initialized = true;
        _writeTrayLog(QStringLiteral("init success initialized=true"));
        debugLog(lcTray(), QStringLiteral("[tray] initialized"));
    } catch (const std::exception &error) {
        // C++ exceptions carry no stack, so the lines end with the error's text.
        const QString text = exceptionText(error);
        setInitError(text);
        _writeTrayLog(QStringLiteral("init failed error=") + text);
        debugLog(lcTray(), QStringLiteral("[tray] init failed: ") + text);
    }
    _initializing = false;
}

void TrayService::listen()
{
    // A retried init calls this again; the flag keeps the signals from being connected twice,
    // which would run every handler twice.
    if (m_listening)
        return;
    m_listening = true;
    connect(m_windows, &engine::WindowManagerPlugin::closeRequested, this,
        [this] { startDetached(onWindowClose(), QStringLiteral("TrayService.onWindowClose")); });
    if (!m_tray)
        return;
    connect(m_tray, &engine::TrayPlugin::mouseDown, this, &TrayService::onTrayIconMouseDown);
    // m_tray is checked again inside the lambda because the plugin may be gone by the time the
    // signal fires.
    connect(m_tray, &engine::TrayPlugin::rightMouseDown, this, [this] {
        if (m_tray)
            m_tray->popUpContextMenu(true);
    });
    connect(m_tray, &engine::TrayPlugin::menuItemClicked, this, &TrayService::runMenuEntry);
}

// Keys not listed here are ignored.
void TrayService::runMenuEntry(const QString &key)
{
    const QString where = QStringLiteral("TrayService.menu");
    if (key == kShowWindowKey)
        startDetached(showWindow(), where);
    else if (key == kHideWindowKey)
        startDetached(hideWindow(), where);
    else if (key == kQuitKey)
        startDetached(quit(), where);
}

void TrayService::onTrayIconMouseDown()
{
    // Stores this press and returns the one before. Example: presses at 0, 300 and 600 ms. The
    // second press toggles and clears the stored time, so the third only starts a new pair.
    const std::optional<QDateTime> previous = std::exchange(_lastMouseDown, m_clock.now());
    if (previous && previous->msecsTo(*_lastMouseDown) <= kDoublePressMs) {
        _lastMouseDown.reset();
        startDetached(toggleWindow(), QStringLiteral("TrayService.toggleWindow"));
    }
}

// Throws, so callers catch. A minimized window is restored before show so it does not stay
// minimized.
void TrayService::showNow()
{
    if (!m_windows)
        throw std::runtime_error("window management is not available");
    if (m_windows->isMinimized())
        m_windows->restore();
    m_windows->show();
    m_windows->focus();
}

// Every window task catches its own errors, because it runs detached and nothing would receive an
// exception.
QCoro::Task<> TrayService::toggleWindow()
{
    try {
        if (!m_windows)
            throw std::runtime_error("window management is not available");
        if (m_windows->isVisible())
            m_windows->hide();
        else
            showNow();
    } catch (const std::exception &error) {
        debugLog(lcTray(), QStringLiteral("[tray] toggle failed: ") + exceptionText(error));
    }
    co_return;
}

QCoro::Task<> TrayService::showWindow()
{
    try {
        showNow();
    } catch (const std::exception &error) {
        debugLog(lcTray(), QStringLiteral("[tray] show failed: ") + exceptionText(error));
    }
    co_return;
}

QCoro::Task<> TrayService::hideWindow()
{
    try {
        if (!m_windows)
            throw std::runtime_error("window management is not available");
        m_windows->hide();
    } catch (const std::exception &error) {
        debugLog(lcTray(), QStringLiteral("[tray] hide failed: ") + exceptionText(error));
    }
    co_return;
}

// After a quit has begun, further close requests are ignored.
QCoro::Task<> TrayService::onWindowClose()
{
    if (_quitting)
        co_return;
    // The preference read is awaited, so the service may be deleted before it resumes; self is
    // null then.
    QPointer self(this);
    bool minimizeOnClose = true;
    try {
        // A failed read keeps the default of true.
        minimizeOnClose = co_await loadTrayMinimizeOnClose(m_preferences);
    } catch (const std::exception &error) {
        debugLog(lcTray(),
            QStringLiteral("[tray] load close preference failed: ") + exceptionText(error));
    }
    // A quit can also begin while the read is pending.
    if (!self || _quitting)
        co_return;
    // With no icon, a hidden window could not be brought back, so the code falls through to
    // quitting.
    if (minimizeOnClose && m_hasIcon) {
        _writeTrayLog(QStringLiteral("window close -> hide to tray"));
        co_await hideWindow();
        co_return;
    }
    if (minimizeOnClose)
        _writeTrayLog(QStringLiteral("window close -> quit (no tray icon to come back from)"));
    // Set before destroy, so close requests arriving from then on return early.
    _quitting = true;
    destroy();
}

QCoro::Task<> TrayService::quit()
{
    if (!_quitting) {
        _quitting = true;
        destroy();
    }
    co_return;
}

// Two separate try blocks: a failing tray destroy still lets the window be destroyed. m_hasIcon is
// cleared only when the tray destroy did not throw.
void TrayService::destroy()
{
    try {
        if (m_tray)
            m_tray->destroy();
        m_hasIcon = false;
    } catch (const std::exception &error) {
        debugLog(lcTray(), QStringLiteral("[tray] destroy failed: ") + exceptionText(error));
    }
    try {
        if (!m_windows)
            throw std::runtime_error("window management is not available");
        m_windows->destroy();
    } catch (const std::exception &error) {
        debugLog(lcTray(), QStringLiteral("[tray] window destroy failed: ") + exceptionText(error));
    }
}

// Opens, appends one line and closes the file on every call, creating the folder if needed. Any
// failure ends in the debug log, never in an exception.
void TrayService::_writeTrayLog(const QString &message)
{
    const QByteArray line
        = (logTime(m_clock.now()) + QLatin1Char(' ') + message + QLatin1Char('\n')).toUtf8();
    const std::optional<QString> folder = m_logFolder();
    QString failure;
    if (!folder) {
        failure = QStringLiteral("no private folder for the log");
    } else if (!QDir().mkpath(*folder)) {
        failure = QStringLiteral("cannot create folder %1").arg(*folder);
    } else {
        QFile file(logFileIn(*folder));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            failure = FileWrites::failureOf(file, QStringLiteral("cannot open")).error;
        else if (const std::optional<WriteFailure> written = FileWrites::write(file, line))
            failure = written->error;
    }
    if (!failure.isEmpty())
        debugLog(lcTray(), QStringLiteral("[tray] write log failed: ") + failure);
}

// A stored null counts as unset and gives the default of true; any other type throws at the
// caller.
QCoro::Task<bool> loadTrayMinimizeOnClose(PreferenceStore &preferences)
{
    const std::optional<Json> value = preferences.value(kMinimizeOnCloseKey);
    if (!value || value->is_null())
        co_return true;
    if (!value->is_boolean())
        throw std::runtime_error("tray_minimize_on_close is not a boolean");
    co_return value->get<bool>();
}

QCoro::Task<bool> saveTrayMinimizeOnClose(bool value, PreferenceStore &preferences)
{
    // Passes on setBool's result; the task itself does not throw here.
    co_return preferences.setBool(kMinimizeOnCloseKey, value);
}

} // namespace veyra
