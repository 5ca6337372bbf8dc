/*
 * Uploads local files as multipart posts. Files larger than kChunkSize instead go through a
 * resumable chunked protocol of init, chunk and complete requests. Single-shot uploads stream the
 * file through ProgressFile, so progress follows what the network reads, and wait for the answer
 * with awaitAnswer under kUploadTimeLimits. The chunked path asks the server which chunk indexes
 * it already holds, sends only the rest with per-chunk retries, then completes. It makes up to
 * four passes with growing backoff, and reports unavailable when init answers 404 so the video and
 * file callers fall back to a single request. Every coroutine here that awaits keeps a QPointer to
 * the service and stops once the service is gone.
 */
#include "config.h"
#include "services/api_service.h"
#include "services/network_access.h"
#include "services/request_time_limit.h"
#include "utils/redact.h"

#include <QCoro/QCoroNetworkReply>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

namespace veyra {

namespace {

// Prefix that networkFailure puts before every transport failure text.
const QString kNetworkError = QStringLiteral("网络错误：");

// The picked file, counting what the network reads of it. A rewind (the network sending the
// body again) starts the count over, so the count never passes the file's length.
class ProgressFile final : public QFile
{
public:
    // total is the file length measured before opening, and it is passed unchanged to each
    // progress call.
    ProgressFile(const QString &path, qint64 total, ApiService::UploadProgress onProgress)
        : QFile(path)
        , m_total(total)
        , m_onProgress(std::move(onProgress))
    { }

