// Takes the place of Windows PowerShell for the toast script on other systems: the same arguments,
// environment, log lines and exit codes. Setup registers the "veyra" URL scheme with the desktop;
// toast mode shows a desktop notification whose default action opens the program with the link.

#include "notification_watch.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace veyra::toastshell;

const QString kService = QStringLiteral("org.freedesktop.Notifications");
// A bus or a notification service that went away does not keep the watcher alive.
constexpr int kBusCheckMs = 10 * 1000;
constexpr int kHandOverMs = 5 * 1000;

QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

// The launch link and other outside texts go into log lines: a line break or another control
// character must not start a line of its own or hide one. Each is written as \uXXXX, as the
// PowerShell script does.
QString escapedForLog(const QString &message)
{
    QString escaped;
    escaped.reserve(message.size());
    for (const QChar c : message) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}

class ScriptLog
{
public:
    explicit ScriptLog(QString folder)
        : m_path(folder + QStringLiteral("/veyra_toast.log"))
    { }

    void write(const QString &message) const
    {
        QFile file(m_path);
        if (!file.open(QIODevice::Append | QIODevice::Text))
            return;
        const QString line
            = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
            + QLatin1Char(' ') + escapedForLog(message) + QLatin1Char('\n');
        file.write(line.toUtf8());
    }

private:
    QString m_path;
};

// TEMP names the log's folder as on Windows; without it, the private folder that holds the
// script's own folder.
QString logFolder(const QString &script)
{
    const QString temp = env("TEMP");
    if (!temp.isEmpty())
        return temp;
    return QFileInfo(QFileInfo(script).absolutePath()).absolutePath();
}

// One argument of a desktop entry's Exec key: quoted, with the quoting and the key's own
// escaping applied, so any program path stays one argument.
QString execArgument(const QString &text)
{
    QString quoted;
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
            || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void writeFile(const QString &path, const QByteArray &content)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw std::runtime_error("cannot create the folder of " + path.toStdString());
    // Unbuffered, so that a write the disk refuses fails here rather than in a flush whose
    // failure would not stop the rename.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        || file.write(content) != content.size() || !file.commit())
        throw std::runtime_error(
            "cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

// The counterpart of the registry entries: the URL scheme's handler, written by every run.
QString writeDesktopEntry(const QString &exe)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation)
        + QStringLiteral("/veyra.desktop");
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Veyra\n"
                                         "Exec=%1 --deeplink %u\n"
                                         "Terminal=false\n"
                                         "MimeType=x-scheme-handler/veyra;\n")
                              .arg(execArgument(exe));
    writeFile(path, entry.toUtf8());
    return path;
}

