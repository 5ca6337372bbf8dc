/*
 * Splits a multipart/form-data request body into its parts: parseMultipart takes the boundary from
 * the content type through headerParameter, cuts the body at each delimiter and hands every piece
 * to parsePart, which reads the part's headers the same way. Any malformed piece makes the whole
 * result nullopt, never a partial list.
 */
#include "devserver/multipart.h"

namespace veyra::devserver {

namespace {

// The value of `key="..."` (or unquoted) in a header such as Content-Disposition. A quoted value
// may hold ";" and escapes `\"` and `\\` with a backslash.
std::optional<QByteArray> headerParameter(const QByteArray &header, const QByteArray &key)
{
    // Parameters start after the first ";", so the leading token such as "form-data" or the media
    // type is never taken for one.
    qsizetype at = header.indexOf(';');
    while (at >= 0 && at < header.size()) {
        ++at; // past the ";"
        const qsizetype equals = header.indexOf('=', at);
        const qsizetype nextSemicolon = header.indexOf(';', at);
        if (equals < 0 || (nextSemicolon >= 0 && nextSemicolon < equals)) {
            at = nextSemicolon;
            continue;
        }
        // Names compare lowercased, so key must be given in lowercase; the match is exact, so
        // "name" never matches "filename".
        const QByteArray name = header.mid(at, equals - at).trimmed().toLower();
        qsizetype cursor = equals + 1;
        while (cursor < header.size() && (header.at(cursor) == ' ' || header.at(cursor) == '\t'))
            ++cursor;
        QByteArray value;
        if (cursor < header.size() && header.at(cursor) == '"') {
            ++cursor;
            bool closed = false;
            while (cursor < header.size()) {
                const char c = header.at(cursor++);
                // A backslash takes whatever byte follows it: name="a\"b;c" yields a"b;c.
                if (c == '\\' && cursor < header.size()) {
                    value += header.at(cursor++);
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    value += c;
                }
            }
            // An unclosed quote ends the search with no value, even for a key that comes later.
            if (!closed)
                return std::nullopt;
            at = header.indexOf(';', cursor);
        } else {
            const qsizetype end = header.indexOf(';', cursor);
            value = header.mid(cursor, end < 0 ? -1 : end - cursor).trimmed();
            at = end;
        }
        if (name == key)
            return value;
    }
    return std::nullopt;
}

std::optional<FormPart> parsePart(const QByteArray &raw)
{
    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    FormPart part;
    // Lines are split on "\n" and trimmed, which also drops each line's "\r".
    for (const QByteArray &line : raw.left(headEnd).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-disposition") {
            // A part without a name parameter gets an empty name; filename="" still sets fileName,
            // to an empty string.
            part.name = QString::fromUtf8(headerParameter(value, "name").value_or(QByteArray()));
            if (const auto fileName = headerParameter(value, "filename"))
                part.fileName = QString::fromUtf8(*fileName);
        } else if (name == "content-type") {
            part.contentType = value;
        }
    }
    part.body = raw.mid(headEnd + 4);
    return part;
}

} // namespace

std::optional<QList<FormPart>> parseMultipart(const DevRequest &request)
{
    const QByteArray contentType = request.header("content-type").value_or(QByteArray());
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data"))
        return std::nullopt;
    const std::optional<QByteArray> boundary = headerParameter(contentType, "boundary");
    if (!boundary || boundary->isEmpty())
        return std::nullopt;

    const QByteArray delimiter = "--" + *boundary;
    const QByteArray &body = request.body;
    qsizetype at = body.indexOf(delimiter);
    if (at < 0)
        return std::nullopt;
    QList<FormPart> parts;
    while (true) {
        at += delimiter.size();
        // After a delimiter, "--" closes the body and anything after it is ignored; otherwise
        // exactly "\r\n" must follow.
        if (body.mid(at, 2) == "--")
            return parts;
        if (body.mid(at, 2) != "\r\n")
            return std::nullopt;
        at += 2;
        // The CRLF before each delimiter belongs to the delimiter, not the body, and at = next + 2
        // lands on the delimiter for the next round: boundary "b" and body "--b\r\nH:
        // v\r\n\r\nX\r\n--b--" give one part with body "X".
        const qsizetype next = body.indexOf("\r\n" + delimiter, at);
        if (next < 0)
            return std::nullopt;
        std::optional<FormPart> part = parsePart(body.mid(at, next - at));
        if (!part)
            return std::nullopt;
        parts.append(std::move(*part));
        at = next + 2;
    }
}

// The returned pointer points into parts and lasts only while that list is unchanged.
const FormPart *findPart(const QList<FormPart> &parts, const QString &name)
{
    for (const FormPart &part : parts) {
        if (part.name == name)
            return &part;
    }
    return nullptr;
}

} // namespace veyra::devserver
