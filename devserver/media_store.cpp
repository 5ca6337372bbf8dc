#include "devserver/media_store.h"

#include <utility>

namespace veyra::devserver {

void DevMediaStore::put(const QString &path, QByteArray bytes)
{
    if (const QByteArray *replaced = find(path))
        m_heldBytes -= replaced->size();
    m_heldBytes += bytes.size();
    m_files.insert(path, std::move(bytes));
}

void DevMediaStore::remove(const QString &path)
{
    if (const QByteArray *removed = find(path))
        m_heldBytes -= removed->size();
    m_files.remove(path);
}

bool DevMediaStore::hasRoomFor(qint64 bytes) const
{
    return m_heldBytes + bytes <= m_limits.held;
}

const QByteArray *DevMediaStore::find(const QString &path) const
{
    const auto found = m_files.constFind(path);
    return found == m_files.constEnd() ? nullptr : &*found;
}

DevMediaStore::ChunkedUpload &DevMediaStore::openUpload(
    const QString &userId, const QString &fileName, qint64 size, qint64 chunkSize)
{
    if (ChunkedUpload *open = unfinished(userId, fileName, size, chunkSize))
        return *open;
    const ChunkedUpload *oldest = nullptr;
    qsizetype open = 0;
    for (const ChunkedUpload &candidate : std::as_const(m_uploads)) {
        if (candidate.userId != userId)
            continue;
        ++open;
        if (!oldest || candidate.serial < oldest->serial)
            oldest = &candidate;
    }
    if (oldest && open >= kMaxOpenUploadsPerAccount)
        closeUpload(QString(oldest->id));
    const int serial = ++m_serial;
    const QString id = QStringLiteral("up%1").arg(serial);
    ChunkedUpload &created = m_uploads[id];
    created = ChunkedUpload { id, userId, fileName, size, chunkSize, {}, serial };
    m_heldBytes += size;
    return created;
}

void DevMediaStore::closeUpload(const QString &id)
{
    const auto found = m_uploads.constFind(id);
    if (found == m_uploads.cend())
        return;
    m_heldBytes -= found->size;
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
    return QStringLiteral("/uploads/%1/f%2%3").arg(userId).arg(++m_serial).arg(extension);
}

} // namespace veyra::devserver
