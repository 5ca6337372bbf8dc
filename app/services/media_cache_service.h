#pragma once

#include "services/request_time_limit.h"
#include "utils/clock.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace veyra {

// A download that gave no usable body. Its text never reaches the user.
class MediaDownloadError : public std::runtime_error
{
public:
    explicit MediaDownloadError(const QString &text);
};

// Downloaded server media kept as files, so they show without a second download and the media of
// new messages can be fetched ahead. One process-wide instance serves the whole application.
//
// Files live in "veyra_media_cache" in the private temporary folder, one kind folder each for
// pictures, videos and audio, named by the SHA-1 of the cache key: the media address without its
// token pairs and fragment. Their modification time is the time of their last use; past the size
// cap the least recently used go. At most three downloads run at once; one fetch per key.
//
// No operation passes a failure on: a failure gives the empty result.
class MediaCacheService : public QObject
{
    Q_OBJECT

public:
    // Writes the body of a successful download to the ".part" file it is given, made anew; throws
    // (MediaDownloadError or any other exception) otherwise, leaving that file to the caller.
    using Downloader = std::function<QCoro::Task<>(QUrl uri, QString partFile)>;

    struct Settings
    {
        Downloader downloader;
        Clock *clock; // touches files, waits between tries
        qint64 sizeCap;
        // The folder the cache root goes into; none when there is no usable one.
        std::function<std::optional<QString>()> temporaryFolder;
    };

    static constexpr qint64 kSizeCap = 524'288'000;
    static constexpr int kDownloadSlots = 3;
    // No media file of the application comes near it (videos are uploaded up to 60 MiB); a larger
    // answer is aborted rather than written out.
    static constexpr qint64 kFileCap = 256 * 1024 * 1024;

    // The real downloader, the system clock, the 500 MiB cap and the private temporary folder.
    static Settings _default();
    static MediaCacheService &instance();

    explicit MediaCacheService(Settings settings, QObject *parent = nullptr);
    ~MediaCacheService() override;

    // The cache file, downloaded when needed; none when the URL is not cacheable or the download
    // failed. Callers asking for one key meanwhile share one download.
    QCoro::Task<std::optional<QString>> fetch(QString url);
    // The cache file when present and not empty; never downloads.
    QCoro::Task<std::optional<QString>> get(QString url);
    // Fetches every distinct cacheable URL at once and waits for all of them.
    QCoro::Task<> prefetch(QStringList urls);
    QCoro::Task<> evict(std::optional<QString> url);
    // Deletes the least recently used files while the cache exceeds the cap. Answers the bytes
    // deleted.
    QCoro::Task<qint64> trimIfNeeded();

    // One cacheable media URL.
    struct MediaEntry
    {
        QUrl uri; // the full download address, token included
        QString key; // the address without token pairs and fragment
        QString extension; // lower case, with its dot
        QString kind; // "images", "videos" or "audio"
    };
    static std::optional<MediaEntry> _entryFor(const QString &url);

    // What a failed download says: on a time-out, before the status of an answer outside 2xx,
    // and for an empty body.
    struct DownloadTexts
    {
        QString timedOut;
        QString httpFailed;
        QString empty;
    };
    static DownloadTexts mediaTexts();

    // An HTTP GET within the time limits on `clock`, which must outlive it; past them it fails
    // with the time-out text. The body streams into `partFile`; an answer announced or grown
    // beyond `fileCap` bytes is aborted. With a bearer token it goes in the request header, and no
    // redirect is followed, so the token reaches only the address asked for.
    static QCoro::Task<> _downloadHttp(QUrl uri, QString partFile, Clock &clock,
        RequestTimeLimits limits = kMediaTimeLimits, qint64 fileCap = kFileCap,
        DownloadTexts texts = mediaTexts(), QString bearer = {});

private:
    // Lets a fixed number of jobs run at once; the others wait first come, first served.
    class DownloadGate
    {
    public:
        explicit DownloadGate(int limit)
            : m_limit(limit)
        { }
        // Completes once the caller holds a slot.
        QCoro::Task<> acquire();
        // Hands the slot to the first waiting job, or frees it.
        void release();

    private:
        struct Awaiter;
        int m_limit;
        int m_running = 0;
        std::deque<std::coroutine_handle<>> m_waiting;
    };
    struct InFlight
    {
        QFuture<std::optional<QString>> result;
        quint64 serial;
    };

    QCoro::Task<> runFetch(MediaEntry entry, quint64 serial,
        std::shared_ptr<QPromise<std::optional<QString>>> promise);
    QCoro::Task<std::optional<QString>> _fetchEntry(MediaEntry entry);
    std::optional<QString> _getEntry(const MediaEntry &entry);
    QCoro::Task<std::optional<QString>> _downloadWithRetries(MediaEntry entry);
    QCoro::Task<QString> _downloadOnce(MediaEntry entry);
    // The entry's cache file; throws when there is no cache root.
    QString _fileFor(const MediaEntry &entry);
    void _touch(const QString &file);
    std::optional<QString> _cacheRootOrNull();

    Settings m_settings;
    std::shared_ptr<DownloadGate> m_gate;
    QHash<QString, InFlight> m_inFlight;
    quint64 m_nextSerial = 0;
    std::optional<std::optional<QString>> m_cacheRoot; // worked out once, a failure included
};

} // namespace veyra
