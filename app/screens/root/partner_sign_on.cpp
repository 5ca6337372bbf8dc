#include "screens/root/partner_sign_on.h"

#include "services/unified_account_service.h"

namespace veyra {

namespace {

// `accounts` is asked at each call, so the process's instance, and the keyring behind it, is made
// only when a partner page first signs on.
template<typename Accounts> PartnerSignOn partnerSignOnWith(Accounts accounts)
{
    PartnerSignOn signOn;
    signOn.ensureAccessToken = [accounts] { return accounts().ensureAccessToken(); };
    signOn.signSso = [accounts](QString accessToken, QString productKey) {
        return accounts().signSso(std::move(accessToken), std::move(productKey));
    };
    signOn.forgetTokens = [accounts] { return accounts().forgetTokens(); };
    return signOn;
}

} // namespace

PartnerSignOn programPartnerSignOn()
{
    return partnerSignOnWith(
        []() -> UnifiedAccountService & { return UnifiedAccountService::instance(); });
}

PartnerSignOn partnerSignOnOver(UnifiedAccountService &accounts)
{
    return partnerSignOnWith([&accounts]() -> UnifiedAccountService & { return accounts; });
}

} // namespace veyra
