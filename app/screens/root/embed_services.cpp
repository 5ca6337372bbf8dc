#include "screens/embed/embed_services.h"

#include "engine/engine.h"
#include "services/unified_account_service.h"

namespace veyra {

EmbedServices EmbedServices::system()
{
    EmbedServices services;
    services.createWebView = [](QWidget *parent) -> std::unique_ptr<engine::WebView> {
        engine::WebViewPlugin *plugin = engine::findPlugin<engine::WebViewPlugin>();
        if (!plugin)
            return nullptr;
        return plugin->createWebView(parent);
    };
    services.ensureAccessToken
        = [] { return UnifiedAccountService::instance().ensureAccessToken(); };
    services.signSso = [](QString accessToken, QString productKey) {
        return UnifiedAccountService::instance().signSso(
            std::move(accessToken), std::move(productKey));
    };
    services.forgetTokens = [] { return UnifiedAccountService::instance().forgetTokens(); };
    return services;
}

} // namespace veyra
