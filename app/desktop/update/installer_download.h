#pragma once

#include "desktop/update/version_check_service.h"
#include "desktop/update/version_info.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QFile;
class QNetworkReply;

namespace veyra {

class Clock;
class ClockTimer;
class InstallerLauncher;

// Downloads, verifies and starts the installer of one published version; the engine behind the
// download dialog, with no UI of its own.
//
// start() runs the whole flow: the package is fetched into a private per-user folder in up to four
// parallel byte ranges that survive an interruption (or as one stream when the server serves no
// ranges), its size and SHA-256 are checked against the version document, and a copy, checked
// again, is started as a silent installer. Every step shows in status(); progress(), speed() and
// the byte counters follow the transfer on a 500 ms tick. The flow ends with finished(): the
// installer started, the package rejected (and every piece of it deleted), or a failure. After a
// failure retry() runs the flow again and resumes the range files that are left.
//
// cancel() (and destruction) aborts the transfer at once and ends all signalling; range files
// stay for a later run. Once the package is verified, the installation goes on regardless: the
// clock and the launcher must outlive it. Nothing here raises: a failure is a state with a status
// text.
class InstallerDownload : public QObject
{
    Q_OBJECT

public:
    enum class Result
    {
        None, // not ended yet, or cancelled
        InstallerStarted,
        Rejected, // the package failed its size or hash check, or no hash was published
        Failed, // a transfer, file or start failure
    };
    Q_ENUM(Result)

    struct Environment
    {
        Clock *clock = nullptr; // the system clock when null
        InstallerLauncher *launcher = nullptr; // the system launcher when null
        // Opens the package address when the installer cannot be started or no hash is
        // published; by default the desktop's browser, http and https addresses only.
        std::function<void(const QUrl &)> openInBrowser = {};
        // Where the package and its pieces go; by default the private temporary folder.
        std::optional<QString> folder = std::nullopt;
        // A transfer that receives nothing for this long fails.
        std::chrono::milliseconds idleLimit = std::chrono::seconds(60);
    };

    explicit InstallerDownload(VersionInfo info, QObject *parent = nullptr);
    InstallerDownload(VersionInfo info, Environment environment, QObject *parent = nullptr);
    ~InstallerDownload() override;

    // Runs the flow; does nothing while it runs.
    void start();
    // After an end: clears both flags, empties the bar, and runs the flow again.
    void retry();
    // Aborts the running flow; no signal follows. The range files stay for resuming.
    void cancel();

    const VersionInfo &info() const { return m_info; }
    double progress() const { return m_progress; }
    const QString &status() const { return m_status; }
    bool done() const { return m_done; }
    bool failed() const { return m_failed; }
    bool isRunning() const { return bool(m_run); }
    Result result() const { return m_result; }
    std::optional<qint64> totalBytes() const { return m_totalBytes; }
    qint64 receivedBytes() const { return m_receivedBytes; }
    double speed() const { return m_speed; }
    // The package's path once the flow has chosen it.
    const QString &packagePath() const { return m_packagePath; }

    static QString initialStatus();

Q_SIGNALS:
    void progressChanged(double progress);
    void statusChanged(const QString &status);
    // Bytes per second over the last tick.
    void speedChanged(double speed);
    // done() or failed() changed.
    void stateChanged();
    void finished(veyra::InstallerDownload::Result result);

private:
    struct Run;
    struct Transfer;
    // What the installation of a verified package needs; it outlives the object.
    struct InstallStep
    {
        Clock &clock;
        InstallerLauncher &launcher;
        QString expectedSha256;
    };

    QCoro::Task<> _doDownload(std::shared_ptr<Run> run);
    QCoro::Task<qint64> _downloadToFile(std::shared_ptr<Run> run, QUrl uri, QString file);
    QCoro::Task<qint64> _probeRangeSize(std::shared_ptr<Run> run, QUrl uri);
    QCoro::Task<> _downloadPart(
        std::shared_ptr<Run> run, QUrl uri, QString file, int index, qint64 start, qint64 end);
    QCoro::Task<qint64> _downloadSingleStream(std::shared_ptr<Run> run, QUrl uri, QString file);
    QCoro::Task<> _install(std::shared_ptr<Run> run, QString path);
    static QCoro::Task<qint64> _installWindows(InstallStep step, QString path);
    // One GET; the body goes to `sink` only when the status is `acceptStatus`.
    QCoro::Task<Transfer> _transfer(
        std::shared_ptr<Run> run, QNetworkRequest request, int acceptStatus, QFile *sink);

    std::optional<Json> _readMeta(const QString &file) const;
    void _writeMeta(const QString &file, qint64 total, int parts, const QString &url);
    void _cleanParts(const QString &file, int lastIndex);
    void _deleteDownloadArtifacts(const QString &file);
    void _rejectPackage(const QString &file, const QString &reason);
    void _fail(const QString &status);
    void _finish(Result result);

    void _startTick();
    void _stopTick();
    void _onTick();
    void _reportProgress();

    void setProgress(double progress);
    void setStatus(const QString &status);
    void setFlags(bool done, bool failed);
    void openInBrowser();

    VersionInfo m_info;
    Environment m_env;
    Clock &m_clock;
    InstallerLauncher &m_launcher;
    std::shared_ptr<Run> m_run;
    QList<QPointer<QNetworkReply>> m_replies;

    double m_progress = 0;
    QString m_status;
    bool m_done = false;
    bool m_failed = false;
    Result m_result = Result::None;
    std::optional<qint64> m_totalBytes;
    qint64 m_receivedBytes = 0;
    double m_speed = 0;
    QDateTime m_lastTickAt;
    qint64 m_bytesAtLastTick = 0;
    std::unique_ptr<ClockTimer> m_tickTimer;
    QString m_packagePath;
};

} // namespace veyra
