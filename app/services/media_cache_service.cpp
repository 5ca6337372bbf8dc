#include "services/media_cache_service.h"

#include "config.h"
#include "services/network_access.h"
#include "utils/err.h"
#include "utils/file_write.h"
#include "utils/form_encoding.h"
#include "utils/log_categories.h"
#include "utils/private_temp.h"
#include "utils/redact.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <vector>

namespace veyra {

namespace {

struct KindRow
{
    const char *folder;
    std::initializer_list<const char *> extensions;
};

// Only these extensions are cached, and the matching row's folder becomes the subfolder. Matching
// is on the lowercased extension, so "Photo.PNG" goes to images.
const KindRow kKinds[] = {
    { "images", { ".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp", ".heic", ".heif", ".avif" } },
    { "videos", { ".mp4", ".mov", ".m4v", ".webm", ".avi", ".mkv", ".3gp" } },
    { "audio", { ".m4a", ".aac", ".mp3", ".wav", ".ogg", ".opus", ".amr", ".flac" } },
};

// trimFolder skips files with this suffix, so a download in progress is neither counted nor
// deleted.
const QString kPartSuffix = QStringLiteral(".part");

// Deletes what a failed download left; the reason when that fails.
std::optional<QString> removePart(const QString &part)
{
    if (QFile::exists(part) && !QFile::remove(part))
        return QStringLiteral("cannot delete ") + QFileInfo(part).fileName();
    return std::nullopt;
}

std::optional<QString> kindOf(const QString &extension)
{
    for (const KindRow &row : kKinds) {
        for (const char *known : row.extensions) {
            if (extension == QLatin1String(known))
                return QString::fromLatin1(row.folder);
        }
    }
    return std::nullopt;
}

std::optional<QString> extensionFor(const QString &path)
{
    // Works on the last path segment, lowercased: "/a/Photo.JPG" gives ".jpg". A name whose only
    // dot is its first character ("/.png") or its last ("/a.") gives none.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toLower();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return std::nullopt;
    return name.mid(dot);
}

// Only "-", ".", "_" and "~" stay besides letters and digits; a blank is "+".
QString queryComponent(const QString &text)
{
    // Leaves the unreserved characters alone and, because the blank is excluded, lets spaces
    // through raw so they can become "+": "a b&c" becomes "a+b%26c".
    QByteArray encoded = QUrl::toPercentEncoding(text, " ");
    encoded.replace(' ', '+');
    return QString::fromLatin1(encoded);
}

// The query without token pairs, pairs grouped by key in order of the key's first appearance.
QString keyQuery(const QString &rawQuery)
{
    // Example: "b=2&token=x&a=1&b=3" gives "b=2&b=3&a=1". The token is dropped and both b values
    // sit at b's first position, so URLs that differ only in their token share a key.
    QStringList keys;
    QHash<QString, QStringList> values;
    for (const QString &pair : rawQuery.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const QString key = formDecode(equals < 0 ? pair : pair.left(equals));
        const QString value = equals < 0 ? QString() : formDecode(pair.mid(equals + 1));
        if (key == QLatin1String("token") || key == QLatin1String("access_token"))
            continue;
        if (!values.contains(key))
            keys.append(key);
        values[key].append(value);
    }
    QStringList written;
    for (const QString &key : keys) {
        for (const QString &value : values.value(key))
            written.append(queryComponent(key) + QLatin1Char('=') + queryComponent(value));
    }
    return written.join(QLatin1Char('&'));
}

struct WriteOutcome
{
    std::optional<QString> failure;
    std::optional<QString> cleanupFailure;
};

// The whole body is in "<file>.part": it replaces the cache file only now.
WriteOutcome moveIntoPlace(const QString &file)
{
    // Runs on a worker thread. An existing file is removed first because QFile::rename does not
    // overwrite. When either step fails, the part file is also deleted, and a failure to delete it
    // is reported separately.
    const QString part = file + kPartSuffix;
    std::optional<QString> failure;
    if (QFile::exists(file) && !QFile::remove(file))
        failure = QStringLiteral("cannot replace the cache file");
    else if (!QFile::rename(part, file))
        failure = QStringLiteral("cannot rename the downloaded file");
    if (!failure)
        return {};
    return WriteOutcome { failure, removePart(part) };
}

struct CachedFile
{
    QString path;
    qint64 size;
    QDateTime modified;
};

// Counts every regular, non-empty, non-link file under root except part files. When the total
// exceeds cap, it deletes files oldest-modified first until the total fits and returns the bytes
// freed. Example: cap 100 with files of 60 (oldest), 30 and 40 gives a total of 130; deleting the
// 60 leaves 70, and 60 is returned. A file that cannot be removed is skipped, and its size stays
// in the total.
qint64 trimFolder(const QString &root, qint64 cap)
{
    std::vector<CachedFile> files;
    qint64 total = 0;
    // Links are listed as files of their own and never followed into.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(kPartSuffix))
            continue;
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || info.size() <= 0)
            continue;
        files.push_back({ path, info.size(), info.lastModified() });
        total += info.size();
    }
    if (total <= cap)
        return 0;
    std::sort(files.begin(), files.end(),
        [](const CachedFile &a, const CachedFile &b) { return a.modified < b.modified; });
    qint64 deleted = 0;
    for (const CachedFile &file : files) {
        if (total <= cap)
            break;
        if (!QFile::remove(file.path))
            continue;
        total -= file.size;
        deleted += file.size;
    }
    return deleted;
}

} // namespace

