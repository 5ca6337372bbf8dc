/*
 * Drives one download of the installer package as a chain of QCoro coroutines started by start().
 * _doDownload picks the path; _downloadToFile fetches the package either as parallel byte ranges
 * (_probeRangeSize, then one _downloadPart per range, then joinParts on a worker thread) or as one
 * stream; every GET goes through _transfer. Each coroutine holds the shared Run and calls check()
 * after each await, so once cancel() marks it, later steps throw RunCancelled instead of touching
 * the object. A .meta record beside the package decides whether the .partN files of an earlier run
 * are reused. After the size and SHA-256 checks the flow ends in _install, _rejectPackage or
 * _fail, each of which reaches _finish and emits finished().
 */
#include "desktop/update/installer_download.h"

#include "desktop/external_link.h"
#include "desktop/update/download_plan.h"
#include "desktop/update/installer_launcher.h"
#include "services/network_access.h"
#include "utils/clock.h"
#include "utils/debug_log.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/file_write.h"
#include "utils/log_categories.h"
#include "utils/private_temp.h"
#include "utils/redact.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>
#include <vector>

namespace veyra {

namespace {

// Period of the progress timer; _onTick divides the byte delta by the real elapsed milliseconds,
// so a late tick still yields bytes per second.
constexpr auto kTick = std::chrono::milliseconds(500);
// Copy attempts in _installWindows, with kCopyPause slept after each failed one: 20 × 300 ms gives
// the copy about six seconds in all.
constexpr int kCopyTries = 20;
constexpr auto kCopyPause = std::chrono::milliseconds(300);
// Bound on range indices: _deleteDownloadArtifacts removes indices below it, and a part count read
// from an old .meta record is clamped to it before cleaning.
constexpr int kMaxParts = 4;

// A failure with a message of the flow's own; shown as the runtime shows a raised exception.
class UpdateFailure : public std::runtime_error
{
public:
    // Stored through toStdString, that is as UTF-8, and returned by what().
    explicit UpdateFailure(const QString &message)
        : std::runtime_error(message.toStdString())
    { }
};

// Thrown through the steps of a run that was cancelled, so none of them touches the state again.
struct RunCancelled
{
};

// Builds the user-facing text of a caught exception with URL query strings redacted; only
// UpdateFailure gets the "Exception: " prefix, while file and network errors show their bare
// message.
QString failureText(const std::exception &error)
{
    const QString message = redactUrlQueries(exceptionText(error));
    if (dynamic_cast<const UpdateFailure *>(&error))
        return QStringLiteral("Exception: ") + message;
    return message;
}

// Example: "Veyra-Setup.exe" with index 2 gives "Veyra-Setup.exe.part2".
QString partPath(const QString &file, int index)
{
    return file + QStringLiteral(".part") + QString::number(index);
}

// Resume record beside the package, holding total, parts, url and sha256 as written by _writeMeta.
QString metaPath(const QString &file)
{
    return file + QStringLiteral(".meta");
}

// A missing file counts as 0 bytes, so an absent range file means nothing received yet.
qint64 sizeOf(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

// A failed removal is reported but never thrown, so cleanup cannot end a flow.
void deleteQuietly(const QString &path)
{
    QFile file(path);
    if (file.exists() && !file.remove())
        reportError(QStringLiteral("VersionCheckService._deleteQuietly"),
            path + QStringLiteral(": ") + file.errorString());
}

// Appends the range files that exist, in index order, to the emptied package. Runs on a worker
// thread; answers the failure's text, empty on success.
QString joinParts(const QString &file, int count)
{
    // Truncate empties whatever an earlier run left at the package path before the ranges are
    // appended.
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return FileWrites::failureOf(out, QStringLiteral("cannot open")).error;
    QByteArray buffer;
    for (int i = 0; i < count; ++i) {
        QFile part(partPath(file, i));
        // A missing range is skipped here; the caller only joins after every part task ended
        // without an exception, that is with its exact size on disk.
        if (!part.exists())
            continue;
        if (!part.open(QIODevice::ReadOnly))
            return part.errorString();
        while (!part.atEnd()) {
            // At most 1 MiB (1 << 20 bytes) is held in memory per step, whatever the range size.
            buffer = part.read(1 << 20);
            // An empty read is an error only when the device reports one; otherwise atEnd ends the
            // loop.
            if (buffer.isEmpty() && part.error() != QFileDevice::NoError)
                return part.errorString();
            if (const std::optional<WriteFailure> failure = FileWrites::write(out, buffer))
                return failure->error;
        }
    }
    out.close();
    return {};
}

} // namespace

// One run of the flow. Cancelling marks it, so steps that resume later leave the state alone.
struct InstallerDownload::Run
{
    bool cancelled = false;

