/*
 * Answers each picture request from a decoded image kept in memory, else from downloaded bytes
 * kept in memory, else from one shared fetch per URL. That fetch tries the disk cache, then the
 * cache's own download, then a plain GET. Tickets join a Fetch while it runs. When it ends, each
 * live ticket either has the bytes decoded on the decoding pool or gets the error. A ticket's
 * shared alive flag, cleared when the ticket is destroyed, is checked by every deferred answer
 * before it touches the ticket, and withdraw aborts the request once no ticket waits.
 */
#include "widgets/media_picture_loader.h"

#include "utils/err.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QFile>
#include <QImageReader>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtMath>

namespace veyra {

namespace {

// Decodes at the size the picture is shown at: never larger than its source, and no smaller
// than what covers (or fits) the box.
QImage decodeBytes(QByteArray bytes, QSize box, bool cover)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The size as stored in the file, before auto-transform turns it.
    const QSize source = reader.size();
    if (source.isValid() && !box.isEmpty()) {
        // A quarter-turn rotation on read swaps width and height, so the box is turned to match
        // the stored orientation.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            box.transpose();
        const double wide = double(box.width()) / source.width();
        const double high = double(box.height()) / source.height();
        // Cover takes the larger ratio so the picture still fills the box, contain takes the
        // smaller so it fits: a 4000x2000 source for a 200x200 box gives 0.05 and 0.1, so cover
        // decodes at 400x200 and contain at 200x100.
        const double factor = cover ? qMax(wide, high) : qMin(wide, high);
        // A factor of 1 or more keeps the source size, so nothing is upscaled; rounding up with a
        // floor of 1 keeps a thin picture from vanishing.
        if (factor < 1.0)
            reader.setScaledSize(QSize(
                qMax(1, qCeil(source.width() * factor)), qMax(1, qCeil(source.height() * factor))));
    }
    // A failed read gives a null image, which decodeTask treats as bytes that are no picture.
    return reader.read();
}

QByteArray readFile(QString path)
{
    QFile file(path);
    // An unreadable file reads as empty, which readCachedFile treats like a file that is no
    // picture.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool looksLikePicture(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // canRead asks only whether an image format recognises the data, without decoding it.
    return QImageReader(&buffer).canRead();
}

int costOf(const QImage &image)
{
    // Capped at the cache's capacity because QCache refuses an object whose cost exceeds its
    // maximum.
    return int(qMin<qsizetype>(image.sizeInBytes(), MediaPictureLoader::kKeptDecoded));
}

} // namespace

struct MediaPictureLoader::Fetch
{
    // Tickets wanting this URL, in arrival order; reply is set only once the plain GET starts, and
    // QPointer clears it when the reply is deleted.
    QList<Ticket *> waiting;
    QPointer<QNetworkReply> reply;
};

MediaPictureLoader::Ticket::~Ticket()
{
    *alive = false;
    // The alive flag was cleared first, so queued answers and decodes that hold it skip this
    // ticket; an answered ticket has loader cleared and withdraws nothing.
    if (loader)
        loader->withdraw(this);
}