MediaDownloadError::MediaDownloadError(const QString &text)
    : std::runtime_error(text.toStdString())
{ }

// ---- Download gate ----

struct MediaCacheService::DownloadGate::Awaiter
{
    DownloadGate &gate;

    // Takes a slot without suspending while fewer than m_limit jobs run. Otherwise the coroutine
    // queues in m_waiting without counting itself, because release hands over its own slot instead
    // of freeing it.
    bool await_ready() const noexcept
    {
        if (gate.m_running >= gate.m_limit)
            return false;
        ++gate.m_running;
        return true;
    }
    void await_suspend(std::coroutine_handle<> handle) { gate.m_waiting.push_back(handle); }
    void await_resume() const noexcept { }
};

QCoro::Task<> MediaCacheService::DownloadGate::acquire()
{
    Awaiter awaiter { *this };
    co_await awaiter;
}

// With nobody waiting, the slot is freed. Otherwise m_running stays the same, since the ending
// job's count passes to the first waiter.
void MediaCacheService::DownloadGate::release()
{
    if (m_waiting.empty()) {
        --m_running;
        return;
    }
    // The slot passes to the first waiting job, which resumes from the event loop rather than
    // inside the job that just ended.
    const std::coroutine_handle<> next = m_waiting.front();
    m_waiting.pop_front();
    QTimer::singleShot(0, [next] { next.resume(); });
}

// ---- Service ----

MediaCacheService::Settings MediaCacheService::_default()
{
    // Production settings: real HTTP downloads, the system clock, kSizeCap bytes and the private
    // temp folder.
    return Settings {
        [](QUrl uri, QString partFile) {
            return _downloadHttp(std::move(uri), std::move(partFile), Clock::system());
        },
        &Clock::system(),
        kSizeCap,
        [] { return privateTempFolder(); },
    };
}

MediaCacheService &MediaCacheService::instance()
{
    static MediaCacheService service(_default());
    return service;
}