// Makes the entry the user's default handler of "veyra:" links, leaving every other line of the
// user's list as it was. A list that is there but cannot be read is left alone: written anew, it
// would lose the user's other choices.
void makeDefaultHandler()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/mimeapps.list");
    const QString section = QStringLiteral("[Default Applications]");
    const QString key = QStringLiteral("x-scheme-handler/veyra");
    const QString line = key + QStringLiteral("=veyra.desktop");

    QStringList lines;
    QFile existing(path);
    if (existing.exists()) {
        QByteArray bytes;
        if (existing.open(QIODevice::ReadOnly))
            bytes = existing.readAll();
        if (!existing.isOpen() || existing.error() != QFileDevice::NoError)
            throw std::runtime_error("cannot read " + path.toStdString() + ": "
                + existing.errorString().toStdString() + "; it is left as it is");
        lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    qsizetype start = lines.indexOf(section);
    if (start < 0) {
        if (!lines.isEmpty())
            lines << QString();
        lines << section << line;
    } else {
        qsizetype end = start + 1;
        while (end < lines.size() && !lines[end].startsWith(QLatin1Char('[')))
            ++end;
        qsizetype at = -1;
        for (qsizetype i = start + 1; i < end; ++i) {
            if (lines[i].section(QLatin1Char('='), 0, 0).trimmed() == key)
                at = i;
        }
        if (at >= 0)
            lines[at] = line;
        else
            lines.insert(start + 1, line);
    }
    writeFile(path, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

// The pipe stays open until this process ends, and the run that waits on it with it: a run that
// handed its toast over, or failed, leaves nothing behind. Only the watcher, which stays, closes
// it at once after its answer.
void sendAnswer(int fd, const QByteArray &answer)
{
    qsizetype written = 0;
    while (written < answer.size()) {
        const ssize_t n = ::write(fd, answer.constData() + written, answer.size() - written);
        if (n <= 0)
            break;
        written += n;
    }
}

// Runs in the detached child. The first run of a session becomes the watcher: it shows the
// notification, answers "OK" or the error on the pipe, and then stays on the bus while any
// notification it showed is open. A later run hands its notification to that watcher and ends, so
// one process at most stays behind, however many toasts are up.
int notifyAndWatch(int answerFd, int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        sendAnswer(answerFd, "cannot reach the session bus: " + bus.lastError().message().toUtf8());
        return 1;
    }
    const QString title = env("VEYRA_TITLE");
    const QString body = env("VEYRA_BODY");
    const QString exe = env("VEYRA_EXE");
    const QString launch = env("VEYRA_LAUNCH");

    NotificationWatch watch(bus, exe);
    const QString service = NotificationWatch::serviceFor(exe);
    // A watcher on its way out refuses a hand-over; the next try finds its successor or becomes it.
    constexpr int kTries = 3;
    for (int attempt = 1;; ++attempt) {
        if (bus.registerObject(
                NotificationWatch::kPath, &watch, QDBusConnection::ExportScriptableSlots)
            && bus.registerService(service))
            break;
        bus.unregisterObject(NotificationWatch::kPath);
        QDBusMessage handOver = QDBusMessage::createMethodCall(service, NotificationWatch::kPath,
            NotificationWatch::kInterface, QStringLiteral("Show"));
        handOver << title << body << launch;
        const QDBusMessage reply = bus.call(handOver, QDBus::Block, kHandOverMs);
        if (reply.type() != QDBusMessage::ErrorMessage) {
            sendAnswer(answerFd, "OK");
            return 0;
        }
        if (reply.errorName() == NotificationWatch::kNotShown) {
            sendAnswer(answerFd, reply.errorMessage().toUtf8());
            return 1;
        }
        if (attempt == kTries) {
            sendAnswer(answerFd,
                "the notification watcher did not take the toast: "
                    + reply.errorMessage().toUtf8());
            return 1;
        }
    }

    const QString error = watch.show(title, body, launch);
    if (!error.isEmpty()) {
        sendAnswer(answerFd, error.toUtf8());
        return 1;
    }
    sendAnswer(answerFd, "OK");
    ::close(answerFd);

    // The name goes before the process does: a run that finds it gone becomes the next watcher.
    const auto leave = [&bus, &watch, &service] {
        watch.leave();
        bus.unregisterService(service);
        QCoreApplication::quit();
    };
    // Queued, so a hand-over that came in meanwhile keeps the watcher.
    QObject::connect(
        &watch, &NotificationWatch::emptied, &app,
        [&watch, leave] {
            if (watch.isEmpty())
                leave();
        },
        Qt::QueuedConnection);
    QTimer busCheck;
    QObject::connect(&busCheck, &QTimer::timeout, &app, [&bus, &watch, leave] {
        if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kService))
            leave();
        else
            watch.dropExpired();
    });
    busCheck.start(kBusCheckMs);
    return app.exec();
}

// Forks the watch off before any Qt event machinery or bus connection exists, so this process
// can end as soon as the notification is up.
QString showNotification(int argc, char **argv)
{
    int answer[2];
    if (::pipe(answer) != 0)
        throw std::runtime_error("cannot create a pipe");
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("cannot fork");
    if (child == 0) {
        ::close(answer[0]);
        ::setsid();
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (null > 2)
                ::close(null);
        }
        ::_exit(notifyAndWatch(answer[1], argc, argv));
    }
    ::close(answer[1]);
    QByteArray reply;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(answer[0], buffer, sizeof buffer)) > 0)
        reply.append(buffer, n);
    ::close(answer[0]);
    if (reply == "OK")
        return {};
    // A child that failed has ended with the pipe's end: collect it rather than leave a zombie.
    ::waitpid(child, nullptr, 0);
    return reply.isEmpty() ? QStringLiteral("the notification helper ended without an answer")
                           : QString::fromUtf8(reply);
}

QString scriptArgument(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "-File") == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    const QString script = scriptArgument(argc, argv);
    if (script.isEmpty() || !QFileInfo(script).isFile()) {
        std::fprintf(
            stderr, "The argument to -File is missing or names no file: %s\n", qPrintable(script));
        return 1;
    }
    const ScriptLog log(logFolder(script));
    try {
        const QString aumid = env("VEYRA_AUMID");
        const QString exe = env("VEYRA_EXE");
        const QString mode = env("VEYRA_MODE");
        log.write(QStringLiteral("START mode=%1 pid=%2 exe=%3")
                      .arg(mode, QString::number(::getpid()), exe));

        const QString entry = writeDesktopEntry(exe);
        if (mode == QLatin1String("setup")) {
            makeDefaultHandler();
            log.write(QStringLiteral("SETUP-OK lnk=%1 aumid=%2").arg(entry, aumid));
            return 0;
        }

        const QString error = showNotification(argc, argv);
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        log.write(QStringLiteral("SHOW-OK launch=") + env("VEYRA_LAUNCH"));
        return 0;
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        log.write(QStringLiteral("ERROR ") + message);
        std::fprintf(stderr, "%s\n", message.toUtf8().constData());
        return 1;
    }
}
