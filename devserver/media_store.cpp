#include "devserver/media_store.h"

namespace veyra::devserver {

const QByteArray *DevMediaStore::find(const QString &path) const
{
    const auto found = m_files.constFind(path);
    return found == m_files.constEnd() ? nullptr : &*found;
}

DevMediaStore::ChunkedUpload &DevMediaStore::openUpload(
    const QString &userId, const QString &fileName, qint64 size, qint64 chunkSize)
{
    for (ChunkedUpload &open : m_uploads) {
        if (open.userId == userId && open.fileName == fileName && open.size == size
            && open.chunkSize == chunkSize)
            return open;
    }
    const QString id = QStringLiteral("up%1").arg(++m_serial);
    ChunkedUpload &created = m_uploads[id];
    created = ChunkedUpload { id, userId, fileName, size, chunkSize, {} };
    return created;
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
