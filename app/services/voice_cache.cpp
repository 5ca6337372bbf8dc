/*
 * Keeps voice messages downloaded for playing in a per-account folder under the temporary folder,
 * one file per key. _cacheVoice joins concurrent requests for one key: the first starts
 * runDownload detached and records its future with a serial in m_voiceDownloads, and later callers
 * await that same future. runDownload runs _downloadVoice, turns any exception into text, removes
 * its map entry only if its serial still matches, and always fulfils the promise. _downloadVoice
 * reuses a non-empty file, or else downloads into a ".part" file, renames it into place and trims
 * the folder to its size cap, oldest modification time first.
 */
#include "services/voice_cache.h"

#include "utils/clock.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/private_temp.h"
#include "utils/redact.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace veyra {

namespace {

const QString kFolderName = QStringLiteral("veyra_voice_cache");

// Lowercase hex of the SHA-1 of the UTF-8 text: always 40 characters, the same for the same text.
QString sha1Hex(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace

// Queries are cut from the text before it is kept, so what() and text() never carry them.
VoiceCacheError::VoiceCacheError(const QString &text)
    : std::runtime_error(redactUrlQueries(text).toStdString())
{ }

// The downloader captures `clock` by reference, so the clock must outlive the settings. The three
// texts are handed to _downloadHttp together with the voice limits and the per-file cap.
VoiceCache::Settings VoiceCache::_default(Clock &clock)
{
    return Settings {
        [&clock](QUrl uri, QString partFile) {
            MediaCacheService::DownloadTexts texts { QStringLiteral("语音下载超时"),
                QStringLiteral("语音下载失败: HTTP "), QStringLiteral("语音下载为空") };
            return MediaCacheService::_downloadHttp(std::move(uri), std::move(partFile), clock,
                kTimeLimits, kFileCap, std::move(texts));
        },
        [] { return privateTempFolder(); },
        kSizeCap,
    };
}

VoiceCache::VoiceCache(Settings settings, QString accountId, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_accountId(std::move(accountId))
{ }

VoiceCache::~VoiceCache() = default;

QString VoiceCache::_voiceFileExtension(const QString &key)
{
    const QUrl uri(key, QUrl::StrictMode);
    const QString path = uri.isValid() ? uri.path() : key;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || path.size() - dot > 6)
        return QStringLiteral(".m4a");
    const QString extension = path.mid(dot).toLower();
    static const QStringList allowed { QStringLiteral(".m4a"), QStringLiteral(".aac"),
        QStringLiteral(".mp3"), QStringLiteral(".wav"), QStringLiteral(".ogg"),
        QStringLiteral(".opus") };
    return allowed.contains(extension) ? extension : QStringLiteral(".m4a");
}

QString VoiceCache::fileNameFor(const QString &key)
{
    return sha1Hex(key) + _voiceFileExtension(key);
}

// The folder is not created here; _downloadVoice makes it when it is needed.
std::optional<QString> VoiceCache::folder() const
{
    if (m_accountId.isEmpty())
        return std::nullopt;
    const std::optional<QString> temporary = m_settings.temporaryFolder();
    if (!temporary || temporary->isEmpty())
        return std::nullopt;
    // The folder names the account by a digest, so the user id is not written into the path.
    return *temporary + QLatin1Char('/') + kFolderName + QLatin1Char('/') + sha1Hex(m_accountId);
}

QCoro::Task<std::optional<QString>> VoiceCache::_cacheVoice(QString key, QString url)
{
    // Without a folder there is no download and no error, only none.
    if (!folder())
        co_return std::nullopt;
    QFuture<Outcome> pending;
    if (const auto running = m_voiceDownloads.constFind(key);
        running != m_voiceDownloads.constEnd()) {
        pending = running->result;
    } else {
        auto promise = std::make_shared<QPromise<Outcome>>();
        promise->start();
        pending = promise->future();
        // Tells this download apart from a later one for the same key, once this one's entry has
        // been removed.
        const quint64 serial = ++m_nextSerial;
        m_voiceDownloads.insert(key, InFlight { pending, serial });
        startDetached(
            runDownload(key, url, serial, promise), QStringLiteral("VoiceCache._cacheVoice"));
    }
    const Outcome outcome = co_await pending;
    // Every waiter gets the same failure, rethrown as its own VoiceCacheError.
    if (outcome.error)
        throw VoiceCacheError(*outcome.error);
    co_return outcome.path;
}

QCoro::Task<> VoiceCache::runDownload(
    QString key, QString url, quint64 serial, std::shared_ptr<QPromise<Outcome>> promise)
{
    // The cache may be destroyed during the download. Then the map is left alone, but the promise
    // is still fulfilled so that no waiter hangs.
    QPointer self(this);
    Outcome outcome;
    try {
        outcome.path = co_await _downloadVoice(key, url);
    } catch (...) {
        outcome.error = exceptionText(std::current_exception());
    }
    if (self) {
        const auto running = m_voiceDownloads.constFind(key);
        if (running != m_voiceDownloads.constEnd() && running->serial == serial)
            m_voiceDownloads.erase(running);
    }
    promise->addResult(outcome);
    promise->finish();
}

QCoro::Task<QString> VoiceCache::_downloadVoice(QString key, QString url)
{
    const std::optional<QString> root = folder();
    if (!root)
        throw VoiceCacheError(QStringLiteral("语音缓存不可用"));
    if (!QDir().mkpath(*root))
        throw VoiceCacheError(QStringLiteral("语音缓存文件夹无法创建"));
    const QString path = *root + QLatin1Char('/') + fileNameFor(key);
    // A non-empty file is reused, and its modification time is set to now so that trim counts it
    // as recently played.
    if (const QFileInfo existing(path); existing.exists() && existing.size() >= 1) {
        // Its time of last use decides what a trim keeps.
        QFile(path).setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
        co_return path;
    }

    const QString part = path + QStringLiteral(".part");
    // A local copy of the downloader stays alive across the wait, even if the cache goes.
    const Downloader downloader = m_settings.downloader;
    QPointer self(this);
    try {
        QCoro::Task<> download = downloader(QUrl(url), part);
        co_await std::move(download);
    } catch (...) {
        QFile::remove(part);
        throw VoiceCacheError(exceptionText(std::current_exception()));
    }
    if (QFileInfo(part).size() < 1) {
        QFile::remove(part);
        throw VoiceCacheError(QStringLiteral("语音下载为空"));
    }
    // The old file is removed first because QFile::rename does not overwrite an existing target.
    QFile::remove(path);
    if (!QFile::rename(part, path)) {
        QFile::remove(part);
        throw VoiceCacheError(QStringLiteral("语音文件无法保存"));
    }
    // Trimmed only if the cache still exists, since trim reads its settings.
    if (self)
        trim();
    co_return path;
}

// ".part" files are left out of both the total and the deletion, so downloads in progress keep
// their data. With a 100 MiB cap, 130 MiB in total and the oldest files at 20, 15 and 40 MiB, the
// first two are deleted and the total drops to 95 MiB.
void VoiceCache::trim()
{
    const std::optional<QString> root = folder();
    if (!root)
        return;
    QFileInfoList files = QDir(*root).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    files.removeIf([](const QFileInfo &file) { return file.suffix() == QLatin1String("part"); });
    qint64 total = 0;
    for (const QFileInfo &file : files)
        total += file.size();
    if (total <= m_settings.sizeCap)
        return;
    std::sort(files.begin(), files.end(),
        [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() < b.lastModified(); });
    for (const QFileInfo &file : files) {
        if (total <= m_settings.sizeCap)
            break;
        // A file the player holds open may refuse to go; the next trim tries it again.
        if (QFile::remove(file.absoluteFilePath()))
            total -= file.size();
    }
}

// Removes the whole shared folder, every account's files included. A failure is reported, not
// thrown, so sign-out goes on.
void VoiceCache::clearAll(const std::optional<QString> &temporaryFolder)
{
    if (!temporaryFolder || temporaryFolder->isEmpty())
        return;
    QDir folder(*temporaryFolder + QLatin1Char('/') + kFolderName);
    if (folder.exists() && !folder.removeRecursively())
        reportError(QStringLiteral("VoiceCache.clearAll"),
            std::runtime_error("the voice cache folder could not be emptied"));
}

} // namespace veyra
