#include "devserver/dev_server.h"
#include "devserver/routes.h"
#include "devserver/seed_pictures.h"

#include <QFile>

namespace veyra::devserver {

namespace {

QByteArray mediaContentType(const QString &path)
{
    const QString extension = path.mid(path.lastIndexOf(QLatin1Char('.')) + 1).toLower();
    static const QHash<QString, QByteArray> types {
        { QStringLiteral("jpg"), "image/jpeg" },
        { QStringLiteral("jpeg"), "image/jpeg" },
        { QStringLiteral("png"), "image/png" },
        { QStringLiteral("gif"), "image/gif" },
        { QStringLiteral("webp"), "image/webp" },
        { QStringLiteral("mp4"), "video/mp4" },
        { QStringLiteral("m4v"), "video/mp4" },
        { QStringLiteral("webm"), "video/webm" },
        { QStringLiteral("m4a"), "audio/mp4" },
        { QStringLiteral("aac"), "audio/aac" },
        { QStringLiteral("mp3"), "audio/mpeg" },
    };
    return types.value(extension, "application/octet-stream");
}

// Three seconds of a moving test picture, VP8 in WebM, 160 × 120 at 10 frames a second: a few
// kilobytes that the players of every platform decode. Made with GStreamer:
// videotestsrc pattern=ball num-buffers=30 ! video/x-raw,width=160,height=120,framerate=10/1
// ! vp8enc target-bitrate=30000 keyframe-max-dist=30 deadline=1 ! webmmux
QByteArray seedClip()
{
    QFile clip(QStringLiteral(":/devserver/seed_clip.webm"));
    return clip.open(QIODevice::ReadOnly) ? clip.readAll() : QByteArray();
}

// Media addresses carry the access token in their query; a bearer header serves as well.
DevResponse serveMedia(DevServer &server, const DevRequest &request, const QString &family)
{
    DevRequest authed = request;
    const std::optional<QString> token = request.queryValue(QStringLiteral("token"))
        ? request.queryValue(QStringLiteral("token"))
        : request.queryValue(QStringLiteral("access_token"));
    if (token)
        authed.headers.append({ QByteArrayLiteral("Authorization"), "Bearer " + token->toUtf8() });
    auto outcome = server.authenticate(authed);
    if (auto *refusal = std::get_if<DevResponse>(&outcome))
        return *refusal;

    // The segments arrive decoded: an encoded "/" or ".." must not step out of the family.
    for (const QString &segment : request.args) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")
            || segment.contains(QLatin1Char('/')) || segment.contains(QLatin1Char('\\')))
            return DevResponse::error(400, QStringLiteral("非法的文件路径"));
    }
    const QString path = QLatin1Char('/') + family + QLatin1Char('/') + request.args.join('/');
    if (!server.media().find(path) && server.state().isSeedPicture(path))
        server.media().put(path, drawSeedPicture(path));
    if (!server.media().find(path) && server.state().isSeedVideo(path))
        server.media().put(path, seedClip());
    const QByteArray *bytes = server.media().find(path);
    if (!bytes)
        return DevResponse::error(404, QStringLiteral("文件不存在"));
    DevResponse response;
    response.body = *bytes;
    response.contentType = mediaContentType(path);
    if (server.media().takeCut())
        response.cutAfter = bytes->size() / 2;
    return response;
}

} // namespace

void addMediaRoutes(DevServer &server)
{
    // Stored files sit at most a few folders deep under each family.
    for (const QString &family : { QStringLiteral("uploads"), QStringLiteral("media") }) {
        QString pattern = QStringLiteral("/veyra/") + family;
        for (int depth = 1; depth <= 6; ++depth) {
            pattern += QStringLiteral("/<arg>");
            server.route("GET", pattern, [&server, family](const DevRequest &request) {
                return serveMedia(server, request, family);
            });
        }
    }
}

} // namespace veyra::devserver
