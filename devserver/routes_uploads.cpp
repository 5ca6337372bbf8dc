/*
 * Accepts uploads into the server's DevMediaStore, in two ways. A single multipart POST can upload
 * one image, avatar, video, audio clip or file. A chunked file upload runs init → chunk →
 * complete. init opens or resumes a ChunkedUpload record owned by the user, and each chunk adds
 * one exactly sized piece keyed by index. complete checks that every index is present, joins the
 * pieces, closes the record and stores the result. Several media-store switches read through take…
 * calls make the next init, chunk or complete fail. storeUpload builds the answer for both kinds
 * of upload.
 */
#include "devserver/multipart.h"
#include "devserver/route_support.h"
#include "devserver/routes.h"

#include <QCryptographicHash>

namespace veyra::devserver {

namespace {

enum class UploadKind
{
    Image,
    Avatar,
    Video,
    Audio,
    File,
};

QString extensionOf(const QString &fileName)
{
    // Returns the extension with its dot, lowercased. "Clip.MP4" gives ".mp4" and "a.tar.gz" gives
    // ".gz", while "notes.v1-final" gives an empty string. A name ending in '.' gives "." alone.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString extension = fileName.mid(dot).toLower();
    // Only plain extensions become part of a stored path.
    for (const QChar c : extension.mid(1)) {
        // isLetterOrNumber also accepts non-ASCII letters, hence the check for 127.
        if (!c.isLetterOrNumber() || c.unicode() > 127)
            return {};
    }
    return extension;
}

bool isVideoName(const QString &fileName)
{
    static const QStringList videos { QStringLiteral(".mp4"), QStringLiteral(".m4v"),
        QStringLiteral(".mov"), QStringLiteral(".webm"), QStringLiteral(".avi"),
        QStringLiteral(".mkv"), QStringLiteral(".3gp") };
    // Decided by extension alone, so "clip.MP4" counts as a video and "clip" does not.
    return videos.contains(extensionOf(fileName));
}

qint64 limitOf(DevMediaStore &media, UploadKind kind)
{
    switch (kind) {
    case UploadKind::Image:
    // Avatars share the image limit.
    case UploadKind::Avatar:
        return media.limits().image;
    case UploadKind::Video:
        return media.limits().video;
    case UploadKind::Audio:
        return media.limits().audio;
    case UploadKind::File:
        return media.limits().file;
    }
    return 0;
}

DevResponse sizeRefusal(DevMediaStore &media, qint64 limit)
{
    // When this store switch is on, the refusal is an HTML 413 page rather than the JSON error.
    if (media.plainSizeRefusals()) {
        DevResponse page;
        page.status = 413;
        page.body = "<html><head><title>413 Request Entity Too Large</title></head><body><center>"
                    "<h1>413 Request Entity Too Large</h1></center><hr><center>nginx</center>"
                    "</body></html>";
        page.contentType = "text/html";
        return page;
    }
    return DevResponse::error(
        413, QStringLiteral("文件大小超过限制（最大 %1MB）").arg(limit / (1024 * 1024)));
}

DevResponse noRoomForFiles()
{
    return DevResponse::error(507, QStringLiteral("服务器存储空间已满，文件未上传"));
}

// Stores the bytes and describes them as the upload answers do.
Json storeUpload(DevServer &server, DevUser &user, UploadKind kind, const QString &fileName,
    const QByteArray &bytes)
{
    DevMediaStore &media = server.media();
    // The stored path comes from the user id and the sanitised extension; the same path is
    // returned to the client.
    const QString path = media.newUploadPath(user.id, extensionOf(fileName));
    media.put(path, bytes, user.id);
    // An avatar updates the user record, and the answer carries only avatar_url.
    if (kind == UploadKind::Avatar) {
        user.avatarUrl = path;
        return Json { { "avatar_url", path.toStdString() } };
    }
    Json answer { { "media_url", path.toStdString() } };
    if (kind == UploadKind::Video) {
        // A duration is added only for videos, and only when the store reports one.
        if (const std::optional<double> duration = media.videoDuration())
            answer["duration_seconds"] = *duration;
    }
    // SHA-256 of the full stored bytes, as lowercase hex.
    answer["content_hash"]
        = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
    answer["file_name"] = fileName.toStdString();
    answer["file_size"] = bytes.size();
    return answer;
}

DevResponse uploadOnce(DevServer &server, const DevRequest &request, DevUser &user, UploadKind kind)
{
    // Checks run in order: form syntax, file part, name length, size limit for the kind, and the
    // user's remaining room.
    const std::optional<QList<FormPart>> parts = parseMultipart(request);
    if (!parts)
        return DevResponse::error(400, QStringLiteral("请求格式错误"));
    const FormPart *file = findPart(*parts, QStringLiteral("file"));
    // The part must carry a file name; a plain form field named file is refused.
    if (!file || !file->fileName)
        return DevResponse::error(400, QStringLiteral("缺少文件"));
    // The name comes back to be sent as the file message's text.
    if (file->fileName->size() > kMaxTextLength)
        return tooLong("file_name");
    const qint64 limit = limitOf(server.media(), kind);
    if (file->body.size() > limit)
        return sizeRefusal(server.media(), limit);
    if (!server.media().hasRoomFor(user.id, file->body.size()))
        return noRoomForFiles();
    return DevResponse::json(storeUpload(server, user, kind, *file->fileName, file->body));
}

Json receivedJson(const DevMediaStore::ChunkedUpload &upload)
{
    Json received = Json::array();
    // received lists the indexes already held, in the chunk map's key order.
    for (const int index : upload.chunks.keys())
        received.push_back(index);
    return received;
}

DevResponse initUpload(DevServer &server, const DevRequest &request, DevUser &user)
{
    DevMediaStore &media = server.media();
    // This one-shot refusal answers 404 before the body is read.
    if (media.takeInitRefusal())
        return DevResponse::error(404, QStringLiteral("Not Found"));
    const std::optional<Json> body = request.jsonObject();
    if (!body)
        return malformedBody();
    const Field<QString> fileName = textField(*body, "file_name");
    const Field<qint64> fileSize = intField(*body, "file_size");
    const Field<qint64> chunkSize = intField(*body, "chunk_size");
    const Field<QString> uploadId = textField(*body, "upload_id");
    if (!fileName.given() || fileName.value.isEmpty())
        return wrongField("file_name");
    if (fileName.value.size() > kMaxTextLength)
        return tooLong("file_name");
    if (!fileSize.given() || fileSize.value <= 0)
        return wrongField("file_size");
    // Tiny chunks would make one upload thousands of requests and one "complete" a list of every
    // missing index.
    if (!chunkSize.given() || chunkSize.value < DevMediaStore::kMinChunkSize)
        return wrongField("chunk_size");
    // upload_id is optional, but when present it must be text.
    if (uploadId.wrongType)
        return wrongField("upload_id");
    // Only video names get the video limit; every other name, images and audio included, gets the
    // file limit.
    const qint64 limit = isVideoName(fileName.value) ? media.limits().video : media.limits().file;
    if (fileSize.value > limit)
        return sizeRefusal(media, limit);

    DevMediaStore::ChunkedUpload *upload = nullptr;
    // A resume is honoured only for the same user, file size and chunk size. Otherwise a new
    // upload is opened and the old record is left as it is.
    if (uploadId.given()) {
        upload = media.upload(uploadId.value);
        if (upload
            && (upload->userId != user.id || upload->size != fileSize.value
                || upload->chunkSize != chunkSize.value))
            upload = nullptr;
    }
    if (!upload)
        upload = media.openUpload(user.id, fileName.value, fileSize.value, chunkSize.value);
    // A resumed upload is held to the store as it is now, as a new one is: a client learns that
    // the store is full from the step it acts on, rather than from chunks refused one by one.
    if (!upload || !media.restFits(*upload))
        return noRoomForFiles();

    Json answer;
    // When the store drops the id once, the answer leaves out upload_id.
    if (!media.takeDroppedId())
        answer["upload_id"] = upload->id.toStdString();
    answer["received"] = receivedJson(*upload);
    answer["chunk_size"] = upload->chunkSize;
    return DevResponse::json(answer);
}

DevResponse receiveChunk(DevServer &server, const DevRequest &request, DevUser &user)
{
    DevMediaStore &media = server.media();
    // This one-shot failure answers 503 before the form is parsed.
    if (media.takeChunkFailure())
        return DevResponse::error(503, QStringLiteral("服务暂时不可用"));
    const std::optional<QList<FormPart>> parts = parseMultipart(request);
    if (!parts)
        return DevResponse::error(400, QStringLiteral("请求格式错误"));
    const FormPart *id = findPart(*parts, QStringLiteral("upload_id"));
    const FormPart *index = findPart(*parts, QStringLiteral("index"));
    const FormPart *file = findPart(*parts, QStringLiteral("file"));
    if (!id || !index || !file)
        return DevResponse::error(400, QStringLiteral("缺少分片字段"));
    DevMediaStore::ChunkedUpload *upload = media.upload(QString::fromUtf8(id->body));
    // An upload owned by another user answers exactly as a missing one does.
    if (!upload || upload->userId != user.id)
        return DevResponse::error(404, QStringLiteral("上传不存在"));
    bool numeric = false;
    const int chunk = index->body.toInt(&numeric);
    if (!numeric || chunk < 0 || chunk >= upload->chunkCount())
        return DevResponse::error(400, QStringLiteral("分片序号无效"));
    // Every chunk is full size except the last. With size 2 500 000 and chunk size 1 000 000,
    // index 2 must be min(1 000 000, 2 500 000 − 2 000 000) = 500 000 bytes.
    const qint64 expected
        = std::min(upload->chunkSize, upload->size - qint64(chunk) * upload->chunkSize);
    if (file->body.size() != expected)
        return DevResponse::error(400, QStringLiteral("分片大小不符"));
    // A chunk the store cannot hold is answered as storage full.
    if (!media.takeChunk(*upload, chunk, file->body))
        return noRoomForFiles();
    return DevResponse::json(Json { { "received", receivedJson(*upload) } });
}

DevResponse completeUpload(DevServer &server, const DevRequest &request, DevUser &user)
{
    DevMediaStore &media = server.media();
    const std::optional<Json> body = request.jsonObject();
    if (!body)
        return malformedBody();
    QString uploadId;
    if (auto refusal = requireText(*body, "upload_id", uploadId, kMaxIdLength))
        return *refusal;
    // This refusal also closes the upload, so the client has to start over with init.
    if (media.takeCompleteRefusal()) {
        media.closeUpload(uploadId);
        return DevResponse::error(404, QStringLiteral("上传不存在"));
    }
    DevMediaStore::ChunkedUpload *upload = media.upload(uploadId);
    if (!upload || upload->userId != user.id)
        return DevResponse::error(404, QStringLiteral("上传不存在"));
    Json missing = Json::array();
    for (int i = 0; i < upload->chunkCount(); ++i) {
        if (!upload->chunks.contains(i))
            missing.push_back(i);
    }
    // 409 lists every absent index, so the client can send just those.
    if (!missing.empty())
        return DevResponse::json(Json { { "detail", "分片不完整" }, { "missing", missing } }, 409);
    QByteArray bytes;
    bytes.reserve(upload->size);
    // Chunks are joined in the chunk map's iteration order.
    for (const QByteArray &chunk : std::as_const(upload->chunks))
        bytes += chunk;
    const UploadKind kind = isVideoName(upload->fileName) ? UploadKind::Video : UploadKind::File;
    // The name is copied before closeUpload, and upload is not touched after that call.
    const QString fileName = upload->fileName;
    media.closeUpload(uploadId);
    return DevResponse::json(storeUpload(server, user, kind, fileName, bytes));
}

} // namespace

void addUploadRoutes(DevServer &server)
{
    // The messages that name an uploaded file keep it; recalled or removed, they give it up.
    server.state().chats().setFileUses(&server.media());
    const struct
    {
        const char *path;
        UploadKind kind;
    } plain[] = {
        { "/veyra/api/upload/image", UploadKind::Image },
        { "/veyra/api/upload/avatar", UploadKind::Avatar },
        { "/veyra/api/upload/video", UploadKind::Video },
        { "/veyra/api/upload/audio", UploadKind::Audio },
        { "/veyra/api/upload/file", UploadKind::File },
    };
    for (const auto &route : plain) {
        // kind is copied so that each lambda keeps its own value.
        const UploadKind kind = route.kind;
        server.authedRoute("POST", QString::fromLatin1(route.path),
            [&server, kind](
                const DevRequest &r, DevUser &u) { return uploadOnce(server, r, u, kind); });
    }
    // Registers /veyra/api/upload/file/init, /chunk and /complete, separate from the
    // single-request /veyra/api/upload/file.
    const FamilyRoutes chunked(server, QStringLiteral("/veyra/api/upload/file"));
    chunked("POST", "/init", initUpload);
    chunked("POST", "/chunk", receiveChunk);
    chunked("POST", "/complete", completeUpload);
}

} // namespace veyra::devserver
