#pragma once

#include "devserver/chat_state.h"
#include "devserver/store_bounds.h"
#include "utils/clock.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace veyra::devserver {

// Media files the server serves (in memory, by path such as "/uploads/u1001/ab12.jpg"), the
// chunked uploads in progress, and the test switches of both families.
//
// An uploaded file that its uploader sent in a message stays while a message names it (the
// sender's, a forward, a merged forward's item); once none does, all recalled or removed, it is no
// longer served and its room goes back to the uploader's share. Until its uploader sent it, a
// file stays whoever else names it: it is on its way into its uploader's message.
class DevMediaStore : public FileUses
{
public:
    // Stored files, by path below "/veyra"; an uploaded one takes a share of its uploader's room.
    void put(const QString &path, QByteArray bytes, const QString &uploaderId = {});
    const QByteArray *find(const QString &path) const;
    void remove(const QString &path);
    // Whether `bytes` more of the account fit beside its files and what its open uploads announced
    // (limits().heldPerAccount), and beside every file and received chunk (limits().held).
    bool hasRoomFor(const QString &userId, qint64 bytes) const;
    // The bytes held: every file and every chunk received.
    qint64 heldBytes() const { return m_heldBytes; }
    // The account's files and the sizes its open uploads announced.
    qint64 heldBytesOf(const QString &userId) const { return m_heldBy.value(userId); }
    void named(const QString &path, const QString &holder) override;
    void unnamed(const QString &path) override;
    // Open uploads expire on this clock's timers (the system's unless set).
    void setClock(Clock &clock) { m_clock = &clock; }

    // The next `count` media answers stop half way through the body and close the connection.
    void cutNextAnswers(int count) { m_cuts = count; }
    bool takeCut() { return take(m_cuts); }

    // ---- Uploads ----

    struct Limits
    {
        qint64 image = 10'485'760;
        qint64 video = 62'914'560;
        qint64 audio = 20'971'520;
        qint64 file = 104'857'600;
        // Files stored and chunks received, together.
        qint64 held = kMaxStoredMediaBytes;
        // Files stored and open uploads' announced sizes, of one account.
        qint64 heldPerAccount = kMaxStoredMediaBytesPerAccount;
    };
    Limits &limits() { return m_limits; }
    // The smallest chunk a chunked upload may declare at init.
    static constexpr qint64 kMinChunkSize = 64 * 1024;
    // Size refusals come as a proxy's HTML page instead of the server's JSON.
    void setPlainSizeRefusals(bool plain) { m_plainSizeRefusals = plain; }
    bool plainSizeRefusals() const { return m_plainSizeRefusals; }

    struct ChunkedUpload
    {
        QString id;
        QString userId;
        QString fileName;
        qint64 size = 0;
        qint64 chunkSize = 0;
        QMap<int, QByteArray> chunks;
        qint64 received = 0; // bytes of the chunks taken (takeChunk), held against limits().held
        int serial = 0; // order of opening
        std::shared_ptr<ClockTimer> expiry; // restarted by each new chunk

        int chunkCount() const
        {
            return chunkSize > 0 ? int((size + chunkSize - 1) / chunkSize) : 0;
        }
    };
    // A new upload, or the unfinished one of the same account, name, size and chunk size: a client
    // that lost its upload id resumes where it stopped. Its announced size takes room in the
    // account's share at once, but in the store only as its chunks come: an upload opened holds
    // none of the room all accounts share. The account's earlier open uploads make room for a new
    // one, oldest first, as many as it takes to keep within kMaxOpenUploadsPerAccount and the
    // account's share; none when it would not fit even without them, or not in the store as it is.
    // An upload is forgotten too once kOpenUploadIdleLimit passed since it opened or a chunk not
    // received before came: opening it again or sending a chunk again does not keep it.
    ChunkedUpload *openUpload(
        const QString &userId, const QString &fileName, qint64 size, qint64 chunkSize);
    ChunkedUpload *upload(const QString &id);
    // Whether the bytes still to come of the upload fit in the store as it is.
    bool restFits(const ChunkedUpload &upload) const
    {
        return m_heldBytes + upload.size - upload.received <= m_limits.held;
    }
    // Takes the chunk into the upload; false, taking nothing, when its bytes do not fit in the
    // store.
    bool takeChunk(ChunkedUpload &upload, int index, QByteArray bytes);
    void closeUpload(const QString &id);

    // Switches of the chunked protocol, each for the next `count` requests of its step.
    void failNextChunks(int count) { m_failChunks = count; } // 503
    void dropNextUploadIds(int count) { m_dropIds = count; } // an init answer without "upload_id"
    void refuseNextInits(int count) { m_refuseInits = count; } // 404, as without chunked uploads
    void refuseNextCompletes(int count) { m_refuseCompletes = count; } // 404, upload forgotten
    bool takeChunkFailure() { return take(m_failChunks); }
    bool takeDroppedId() { return take(m_dropIds); }
    bool takeInitRefusal() { return take(m_refuseInits); }
    bool takeCompleteRefusal() { return take(m_refuseCompletes); }

    // "duration_seconds" of the next video answers; none leaves it out.
    void setVideoDuration(std::optional<double> seconds) { m_videoDuration = seconds; }
    std::optional<double> videoDuration() const { return m_videoDuration; }

    // A path of its own for a stored upload: "/uploads/<user>/<serial><extension>".
    QString newUploadPath(const QString &userId, const QString &extension);

private:
    static bool take(int &counter)
    {
        if (counter <= 0)
            return false;
        --counter;
        return true;
    }

    struct StoredFile
    {
        QByteArray bytes;
        QString uploaderId;
        bool sent = false; // named by a message of its uploader's
    };
    // Adds the bytes to the account's share (takes them back when negative).
    void holdFor(const QString &userId, qint64 bytes);
    // The unfinished upload openUpload resumes, if any.
    ChunkedUpload *unfinished(
        const QString &userId, const QString &fileName, qint64 size, qint64 chunkSize);
    // The upload's idle time starts again.
    void touchUpload(ChunkedUpload &upload);

    QHash<QString, StoredFile> m_files;
    QHash<QString, ChunkedUpload> m_uploads;
    qint64 m_heldBytes = 0; // files and received chunks
    QHash<QString, qint64> m_heldBy; // files and announced sizes by account; none at 0
    Clock *m_clock = &Clock::system();
    Limits m_limits;
    bool m_plainSizeRefusals = false;
    int m_cuts = 0;
    int m_failChunks = 0;
    int m_dropIds = 0;
    int m_refuseInits = 0;
    int m_refuseCompletes = 0;
    std::optional<double> m_videoDuration;
    int m_serial = 0;
};

} // namespace veyra::devserver