    bool seek(qint64 position) override
    {
        if (!QFile::seek(position))
            return false;
        m_sent = position;
        return true;
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Only reads that return bytes count and notify; a 0 at end of file or a -1 on error
        // leaves the count alone.
        const qint64 read = QFile::readData(data, maxSize);
        if (read > 0) {
            m_sent += read;
            if (m_onProgress)
                m_onProgress(m_sent, m_total);
        }
        return read;
    }

private:
    qint64 m_total;
    qint64 m_sent = 0;
    ApiService::UploadProgress m_onProgress;
};

// What came back of one request: the status and body, or the text of a failure to get them.
struct RawAnswer
{
    // Set when no usable HTTP answer came, from a time limit or a transport error; statusCode is
    // then 0 and body is empty.
    std::optional<QString> failure;
    int statusCode = 0;
    QByteArray body;
};

// Tells transport failures from HTTP errors. A missing status attribute, any error above NoError
// and below ContentAccessDenied (the connection and proxy errors), or a protocol error means no
// answer. A 404 or 500 that carries a status still counts as an answer whose body is read.
bool noHttpAnswer(const QNetworkReply &reply)
{
    const QNetworkReply::NetworkError error = reply.error();
    return !reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
        || (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

// The clock must outlive the request.
QCoro::Task<RawAnswer> awaitAnswer(QNetworkReply *started, RequestTimeLimits limits, Clock &clock)
{
    // The time limit is checked first, so when it ran out its own text is returned instead of the
    // reply's error. The reply's error string passes through redactUrlQueries before it is
    // returned.
    const OwnedReply reply(started);
    const RequestTimeLimit *timeLimit = RequestTimeLimit::watch(started, limits, clock);
    co_await reply.get();
    if (const std::optional<QString> &ranOut = timeLimit->ranOut())
        co_return RawAnswer { *ranOut, 0, {} };
    if (noHttpAnswer(*reply))
        co_return RawAnswer { redactUrlQueries(reply->errorString()), 0, {} };
    co_return RawAnswer { std::nullopt,
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll() };
}

ApiResponse networkFailure(const QString &text)
{
    // Status 0 marks a transport failure, which _isRetryableStatus treats as retryable.
    return ApiResponse { 0, std::nullopt, kNetworkError + text };
}

// A file name inside a quoted header parameter: no quote, backslash or line break may end or bend
// it, and since they are percent-escaped, "%" is too, so that no two names are sent alike.
QByteArray quotedName(const QString &name)
{
    QByteArray quoted;
    for (const char c : name.toUtf8()) {
        if (c == '%' || c == '"' || c == '\\' || c == '\r' || c == '\n' || c == '\0')
            quoted += '%' + QByteArray(1, c).toHex().toUpper();
        else
            quoted += c;
    }
    return quoted;
}

// Builds the part named file; its body is set later by the caller, either as a device or as bytes.
QHttpPart filePart(const QString &fileName, const QByteArray &contentType)
{
    QHttpPart part;
    part.setRawHeader("Content-Disposition",
        "form-data; name=\"file\"; filename=\"" + quotedName(fileName) + "\"");
    part.setRawHeader("Content-Type", contentType);
    return part;
}

// A plain form field with no Content-Type header.
QHttpPart textPart(const QByteArray &name, const QByteArray &value)
{
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=\"" + name + "\"");
    part.setBody(value);
    return part;
}

// Throws ApiException of Kind::BadRequest for a missing path or a directory; otherwise returns the
// size in bytes.
qint64 lengthOrThrow(const QString &localPath)
{
    const QFileInfo info(localPath);
    if (!info.exists() || !info.isFile())
        throw ApiException(ApiException::Kind::BadRequest,
            QStringLiteral("cannot read the file ") + info.fileName());
    return info.size();
}

QString lastSegment(const QString &path)
{
    // Takes the part after the last slash or backslash, so both separators work. With neither,
    // lastIndexOf gives -1 and the whole string is returned. A path ending in a separator gives an
    // empty name.
    const qsizetype cut
        = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// Data for a 200, else the body's error text (with the status, so a size refusal reads as one).
// A 200 that is not JSON gives nothing: each caller treats it its own way.
std::optional<ApiResponse> readAnswer(const RawAnswer &raw)
{
    const QString body = QString::fromUtf8(raw.body);
    // Any status other than 200, including other 2xx codes, is returned as an error with the text
    // from _extractError.
    if (raw.statusCode != 200)
        return ApiResponse { raw.statusCode, std::nullopt,
            ApiService::_extractError(body, raw.statusCode) };
    std::optional<Json> data = json::parse(raw.body);
    if (!data)
        return std::nullopt;
    return ApiResponse::ofOkBody(std::move(*data));
}

// The answer of a step of the chunked upload: no HTTP answer, or a 200 that is not JSON, is
// status 0.
ApiResponse stepAnswer(const RawAnswer &raw)
{
    if (raw.failure)
        return networkFailure(*raw.failure);
    std::optional<ApiResponse> response = readAnswer(raw);
    if (!response)
        return networkFailure(QStringLiteral("the server's answer is not valid JSON"));
    return std::move(*response);
}

// Reads the received array of chunk indexes. A missing or non-array member gives an empty set, and
// non-integer items are skipped.
QSet<qint64> intList(const Json &data)
{
    QSet<qint64> values;
    const auto found = data.find("received");
    if (found == data.end() || !found->is_array())
        return values;
    for (const Json &item : *found) {
        if (item.is_number_integer())
            values.insert(item.get<qint64>());
    }
    return values;
}

} // namespace

QByteArray ApiService::_contentTypeFor(const QString &fileName)
{
    // The extension is taken from the last dot and lowercased, so photo.JPG maps to image/jpeg. A
    // name with no dot, or an extension not in the table, maps to application/octet-stream.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return "application/octet-stream";
    static const QHash<QString, QByteArray> types {
        { QStringLiteral(".jpg"), "image/jpeg" },
        { QStringLiteral(".jpeg"), "image/jpeg" },
        { QStringLiteral(".png"), "image/png" },
        { QStringLiteral(".gif"), "image/gif" },
        { QStringLiteral(".webp"), "image/webp" },
        { QStringLiteral(".mp4"), "video/mp4" },
        { QStringLiteral(".m4v"), "video/mp4" },
        { QStringLiteral(".m4a"), "audio/mp4" },
        { QStringLiteral(".aac"), "audio/aac" },
        { QStringLiteral(".amr"), "audio/amr" },
        { QStringLiteral(".mp3"), "audio/mpeg" },
        { QStringLiteral(".wav"), "audio/wav" },
        { QStringLiteral(".ogg"), "audio/ogg" },
    };
    return types.value(fileName.mid(dot).toLower(), "application/octet-stream");
}

ApiResponse ApiService::_withSizeLimitMessage(ApiResponse response, const QString &endpointPath)
{
    // Passes the answer through unless it is a 413 whose error text lacks "MB", so a server text
    // that already names a size in MB is kept.
    if (response.statusCode != 413
        || response.error.value_or(QString()).contains(QLatin1String("MB")))
        return response;
    QString text = QStringLiteral("文件超过大小限制，请压缩后再试");
    // The endpoint path picks the text: video first, then image or avatar, else the general size
    // text. The audio endpoint matches none of these and gets the general text. Any data in the
    // answer is dropped.
    if (endpointPath.contains(QLatin1String("video")))
        text = QStringLiteral("视频不能超过 60MB，请先裁剪或压缩");
    else if (endpointPath.contains(QLatin1String("image"))
        || endpointPath.contains(QLatin1String("avatar")))
        text = QStringLiteral("图片不能超过 10MB，请更换图片");
    return ApiResponse { 413, std::nullopt, text };
}

bool ApiService::_isRetryableStatus(int statusCode)
{
    // Status 0, 408, 429 and every 5xx are retried; all other statuses are final.
    return statusCode == 0 || statusCode == 408 || statusCode == 429 || statusCode >= 500;
}

std::chrono::milliseconds ApiService::_backoff(int n)
{
    // Doubles from 500 ms and stops growing at 8000 ms: n = 0, 1, 2 and 3 give 500, 1000, 2000 and
    // 4000 ms, and any n of 4 or more gives 8000 ms.
    return std::chrono::milliseconds(500) * (1 << std::min(n, 4));
}

qint64 ApiService::_bytesDone(const QSet<qint64> &received, qint64 size)
{
    // Sums the bytes of received chunks that lie inside the file. With a 5 MB chunk size and a 12
    // MB file there are 3 chunks. Received {0, 2, 7} counts 5 MB for chunk 0 and 2 MB for the
    // short last chunk 2, skips 7, and gives 7 MB.
    qint64 done = 0;
    for (const qint64 index : received) {
        if (index < 0 || index >= (size + kChunkSize - 1) / kChunkSize)
            continue;
        done += std::min(kChunkSize, size - index * kChunkSize);
    }
    return done;
}

ApiService::Headers ApiService::_bearerHeader() const
{
    // Without an access token no headers are added, so the upload goes without Authorization.
    if (!m_accessToken)
        return {};
    return { { QByteArrayLiteral("Authorization"), "Bearer " + m_accessToken->toUtf8() } };
}

QNetworkReply *ApiService::_postMultipart(
    const QString &endpointPath, std::unique_ptr<QHttpMultiPart> multipart)
{
    QNetworkRequest request(QUrl(AppConfig::apiBase() + endpointPath));
    for (const auto &[header, value] : _bearerHeader())
        request.setRawHeader(header, value);
    // The multipart must live until the reply finishes. After the post it is released to the reply
    // as parent, and the ProgressFile parented to it goes along.
    QNetworkReply *reply = m_httpClient.post(request, multipart.get());
    multipart.release()->setParent(reply);
    return reply;
}

std::optional<ApiResponse> ApiService::_rejectOversizedImage(const QString &localPath)
{
    // Checks the image before any request is made. A missing file gives a 400 answer and a file
    // above kMaxImageUploadBytes a 413, each with a fixed text, while nullopt lets the upload go
    // on. Unlike lengthOrThrow, it does not throw.
    const QFileInfo info(localPath);
    if (!info.exists() || !info.isFile())
        return ApiResponse { 400, std::nullopt, QStringLiteral("图片读取失败，请更换图片") };
    if (info.size() > kMaxImageUploadBytes)
        return ApiResponse { 413, std::nullopt,
            QStringLiteral("图片压缩后仍超过 10MB，请更换图片") };
    return std::nullopt;
}

QCoro::Task<ApiResponse> ApiService::uploadImage(QString localPath, UploadProgress onProgress)
{
    if (std::optional<ApiResponse> refusal = _rejectOversizedImage(localPath))
        co_return *refusal;
    const QString endpoint = QStringLiteral("/api/upload/image");
    co_return co_await _uploadWithProgress(
        endpoint, localPath, std::nullopt, std::move(onProgress));
}

QCoro::Task<ApiResponse> ApiService::uploadAvatar(QString localPath)
{
    if (std::optional<ApiResponse> refusal = _rejectOversizedImage(localPath))
        co_return *refusal;
    const QString endpoint = QStringLiteral("/api/upload/avatar");
    co_return co_await _uploadWithProgress(endpoint, localPath);
}

QCoro::Task<ApiResponse> ApiService::uploadVideo(QString localPath, UploadProgress onProgress)
{
    const QString endpoint = QStringLiteral("/api/upload/video");
    // A missing file throws here, and a file above kMaxVideoUploadBytes is refused without any
    // request.
    const qint64 size = lengthOrThrow(localPath);
    if (size > kMaxVideoUploadBytes)
        co_return ApiResponse { 413, std::nullopt, QStringLiteral("视频超过60MB，请先裁剪或压缩") };
    // Only files strictly larger than kChunkSize try the chunked path, so a file of exactly
    // kChunkSize goes in one request.
    if (size > kChunkSize) {
        QPointer self(this);
        const QString name = lastSegment(localPath);
        ChunkedOutcome chunked = co_await _uploadFileChunked(localPath, name, onProgress);
        // Falls back to a single request only when init answered 404 and the service still exists.
        // Any other outcome, success or failure, is returned, with the video size text applied to
        // a 413.
        if (!chunked.unavailable || !self)
            co_return _withSizeLimitMessage(std::move(chunked.response), endpoint);
    }
    co_return co_await _uploadWithProgress(
        endpoint, localPath, std::nullopt, std::move(onProgress));
}

QCoro::Task<ApiResponse> ApiService::uploadAudio(QString localPath)
{
    const QString endpoint = QStringLiteral("/api/upload/audio");
    // The server refuses larger voice notes only after the whole body has been sent.
    if (lengthOrThrow(localPath) > kMaxAudioUploadBytes)
        co_return _withSizeLimitMessage(ApiResponse { 413, std::nullopt, std::nullopt }, endpoint);
    co_return co_await _uploadWithProgress(endpoint, localPath);
}

QCoro::Task<ApiResponse> ApiService::uploadFile(QString localPath, QString fileName)
{
    const qint64 size = lengthOrThrow(localPath);
    if (size > kChunkSize) {
        QPointer self(this);
        const UploadProgress noProgress;
        // Uses the same chunked path without progress. Its answer is returned as is, without
        // _withSizeLimitMessage, and the fallback sends the caller's fileName.
        ChunkedOutcome chunked = co_await _uploadFileChunked(localPath, fileName, noProgress);
        if (!chunked.unavailable || !self)
            co_return chunked.response;
    }
    const QString endpoint = QStringLiteral("/api/upload/file");
    co_return co_await _uploadWithProgress(endpoint, localPath, fileName);
}

QCoro::Task<ApiResponse> ApiService::_uploadWithProgress(QString endpointPath, QString localPath,
    std::optional<QString> fileName, UploadProgress onProgress)
{
    // Measures the file before the disposed check, so a missing file throws even on a closed
    // service.
    const qint64 total = lengthOrThrow(localPath);
    if (m_disposed)
        co_return networkFailure(QStringLiteral("HTTP client is closed"));
    const QString name = fileName.value_or(lastSegment(localPath));

    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    // Parenting the file to the multipart before open means that when a failed open throws, the
    // file is still freed along with the multipart.
    auto *file = new ProgressFile(localPath, total, std::move(onProgress));
    file->setParent(multipart.get());
    if (!file->open(QIODevice::ReadOnly))
        throw ApiException(ApiException::Kind::BadRequest,
            QStringLiteral("cannot read the file ") + QFileInfo(localPath).fileName());
    // The content type follows the name that is sent, not the local path, so a caller's fileName
    // with another extension changes it.
    QHttpPart part = filePart(name, _contentTypeFor(name));
    part.setBodyDevice(file);
    multipart->append(part);

    QNetworkReply *reply = _postMultipart(endpointPath, std::move(multipart));
    const RawAnswer raw = co_await awaitAnswer(reply, kUploadTimeLimits, *m_clock);
    if (raw.failure)
        co_return networkFailure(*raw.failure);
    // Unlike the chunk steps, a 200 that is not JSON throws BadAnswer here.
    std::optional<ApiResponse> response = readAnswer(raw);
    if (!response)
        throw ApiException(
            ApiException::Kind::BadAnswer, QStringLiteral("the server's answer is not valid JSON"));
    co_return _withSizeLimitMessage(std::move(*response), endpointPath);
}

QCoro::Task<ApiResponse> ApiService::_postJsonPayload(QString path, Json payload)
{
    if (m_disposed)
        co_return networkFailure(QStringLiteral("HTTP client is closed"));
    // Sends the JSON with the headers from _headers() under kCallTimeLimits, and maps the answer
    // through stepAnswer, so a 200 that is not JSON becomes status 0.
    QNetworkRequest request(QUrl(AppConfig::apiBase() + path));
    for (const auto &[header, value] : _headers())
        request.setRawHeader(header, value);
    QNetworkReply *reply = m_httpClient.post(request, json::dump(payload));
    const RawAnswer raw = co_await awaitAnswer(reply, kCallTimeLimits, *m_clock);
    co_return stepAnswer(raw);
}

QCoro::Task<ApiResponse> ApiService::_sendChunk(QString localPath, QString uploadId, qint64 index)
{
    QFile file(localPath);
    // Reopens the file for each chunk and reads the chunk whole into memory before the request.
    // The file is closed before the await, so no handle is held across the network wait.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(index * kChunkSize))
        throw ApiException(ApiException::Kind::BadRequest,
            QStringLiteral("cannot read the file ") + QFileInfo(localPath).fileName());
    // The last chunk is shorter: with a 5 MB chunk size and a 12 MB file, index 2 reads 2 MB. An
    // index past the end gives a negative length, which is clamped to an empty read.
    const qint64 length = std::min(kChunkSize, file.size() - index * kChunkSize);
    const QByteArray bytes = file.read(std::max<qint64>(length, 0));
    if (file.error() != QFileDevice::NoError)
        throw ApiException(ApiException::Kind::BadRequest,
            QStringLiteral("cannot read the file ") + QFileInfo(localPath).fileName());
    file.close();
    if (m_disposed)
        co_return networkFailure(QStringLiteral("HTTP client is closed"));

    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    multipart->append(textPart("upload_id", uploadId.toUtf8()));
    multipart->append(textPart("index", QByteArray::number(index)));
    // Each chunk goes as a file part named after its index, such as 3.part, after the upload_id
    // and index fields.
    QHttpPart part = filePart(QString::number(index) + QStringLiteral(".part"),
        QByteArrayLiteral("application/octet-stream"));
    part.setBody(bytes);
    multipart->append(part);

    QNetworkReply *reply
        = _postMultipart(QStringLiteral("/api/upload/file/chunk"), std::move(multipart));
    const RawAnswer raw = co_await awaitAnswer(reply, kUploadTimeLimits, *m_clock);
    co_return stepAnswer(raw);
}

QCoro::Task<ApiService::ChunkedOutcome> ApiService::_uploadFileChunked(
    QString localPath, QString fileName, UploadProgress onProgress)
{
    QPointer self(this);
    // clock is taken once as a reference, and every await is followed by a self check before the
    // service is used again.
    Clock &clock = *m_clock;
    const qint64 size = lengthOrThrow(localPath);
    std::optional<QString> uploadId;
    // Result for a service destroyed mid-upload; unavailable is false, so callers do not fall
    // back.
    const auto gone = [] {
        return ChunkedOutcome { networkFailure(QStringLiteral("HTTP client is closed")), false };
    };

    // Makes up to four passes, 0 to 3. Each pass repeats init, sending the known upload_id so the
    // server can report the chunks it holds, then sends what is missing, then completes.
    for (int pass = 0; pass <= 3; ++pass) {
        Json payload { { "file_name", fileName.toStdString() }, { "file_size", size },
            { "chunk_size", kChunkSize } };
        if (uploadId)
            payload["upload_id"] = uploadId->toStdString();
        const QString initPath = QStringLiteral("/api/upload/file/init");
        const ApiResponse init = co_await _postJsonPayload(initPath, payload);
        if (!self)
            co_return gone();
        // A 404 from init marks the chunked path unavailable, which lets the caller fall back to a
        // single request.
        if (init.statusCode == 404)
            co_return ChunkedOutcome { init, true };
        // A failed init, or a success whose data is not an object, ends the upload unless the
        // status is retryable and passes remain. A success with bad data has status 200, which is
        // not retryable, so it ends the upload.
        if (!init.isSuccess() || !init.data || !init.data->is_object()) {
            if (!_isRetryableStatus(init.statusCode) || pass == 3)
                co_return ChunkedOutcome { init, false };
            co_await clock.sleep(_backoff(pass));
            if (!self)
                co_return gone();
            continue;
        }

        const Json &data = *init.data;
        const auto id = data.find("upload_id");
        // A missing, non-string or empty upload_id ends the upload at once with status 0, without
        // retry.
        if (id == data.end() || !id->is_string() || id->get<std::string>().empty())
            co_return ChunkedOutcome { ApiResponse { 0, std::nullopt,
                                           QStringLiteral("分片上传失败：服务端未返回 upload_id") },
                false };
        uploadId = json::toQString(*id);
        const QSet<qint64> received = intList(data);
        // Progress starts from what the server already holds, so a resumed upload does not start
        // at zero.
        if (onProgress)
            onProgress(_bytesDone(received, size), size);

        // Only the last pass turns exhausted chunk retries into a final error. On earlier passes
        // they end the run with neither end nor allSent, which leads to another pass.
        const ChunkRun run = co_await _sendMissingChunks(
            localPath, *uploadId, size, received, onProgress, pass == 3);
        if (!self)
            co_return gone();
        if (run.end)
            co_return *run.end;
        if (run.allSent) {
            const QString completePath = QStringLiteral("/api/upload/file/complete");
            Json completion;
            completion["upload_id"] = uploadId->toStdString();
            const ApiResponse complete = co_await _postJsonPayload(completePath, completion);
            if (!self)
                co_return gone();
            if (complete.isSuccess())
                co_return ChunkedOutcome { complete, false };
            // Other retryable failures keep the id, so the next init reports the chunks already
            // held and only the missing ones are sent again.
            if (complete.statusCode == 404)
                uploadId.reset(); // the server forgot it: the next pass starts a new upload
            else if (!_isRetryableStatus(complete.statusCode))
                co_return ChunkedOutcome { complete, false };
            if (pass == 3)
                co_return ChunkedOutcome { complete, false };
        }
        // Reached after a run that gave up on a chunk or after a retryable complete failure, and
        // waits _backoff(pass) before the next pass.
        co_await clock.sleep(_backoff(pass));
        if (!self)
            co_return gone();
    }
    co_return gone(); // not reached: pass 3 always ends the upload
}

QCoro::Task<ApiService::ChunkRun> ApiService::_sendMissingChunks(QString localPath,
    QString uploadId, qint64 size, QSet<qint64> received, UploadProgress onProgress, bool lastPass)
{
    QPointer self(this);
    ChunkRun run;
    // The chunk count rounds up: a 12 MB file with 5 MB chunks has indexes 0, 1 and 2.
    const qint64 chunks = (size + kChunkSize - 1) / kChunkSize;
    // Sends chunks in ascending index order and skips any the server listed. received is a local
    // copy, so merging answers into it does not reach the caller.
    for (qint64 index = 0; index < chunks; ++index) {
        if (received.contains(index))
            continue;
        // Makes up to four tries per chunk, sleeping 500, 1000 and 2000 ms between them.
        for (int attempt = 0;; ++attempt) {
            const ApiResponse answer = co_await _sendChunk(localPath, uploadId, index);
            // If the service is gone, the empty run is returned, and the caller's own self check
            // then ends the upload.
            if (!self)
                co_return run;
            // A good answer merges the server's current received list, which may name more chunks
            // than this one, and reports progress.
            if (answer.isSuccess() && answer.data && answer.data->is_object()) {
                received.unite(intList(*answer.data));
                if (onProgress)
                    onProgress(_bytesDone(received, size), size);
                break;
            }
            // A success without object data, or a status that is not retryable, ends the whole
            // upload with that answer.
            if (answer.isSuccess() || !_isRetryableStatus(answer.statusCode)) {
                run.end = ChunkedOutcome { answer, false };
                co_return run;
            }
            if (attempt < 3) {
                co_await m_clock->sleep(_backoff(attempt));
                if (!self)
                    co_return run;
                continue;
            }
            // After the fourth failed try, only the last pass sets a final error; otherwise the
            // run returns with neither end nor allSent.
            if (lastPass) {
                run.end = ChunkedOutcome { ApiResponse { 0, std::nullopt,
                                               QStringLiteral(
                                                   "分片上传失败：网络中断，重试 4 轮仍未完成") },
                    false };
            }
            co_return run;
        }
    }
    // Reached only when every index was either already received or sent successfully.
    run.allSent = true;
    co_return run;
}

} // namespace veyra