MediaCacheService::MediaCacheService(Settings settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_gate(std::make_shared<DownloadGate>(kDownloadSlots))
{ }

MediaCacheService::~MediaCacheService() = default;

std::optional<MediaCacheService::MediaEntry> MediaCacheService::_entryFor(const QString &url)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QString address;
    try {
        address = buildMediaUrl(trimmed);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    const QUrl uri(address);
    const QString scheme = uri.scheme().toLower();
    if (!uri.isValid() || uri.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    const std::optional<QString> extension = extensionFor(uri.path());
    if (!extension)
        return std::nullopt;
    const std::optional<QString> kind = kindOf(*extension);
    if (!kind)
        return std::nullopt;

    QString key = uri.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::FullyEncoded);
    if (const QString query = keyQuery(uri.query(QUrl::FullyEncoded)); !query.isEmpty())
        key += QLatin1Char('?') + query;
    return MediaEntry { uri, key, *extension, *kind };
}

QCoro::Task<std::optional<QString>> MediaCacheService::fetch(QString url)
{
    const std::optional<MediaEntry> entry = _entryFor(url);
    if (!entry)
        co_return std::nullopt;
    QFuture<std::optional<QString>> pending;
    // Concurrent fetches of the same key share one QFuture instead of downloading twice.
    if (const auto running = m_inFlight.constFind(entry->key); running != m_inFlight.constEnd()) {
        pending = running->result;
    } else {
        auto promise = std::make_shared<QPromise<std::optional<QString>>>();
        promise->start();
        pending = promise->future();
        // Each new run gets a serial, so the map entry is erased only by the run that inserted it
        // and not by an older run that finishes later.
        const quint64 serial = ++m_nextSerial;
        m_inFlight.insert(entry->key, InFlight { pending, serial });
        startDetached(runFetch(*entry, serial, promise), QStringLiteral("MediaCacheService.fetch"));
    }
    co_return co_await pending;
}

// Every failure becomes nullopt and the promise is always finished, so waiters never hang. The map
// entry is touched only while the service still exists.
QCoro::Task<> MediaCacheService::runFetch(
    MediaEntry entry, quint64 serial, std::shared_ptr<QPromise<std::optional<QString>>> promise)
{
    QPointer self(this);
    std::optional<QString> result;
    try {
        result = co_await _fetchEntry(entry);
    } catch (...) {
        result.reset();
    }
    if (self) {
        const auto running = m_inFlight.constFind(entry.key);
        if (running != m_inFlight.constEnd() && running->serial == serial)
            m_inFlight.erase(running);
    }
    promise->addResult(result);
    promise->finish();
}

QCoro::Task<std::optional<QString>> MediaCacheService::_fetchEntry(MediaEntry entry)
{
    QPointer self(this);
    // A cache hit returns without taking a download slot.
    if (std::optional<QString> hit = _getEntry(entry))
        co_return hit;

    // The gate is held through a copied shared pointer, so release still works after the service
    // is destroyed mid-download. The slot is released whether the download returned or threw.
    const std::shared_ptr<DownloadGate> gate = m_gate;
    co_await gate->acquire();
    std::optional<QString> file;
    try {
        file = co_await _downloadWithRetries(entry);
    } catch (...) {
        file.reset();
    }
    gate->release();
    if (!self || !file)
        co_return std::nullopt;

    // Marks the new file as just used before trimming, so it is deleted last.
    _touch(*file);
    co_await trimIfNeeded();
    // A file larger than the whole cap is the least recently used one once everything older has
    // gone, and the trim takes it too.
    if (!self || !QFileInfo(*file).isFile())
        co_return std::nullopt;
    co_return file;
}

// A hit needs a regular, non-link, non-empty file, and its time is refreshed so trimming treats it
// as just used. Any exception, such as a missing cache folder, counts as a miss.
std::optional<QString> MediaCacheService::_getEntry(const MediaEntry &entry)
{
    try {
        const QString file = _fileFor(entry);
        const QFileInfo info(file);
        if (!info.isFile() || info.isSymLink() || info.size() <= 0)
            return std::nullopt;
        _touch(file);
        return file;
    } catch (...) {
        return std::nullopt;
    }
}

// Three attempts, with waits of 300 ms and then 800 ms between them, and the first success returns
// at once. Errors are logged with URL queries redacted, and the loop ends with nullopt once the
// service is gone.
QCoro::Task<std::optional<QString>> MediaCacheService::_downloadWithRetries(MediaEntry entry)
{
    QPointer self(this);
    Clock &clock = *m_settings.clock;
    static constexpr std::chrono::milliseconds kWaits[]
        = { std::chrono::milliseconds(300), std::chrono::milliseconds(800) };
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            co_return co_await _downloadOnce(entry);
        } catch (const std::exception &error) {
            qCDebug(lcMedia) << "media download failed:"
                             << redactUrlQueries(QString::fromUtf8(error.what()));
        } catch (...) { }
        if (!self)
            co_return std::nullopt;
        if (attempt < 2) {
            co_await clock.sleep(kWaits[attempt]);
            if (!self)
                co_return std::nullopt;
        }
    }
    co_return std::nullopt;
}