    // Called after every co_await. A step resuming after cancel() throws here before it writes any
    // member of an object that may already be gone.
    void check() const
    {
        if (cancelled)
            throw RunCancelled {};
    }
};

// What one GET gave. `status` is 0 when no answer arrived.
struct InstallerDownload::Transfer
{
    int status = 0;
    std::optional<qint64> contentLength;
    // Raw Content-Range header, for example "bytes 0-0/52428800"; _probeRangeSize reads the total
    // after the last slash.
    QByteArray contentRange;
    QString networkError; // empty when the transfer ended cleanly
    // Set by the first failed write to the sink; later chunks are then dropped.
    QString writeError;
    // Set by the idle timer just before it aborts the reply, so callers can tell a stall from a
    // network error.
    bool timedOut = false;
};

InstallerDownload::InstallerDownload(VersionInfo info, QObject *parent)
    : InstallerDownload(std::move(info), Environment {}, parent)
{ }

// Null clock and launcher resolve to the system ones. m_clock and m_launcher are references, so an
// injected clock or launcher must outlive this object.
InstallerDownload::InstallerDownload(VersionInfo info, Environment environment, QObject *parent)
    : QObject(parent)
    , m_info(std::move(info))
    , m_env(std::move(environment))
    , m_clock(m_env.clock ? *m_env.clock : Clock::system())
    , m_launcher(m_env.launcher ? *m_env.launcher : InstallerLauncher::system())
    , m_status(initialStatus())
{
    // Filled in here so openInBrowser and _install can call m_env.openInBrowser without a null
    // check.
    if (!m_env.openInBrowser)
        m_env.openInBrowser = [](const QUrl &url) { openExternalLink(url); };
}

InstallerDownload::~InstallerDownload()
{
    // Marks the run and aborts the replies, so steps that resume later find their Run cancelled.
    cancel();
}

QString InstallerDownload::initialStatus()
{
    return QStringLiteral("正在准备下载...");
}

void InstallerDownload::start()
{
    // Ignored while a run is active; m_run is cleared only by _finish or cancel().
    if (m_run)
        return;
    // A fresh Run each time: steps still suspended from a cancelled run keep seeing their own
    // cancelled flag.
    m_run = std::make_shared<Run>();
    m_result = Result::None;
    startDetached(_doDownload(m_run), QStringLiteral("VersionCheckService._doDownload"));
}

void InstallerDownload::retry()
{
    // Ignored during a run, so the flags and the bar are never reset under a running flow.
    if (m_run)
        return;
    setFlags(false, false);
    setProgress(0);
    setStatus(initialStatus());
    start();
}

void InstallerDownload::cancel()
{
    // Stopped first, so no progress status is written after cancellation.
    _stopTick();
    if (m_run) {
        // The flag goes on the shared Run before this object drops its reference, because the
        // suspended coroutines still hold that Run.
        m_run->cancelled = true;
        m_run.reset();
    }
    // Aborting resumes the waiting steps, which find their run cancelled and unwind.
    const QList<QPointer<QNetworkReply>> replies = std::exchange(m_replies, {});
    for (const QPointer<QNetworkReply> &reply : replies) {
        if (reply)
            reply->abort();
    }
}

QCoro::Task<> InstallerDownload::_doDownload(std::shared_ptr<Run> run)
{
    try {
        // Without a Windows package address the flow fails at once, with no network access.
        const std::optional<QString> url = m_info.fullWindowsUrl();
        if (!url) {
            _fail(QStringLiteral("暂无可用更新包"));
            co_return;
        }
        // An injected folder wins; otherwise a private temporary folder is created, and if that
        // fails the flow ends as a failure.
        const std::optional<QString> folder = m_env.folder ? m_env.folder : privateTempFolder();
        if (!folder)
            throw UpdateFailure(QStringLiteral("无法创建下载目录"));
        // The file name comes from the address; when none can be extracted, a fixed installer name
        // is used.
        const QString path = *folder + QLatin1Char('/')
            + extractFileName(url).value_or(QStringLiteral("Veyra-Setup.exe"));
        m_packagePath = path;
        setStatus(QStringLiteral("正在下载 v") + m_info.version + QStringLiteral("..."));

        // expected is the probed range total or the single stream's Content-Length; 0 means
        // unknown and skips the size comparison below.
        const qint64 expected = co_await _downloadToFile(run, QUrl(*url), path);
        run->check();
        const qint64 actual = sizeOf(path);
        // Example: expected 1000 with 998 bytes on disk rejects the package and deletes it
        // together with its pieces.
        if (expected > 0 && expected != actual) {
            _rejectPackage(path,
                QStringLiteral("文件下载不完整 (期望 %1 字节，实际 %2 字节)")
                    .arg(expected)
                    .arg(actual));
            co_return;
        }
        debugLog(lcUpdate(),
            QStringLiteral("[VersionCheck] 下载完成: %1 (%2 bytes)").arg(path).arg(actual));

        setStatus(QStringLiteral("正在校验安装包 SHA-256..."));
        PackageIntegrityResult integrity = PackageIntegrityResult::mismatch;
        // A hash that cannot be computed is a rejection, not a retryable failure: the package and
        // its pieces are deleted.
        try {
            integrity
                = co_await VersionCheckService::verifyPackageSha256(path, m_info.windowsSha256);
        } catch (const std::exception &error) {
            // check() comes first, so a cancelled run deletes no files and sets no state.
            run->check();
            _rejectPackage(path, QStringLiteral("无法计算安装包 SHA-256：") + failureText(error));
            co_return;
        }
        run->check();

        switch (integrity) {
        case PackageIntegrityResult::mismatch:
            _rejectPackage(path, QStringLiteral("SHA-256 不一致，安装包可能已被篡改或下载损坏"));
            co_return;
        case PackageIntegrityResult::invalidHash:
            _rejectPackage(path, QStringLiteral("version.json 中的 windows_sha256 格式无效"));
            co_return;
        // With no published hash the package is not started; its address is opened in the browser
        // instead.
        case PackageIntegrityResult::missingHash:
            _rejectPackage(path,
                QStringLiteral("version.json 未提供 Windows 安装包的 windows_sha256，"
                               "为安全起见未启动安装包，已在浏览器中打开下载页面"));
            openInBrowser();
            co_return;
        case PackageIntegrityResult::verified:
            break;
        }
        setProgress(1);
        setStatus(QStringLiteral("下载完成，SHA-256 校验通过，正在安装..."));
        // Marks the download done and leaves failed as it is.
        setFlags(true, m_failed);
        // _install ends the flow itself, through _finish or _fail.
        co_await _install(run, path);
    } catch (const RunCancelled &) {
        co_return;
    } catch (const std::exception &error) {
        // An error that surfaces after cancellation is dropped for the same reason.
        if (run->cancelled)
            co_return;
        _stopTick();
        const QString text = failureText(error);
        debugLog(lcUpdate(), QStringLiteral("[VersionCheck] 下载/安装失败: ") + text);
        _fail(QStringLiteral("下载失败: ") + text);
    }
}

QCoro::Task<qint64> InstallerDownload::_downloadToFile(
    std::shared_ptr<Run> run, QUrl uri, QString file)
{
    // total > 0 only when the one-byte probe got a 206 with a parseable Content-Range; otherwise
    // the whole body is fetched as one stream.
    const qint64 total = co_await _probeRangeSize(run, uri);
    run->check();
    if (total <= 0)
        co_return co_await _downloadSingleStream(run, uri, file);

    // _downloadPart uses the start and end of each span as inclusive offsets.
    const RangePlan plan = RangePlan::forTotal(total);
    const std::optional<Json> meta = _readMeta(file);
    const QString url = uri.toString(QUrl::FullyEncoded);
    // A record of another package (another size, plan, address or hash) must not lend its
    // pieces to this one.
    const bool resumable = meta && json::lenientInt(*meta, "total") == total
        && json::lenientInt(*meta, "parts") == plan.count
        && json::lenientString(*meta, "url") == url
        && json::lenientString(*meta, "sha256") == m_info.windowsSha256;
    if (!resumable) {
        // Stale pieces are deleted up to the count the old record claims, clamped to 0..kMaxParts,
        // or up to plan.count without a record. _cleanParts treats the number as the last index,
        // so a recorded 3 deletes .part0 to .part3.
        const std::optional<qint64> recorded
            = meta ? json::lenientInt(*meta, "parts") : std::nullopt;
        _cleanParts(file, int(qBound(qint64(0), recorded.value_or(plan.count), qint64(kMaxParts))));
    }
    // Rewritten even when resumable, so the record matches this run before any range is written.
    _writeMeta(file, total, plan.count, url);

    // Starting the counter at the bytes already on disk resumes the bar: two complete 25 MB ranges
    // of a 100 MB package start it at 50%.
    m_totalBytes = total;
    m_receivedBytes = 0;
    for (int i = 0; i < plan.count; ++i)
        m_receivedBytes += sizeOf(partPath(file, i));
    _startTick();

    // Tasks start at once, so every range runs in parallel; all are awaited even after one failed.
    std::vector<QCoro::Task<>> parts;
    for (qsizetype i = 0; i < plan.ranges.size(); ++i) {
        const ByteSpan span = plan.ranges.at(i);
        parts.push_back(_downloadPart(run, uri, file, int(i), span.start, span.end));
    }
    std::exception_ptr firstFailure;
    // Every task is awaited even after a failure, so no part is still writing into its file while
    // the flow moves on; only the first exception is kept.
    for (QCoro::Task<> &part : parts) {
        try {
            co_await part;
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    // check() before rethrowing makes a cancellation win over any part failure that the abort
    // caused.
    run->check();
    _stopTick();
    if (firstFailure)
        std::rethrow_exception(firstFailure);

    // The join runs on a worker thread so concatenating the package does not block the event loop;
    // it answers an error text instead of throwing.
    const QString joinError = co_await QtConcurrent::run(joinParts, file, plan.count);
    run->check();
    if (!joinError.isEmpty())
        throw std::runtime_error(joinError.toStdString());
    // The ranges and the record are deleted only after a successful join, so a failed join can be
    // retried from the ranges.
    _cleanParts(file, plan.count);
    deleteQuietly(metaPath(file));
    co_return total;
}

QCoro::Task<qint64> InstallerDownload::_probeRangeSize(std::shared_ptr<Run> run, QUrl uri)
{
    QNetworkRequest request(uri);
    // Asking for the first byte only shows whether ranges are served and, through Content-Range,
    // the full size.
    request.setRawHeader("Range", "bytes=0-0");
    // No sink, so _transfer aborts the reply as soon as the headers arrive and the body is never
    // fetched.
    const Transfer answer = co_await _transfer(run, request, 0, nullptr);
    run->check();
    // A probe with no answer falls back to a single stream instead of failing; that stream's own
    // request then reports any error.
    if (answer.status == 0) {
        debugLog(lcUpdate(),
            QStringLiteral("[VersionCheck] Range 探测失败，改用单流下载: ") + answer.networkError);
        co_return 0;
    }
    // A 200 here means the server ignored the Range header.
    if (answer.status != 206 || answer.contentRange.isEmpty())
        co_return 0;
    const qsizetype slash = answer.contentRange.lastIndexOf('/');
    if (slash < 0)
        co_return 0;
    bool ok = false;
    // Example: "bytes 0-0/52428800" gives 52428800; a non-numeric tail fails toLongLong and falls
    // back to a single stream.
    const qint64 total = answer.contentRange.mid(slash + 1).trimmed().toLongLong(&ok);
    if (!ok || total < 1)
        co_return 0;
    // A size above RangePlan::kMaxTotal fails the flow instead of falling back.
    if (total > RangePlan::kMaxTotal)
        throw UpdateFailure(QStringLiteral("服务器报告的安装包大小无效（%1 字节）").arg(total));
    co_return total;
}

QCoro::Task<> InstallerDownload::_downloadPart(
    std::shared_ptr<Run> run, QUrl uri, QString file, int index, qint64 start, qint64 end)
{
    const QString path = partPath(file, index);
    // Resumes by file length. A part file longer than its span is restarted, and one of exactly
    // need bytes is skipped. Example: span 0–999 gives need 1000, and 400 bytes on disk request
    // "bytes=400-999".
    qint64 have = sizeOf(path);
    const qint64 need = end - start + 1;
    if (have > need) {
        deleteQuietly(path);
        have = 0;
    }
    if (have == need)
        co_return;

    QFile part(path);
    // Append keeps the bytes already present, which the Range header continues from.
    if (!part.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw std::runtime_error(
            FileWrites::failureOf(part, QStringLiteral("cannot open")).error.toStdString());
    QNetworkRequest request(uri);
    request.setRawHeader(
        "Range", "bytes=" + QByteArray::number(start + have) + '-' + QByteArray::number(end));
    // Only a 206 body is written; any other status leaves the file unchanged.
    const Transfer answer = co_await _transfer(run, request, 206, &part);
    // Closed before check(), so the handle is released on a cancelled run too.
    part.close();
    run->check();

    // Checked first, because an idle abort also leaves a network error and may follow a 206
    // status.
    if (answer.timedOut)
        throw UpdateFailure(QStringLiteral("分片 %1 下载超时：%2 秒内没有收到数据，重试将自动续传")
                                .arg(index)
                                .arg(m_env.idleLimit.count() / 1000));
    if (!answer.writeError.isEmpty())
        throw std::runtime_error(answer.writeError.toStdString());
    if (answer.status == 0)
        throw std::runtime_error(answer.networkError.toStdString());
    if (answer.status != 206)
        throw UpdateFailure(
            QStringLiteral("分片 %1 下载失败 (HTTP %2)").arg(index).arg(answer.status));
    // Rechecked on disk, since a connection can end early without reporting an error.
    have = sizeOf(path);
    if (have != need)
        throw UpdateFailure(QStringLiteral("分片 %1 不完整 (%2/%3)，重试将自动续传")
                                .arg(index)
                                .arg(have)
                                .arg(need));
}

QCoro::Task<qint64> InstallerDownload::_downloadSingleStream(
    std::shared_ptr<Run> run, QUrl uri, QString file)
{
    // Truncated: a single stream cannot resume, so it always starts from byte 0.
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw std::runtime_error(
            FileWrites::failureOf(out, QStringLiteral("cannot open")).error.toStdString());
    m_receivedBytes = 0;
    // Until the headers arrive the total is unknown, and _reportProgress shows only bytes and
    // speed.
    m_totalBytes.reset();
    _startTick();
    // The length is known only once the answer arrives; the tick reads it from then on.
    const Transfer answer = co_await _transfer(run, QNetworkRequest(uri), 200, &out);
    out.close();
    run->check();
    _stopTick();

    if (answer.timedOut)
        throw UpdateFailure(
            QStringLiteral("下载超时：%1 秒内没有收到数据").arg(m_env.idleLimit.count() / 1000));
    if (answer.status == 0)
        throw std::runtime_error(answer.networkError.toStdString());
    if (answer.status != 200)
        throw UpdateFailure(QStringLiteral("下载失败 (HTTP %1)").arg(answer.status));
    if (!answer.writeError.isEmpty())
        throw std::runtime_error(answer.writeError.toStdString());
    // Even a 200 fails when the connection ended with an error, since the file may be short.
    if (!answer.networkError.isEmpty())
        throw std::runtime_error(answer.networkError.toStdString());
    // The Content-Length recorded by _transfer, or 0 when none was sent, which makes _doDownload
    // skip its size check.
    co_return m_totalBytes.value_or(0);
}

QCoro::Task<InstallerDownload::Transfer> InstallerDownload::_transfer(
    std::shared_ptr<Run> run, QNetworkRequest request, int acceptStatus, QFile *sink)
{
    // Shared so the timer and signal lambdas, each holding its own copy, write to one record.
    auto answer = std::make_shared<Transfer>();
    QPointer<QNetworkReply> reply = networkAccess().get(request);
    // Listed so cancel() can abort it; removed at the end unless the run was cancelled.
    m_replies.append(reply);

    std::unique_ptr<ClockTimer> idle;
    // Each call replaces the idle timer, so the limit counts from the last data received, not from
    // the request.
    const auto rearm = [&idle, this, reply, answer] {
        idle = m_clock.singleShot(m_env.idleLimit, [reply, answer] {
            answer->timedOut = true;
            if (reply)
                reply->abort();
        });
    };
    rearm();

    // Records the status and headers once; the answer->status != 0 guard turns later calls, on
    // readyRead and after the finish, into no-ops.
    const auto readStatus = [reply, answer, acceptStatus, sink, this, run] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || answer->status != 0)
            return;
        answer->status = status.toInt();
        bool known = false;
        const qint64 length
            = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known)
            answer->contentLength = length;
        answer->contentRange = reply->rawHeader("content-range");
        if (!sink) {
            // Only the headers were wanted. Aborted from the event loop: aborting inside the
            // reply's own signal would make it report its end twice.
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        } else if (answer->status == acceptStatus && acceptStatus == 200 && !run->cancelled) {
            // For a single stream the total comes from Content-Length; a missing header gives 0,
            // which _reportProgress treats as unknown.
            m_totalBytes = answer->contentLength.value_or(0);
        }
    };
    const QMetaObject::Connection onHeaders
        = connect(reply, &QNetworkReply::metaDataChanged, reply, readStatus);
    const QMetaObject::Connection onData
        = connect(reply, &QNetworkReply::readyRead, reply, [=, this, &rearm] {
              readStatus();
              rearm();
              if (!reply->isOpen())
                  return;
              const QByteArray chunk = reply->readAll();
              // Chunks of a wrong status, or arriving after a write failure, are read and dropped,
              // so they never reach the file.
              if (!sink || answer->status != acceptStatus || chunk.isEmpty()
                  || !answer->writeError.isEmpty())
                  return;
              if (const std::optional<WriteFailure> failure = FileWrites::write(*sink, chunk)) {
                  answer->writeError = failure->error;
                  // Queued for the same reason as the header-only abort above.
                  QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
                  return;
              }
              // Counters are left alone once the run is cancelled, so a later run's figures are
              // not inflated.
              if (!run->cancelled)
                  m_receivedBytes += chunk.size();
          });

    // Resumes on finish, including after an abort by cancel() or the idle timer.
    co_await qCoro(reply.data()).waitForFinished();
    idle.reset();
    // If the reply was deleted while awaited there is nothing left to read, and the step unwinds
    // as cancelled.
    if (!reply)
        throw RunCancelled {};
    disconnect(onHeaders);
    disconnect(onData);
    // Covers a status that arrived only with the finish.
    readStatus();
    // Picks up data that arrived after the last readyRead.
    const QByteArray rest = reply->isOpen() ? reply->readAll() : QByteArray();
    if (sink && answer->status == acceptStatus && !rest.isEmpty() && answer->writeError.isEmpty()) {
        if (const std::optional<WriteFailure> failure = FileWrites::write(*sink, rest))
            answer->writeError = failure->error;
        else if (!run->cancelled)
            m_receivedBytes += rest.size();
    }
    // For a header-only probe that got a status, the error from its own abort is not a network
    // error.
    if (reply->error() != QNetworkReply::NoError && !(sink == nullptr && answer->status != 0))
        answer->networkError = redactUrlQueries(reply->errorString());
    // Callers treat status 0 as failure and show networkError, so it must never be empty then.
    if (answer->status == 0 && answer->networkError.isEmpty())
        answer->networkError = QStringLiteral("no answer");
    if (!run->cancelled)
        m_replies.removeAll(reply);
    reply->deleteLater();
    Transfer result = *answer;
    co_return result;
}

QCoro::Task<> InstallerDownload::_install(std::shared_ptr<Run> run, QString path)
{
    // Once the package is verified the user has nothing left to decide: the copy, its check and
    // the start go on even when the dialog closes (and this object goes) meanwhile. The step
    // therefore holds everything it needs, and the state is written only while this object
    // still follows the run.
    QPointer self(this);
    // Copies the references and the expected hash into a value that the static _installWindows
    // holds, so it needs nothing from this object.
    InstallStep step { m_clock, m_launcher, m_info.windowsSha256.value_or(QString()) };
    const std::optional<QString> packageUrl = m_info.fullWindowsUrl();
    // Copied too, so the opener can still be called after this object is gone.
    const std::function<void(const QUrl &)> openUrl = m_env.openInBrowser;
    std::optional<QString> failure;
    try {
        co_await _installWindows(step, path);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    // State is written only while this object exists and still follows this run.
    const bool followed = self && !run->cancelled;
    if (!failure) {
        // An installer started after cancellation is left running, with no signal.
        if (!followed)
            co_return;
        setStatus(QStringLiteral("正在静默安装新版本。\n若弹出「用户账户控制」请点「是」；"
                                 "安装完成后会自动启动新版本，本窗口随之关闭。\n"
                                 "若长时间没有反应，可手动运行：\n")
            + QDir::toNativeSeparators(path));
        setFlags(true, m_failed);
        _finish(Result::InstallerStarted);
        co_return;
    }
    debugLog(lcUpdate(),
        QStringLiteral("[VersionCheck] Windows 安装失败，尝试打开浏览器下载: ") + *failure);
    // On failure the package address is opened even when no one follows the run anymore.
    if (packageUrl)
        openUrl(QUrl(*packageUrl));
    debugLog(lcUpdate(), QStringLiteral("[VersionCheck] 安装调用失败: ") + *failure);
    if (followed)
        _fail(QStringLiteral("安装失败: ") + *failure);
}

QCoro::Task<qint64> InstallerDownload::_installWindows(InstallStep step, QString path)
{
    const QString shown = QDir::toNativeSeparators(path);
    debugLog(lcUpdate(), QStringLiteral("[VersionCheck] Windows 安装: ") + shown);
    const QFileInfo package(path);
    if (!package.exists())
        throw UpdateFailure(QStringLiteral("安装包不存在：") + shown);
    if (package.size() < 1)
        throw UpdateFailure(QStringLiteral("安装包为空（0 字节）：") + shown);

    const QString folder = package.absolutePath();
    // The name carries milliseconds since the epoch from the injected clock; QFile::copy does not
    // overwrite, so each attempt needs a name no earlier copy took.
    const QString copy = folder + QStringLiteral("/Veyra-Setup-run-")
        + QString::number(step.clock.now().toMSecsSinceEpoch()) + QStringLiteral(".exe");
    const QString shownCopy = QDir::toNativeSeparators(copy);
    QString copyError;
    // A success clears the error, so only a copy that failed on every try throws, with the last
    // try's error text.
    for (int attempt = 0; attempt < kCopyTries; ++attempt) {
        QFile source(path);
        if (source.copy(copy)) {
            copyError.clear();
            break;
        }
        copyError = source.errorString();
        co_await step.clock.sleep(kCopyPause);
    }
    if (!copyError.isEmpty())
        throw UpdateFailure(QStringLiteral("安装包无法复制（被占用）：") + copyError
            + QStringLiteral("\n可手动运行：") + shown);

    const qint64 copySize = sizeOf(copy);
    // A short copy is caught by size before the hash is computed.
    if (copySize != package.size())
        throw UpdateFailure(QStringLiteral("安装包副本大小异常（%1 / %2）：%3")
                                .arg(copySize)
                                .arg(package.size())
                                .arg(shownCopy));
    // The copy is what runs, so it is the copy that must carry the verified digest: the package
    // could have been replaced between the check and the copy.
    const QString digest = co_await VersionCheckService::sha256OfFile(copy);
    // The published hash is trimmed and lowercased before comparison; the computed digest is
    // compared as returned.
    if (digest != step.expectedSha256.trimmed().toLower()) {
        deleteQuietly(copy);
        throw UpdateFailure(
            QStringLiteral("安装包副本 SHA-256 校验失败，已阻止安装：") + shownCopy);
    }
    debugLog(lcUpdate(),
        QStringLiteral("[VersionCheck] 副本就绪: %1 (%2 bytes)").arg(shownCopy).arg(copySize));

    const QString log = QDir::toNativeSeparators(folder + QStringLiteral("/veyra-update.log"));
    // The copy is started detached with silent-install switches and a log beside the package; only
    // whether it started is checked, not how the installation ends.
    const InstallerStart start = step.launcher.startDetached(copy,
        { QStringLiteral("/SILENT"), QStringLiteral("/NORESTART"),
            QStringLiteral("/CLOSEAPPLICATIONS"), QStringLiteral("/RESTARTAPPLICATIONS"),
            QStringLiteral("/LOG=") + log });
    if (!start.started) {
        debugLog(lcUpdate(), QStringLiteral("[VersionCheck] Windows 安装启动失败: ") + start.error);
        throw UpdateFailure(QStringLiteral("安装程序启动失败：") + start.error
            + QStringLiteral("\n可手动运行：") + shownCopy);
    }
    debugLog(lcUpdate(),
        QStringLiteral("[VersionCheck] Windows 安装进程已启动, PID=%1, log=%2")
            .arg(start.pid)
            .arg(log));
    // _install discards this PID.
    co_return start.pid;
}

// A missing, unreadable or non-object record yields nullopt, which _downloadToFile treats as not
// resumable.
std::optional<Json> InstallerDownload::_readMeta(const QString &file) const
{
    QFile meta(metaPath(file));
    if (!meta.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<Json> record = json::parse(meta.readAll());
    if (!record || !record->is_object())
        return std::nullopt;
    return record;
}

void InstallerDownload::_writeMeta(const QString &file, qint64 total, int parts, const QString &url)
{
    Json record = Json::object();
    record["total"] = total;
    record["parts"] = parts;
    record["url"] = json::fromQString(url);
    // A version with no published hash is stored as JSON null.
    record["sha256"] = m_info.windowsSha256 ? json::fromQString(*m_info.windowsSha256) : Json();
    // A failed write is only logged; the next run then finds no matching record and restarts its
    // ranges.
    if (const std::optional<WriteFailure> failure
        = FileWrites::replace(metaPath(file), json::dump(record)))
        debugLog(lcUpdate(),
            QStringLiteral("[VersionCheck] 写入续传元数据失败（不影响下载）: ") + failure->error);
}

// lastIndex is inclusive: 3 deletes .part0 through .part3.
void InstallerDownload::_cleanParts(const QString &file, int lastIndex)
{
    for (int i = 0; i <= lastIndex; ++i)
        deleteQuietly(partPath(file, i));
}

// Removes the package, the record and every range index below kMaxParts.
void InstallerDownload::_deleteDownloadArtifacts(const QString &file)
{
    deleteQuietly(file);
    deleteQuietly(metaPath(file));
    _cleanParts(file, kMaxParts - 1);
}

// Unlike _fail, a rejection deletes everything on disk, so a retry downloads from scratch; it ends
// with failed set, done cleared and progress 0.
void InstallerDownload::_rejectPackage(const QString &file, const QString &reason)
{
    debugLog(lcUpdate(),
        QStringLiteral("[VersionCheck] 安装包校验失败，已阻止安装: ") + reason
            + QStringLiteral("; path=") + QDir::toNativeSeparators(file));
    _deleteDownloadArtifacts(file);
    setProgress(0);
    setFlags(false, true);
    setStatus(QStringLiteral("安装包校验失败，已阻止安装\n") + reason);
    _finish(Result::Rejected);
}

void InstallerDownload::_fail(const QString &status)
{
    setStatus(status);
    // done keeps its value, so a failed install after a finished download shows both flags.
    setFlags(m_done, true);
    _finish(Result::Failed);
}

// Every ending goes through here: the tick stops, m_run is cleared so start() works again, and the
// replies are dropped from the list without being aborted before finished() is emitted.
void InstallerDownload::_finish(Result result)
{
    _stopTick();
    m_run.reset();
    m_replies.clear();
    m_result = result;
    Q_EMIT finished(result);
}

void InstallerDownload::_startTick()
{
    _stopTick();
    // The baseline is reset, so resuming with 50 MB already on disk does not read as a 50 MB burst
    // on the first tick.
    m_lastTickAt = m_clock.now();
    m_bytesAtLastTick = m_receivedBytes;
    m_speed = 0;
    m_tickTimer = m_clock.repeating(kTick, [this] { _onTick(); });
}

void InstallerDownload::_stopTick()
{
    m_tickTimer.reset();
}

void InstallerDownload::_onTick()
{
    const QDateTime now = m_clock.now();
    const qint64 elapsed = m_lastTickAt.msecsTo(now);
    if (elapsed > 0) {
        // Example: 2,000,000 more bytes over 500 ms gives 4,000,000 bytes per second.
        m_speed = double(m_receivedBytes - m_bytesAtLastTick) * 1000 / double(elapsed);
        Q_EMIT speedChanged(m_speed);
    }
    m_lastTickAt = now;
    m_bytesAtLastTick = m_receivedBytes;
    _reportProgress();
}

void InstallerDownload::_reportProgress()
{
    // No progress text once done or failed, so a late tick cannot overwrite the final status.
    if (m_done || m_failed)
        return;
    if (!m_totalBytes || *m_totalBytes < 1) {
        setStatus(QStringLiteral("下载中 ") + fmtBytes(m_receivedBytes) + QStringLiteral(" · ")
            + fmtSpeed(m_speed));
        return;
    }
    const qint64 total = *m_totalBytes;
    // Clamped so the bar never leaves 0..1.
    const double fraction = qBound(0.0, double(m_receivedBytes) / double(total), 1.0);
    const QString remaining = m_speed > 0
        ? fmtDuration(qRound64(double(total - m_receivedBytes) / m_speed))
        : QStringLiteral("--");
    setStatus(QStringLiteral("下载中 ") + QString::number(fraction * 100, 'f', 0)
        + QStringLiteral("% · ") + fmtSpeed(m_speed) + QStringLiteral(" · 剩余 ") + remaining);
    setProgress(fraction);
}

void InstallerDownload::setProgress(double progress)
{
    // Setters emit only on a change, so ticks that repeat a value send no signal.
    if (progress == m_progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged(progress);
}

void InstallerDownload::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged(status);
}

void InstallerDownload::setFlags(bool done, bool failed)
{
    if (done == m_done && failed == m_failed)
        return;
    m_done = done;
    m_failed = failed;
    Q_EMIT stateChanged();
}

void InstallerDownload::openInBrowser()
{
    // Does nothing when the version has no Windows package address.
    if (const std::optional<QString> url = m_info.fullWindowsUrl())
        m_env.openInBrowser(QUrl(*url));
}

} // namespace veyra
