#include "desktop/windows_toast.h"

#include "utils/debug_log.h"
#include "utils/log_categories.h"
#include "utils/private_temp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>

#include <coroutine>
#include <memory>
#include <stdexcept>

namespace veyra {

namespace {

struct ToastState
{
    QString program;
    Clock *clock = nullptr;
    QString scriptFile;
    bool setupDone = false;
    QString lastResult;
};

QString defaultShell()
{
#ifdef Q_OS_WIN
    return QStringLiteral("powershell.exe");
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/veyra-toast-shell");
#endif
}

ToastState &toastState()
{
    static ToastState s { defaultShell(), &Clock::system(), {}, false, {} };
    return s;
}

const QByteArray &scriptText()
{
    static const QByteArray text = [] {
        QFile resource(QStringLiteral(":/desktop/win_toast.ps1"));
        if (!resource.open(QIODevice::ReadOnly))
            qFatal("The toast script is missing from the program's resources");
        return resource.readAll();
    }();
    return text;
}

// Resumes the awaiting coroutine after the process's next change of state, from the event loop
// rather than inside the signal, so the coroutine may end the process's life when it resumes.
class NextStateChange
{
public:
    explicit NextStateChange(QProcess &process)
        : m_process(process)
    { }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_connection = QObject::connect(
            &m_process, &QProcess::stateChanged, &m_process,
            [this, waiting](QProcess::ProcessState) {
                QObject::disconnect(m_connection);
                waiting.resume();
            },
            Qt::QueuedConnection);
    }
    void await_resume() const noexcept { }

private:
    QProcess &m_process;
    QMetaObject::Connection m_connection;
};

bool holdsScript(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray &text = scriptText();
    return file.size() == text.size() && file.readAll() == text;
}

} // namespace

QString WindowsToast::lastResult()
{
    return toastState().lastResult;
}

void WindowsToast::useShell(QString program, Clock &clock)
{
    ToastState &s = toastState();
    s.program = std::move(program);
    s.clock = &clock;
    s.setupDone = false;
}

QProcessEnvironment WindowsToast::_baseEnv()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VEYRA_AUMID"), QStringLiteral("Veyra.Veyra"));
    // The registry's open command and the shortcut take the path in the system's own form.
    environment.insert(QStringLiteral("VEYRA_EXE"),
        QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
    return environment;
}

QString WindowsToast::_scriptFile()
{
    ToastState &s = toastState();
    // A script that was changed on disk is never run: anything but our exact text is replaced.
    if (!s.scriptFile.isEmpty() && holdsScript(s.scriptFile))
        return s.scriptFile;
    const std::optional<QString> temp = privateTempFolder();
    if (!temp)
        throw std::runtime_error("no private temporary folder");
    const QString folder = *temp + QStringLiteral("/veyra_toast");
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create " + folder.toStdString());
    const QString path = folder + QStringLiteral("/win_toast_2.ps1");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(scriptText()) != scriptText().size()
        || !file.commit())
        throw std::runtime_error(
            "cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
    s.scriptFile = path;
    return path;
}

QCoro::Task<bool> WindowsToast::_runScript(QProcessEnvironment environment)
{
    ToastState &s = toastState();
    QString error;
    try {
        const QString script = _scriptFile();
        QProcess process;
        process.setProcessEnvironment(environment);
        const QStringList arguments { QStringLiteral("-NoProfile"),
            QStringLiteral("-NonInteractive"), QStringLiteral("-ExecutionPolicy"),
            QStringLiteral("Bypass"), QStringLiteral("-WindowStyle"), QStringLiteral("Hidden"),
            QStringLiteral("-File"), script };
        // A run that outlives its limit is ended rather than left behind.
        bool timedOut = false;
        const auto limit = s.clock->singleShot(kRunLimit, [&] {
            timedOut = true;
            process.kill();
        });
        process.start(s.program, arguments);
        // Ends both when the process has ended and when it could not start.
        while (process.state() != QProcess::NotRunning)
            co_await NextStateChange(process);
        if (timedOut)
            throw std::runtime_error("timed out after 25 s");
        if (process.error() == QProcess::FailedToStart
            || process.exitStatus() != QProcess::NormalExit)
            throw std::runtime_error(process.errorString().toStdString());

        const int code = process.exitCode();
        s.lastResult = QStringLiteral("exit=") + QString::number(code);
        if (code == 0)
            co_return true;
        s.lastResult
            += QStringLiteral(" stderr=") + QString::fromLocal8Bit(process.readAllStandardError());
        debugLog(lcToast(), QStringLiteral("[WindowsToast] 脚本失败: ") + s.lastResult);
        co_return false;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    const QString script = s.scriptFile.isEmpty() ? QStringLiteral("null") : s.scriptFile;
    s.lastResult = QStringLiteral("异常: ") + error + QStringLiteral(" 脚本=") + script;
    debugLog(lcToast(),
        QStringLiteral("[WindowsToast] 脚本异常: ") + error + QStringLiteral(" 脚本=") + script);
    co_return false;
}

QCoro::Task<bool> WindowsToast::ensureSetup()
{
    if (toastState().setupDone)
        co_return true;
    QProcessEnvironment environment = _baseEnv();
    environment.insert(QStringLiteral("VEYRA_MODE"), QStringLiteral("setup"));
    const bool done = co_await _runScript(environment);
    toastState().setupDone = done;
    co_return done;
}

QCoro::Task<bool> WindowsToast::show(QString title, QString body, QString launch)
{
    if (!toastState().setupDone)
        co_await ensureSetup();
    QProcessEnvironment environment = _baseEnv();
    environment.insert(QStringLiteral("VEYRA_MODE"), QStringLiteral("toast"));
    environment.insert(QStringLiteral("VEYRA_TITLE"), title);
    environment.insert(QStringLiteral("VEYRA_BODY"), body);
    environment.insert(QStringLiteral("VEYRA_LAUNCH"), launch);
    const bool shown = co_await _runScript(environment);
    co_return shown;
}

} // namespace veyra