// If the downloader fails, the part file is deleted and the original exception is rethrown after
// any cleanup failure is reported. On success the rename into place runs on a worker thread. If
// the service is gone, the part file is deleted and a MediaDownloadError is thrown instead.
QCoro::Task<QString> MediaCacheService::_downloadOnce(MediaEntry entry)
{
    QPointer self(this);
    const QString file = _fileFor(entry);
    const QString part = file + kPartSuffix;
    std::exception_ptr failure;
    try {
        co_await m_settings.downloader(entry.uri, part);
    } catch (...) {
        failure = std::current_exception();
    }
    WriteOutcome written;
    if (failure)
        written.cleanupFailure = removePart(part);
    else if (!self)
        written = WriteOutcome { QStringLiteral("the media cache has gone"), removePart(part) };
    else
        written = co_await QtConcurrent::run(moveIntoPlace, file);
    if (written.cleanupFailure)
        reportError(
            QStringLiteral("MediaCacheService._downloadOnce.cleanup"), *written.cleanupFailure);
    if (failure)
        std::rethrow_exception(failure);
    if (written.failure)
        throw MediaDownloadError(*written.failure);
    co_return file;
}

// Throws when there is no cache root or the kind folder cannot be created. The path is
// <root>/<kind>/<40-character SHA-1 hex of the key><extension>, and it is the same for every URL
// that shares a key.
QString MediaCacheService::_fileFor(const MediaEntry &entry)
{
    const std::optional<QString> root = _cacheRootOrNull();
    if (!root)
        throw MediaDownloadError(QStringLiteral("no media cache folder"));
    const QString kindFolder = *root + QLatin1Char('/') + entry.kind;
    if (!QDir().mkpath(kindFolder))
        throw MediaDownloadError(QStringLiteral("cannot create the folder ") + entry.kind);
    // The name is a digest and a known extension: no key can name a file outside the folder.
    const QByteArray digest
        = QCryptographicHash::hash(entry.key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir::toNativeSeparators(
        kindFolder + QLatin1Char('/') + QString::fromLatin1(digest) + entry.extension);
}

// Sets the modification time to the clock's now, the value trimFolder sorts by. A failure is
// reported but not thrown.
void MediaCacheService::_touch(const QString &file)
{
    QFile handle(file);
    if (!handle.open(QIODevice::ReadWrite)
        || !handle.setFileTime(m_settings.clock->now(), QFileDevice::FileModificationTime))
        reportError(QStringLiteral("MediaCacheService._touch"), handle.errorString());
}

// Resolved once: the first result, a folder or its absence, stays in m_cacheRoot, so a failed
// mkpath is not retried.
std::optional<QString> MediaCacheService::_cacheRootOrNull()
{
    if (!m_cacheRoot) {
        std::optional<QString> root;
        if (const std::optional<QString> folder = m_settings.temporaryFolder()) {
            const QString path = *folder + QStringLiteral("/veyra_media_cache");
            if (QDir().mkpath(path))
                root = path;
        }
        m_cacheRoot = root;
    }
    return *m_cacheRoot;
}

// Looks at the cache only and never downloads.
QCoro::Task<std::optional<QString>> MediaCacheService::get(QString url)
{
    const std::optional<MediaEntry> entry = _entryFor(url);
    if (!entry)
        co_return std::nullopt;
    co_return _getEntry(*entry);
}

// URLs that map to the same key are fetched once. Each fetch call starts its download before the
// loop waits, so all downloads run together within the gate's limit.
QCoro::Task<> MediaCacheService::prefetch(QStringList urls)
{
    QStringList seen;
    std::vector<QCoro::Task<std::optional<QString>>> fetches;
    for (const QString &url : urls) {
        const std::optional<MediaEntry> entry = _entryFor(url);
        if (!entry || seen.contains(entry->key))
            continue;
        seen.append(entry->key);
        fetches.push_back(fetch(url));
    }
    for (auto &running : fetches)
        co_await std::move(running);
}

// Blank or non-media URLs are ignored. _fileFor may create the kind folder, and failures are
// reported rather than thrown.
QCoro::Task<> MediaCacheService::evict(std::optional<QString> url)
{
    if (!url || url->trimmed().isEmpty())
        co_return;
    const std::optional<MediaEntry> entry = _entryFor(*url);
    if (!entry)
        co_return;
    try {
        const QString file = _fileFor(*entry);
        QFile handle(file);
        if (handle.exists() && !handle.remove())
            reportError(QStringLiteral("MediaCacheService.evict"), handle.errorString());
    } catch (const std::exception &error) {
        reportError(QStringLiteral("MediaCacheService.evict"), error);
    }
}

// The directory walk runs on a worker thread. Returns the bytes freed, or 0 when there is no cache
// root.
QCoro::Task<qint64> MediaCacheService::trimIfNeeded()
{
    const std::optional<QString> root = _cacheRootOrNull();
    if (!root)
        co_return 0;
    const qint64 deleted = co_await QtConcurrent::run(trimFolder, *root, m_settings.sizeCap);
    co_return deleted;
}

// Messages for a timeout, a non-2xx status (the code is appended) and an empty body.
MediaCacheService::DownloadTexts MediaCacheService::mediaTexts()
{
    return { QStringLiteral("媒体下载超时"), QStringLiteral("媒体下载失败: HTTP "),
        QStringLiteral("媒体下载为空") };
}

// Streams the body into partFile as it arrives, capped at fileCap bytes. A Content-Length over the
// cap stops the download early. Otherwise reading asks for at most one byte past the cap, so an
// overflow is detected without reading the rest.
QCoro::Task<> MediaCacheService::_downloadHttp(QUrl uri, QString partFile, Clock &clock,
    RequestTimeLimits limits, qint64 fileCap, DownloadTexts texts, QString bearer)
{
    QFile out(partFile);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw MediaDownloadError(FileWrites::failureOf(out, QStringLiteral("cannot open")).error);

    QNetworkRequest request(uri);
    // With a bearer set, redirects are not followed, so a 3xx response ends as a non-2xx failure.
    if (!bearer.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
        request.setAttribute(
            QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    }
    QPointer<QNetworkReply> reply = networkAccess().get(request);
    // The reply is deleted from the event loop when this coroutine ends, on success or on a throw.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(
        reply.get(), [](QNetworkReply *r) { r->deleteLater(); });
    // What went wrong on the way, first reason only; the reply is aborted from the event loop,
    // since aborting inside its own signal would report its end twice.
    auto stop = std::make_shared<std::optional<QString>>();
    const auto stopWith = [reply, stop](const QString &reason) {
        if (*stop)
            return;
        *stop = reason;
        QTimer::singleShot(0, reply, [reply] {
            if (reply)
                reply->abort();
        });
    };
    const RequestTimeLimit *timeLimit = RequestTimeLimit::watch(reply, limits, clock);

    // Only 2xx bodies are written to the file; the body of an error response is not stored.
    const auto success = [reply] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return status.isValid() && status.toInt() >= 200 && status.toInt() <= 299;
    };
    const QString tooLarge = QStringLiteral("媒体文件超过 %1 字节").arg(fileCap);
    qint64 received = 0;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [=] {
        bool known = false;
        const qint64 length
            = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (success() && known && length > fileCap)
            stopWith(tooLarge);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [=, &out, &received] {
        if (*stop || !success())
            return;
        // Asks for at most fileCap + 1 - received bytes: with a cap of 100 and 95 received, up to
        // 6 more are read, and reaching 101 trips the cap.
        const QByteArray chunk = readArrived(*reply, fileCap + 1 - received);
        received += chunk.size();
        if (received > fileCap)
            stopWith(tooLarge);
        else if (const std::optional<WriteFailure> failure = FileWrites::write(out, chunk))
            stopWith(failure->error);
    });

    co_await reply.get();
    // Checks in order: the first stop reason, then the time limit, then the status, then network
    // errors.
    if (*stop)
        throw MediaDownloadError(**stop);
    if (timeLimit->ranOut())
        throw MediaDownloadError(texts.timedOut);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw MediaDownloadError(redactUrlQueries(reply->errorString()));
    const int code = status.toInt();
    if (code < 200 || code > 299)
        throw MediaDownloadError(texts.httpFailed + QString::number(code));
    if (reply->error() != QNetworkReply::NoError)
        throw MediaDownloadError(redactUrlQueries(reply->errorString()));
    // Bytes still buffered after the reply finished are drained under the same cap.
    const QByteArray rest = readArrived(*reply, fileCap + 1 - received);
    received += rest.size();
    if (received > fileCap)
        throw MediaDownloadError(tooLarge);
    if (const std::optional<WriteFailure> failure = FileWrites::write(out, rest))
        throw MediaDownloadError(failure->error);
    out.close();
    // A finished 2xx reply with no body is a failure, so no empty file ever reaches the cache.
    if (received == 0)
        throw MediaDownloadError(texts.empty);
}

} // namespace veyra
