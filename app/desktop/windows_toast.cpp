#include "desktop/windows_toast.h"

#include "utils/debug_log.h"
#include "utils/err.h"
#include "utils/file_write.h"
#include "utils/log_categories.h"
#include "utils/private_temp.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>

#include <algorithm>
#include <coroutine>
#include <deque>
#include <memory>
#include <stdexcept>

namespace veyra {

namespace {

// One script run waiting for its turn. Its waiter hears the answer through `finished`.
class QueuedRun : public QObject
{
    Q_OBJECT

public:
    QProcessEnvironment environment;
    bool setup = false;
    // The toast's launch link: a newer toast with the same one takes this one's place.
    QString launch;

    // From the event loop, so the waiter is suspended on the signal when it comes.
    static void finish(const std::shared_ptr<QueuedRun> &run, bool answer)
    {
        QMetaObject::invokeMethod(
            run.get(), [run, answer] { Q_EMIT run->finished(answer); }, Qt::QueuedConnection);
    }

Q_SIGNALS:
    void finished(bool answer);
};

struct ToastState
{
    QString program;
    Clock *clock = nullptr;
    QString scriptFile;
    bool setupDone = false;
    QString lastResult;
    // Runs wait here while one runs: a script may take its whole limit (no notification service
    // answering), and a process per message would pile up.
    std::deque<std::shared_ptr<QueuedRun>> waiting;
    bool running = false;
    // A setup run waiting or running: a setup asked for meanwhile waits for its answer.
    std::shared_ptr<QueuedRun> setup;
    // The process of the run under way.
    QPointer<QProcess> current;
    // The program is ending: no run starts, the one under way is ended.
    bool quitting = false;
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
    static ToastState s { defaultShell(), &Clock::system(), {}, false, {}, {}, false, {}, {},
        false };
    return s;
}

// A run still under way when the program ends would be left behind: its script process running
// on, its waiters never told. It is ended instead, and the runs waiting after it answer false.
void endRunsWhenQuitting()
{
    static bool watching = false;
    if (watching)
        return;
    watching = true;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
        ToastState &s = toastState();
        s.quitting = true;
        if (s.current) {
            s.current->kill();
            s.current->waitForFinished(1000);
        }
    });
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
    if (const std::optional<WriteFailure> failure = FileWrites::replace(path, scriptText()))
        throw std::runtime_error("cannot write the script: " + failure->error.toStdString());
    s.scriptFile = path;
    return path;
}

QCoro::Task<bool> WindowsToast::_runScript(QProcessEnvironment environment)
{
    ToastState &s = toastState();
    if (s.quitting)
        co_return false;
    endRunsWhenQuitting();
    auto run = std::make_shared<QueuedRun>();
    run->setup = environment.value(QStringLiteral("VEYRA_MODE")) == QLatin1String("setup");
    run->launch = environment.value(QStringLiteral("VEYRA_LAUNCH"));
    run->environment = std::move(environment);
    if (run->setup && s.setup) {
        const std::shared_ptr<QueuedRun> joined = s.setup;
        const bool answer = co_await qCoro(joined.get(), &QueuedRun::finished);
        co_return answer;
    }
    const auto sameTarget
        = std::find_if(s.waiting.begin(), s.waiting.end(), [&](const auto &queued) {
              return !run->setup && !queued->setup && queued->launch == run->launch;
          });
    if (sameTarget != s.waiting.end()) {
        QueuedRun::finish(std::exchange(*sameTarget, run), false);
    } else {
        const auto oldestToast = std::find_if(
            s.waiting.begin(), s.waiting.end(), [](const auto &queued) { return !queued->setup; });
        if (qsizetype(s.waiting.size()) >= kMaxWaitingRuns && oldestToast != s.waiting.end()) {
            debugLog(
                lcToast(), QStringLiteral("[WindowsToast] 等待的提示过多，最早的一条不再显示"));
            QueuedRun::finish(*oldestToast, false);
            s.waiting.erase(oldestToast);
        }
        s.waiting.push_back(run);
    }
    if (run->setup)
        s.setup = run;
    if (!s.running)
        startDetached(_runWaiting(), QStringLiteral("WindowsToast._runWaiting"));
    const bool answer = co_await qCoro(run.get(), &QueuedRun::finished);
    co_return answer;
}

QCoro::Task<> WindowsToast::_runWaiting()
{
    ToastState &s = toastState();
    s.running = true;
    while (!s.waiting.empty()) {
        const std::shared_ptr<QueuedRun> run = s.waiting.front();
        s.waiting.pop_front();
        bool answer = false;
        if (!s.quitting)
            answer = co_await _runOnce(run->environment);
        if (run->setup) {
            s.setupDone = answer;
            s.setup.reset();
        }
        QueuedRun::finish(run, answer);
    }
    s.running = false;
}

QCoro::Task<bool> WindowsToast::_runOnce(QProcessEnvironment environment)
{
    ToastState &s = toastState();
    QString error;
    try {
        const QString script = _scriptFile();
        QProcess process;
        s.current = &process;
        const auto forget = qScopeGuard([&s] { s.current = nullptr; });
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

#include "windows_toast.moc"
