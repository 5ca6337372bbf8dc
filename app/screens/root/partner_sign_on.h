#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace veyra {

class UnifiedAccountService;

// The partner sign-on tokens and tickets of the partner container. A member left unset counts as
// one that has nothing.
struct PartnerSignOn
{
    std::function<QCoro::Task<std::optional<QString>>()> ensureAccessToken;
    std::function<QCoro::Task<std::optional<QString>>(QString accessToken, QString productKey)>
        signSso;
    std::function<QCoro::Task<>()> forgetTokens;
};

// The running program's.
PartnerSignOn programPartnerSignOn();
// Signing on with the tokens of `accounts`.
PartnerSignOn partnerSignOnOver(UnifiedAccountService &accounts);

} // namespace veyra
