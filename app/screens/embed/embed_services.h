#pragma once

#include "engine/plugins/web_view_plugin.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace veyra {

class UnifiedAccountService;

// What the partner container needs beyond the screen context: the web view and the partner
// sign-on tokens and tickets. The program's come from the process's services; tests put in their
// own. A member left unset counts as one that has nothing.
struct EmbedServices
{
    // A web view whose widget is a child of `parent`; null when the engine cannot give one.
    std::function<std::unique_ptr<engine::WebView>(QWidget *parent)> createWebView;
    std::function<QCoro::Task<std::optional<QString>>()> ensureAccessToken;
    std::function<QCoro::Task<std::optional<QString>>(QString accessToken, QString productKey)>
        signSso;
    std::function<QCoro::Task<>()> forgetTokens;

    // The running program's; the root hands them to the pages through the screen context.
    static EmbedServices system();
    // The program's, with the web view of the engine's plugin and the tokens of `accounts`.
    static EmbedServices over(UnifiedAccountService &accounts);
};

} // namespace veyra