// Both caches count cost in bytes.
MediaPictureLoader::MediaPictureLoader(MediaImageServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_bytes(kKeptBytes)
    , m_decoded(kKeptDecoded)
{ }

MediaPictureLoader &MediaPictureLoader::process()
{
    static MediaPictureLoader loader(MediaImageServices::process());
    return loader;
}

QString MediaPictureLoader::decodedKey(const QString &url, QSize box, bool cover)
{
    // For a 96x96 cover load of URL u the key is u|96x96|c; forgetBytes relies on the URL-then-bar
    // prefix.
    return QStringLiteral("%1|%2x%3|%4")
        .arg(url.trimmed())
        .arg(box.width())
        .arg(box.height())
        .arg(cover ? 'c' : 'f');
}

std::unique_ptr<MediaPictureLoader::Ticket> MediaPictureLoader::load(
    const QString &url, QSize box, bool cover, Done done)
{
    std::unique_ptr<Ticket> ticket(new Ticket);
    ticket->loader = this;
    // Trimmed so surrounding spaces never split one picture across two fetches or cache entries.
    ticket->url = url.trimmed();
    ticket->box = box;
    ticket->cover = cover;
    ticket->done = std::move(done);
    if (const QImage *decoded = m_decoded.object(decodedKey(url, box, cover))) {
        // Answered from the event loop all the same, so callers see one order of events.
        QTimer::singleShot(
            0, this, [alive = ticket->alive, raw = ticket.get(), picture = *decoded, this] {
                // The view may have dropped its ticket before this queued answer runs.
                if (!*alive)
                    return;
                // Cleared before done runs, so a ticket destroyed inside done does not withdraw
                // from a fetch.
                raw->loader = nullptr;
                const Done done = std::move(raw->done);
                done(MediaPicture { picture, false }, {});
            });
        return ticket;
    }
    // Kept bytes decode at the new size without a request; otherwise the ticket joins or starts
    // the URL's fetch.
    if (const Bytes *bytes = m_bytes.object(ticket->url))
        decodeFor(ticket.get(), *bytes);
    else
        attach(ticket.get());
    return ticket;
}

QThreadPool &MediaPictureLoader::decodingThreads()
{
    struct DecodingThreads : QThreadPool
    {
        DecodingThreads() { setMaxThreadCount(kDecodingThreads); }
    };
    static DecodingThreads threads;
    return threads;
}

QImage MediaPictureLoader::decodedPicture(const QString &url, QSize box, bool cover)
{
    const QImage *decoded = m_decoded.object(decodedKey(url, box, cover));
    return decoded ? *decoded : QImage();
}

QImage MediaPictureLoader::pictureFor(const QString &url, QSize box, bool cover)
{
    const QString key = decodedKey(url, box, cover);
    if (const QImage *decoded = m_decoded.object(key))
        return *decoded;
    // An empty URL never loads, and a row ticket already held for this key means the load is under
    // way.
    if (url.trimmed().isEmpty() || m_rowTickets.contains(key))
        return {};
    // Held by the loader itself, so the load goes on though no row owns a ticket.
    std::shared_ptr<Ticket> ticket = load(
        url, box, cover, [this, key, url](std::optional<MediaPicture> picture, MediaLoadError) {
            // Runs inside the ticket's answer: let the ticket go once the answer is done.
            QTimer::singleShot(0, this, [this, key] { m_rowTickets.remove(key); });
            if (picture)
                Q_EMIT pictureReady(url);
        });
    m_rowTickets.insert(key, std::move(ticket));
    return {};
}

void MediaPictureLoader::forgetBytes(const QString &url)
{
    const QString key = url.trimmed();
    m_bytes.remove(key);
    const QString prefix = key + QLatin1Char('|');
    // keys() returns a copy, so entries can be removed while looping; every decoded size of the
    // URL goes.
    for (const QString &decoded : m_decoded.keys()) {
        if (decoded.startsWith(prefix))
            m_decoded.remove(decoded);
    }
}

void MediaPictureLoader::forgetAll()
{
    m_bytes.clear();
    m_decoded.clear();
}

void MediaPictureLoader::attach(Ticket *ticket)
{
    // operator[] inserts a null entry for a new URL, which marks that no fetch runs yet.
    std::shared_ptr<Fetch> &state = m_fetches[ticket->url];
    const bool start = !state;
    if (start)
        state = std::make_shared<Fetch>();
    state->waiting.append(ticket);
    // The ticket is added before the fetch starts, because the fetch may check wanted() before its
    // first suspension.
    if (start)
        startDetached(fetch(ticket->url, state), QStringLiteral("MediaPictureLoader.fetch"));
}

void MediaPictureLoader::withdraw(Ticket *ticket)
{
    const auto it = m_fetches.constFind(ticket->url);
    if (it == m_fetches.cend())
        return;
    const std::shared_ptr<Fetch> state = *it;
    // While the disk cache is still being asked there is no reply to abort; fetch then finds no
    // one waiting and skips the download.
    state->waiting.removeOne(ticket);
    // No view wants the picture any more: a long list scrolled past must not leave downloads.
    if (state->waiting.isEmpty() && state->reply)
        state->reply->abort();
}

void MediaPictureLoader::decodeFor(Ticket *ticket, const Bytes &bytes)
{
    // The alive flag travels apart from the ticket so the task can check it after the ticket may
    // be gone.
    startDetached(decodeTask(ticket->alive, ticket, bytes,
                      decodedKey(ticket->url, ticket->box, ticket->cover)),
        QStringLiteral("MediaPictureLoader.decode"));
}

QCoro::Task<> MediaPictureLoader::decodeTask(
    std::shared_ptr<bool> alive, Ticket *ticket, Bytes bytes, QString key)
{
    // The loader outlives the task.
    ++m_decoding;
    // The count spans the whole task, including the wait, and the guard lowers it on every exit.
    const auto decoded = qScopeGuard([this] { --m_decoding; });
    // Copied before the await, since the ticket may be destroyed while the decode runs.
    const QSize box = ticket->box;
    const bool cover = ticket->cover;
    const QImage picture
        = co_await QtConcurrent::run(&decodingThreads(), decodeBytes, bytes.bytes, box, cover);
    // A ticket gone during decoding gets no answer, and the picture is not cached.
    if (!*alive)
        co_return;
    ticket->loader = nullptr;
    const Done done = std::move(ticket->done);
    if (picture.isNull()) {
        // Bytes that fail to decode are dropped so the next load fetches again; the error stays at
        // its defaults.
        m_bytes.remove(ticket->url);
        done(std::nullopt, {});
        co_return;
    }
    // Stored under the requested box's key, so later load and pictureFor calls for that box hit
    // it.
    m_decoded.insert(key, new QImage(picture), costOf(picture));
    done(MediaPicture { picture, bytes.fromFile }, {});
}

QCoro::Task<std::optional<MediaPictureLoader::Bytes>> MediaPictureLoader::readCachedFile(
    QString url, std::optional<QString> file)
{
    if (!file)
        co_return std::nullopt;
    const QByteArray bytes = co_await QtConcurrent::run(&decodingThreads(), readFile, *file);
    // Reading and checking both run on the decoding pool, keeping file I/O off the UI thread.
    if (!bytes.isEmpty() && co_await QtConcurrent::run(&decodingThreads(), looksLikePicture, bytes))
        co_return Bytes { bytes, true };
    // A cached file that is no picture goes, and the network serves instead.
    if (m_services.evict)
        m_services.evict(url);
    co_return std::nullopt;
}

QCoro::Task<> MediaPictureLoader::fetch(QString url, std::shared_ptr<Fetch> state)
{
    // Reads the shared state at each check, so views leaving while the cache is asked cancel the
    // later steps.
    const auto wanted = [&state] { return !state->waiting.isEmpty(); };
    std::optional<Bytes> bytes;
    MediaLoadError error;
    // Copied once, so a change to the services during the awaits does not mix two sets in one
    // fetch.
    const MediaImageServices services = m_services;
    try {
        if (services.cachedFile) {
            const std::optional<QString> file = co_await services.cachedFile(url);
            bytes = co_await readCachedFile(url, file);
        }
        // One request per miss: the cache's own download when it serves the URL, else a plain GET.
        if (!bytes && wanted() && services.fetchToCache) {
            const std::optional<QString> file = co_await services.fetchToCache(url);
            bytes = co_await readCachedFile(url, file);
        }
    } catch (...) {
        // The cache's failures are never shown: the network serves instead.
    }
    if (!bytes && wanted() && services.get) {
        // Recorded before the request so the view can tell whether a 401 or 403 came from the
        // server host.
        error.fromServerHost = services.isServerHost && services.isServerHost(url);
        QNetworkReply *reply = services.get(url);
        state->reply = reply;
        co_await reply;
        // An invalid attribute reads as 0, as when the request was aborted or timed out before any
        // HTTP answer.
        error.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && error.status == 200)
            bytes = Bytes { reply->readAll(), false };
        reply->deleteLater();
    }
    // Removed before answering, so a ticket arriving from now on starts a new fetch instead of
    // joining this ended one.
    m_fetches.remove(url);
    // Bytes read from the disk cache are read from it again for another size: holding them too
    // would keep a long chat's every picture in memory twice.
    if (bytes && !bytes->fromFile)
        m_bytes.insert(
            url, new Bytes(*bytes), int(qMin<qsizetype>(bytes->bytes.size(), kKeptBytes)));
    // Copied with each alive flag and cleared before any answer, since an answer may add or delete
    // tickets.
    QList<std::pair<Ticket *, std::shared_ptr<bool>>> waiting;
    for (Ticket *ticket : std::as_const(state->waiting))
        waiting.append({ ticket, ticket->alive });
    state->waiting.clear();
    for (const auto &[ticket, alive] : waiting) {
        // An answer to one view may delete another.
        if (!*alive)
            continue;
        // Each ticket decodes the same bytes at its own box and mode.
        if (bytes) {
            decodeFor(ticket, *bytes);
            continue;
        }
        // Cleared before done runs, as in the other answers, so a ticket destroyed inside done
        // withdraws nothing.
        ticket->loader = nullptr;
        const Done done = std::move(ticket->done);
        done(std::nullopt, error);
    }
}

} // namespace veyra
