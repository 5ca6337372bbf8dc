/*
 * Gives each picture or video bubble, keyed by message id, what to draw: a decoded picture, a
 * loading state, a failure, a poster or nothing. viewFor runs on paint: it returns a cached
 * picture made for the same box, or else starts a load (a local file decoded on the decoding
 * threads, or a network load through MediaPictureLoader) and reports Loading. Each completion is
 * checked against its state's generation, so results for a replaced or restarted state are
 * dropped, and `changed` asks the row to paint and call viewFor again. A failed network load
 * refreshes the token when it was refused and is retried up to kMaxAutomaticRetries times before
 * failing, which only retryManually clears.
 */
#include "screens/chat/bubbles/media_bubble_loader.h"

#include "utils/err.h"
#include "widgets/media_image_services.h"

#include <QCoro/QCoroFuture>
#include <QImageReader>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace veyra {

namespace {

// Applies the file's orientation and, when both the size and the box are known, decodes at the
// smallest size that covers the box with the aspect kept: a 4000x3000 picture in a 200x200 box
// decodes 200 high. A read that fails gives a null image.
QImage decodeFile(const QString &path, QSize box)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && !box.isEmpty())
        reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

} // namespace

// One message's load, shared so that coroutines and callbacks can look it up again later by id.
struct MediaBubbleLoader::State
{
    QString url;
    QString thumbnailUrl;
    std::optional<QString> localPath;
    // Raised by every new start; a load of an older one lands nowhere.
    quint64 generation = 0;
    // Once set, later views of this message skip the local file and use the network.
    bool localFailed = false;
    bool loading = false;
    // True from a failed network load until the token refresh ends; viewFor stays on Loading
    // meanwhile.
    bool retrying = false;
    bool failed = false;
    int errorCount = 0;
    // The box the current load or picture was made for; a cached picture for another box is not
    // shown.
    QSize box;
    QString source; // what the network load asks for
    std::unique_ptr<MediaPictureLoader::Ticket> ticket;
};

// m_pictures is a QCache that owns each QImage it is given; every insert costs one, so
// kRecentPictures bounds how many are kept.
MediaBubbleLoader::MediaBubbleLoader(
    MediaPictureLoader &loader, const MediaImageServices &services, QObject *parent)
    : QObject(parent)
    , m_loader(loader)
    , m_services(services)
    , m_pictures(kRecentPictures)
{ }

MediaBubbleLoader::~MediaBubbleLoader() = default;

MediaBubbleLoader::State &MediaBubbleLoader::stateFor(const MediaBubbleSource &source)
{
    // operator[] adds a null entry for a new id, which the check below turns into a fresh state.
    std::shared_ptr<State> &state = m_states[source.messageId];
    if (state && state->url == source.url && state->thumbnailUrl == source.thumbnailUrl)
        return *state;
    // New, or its URLs changed: everything starts over.
    state = std::make_shared<State>();
    state->url = source.url;
    state->thumbnailUrl = source.thumbnailUrl;
    state->localPath = source.localPath;
    // A new number from the shared counter makes callbacks bound to the old state fail their
    // check.
    state->generation = ++m_generations;
    m_pictures.remove(source.messageId);
    return *state;
}

MediaBubbleView MediaBubbleLoader::viewFor(const MediaBubbleSource &source)
{
    State &state = stateFor(source);
    // A cached picture is shown only when it was made for this box; a new box, with no load
    // running, makes a new load at that size.
    if (const QImage *picture = m_pictures.object(source.messageId);
        picture && state.box == source.box)
        return { MediaBubbleView::State::Picture, *picture };
    if (state.failed)
        return { MediaBubbleView::State::Failure, {} };
    // No second load starts while one runs or awaits its retry.
    if (state.loading || state.retrying)
        return { MediaBubbleView::State::Loading, {} };

    state.box = source.box;
    // Videos never decode the local path; a still picture tries its local file first until that
    // fails.
    if (!source.isVideo && source.localPath && !state.localFailed) {
        startLocal(state, source);
        return { MediaBubbleView::State::Loading, {} };
    }
    const QString wanted = source.isVideo ? source.thumbnailUrl : source.url;
    // A video missing either URL shows only its poster.
    if (source.isVideo && (source.url.isEmpty() || source.thumbnailUrl.isEmpty()))
        return { MediaBubbleView::State::Poster, {} };
    // Nothing to ask the network for: a failure when the local file was there but could not be
    // read, else empty.
    if (wanted.trimmed().isEmpty())
        return { source.localPath ? MediaBubbleView::State::Failure : MediaBubbleView::State::Empty,
            {} };
    state.source = wanted;
    // A picture the loader already has decoded for this box is shown at once, with no load.
    if (const QImage kept = m_loader.decodedPicture(wanted, source.box); !kept.isNull()) {
        m_pictures.insert(source.messageId, new QImage(kept));
        return { MediaBubbleView::State::Picture, kept };
    }
    startNetwork(state, source);
    return { MediaBubbleView::State::Loading, {} };
}

