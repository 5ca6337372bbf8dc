#include "screens/embed/embed_services.h"

#include "engine/engine.h"
#include "services/unified_account_service.h"

namespace veyra {

namespace {

// `accounts` is asked at each call, so the process's instance, and the keyring behind it, is made
// only when a partner page first signs on.
template<typename Accounts> EmbedServices embedServicesWith(Accounts accounts)
{
    EmbedServices services;
    services.createWebView = [](QWidget *parent) -> std::unique_ptr<engine::WebView> {
        engine::WebViewPlugin *plugin = engine::findPlugin<engine::WebViewPlugin>();
        if (!plugin)
            return nullptr;
        return plugin->createWebView(parent);
    };
    services.ensureAccessToken = [accounts] { return accounts().ensureAccessToken(); };
    services.signSso = [accounts](QString accessToken, QString productKey) {
        return accounts().signSso(std::move(accessToken), std::move(productKey));
    };
    services.forgetTokens = [accounts] { return accounts().forgetTokens(); };
    return services;
}

} // namespace

EmbedServices EmbedServices::system()
{
    return embedServicesWith(
        []() -> UnifiedAccountService & { return UnifiedAccountService::instance(); });
}

EmbedServices EmbedServices::over(UnifiedAccountService &accounts)
{
    return embedServicesWith([&accounts]() -> UnifiedAccountService & { return accounts; });
}

} // namespace veyra
