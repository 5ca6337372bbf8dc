/*
 * Serves the update feed: the version document and installer files held in the server's
 * UpdateShelf. Installer downloads answer a single Range header with 206 or 416. Shelf switches
 * can hide the total size, ignore ranges, or make a response be cut or stall partway through.
 */
#include "devserver/dev_server.h"
#include "devserver/routes.h"

#include <QRegularExpression>

#include <optional>

namespace veyra::devserver {

namespace {

// Inclusive byte offsets, with first <= last < file size.
struct ByteRange
{
    qsizetype first;
    qsizetype last;
};

// A single "bytes=first-last" or "bytes=first-" range within a file of `size` bytes; nullopt when
// the header is of another form or lies outside the file.
std::optional<ByteRange> parseRange(const QByteArray &header, qsizetype size)
{
    // Accepts one range only, with no suffix form "bytes=-500" and no lists.
    static const QRegularExpression pattern(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(header.trimmed()));
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    // toLongLong fails on numbers too large for 64 bits, which are then refused.
    const qsizetype first = match.captured(1).toLongLong(&ok);
    if (!ok || first >= size)
        return std::nullopt;
    // With size 1000: "bytes=200-" gives 200–999, "bytes=200-5000" is clamped to 200–999, and
    // "bytes=1000-" is refused because first >= size.
    qsizetype last = size - 1;
    if (!match.captured(2).isEmpty()) {
        last = qMin(match.captured(2).toLongLong(&ok), size - 1);
        if (!ok || last < first)
            return std::nullopt;
    }
    return ByteRange { first, last };
}

DevResponse versionDocument(DevServer &server)
{
    const std::optional<QByteArray> &document = server.state().updates().versionDocument;
    // Until a version document is set, the route answers 404.
    if (!document)
        return DevResponse::error(404, QStringLiteral("Not Found"));
    DevResponse response;
    response.body = *document;
    return response;
}

DevResponse installerFile(DevServer &server, const DevRequest &request)
{
    UpdateShelf &shelf = server.state().updates();
    const auto file = shelf.files.constFind(request.args.value(0));
    if (file == shelf.files.constEnd())
        return DevResponse::error(404, QStringLiteral("Not Found"));
    const QByteArray &bytes = *file;
    // With hideTotal, Content-Range reports "*" instead of the length.
    const QByteArray total = shelf.hideTotal ? QByteArray("*") : QByteArray::number(bytes.size());

    DevResponse response;
    response.body = bytes;
    response.contentType = "application/octet-stream";
    const std::optional<QByteArray> rangeHeader = request.header("range");
    if (rangeHeader && !shelf.ignoreRanges) {
        const std::optional<ByteRange> range = parseRange(*rangeHeader, bytes.size());
        if (!range) {
            DevResponse refusal;
            refusal.status = 416;
            refusal.contentType.clear();
            refusal.headers.append({ "Content-Range", "bytes */" + total });
            return refusal;
        }
        response.status = 206;
        // An inclusive range is last - first + 1 bytes long; 200–999 gives 800.
        response.body = bytes.mid(range->first, range->last - range->first + 1);
        response.headers.append({ "Content-Range",
            "bytes " + QByteArray::number(range->first) + '-' + QByteArray::number(range->last)
                + '/' + total });
    } else if (shelf.hideTotal) {
        // With no range in play, hiding the total also stops the length from being announced.
        response.announceLength = false;
    }

    // A response is either cut or stalled, never both. takeStall is not called when a cut was
    // returned.
    response.cutAfter = shelf.takeCut();
    if (!response.cutAfter)
        response.stallAfter = shelf.takeStall();
    return response;
}

} // namespace

void addUpdateRoutes(DevServer &server)
{
    server.route("GET", QStringLiteral("/veyra/version.json"),
        [&server](const DevRequest &) { return versionDocument(server); });
    server.route("GET", QStringLiteral("/veyra/files/<arg>"),
        [&server](const DevRequest &request) { return installerFile(server, request); });
}

} // namespace veyra::devserver