void MediaBubbleLoader::startLocal(State &state, const MediaBubbleSource &source)
{
    state.loading = true;
    startDetached(decodeLocal(source.messageId, state.generation, *source.localPath, source.box),
        QStringLiteral("MediaBubbleLoader.decodeLocal"));
}

QCoro::Task<> MediaBubbleLoader::decodeLocal(
    QString messageId, quint64 generation, QString path, QSize box)
{
    // Guards `this` across the await, since the loader may be destroyed while the decode runs.
    QPointer self(this);
    const QImage picture
        = co_await QtConcurrent::run(&MediaPictureLoader::decodingThreads(), decodeFile, path, box);
    if (!self)
        co_return;
    // The state may have been forgotten or restarted during the decode; then the result is
    // dropped.
    const std::shared_ptr<State> state = m_states.value(messageId);
    if (!state || state->generation != generation)
        co_return;
    state->loading = false;
    if (picture.isNull())
        state->localFailed = true; // the network picture takes over
    else
        m_pictures.insert(messageId, new QImage(picture));
    Q_EMIT changed(messageId);
}

void MediaBubbleLoader::startNetwork(State &state, const MediaBubbleSource &source)
{
    state.loading = true;
    const QString messageId = source.messageId;
    const quint64 generation = state.generation;
    // The old ticket goes first: a new one for the same URL then finds the download under way.
    state.ticket.reset();
    state.ticket = m_loader.load(state.source, source.box, true,
        [this, messageId, generation](std::optional<MediaPicture> picture, MediaLoadError error) {
            const std::shared_ptr<State> current = m_states.value(messageId);
            if (current && current->generation == generation)
                onNetworkDone(messageId, std::move(picture), error);
        });
}

void MediaBubbleLoader::onNetworkDone(
    const QString &messageId, std::optional<MediaPicture> picture, MediaLoadError error)
{
    // Only reached after the callback found this state under the same generation.
    State &state = *m_states.value(messageId);
    state.loading = false;
    if (picture) {
        m_pictures.insert(messageId, new QImage(picture->image));
        Q_EMIT changed(messageId);
        return;
    }
    // errorCount counts retries already made; once it reaches kMaxAutomaticRetries the next
    // failure is final.
    if (state.errorCount >= kMaxAutomaticRetries) {
        state.failed = true;
        Q_EMIT changed(messageId);
        return;
    }
    ++state.errorCount;
    // Keeps viewFor on Loading without a new load until the refresh has run.
    state.retrying = true;
    startDetached(refreshAndReload(messageId, state.generation, error),
        QStringLiteral("MediaBubbleLoader.refreshAndReload"));
}

QCoro::Task<> MediaBubbleLoader::refreshAndReload(
    QString messageId, quint64 generation, MediaLoadError error)
{
    QPointer self(this);
    // Only the server's refusal of the token is mended by a new one; a missing picture or another
    // host's error is just asked for again.
    const bool tokenRefused = error.fromServerHost && (error.status == 401 || error.status == 403);
    // The refresh runs only when the services provide one.
    if (tokenRefused && m_services.refreshToken) {
        try {
            co_await m_services.refreshToken();
        } catch (...) {
            // A failed refresh is no reason not to try again.
        }
    }
    if (!self)
        co_return;
    const std::shared_ptr<State> state = m_states.value(messageId);
    if (!state || state->generation != generation)
        co_return;
    // Drops what the loader keeps for this source before the repaint asks for it again.
    m_loader.forgetBytes(state->source);
    // With loading already false, clearing this lets the next viewFor start the network load.
    state->retrying = false;
    // The next paint of the row starts the reload, with the URL that now carries the new token.
    Q_EMIT changed(messageId);
}

// Only a failed state can be retried. The counters are reset, and the new generation makes late
// callbacks of the old load land nowhere; localFailed stays set, so the local file is not tried
// again.
void MediaBubbleLoader::retryManually(const QString &messageId)
{
    const std::shared_ptr<State> state = m_states.value(messageId);
    if (!state || !state->failed)
        return;
    state->failed = false;
    state->loading = false;
    state->retrying = false;
    state->errorCount = 0;
    state->generation = ++m_generations;
    state->ticket.reset();
    if (!state->source.isEmpty())
        m_loader.forgetBytes(state->source);
    Q_EMIT changed(messageId);
}

// With the state gone, any load still running finds nothing when it ends and drops its result.
void MediaBubbleLoader::forget(const QString &messageId)
{
    m_states.remove(messageId);
    m_pictures.remove(messageId);
}

// m_generations is not reset, so generations stay unique after this.
void MediaBubbleLoader::forgetAll()
{
    m_states.clear();
    m_pictures.clear();
}

bool MediaBubbleLoader::isFailed(const QString &messageId) const
{
    const std::shared_ptr<State> state = m_states.value(messageId);
    return state && state->failed;
}

int MediaBubbleLoader::errorCount(const QString &messageId) const
{
    // An unknown message reports zero errors.
    const std::shared_ptr<State> state = m_states.value(messageId);
    return state ? state->errorCount : 0;
}

} // namespace veyra
