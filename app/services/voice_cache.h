#pragma once

#include "services/media_cache_service.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace veyra {

class Clock;

// A voice message that could not be made local; its text is shown to the user and never holds
// the address's query.
class VoiceCacheError : public std::runtime_error
{
public:
    explicit VoiceCacheError(const QString &text);
    QString text() const { return QString::fromStdString(what()); }
};

// Voice messages downloaded for playing, one file each, named by the SHA-1 of the message's media
// URL as the message holds it (not the address with the token) and an allow-listed audio
// extension. The files of an account are kept apart from every other account's, under
// "veyra_voice_cache" in the private temporary folder, and go when the cache outgrows its size cap
// (least recently played first) or at sign-out. One download per key at a time: callers asking for
// a key meanwhile share it.
class VoiceCache : public QObject
{
    Q_OBJECT

public:
    using Downloader = MediaCacheService::Downloader;

    struct Settings
    {
        // Writes a successful answer's body into the ".part" file; throws with the failure's text.
        Downloader downloader;
        // The folder the cache root goes into; none when there is no usable one.
        std::function<std::optional<QString>()> temporaryFolder;
        qint64 sizeCap = 0;
    };

    // A voice note plays when it is asked for: its download has 20 s in all.
    static constexpr RequestTimeLimits kTimeLimits { std::chrono::seconds(20),
        std::chrono::seconds(20) };
    static constexpr qint64 kSizeCap = 100 * 1024 * 1024;
    static constexpr qint64 kFileCap = 32 * 1024 * 1024;

    // Plain GETs with the 20 s limit on `clock`, the private temporary folder, the 100 MiB cap.
    static Settings _default(Clock &clock);

    // `accountId` is the signed-in user's id; without one nothing is cached.
    VoiceCache(Settings settings, QString accountId, QObject *parent = nullptr);
    ~VoiceCache() override;

    // The file of the key, downloaded from `url` when it is not there yet; none when there is no
    // cache folder. Throws VoiceCacheError when the download fails.
    QCoro::Task<std::optional<QString>> _cacheVoice(QString key, QString url);
    // Throws VoiceCacheError.
    QCoro::Task<QString> _downloadVoice(QString key, QString url);

    // The extension the file of a key gets: the key's own when it is a known audio one, else
    // ".m4a".
    static QString _voiceFileExtension(const QString &key);
    static QString fileNameFor(const QString &key);
    // This account's folder; none without an account or a temporary folder.
    std::optional<QString> folder() const;

    // Deletes the least recently used files while the folder exceeds the cap.
    void trim();
    // Deletes every account's voice files, at sign-out.
    static void clearAll(const std::optional<QString> &temporaryFolder);

private:
    struct Outcome
    {
        std::optional<QString> path;
        std::optional<QString> error;
    };
    struct InFlight
    {
        QFuture<Outcome> result;
        quint64 serial;
    };
    QCoro::Task<> runDownload(
        QString key, QString url, quint64 serial, std::shared_ptr<QPromise<Outcome>> promise);

    Settings m_settings;
    QString m_accountId;
    QHash<QString, InFlight> m_voiceDownloads;
    quint64 m_nextSerial = 0;
};

} // namespace veyra
