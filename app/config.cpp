/*
 * Holds the server host and the media token as process-wide state and builds the API, socket and
 * media addresses from them. init or initFrom must run first, because every address read before
 * then throws. mediaUrl turns relative paths into addresses under the API base. For addresses on
 * the configured host, it swaps any token query pairs for the current media token. buildMediaUrl
 * decides which addresses go through it.
 */
#include "config.h"

#include "utils/form_encoding.h"
#include "utils/preference_store.h"

#include <QUrl>

#include <stdexcept>

namespace veyra {

namespace {

// Empty until init, so serverHost can tell the unset case apart from a stored empty host.
std::optional<QString> s_serverHost;
std::optional<QString> s_mediaToken;

bool isAbsolute(const QString &text)
{
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"))
        || text.startsWith(QLatin1String("//"));
}

QString authorityOf(const QString &absolute)
{
    const qsizetype start = absolute.indexOf(QLatin1String("//")) + 2;
    qsizetype end = start;
    while (end < absolute.size()) {
        const QChar c = absolute.at(end);
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#'))
            break;
        ++end;
    }
    return absolute.mid(start, end - start);
}

bool isTokenPair(const QString &pair)
{
    const qsizetype equals = pair.indexOf(QLatin1Char('='));
    // Names are form-decoded before comparing, so an encoded spelling of "token" is caught too; a
    // pair without "=" counts entirely as a name.
    const QString name = formDecode(equals < 0 ? pair : pair.left(equals));
    return name == QLatin1String("token") || name == QLatin1String("access_token");
}

} // namespace

const QString AppConfig::kDefaultServerHost = QStringLiteral("localhost:8443");

QCoro::Task<> AppConfig::init()
{
    initFrom(PreferenceStore::instance());
    co_return;
}

void AppConfig::initFrom(const PreferenceStore &store)
{
    // Starting on the default host would hide that the file holding the real one is out of reach.
    if (store.readFailure())
        throw std::runtime_error(QStringLiteral("the preferences cannot be read: %1")
                                     .arg(*store.readFailure())
                                     .toStdString());
    // value_or applies only when the key is absent.
    s_serverHost = store.getString(QStringLiteral("server_host")).value_or(kDefaultServerHost);
}

QString AppConfig::serverHost()
{
    if (!s_serverHost)
        throw std::logic_error("AppConfig.serverHost read before AppConfig.init");
    return *s_serverHost;
}

QString AppConfig::apiBase()
{
    return QStringLiteral("https://") + serverHost() + QStringLiteral("/veyra");
}

QString AppConfig::wsUrl(const QString &userId, const QString &token)
{
    return QStringLiteral("wss://") + serverHost() + QStringLiteral("/veyra/ws/") + userId
        + QStringLiteral("?token=") + token;
}

std::optional<QString> AppConfig::mediaToken()
{
    return s_mediaToken;
}

void AppConfig::setMediaToken(std::optional<QString> token)
{
    s_mediaToken = std::move(token);
}

void AppConfig::reset()
{
    s_serverHost.reset();
    s_mediaToken.reset();
}

QString AppConfig::mediaUrl(const std::optional<QString> &path)
{
    QString text = path.value_or(QString()).trimmed();
    if (text.isEmpty())
        return {};

    const bool absolute = isAbsolute(text);
    if (absolute) {
        // Addresses on other hosts are returned untouched, token pairs included; the host
        // comparison ignores case.
        if (authorityOf(text).compare(serverHost(), Qt::CaseInsensitive) != 0)
            return text;
    } else {
        if (text.startsWith(QLatin1Char('/')))
            text.remove(0, 1);
        text = apiBase() + QLatin1Char('/') + text;
    }

    QString fragment;
    // The fragment is split off first, so a "?" inside it is not mistaken for the start of the
    // query.
    if (const qsizetype hash = text.indexOf(QLatin1Char('#')); hash >= 0) {
        fragment = text.mid(hash);
        text.truncate(hash);
    }
    QString base = text;
    QString query;
    if (const qsizetype question = text.indexOf(QLatin1Char('?')); question >= 0) {
        base = text.left(question);
        query = text.mid(question + 1);
    }

    QStringList pairs;
    // Empty pairs from "&&" or a trailing "&" are dropped.
    for (const QString &pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        if (!isTokenPair(pair))
            pairs.append(pair);
    }
    // A plain "http://" address would carry the token in clear.
    const bool clearText = text.startsWith(QLatin1String("http://"));
    // For "media/a.jpg?token=old&w=2#x" with the token "t", the result is the base followed by
    // "?w=2&token=t#x". The old pair is removed whether or not a token is added.
    if (s_mediaToken && !s_mediaToken->isEmpty() && !clearText)
        pairs.append(QStringLiteral("token=") + formEncode(*s_mediaToken));

    QString result = base;
    if (!pairs.isEmpty())
        result += QLatin1Char('?') + pairs.join(QLatin1Char('&'));
    return result + fragment;
}

QString buildMediaUrl(const QString &url)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return {};
    // Relative paths always go through mediaUrl.
    if (!isAbsolute(trimmed))
        return AppConfig::mediaUrl(trimmed);
    const QUrl parsed(trimmed);
    // When parsing fails, the whole text is searched for "/media/".
    const QString path = parsed.isValid() ? parsed.path() : trimmed;
    if (path.contains(QLatin1String("/media/")))
        return AppConfig::mediaUrl(trimmed);
    // This returns the untrimmed input, exactly as received.
    return url;
}

} // namespace veyra
