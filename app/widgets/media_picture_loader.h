#pragma once

#include "widgets/media_image_services.h"

#include <QCache>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace veyra {

struct MediaLoadError
{
    int status = 0; // 0 when no answer arrived
    bool fromServerHost = false;
};

struct MediaPicture
{
    QImage image;
    bool fromFile = false; // from the media disk cache rather than the network
};

// Loads server pictures for the picture views and the painted list rows alike: the disk cache
// first, else one download; downloaded bytes stay in memory (32 MiB) so another size of the
// same picture is decoded again without a request, and decoded pictures stay too (16 MiB) for rows
// that paint them. However many views ask for one URL at once, one request serves them, and it
// is aborted when the last of them goes. Decoding runs off the UI thread, at the size shown.
//
// A loader outlives every load it starts: the process's one lives as long as the process, and a
// test's lives in the test.
class MediaPictureLoader : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void(std::optional<MediaPicture> picture, MediaLoadError error)>;

    // A view's interest in one picture. `done` runs at most once, from the event loop, and never
    // after the ticket is gone.
    class Ticket
    {
    public:
        ~Ticket();
        Ticket(const Ticket &) = delete;
        Ticket &operator=(const Ticket &) = delete;

    private:
        friend class MediaPictureLoader;
        Ticket() = default;
        MediaPictureLoader *loader = nullptr;
        QString url;
        QSize box;
        bool cover = true;
        Done done;
        std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    };

    // Loads through `services`, read anew for every load; they outlive the loader.
    explicit MediaPictureLoader(MediaImageServices &services, QObject *parent = nullptr);
    // The program's one, over the program's picture services; the root hands it to the screens.
    static MediaPictureLoader &process();

    // What the loads go through; picture views take the clock and the token refresh from here.
    const MediaImageServices &services() const { return m_services; }

    // The picture decoded to cover (or fit into) the box; an empty box decodes at full size.
    std::unique_ptr<Ticket> load(const QString &url, QSize box, bool cover, Done done);

    // For painted rows: the picture when it is decoded for that box already; otherwise a null
    // image, and pictureReady(url) follows once it is (nothing follows a failure).
    QImage pictureFor(const QString &url, QSize box, bool cover = true);
    // The picture when it is decoded for that box already, else a null image; starts nothing.
    QImage decodedPicture(const QString &url, QSize box, bool cover = true);

    // The next load of the URL fetches it again (after a token refresh).
    void forgetBytes(const QString &url);
    void forgetAll();
    // Downloads under way, and pictures being decoded until their views have them; for tests.
    int requestsInFlight() const { return int(m_fetches.size()); }
    int decodesUnderWay() const { return m_decoding; }

    // Where pictures are read and decoded, for the loader and for views that decode files of
    // their own. Few threads on purpose: every thread that allocates pictures gets a heap of its
    // own, and pictures freed later by the UI thread leave holes in those heaps that the process
    // keeps; with few threads the next pictures fill them again.
    static QThreadPool &decodingThreads();
    static constexpr int kDecodingThreads = 1;

    // The bytes downloaded and the pictures decoded that stay in memory, at most, and what they
    // hold now.
    static constexpr int kKeptBytes = 32 * 1024 * 1024;
    static constexpr int kKeptDecoded = 16 * 1024 * 1024;
    qsizetype keptBytes() const { return m_bytes.totalCost(); }
    qsizetype keptDecoded() const { return m_decoded.totalCost(); }

Q_SIGNALS:
    void pictureReady(const QString &url);

private:
    struct Bytes
    {
        QByteArray bytes;
        bool fromFile = false;
    };
    struct Fetch;

    void attach(Ticket *ticket);
    void withdraw(Ticket *ticket);
    void decodeFor(Ticket *ticket, const Bytes &bytes);
    QCoro::Task<> decodeTask(
        std::shared_ptr<bool> alive, Ticket *ticket, Bytes bytes, QString decodedKey);
    QCoro::Task<> fetch(QString url, std::shared_ptr<Fetch> state);
    QCoro::Task<std::optional<Bytes>> readCachedFile(QString url, std::optional<QString> file);
    static QString decodedKey(const QString &url, QSize box, bool cover);

    MediaImageServices &m_services;
    QCache<QString, Bytes> m_bytes;
    QCache<QString, QImage> m_decoded;
    QHash<QString, std::shared_ptr<Fetch>> m_fetches;
    // Tickets held by the loader itself for painted rows, one per URL and size.
    QHash<QString, std::shared_ptr<Ticket>> m_rowTickets;
    int m_decoding = 0;
};

} // namespace veyra
