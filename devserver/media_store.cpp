/*
 * Holds media in memory and counts room twice. m_heldBytes counts every stored file and received
 * chunk against the store-wide limit. m_heldBy counts each account's files plus the whole
 * announced size of its open uploads. put() and remove() move both counts, openUpload() books the
 * full size for the account at once, takeChunk() adds to the store total only, and closeUpload()
 * gives back both.
 */
#include "devserver/media_store.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace veyra::devserver {

void DevMediaStore::holdFor(const QString &userId, qint64 bytes)
{
    if (userId.isEmpty())
        return;
    const auto held = m_heldBy.find(userId);
    if (held == m_heldBy.end())
        m_heldBy.insert(userId, bytes);
    else if ((*held += bytes) <= 0)
        m_heldBy.erase(held);
}

void DevMediaStore::put(const QString &path, QByteArray bytes, const QString &uploaderId)
{
    // Replacing a path first gives back the old file's bytes, so putting the same path twice
    // counts its size once.
    remove(path);
    m_heldBytes += bytes.size();
    holdFor(uploaderId, bytes.size());
    m_files.insert(path, StoredFile { std::move(bytes), uploaderId, false });
}

void DevMediaStore::remove(const QString &path)
{
    const auto found = m_files.constFind(path);
    if (found == m_files.cend())
        return;
    m_heldBytes -= found->bytes.size();
    holdFor(found->uploaderId, -found->bytes.size());
    m_files.erase(found);
}

void DevMediaStore::named(const QString &path, const QString &holder)
{
    const auto found = m_files.find(path);
    // Only a message of the uploader marks a file sent; others naming it leave it kept until that
    // happens.
    if (found != m_files.end() && !holder.isEmpty() && found->uploaderId == holder)
        found->sent = true;
}

void DevMediaStore::unnamed(const QString &path)
{
    const auto found = m_files.constFind(path);
    if (found != m_files.cend() && found->sent)
        remove(path);
}

bool DevMediaStore::hasRoomFor(const QString &userId, qint64 bytes) const
{
    return m_heldBytes + bytes <= m_limits.held
        && heldBytesOf(userId) + bytes <= m_limits.heldPerAccount;
}

const QByteArray *DevMediaStore::find(const QString &path) const
{
    const auto found = m_files.constFind(path);
    return found == m_files.constEnd() ? nullptr : &found->bytes;
}

DevMediaStore::ChunkedUpload *DevMediaStore::openUpload(
    const QString &userId, const QString &fileName, qint64 size, qint64 chunkSize)
{
    if (ChunkedUpload *open = unfinished(userId, fileName, size, chunkSize))
        return open;
    std::vector<std::pair<int, QString>> earlier; // the account's open uploads: serial, id
    qint64 reserved = 0;
    for (const ChunkedUpload &candidate : std::as_const(m_uploads)) {
        if (candidate.userId != userId)
            continue;
        earlier.emplace_back(candidate.serial, candidate.id);
        reserved += candidate.size;
    }
    const auto fitsShare
        = [&](qint64 bytes) { return heldBytesOf(userId) + bytes <= m_limits.heldPerAccount; };
    // Refuses when the full size would pass the store limit, or when the share cannot take it even
    // with every earlier open upload closed. Example: share 100, files 30, open uploads 50, new
    // size 60: 80 + (60 - 50) = 90 fits, so the loop below closes older uploads.
    if (m_heldBytes + size > m_limits.held || !fitsShare(size - reserved))
        return nullptr;
    // Pairs sort by serial, so the oldest open upload is closed first; the loop stops once fewer
    // than kMaxOpenUploadsPerAccount remain and the new size fits the share.
    std::sort(earlier.begin(), earlier.end());
    qsizetype left = qsizetype(earlier.size());
    for (const auto &[serial, id] : earlier) {
        if (left < kMaxOpenUploadsPerAccount && fitsShare(size))
            break;
        closeUpload(id);
        --left;
    }
    const int serial = ++m_serial;
    const QString id = QStringLiteral("up%1").arg(serial);
    ChunkedUpload &created = m_uploads[id];
    created = ChunkedUpload { id, userId, fileName, size, chunkSize, {}, 0, serial, {} };
    holdFor(userId, size);
    touchUpload(created);
    return &created;
}

bool DevMediaStore::takeChunk(ChunkedUpload &upload, int index, QByteArray bytes)
{
    const auto earlier = upload.chunks.constFind(index);
    const bool isNew = earlier == upload.chunks.cend();
    // A chunk sent again for the same index costs only its size difference, and only a new index
    // restarts the idle timer.
    const qint64 growth = bytes.size() - (isNew ? 0 : earlier->size());
    if (m_heldBytes + growth > m_limits.held)
        return false;
    m_heldBytes += growth;
    upload.received += growth;
    upload.chunks.insert(index, std::move(bytes));
    if (isNew)
        touchUpload(upload);
    return true;
}

void DevMediaStore::touchUpload(ChunkedUpload &upload)
{
    // The callback looks the upload up by id, so it does nothing once the upload was already
    // closed.
    upload.expiry
        = m_clock->singleShot(kOpenUploadIdleLimit, [this, id = upload.id] { closeUpload(id); });
}

void DevMediaStore::closeUpload(const QString &id)
{
    const auto found = m_uploads.find(id);
    if (found == m_uploads.end())
        return;
    m_heldBytes -= found->received;
    // The account gets back the whole announced size, while the store total gets back only what
    // arrived.
    holdFor(found->userId, -found->size);
    m_uploads.erase(found);
}

DevMediaStore::ChunkedUpload *DevMediaStore::unfinished(
    const QString &userId, const QString &fileName, qint64 size, qint64 chunkSize)
{
    for (ChunkedUpload &open : m_uploads) {
        if (open.userId == userId && open.fileName == fileName && open.size == size
            && open.chunkSize == chunkSize)
            return &open;
    }
    return nullptr;
}

DevMediaStore::ChunkedUpload *DevMediaStore::upload(const QString &id)
{
    const auto found = m_uploads.find(id);
    return found == m_uploads.end() ? nullptr : &*found;
}

QString DevMediaStore::newUploadPath(const QString &userId, const QString &extension)
{
    // Shares the serial counter with upload ids, so no two paths repeat.
    return QStringLiteral("/uploads/%1/f%2%3").arg(userId).arg(++m_serial).arg(extension);
}

} // namespace veyra::devserver
