#pragma once

#include "devserver/exchange.h"
#include "devserver/owned_keys.h"
#include "devserver/store_bounds.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

namespace veyra::devserver {

// The partner side of the local server: its own tokens (unrelated to the chat server's), the key
// that signs sign-on tickets, and the browser sessions of the partner sites. An account keeps its
// latest kMaxPartnerGrantsPerAccount access tokens, refresh tokens and sessions.
class PartnerGrants
{
public:
    static constexpr int kTokenLifetimeSeconds = 7200;
    // A ticket opens a product page only this long after it was signed.
    static constexpr int kTicketLifetimeSeconds = 300;

    PartnerGrants();

    // A fresh access and refresh token pair for the user, as the grant endpoint answers it.
    Json issue(const QString &userId, const QDateTime &now);
    // Spends a refresh token: the user it was issued to, or none.
    std::optional<QString> takeRefreshToken(const QString &token);
    std::optional<QString> userOfAccessToken(const QString &token, const QDateTime &now) const;

    // "uid=…&prod=…&ts=…&sign=…": who, for which product, when, signed with the shared key.
    QByteArray signTicket(
        const QString &userId, const QString &product, const QDateTime &now) const;
    // The user a ticket names when it is signed with the key, is for the product and is recent.
    std::optional<QString> checkTicket(
        const QueryPairs &query, const QString &product, const QDateTime &now) const;
    // As checkTicket, and the ticket is spent: it opens no second session.
    std::optional<QString> takeTicket(
        const QueryPairs &query, const QString &product, const QDateTime &now);

    // Browser sessions, one cookie value per signed-on visit of one product.
    QString openSession(const QString &product, const QString &userId);
    std::optional<QString> userOfSession(const QString &product, const QString &cookie) const;

private:
    struct AccessToken
    {
        QString userId;
        QDateTime expiresAt;
    };

    static QByteArray signedPart(const QString &userId, const QString &product, qint64 signedAt);
    QByteArray sign(const QByteArray &text) const;

    QHash<QString, QString> m_refreshTokens; // token -> user id
    QHash<QString, AccessToken> m_accessTokens;
    QHash<QString, QString> m_sessions; // product + "\n" + cookie -> user id
    QHash<QString, QDateTime> m_spentTickets; // signature -> when the ticket would have expired
    OwnedKeys m_accessKeys { kMaxPartnerGrantsPerAccount };
    OwnedKeys m_refreshKeys { kMaxPartnerGrantsPerAccount };
    OwnedKeys m_sessionKeys { kMaxPartnerGrantsPerAccount };
    QByteArray m_ticketKey;
};

} // namespace veyra::devserver
