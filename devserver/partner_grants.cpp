/*
 * Issues and checks the partner server's credentials in memory: random access and refresh tokens,
 * HMAC-SHA256 sign-on tickets and per-product browser sessions. Each token and session is also
 * recorded in an OwnedKeys per user, and whatever that evicts is erased from its hash, so an
 * account's count stays capped. The ticket key is drawn at construction and kept only in memory,
 * so a new PartnerGrants rejects the tickets signed by an earlier one.
 */
#include "devserver/partner_grants.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QTimeZone>
#include <QUrl>

namespace veyra::devserver {

namespace {

QByteArray randomHex(int bytes)
{
    QByteArray random(bytes, '\0');
    // QRandomGenerator::system draws from the operating system's secure source; the hex text is
    // twice the byte count, 16 bytes giving 32 characters.
    for (char &byte : random)
        byte = char(QRandomGenerator::system()->bounded(256));
    return random.toHex();
}

QString sessionKey(const QString &product, const QString &cookie)
{
    // Ties a cookie to the product it was opened for; the cookie is hex, so it holds no newline.
    return product + QLatin1Char('\n') + cookie;
}

} // namespace

PartnerGrants::PartnerGrants()
    : m_ticketKey(randomHex(32))
{ }

Json PartnerGrants::issue(const QString &userId, const QDateTime &now)
{
    const QString refreshToken = QStringLiteral("pr_") + QString::fromLatin1(randomHex(16));
    const QString accessToken = QStringLiteral("pa_") + QString::fromLatin1(randomHex(16));
    m_refreshTokens.insert(refreshToken, userId);
    m_accessTokens.insert(accessToken, AccessToken { userId, now.addSecs(kTokenLifetimeSeconds) });
    // Refresh and access tokens have separate per-user caps, and an evicted token is erased from
    // its hash so it stops working.
    if (const std::optional<QString> oldest = m_refreshKeys.add(userId, refreshToken))
        m_refreshTokens.remove(*oldest);
    if (const std::optional<QString> oldest = m_accessKeys.add(userId, accessToken))
        m_accessTokens.remove(*oldest);
    return Json {
        { "accessToken", accessToken.toStdString() },
        { "refreshToken", refreshToken.toStdString() },
        { "accessExpiresIn", kTokenLifetimeSeconds },
    };
}

std::optional<QString> PartnerGrants::takeRefreshToken(const QString &token)
{
    const QString userId = m_refreshTokens.take(token);
    // QHash::take removes the token, so each refresh token works once; a missing one yields an
    // empty user id.
    if (userId.isEmpty())
        return std::nullopt;
    m_refreshKeys.remove(userId, token);
    return userId;
}

std::optional<QString> PartnerGrants::userOfAccessToken(
    const QString &token, const QDateTime &now) const
{
    const auto it = m_accessTokens.constFind(token);
    // A token is refused from the instant it expires; expired tokens are not erased here and stay
    // until the per-user cap evicts them.
    if (it == m_accessTokens.cend() || it->expiresAt <= now)
        return std::nullopt;
    return it->userId;
}

QByteArray PartnerGrants::signedPart(const QString &userId, const QString &product, qint64 signedAt)
{
    // Percent-encoding keeps "&" and "=" inside a value from shifting the fields: user "u1",
    // product "shop" and time 100 give "uid=u1&prod=shop&ts=100".
    return "uid=" + QUrl::toPercentEncoding(userId) + "&prod=" + QUrl::toPercentEncoding(product)
        + "&ts=" + QByteArray::number(signedAt);
}

QByteArray PartnerGrants::sign(const QByteArray &text) const
{
    return QMessageAuthenticationCode::hash(text, m_ticketKey, QCryptographicHash::Sha256).toHex();
}

QByteArray PartnerGrants::signTicket(
    const QString &userId, const QString &product, const QDateTime &now) const
{
    const QByteArray part = signedPart(userId, product, now.toSecsSinceEpoch());
    return part + "&sign=" + sign(part);
}

std::optional<QString> PartnerGrants::checkTicket(
    const QueryPairs &query, const QString &product, const QDateTime &now) const
{
    QHash<QString, QString> fields;
    for (const auto &[key, value] : query) {
        // A repeated field could make the signed text and the checked one differ.
        if (fields.contains(key))
            return std::nullopt;
        fields.insert(key, value);
    }
    const QString userId = fields.value(QStringLiteral("uid"));
    const QString ticketProduct = fields.value(QStringLiteral("prod"));
    // Only the form the server signs: "+5" or "05" would be the same time under another text.
    const QString ts = fields.value(QStringLiteral("ts"));
    bool isNumber = false;
    const qint64 signedAt = ts.toLongLong(&isNumber);
    // Fields other than uid, prod, ts and sign are not looked at and are not part of the signed
    // text.
    if (userId.isEmpty() || ticketProduct != product || !isNumber
        || ts != QString::number(signedAt))
        return std::nullopt;
    const qint64 age = now.toSecsSinceEpoch() - signedAt;
    // Accepts tickets aged 0 to 300 seconds inclusive; one dated in the future is refused.
    if (age < 0 || age > kTicketLifetimeSeconds)
        return std::nullopt;
    const QByteArray expected = sign(signedPart(userId, product, signedAt));
    const QByteArray given = fields.value(QStringLiteral("sign")).toLatin1();
    // Compared in full whatever differs first, so timing tells nothing of the signature.
    if (given.size() != expected.size())
        return std::nullopt;
    char difference = 0;
    for (qsizetype i = 0; i < given.size(); ++i)
        difference |= char(given.at(i) ^ expected.at(i));
    if (difference != 0)
        return std::nullopt;
    return userId;
}

std::optional<QString> PartnerGrants::takeTicket(
    const QueryPairs &query, const QString &product, const QDateTime &now)
{
    // Forgets spent signatures past their expiry first, so the map holds only tickets that could
    // still pass.
    m_spentTickets.removeIf([&now](const auto &spent) { return spent.value() < now; });
    const std::optional<QString> userId = checkTicket(query, product, now);
    if (!userId)
        return std::nullopt;
    // A checked ticket holds each field once.
    QString signature;
    qint64 signedAt = 0;
    for (const auto &[key, value] : query) {
        if (key == QLatin1String("sign"))
            signature = value;
        else if (key == QLatin1String("ts"))
            signedAt = value.toLongLong();
    }
    if (m_spentTickets.contains(signature))
        return std::nullopt;
    // Kept as long as the ticket could still pass the age check.
    m_spentTickets.insert(signature,
        QDateTime::fromSecsSinceEpoch(signedAt + kTicketLifetimeSeconds, QTimeZone::utc()));
    return userId;
}

QString PartnerGrants::openSession(const QString &product, const QString &userId)
{
    const QString cookie = QString::fromLatin1(randomHex(16));
    const QString key = sessionKey(product, cookie);
    m_sessions.insert(key, userId);
    // The session cap counts a user's sessions across all products together, since m_sessionKeys
    // is keyed by user alone.
    if (const std::optional<QString> oldest = m_sessionKeys.add(userId, key))
        m_sessions.remove(*oldest);
    return cookie;
}

std::optional<QString> PartnerGrants::userOfSession(
    const QString &product, const QString &cookie) const
{
    const auto it = m_sessions.constFind(sessionKey(product, cookie));
    if (it == m_sessions.cend())
        return std::nullopt;
    return *it;
}

} // namespace veyra::devserver
