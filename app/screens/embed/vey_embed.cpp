/*
 * Builds the https addresses of the partner products under the configured host and vets paths
 * taken from links before they are joined to an address. A fixed table holds each product's wire
 * name, label, path segment and optional sign-on path; lookups index it by enum value.
 * targetPathOf matches a link's path against the segments and then runs safePath on the remainder.
 * ticketUrlOf and entryUrlOf also pass any path through safePath; entryUrlOf builds its address
 * through ssoUrlOf, which percent-encodes the token and the target.
 */
#include "screens/embed/vey_embed.h"

#include <QUrl>

namespace veyra {

namespace {

QString encodeComponent(const QString &text)
{
    // Only unreserved characters survive, so a "/", "?" or "&" inside a token or target cannot
    // break the query.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

bool hasControl(const QString &text)
{
    // Checks UTF-16 units for C0 controls and DEL.
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// Decoded until nothing changes, so a doubly encoded ".." is seen for what a server may make of
// it.
QString fullyDecoded(const QString &text)
{
    QString decoded = text;
    // Runs at most four rounds: "%252e%252e" becomes "%2e%2e", then "..", then stops because
    // nothing changes. Text encoded more than four times comes back still partly encoded.
    for (int round = 0; round < 4; ++round) {
        const QString next = QUrl::fromPercentEncoding(decoded.toUtf8());
        if (next == decoded)
            break;
        decoded = next;
    }
    return decoded;
}

} // namespace

VeyEmbedTicketMissingException::VeyEmbedTicketMissingException()
    : std::runtime_error("缺少统一账号票据")
{ }

const QList<VeyEmbedProductInfo> &VeyEmbed::products()
{
    // The table is built once. Its order must match the enum, because info() uses the enum value
    // as the index.
    static const QList<VeyEmbedProductInfo> table {
        { VeyEmbedProduct::halvo, QStringLiteral("halvo"), QStringLiteral("Halvo"),
            QStringLiteral("halvo/"), QStringLiteral("api/auth/sso") },
        { VeyEmbedProduct::kestrin, QStringLiteral("kestrin"), QStringLiteral("Kestrin"),
            QStringLiteral("kestrin/"), std::nullopt },
        { VeyEmbedProduct::dravin, QStringLiteral("dravin"), QStringLiteral("Dravin"),
            QStringLiteral("dravin/"), std::nullopt },
    };
    return table;
}

const VeyEmbedProductInfo &VeyEmbed::info(VeyEmbedProduct product)
{
    // halvo is at 0, kestrin at 1 and dravin at 2.
    return products().at(int(product));
}

std::optional<VeyEmbedProduct> VeyEmbed::productNamed(const QString &name)
{
    // A linear search with an exact, case-sensitive match on the wire name.
    for (const VeyEmbedProductInfo &entry : products()) {
        if (entry.name == name)
            return entry.product;
    }
    return std::nullopt;
}

QString VeyEmbed::baseUrlOf(const QString &host, VeyEmbedProduct product)
{
    return QStringLiteral("https://") + host + QLatin1Char('/') + info(product).pathSegment;
}

QString VeyEmbed::displayHostOf(const QString &host, VeyEmbedProduct product)
{
    return host + QLatin1Char('/') + info(product).pathSegment;
}

QString VeyEmbed::ticketUrlOf(const QString &host, VeyEmbedProduct product,
    const std::optional<QString> &path, const QString &ticket)
{
    QString url = baseUrlOf(host, product);
    // A safe path starts with "/" and the base ends with "/", so mid(1) avoids a double slash:
    // "/a?x=1" gives ".../halvo/a?x=1". An unsafe path is silently left out.
    if (path && !path->isEmpty()) {
        if (const std::optional<QString> safe = safePath(*path))
            url += safe->mid(1);
    }
    // The separator depends on whether the path brought a query. The ticket is appended exactly as
    // given.
    url += url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return url + ticket;
}

QString VeyEmbed::entryUrlOf(const QString &host, VeyEmbedProduct product,
    const QString &accessToken, const std::optional<QString> &path)
{
    if (accessToken.isEmpty())
        throw VeyEmbedTicketMissingException();
    // No path becomes "/", an empty path stays empty, and an unsafe path falls back to "/".
    QString target = QStringLiteral("/");
    if (path && path->isEmpty())
        target.clear();
    else if (path)
        target = safePath(*path).value_or(QStringLiteral("/"));
    return ssoUrlOf(host, product, accessToken, target);
}

QString VeyEmbed::ssoUrlOf(
    const QString &host, VeyEmbedProduct product, const QString &accessToken, const QString &url)
{
    const VeyEmbedProductInfo &entry = info(product);
    return QStringLiteral("https://") + host + QLatin1Char('/') + entry.pathSegment
        + entry.ssoPath.value_or(QString()) + QStringLiteral("?code=")
        + encodeComponent(accessToken) + QStringLiteral("&product=") + entry.name
        + QStringLiteral("&url=") + encodeComponent(url);
}

std::optional<std::pair<QString, VeyEmbedProduct>> VeyEmbed::targetPathOf(
    const QString &host, const QString &link)
{
    const QString text = link.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // StrictMode makes a link containing characters not allowed in a URL fail isValid.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // A link with no host, such as a bare path, is taken as pointing at the configured host.
    if (!url.host().isEmpty()) {
        // The configured host may carry a port; a link's authority must name both alike.
        QString authority = url.host();
        if (url.port() != -1)
            authority += QLatin1Char(':') + QString::number(url.port());
        if (authority.compare(host, Qt::CaseInsensitive) != 0)
            return std::nullopt;
    }
    // FullyEncoded keeps percent-escapes, so safePath sees encoded ".." and "/" forms.
    const QString path = url.path(QUrl::FullyEncoded);
    for (const VeyEmbedProductInfo &entry : products()) {
        const QString prefix = QLatin1Char('/') + entry.pathSegment;
        // Each prefix ends in "/", so "/halvo" alone matches nothing. The first match in table
        // order wins; "/kestrin/a/b" yields "/a/b" with kestrin.
        if (path.startsWith(prefix)) {
            const std::optional<QString> safe
                = safePath(QLatin1Char('/') + path.mid(prefix.size()));
            if (!safe)
                return std::nullopt;
            // The query and fragment were never part of path(), so they are dropped here.
            return std::pair { *safe, entry.product };
        }
    }
    return std::nullopt;
}

std::optional<QString> VeyEmbed::safePath(const QString &path)
{
    // Everything from the first "?" onward is the query; only the control-character check applies
    // to it.
    const qsizetype queryAt = path.indexOf(QLatin1Char('?'));
    const QString route = queryAt < 0 ? path : path.left(queryAt);
    const QString decoded = fullyDecoded(route);
    // Control characters are looked for over the whole text, both raw and fully decoded.
    if (hasControl(path) || hasControl(fullyDecoded(path)))
        return std::nullopt;
    // Both the raw and the decoded route must start with "/". The decoded route must not start
    // with "//", the protocol-relative form, or contain a backslash.
    if (!route.startsWith(QLatin1Char('/')) || !decoded.startsWith(QLatin1Char('/'))
        || decoded.startsWith(QStringLiteral("//")) || decoded.contains(QLatin1Char('\\')))
        return std::nullopt;
    QStringList kept;
    // "/a//b/" splits into "", "a", "", "b", "".
    const QStringList segments = route.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        const QString plain = fullyDecoded(segment);
        // A ".." in any decoding is rejected; "%2e%2e" counts as well.
        if (plain == QStringLiteral(".."))
            return std::nullopt;
        // An encoded "/" inside a segment could form ".." with its neighbours once decoded.
        if (plain.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            return std::nullopt;
        // Empty and "." segments are dropped, but kept segments stay in their original encoded
        // form.
        if (!segment.isEmpty() && plain != QStringLiteral("."))
            kept << segment;
    }
    // "/a//./b/" keeps a and b, giving "/a/b/". "/" keeps nothing and stays "/" with no extra
    // slash.
    QString normalised = QLatin1Char('/') + kept.join(QLatin1Char('/'));
    if (!kept.isEmpty() && route.endsWith(QLatin1Char('/')))
        normalised += QLatin1Char('/');
    if (queryAt >= 0)
        normalised += path.mid(queryAt);
    return normalised;
}

} // namespace veyra
