#pragma once

#include "engine/plugins/web_view_plugin.h"
#include "screens/embed/vey_embed.h"
#include "screens/screen_context.h"
#include "widgets/still_shown.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace veyra {

class ClockTimer;
class SegmentedControl;

// One partner product in an embedded web view, signed on before its first load: with a partner
// access token for a product with a sign-on path, else with a ticket the chat server signs. The
// pills switch products in the same view.
//
// Every sign-on (start, reload, switch) takes a new generation; only the newest one navigates
// or fails the page, so a quick switch loads the last product chosen.
class HalvoContainerScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kLoadTimeLimit { 20 };

    // Arguments "product" (a product name; Halvo when absent or unknown) and "initialPath".
    HalvoContainerScreen(const ScreenContext &context, const QVariantMap &arguments);
    HalvoContainerScreen(const ScreenContext &context, VeyEmbedProduct product,
        std::optional<QString> initialPath, QWidget *parent = nullptr);
    ~HalvoContainerScreen() override;

    VeyEmbedProduct product() const { return _product; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    bool needsRelogin() const { return m_needsRelogin; }
    QString currentUrl() const { return m_currentUrl; }
    engine::WebView *webView() const { return m_view.get(); }

private:
    QCoro::Task<> _start();
    QCoro::Task<std::optional<QString>> _resolveEntryUrl(
        VeyEmbedProduct product, std::optional<QString> path, StillShown shown);
    QCoro::Task<> signOnAndNavigate(VeyEmbedProduct product);
    void _initWindows();
    void _navigate(const QString &url);
    void _armTimeout();
    void _succeed();
    void _fail(const QString &message, const std::optional<QString> &hint = std::nullopt,
        bool needsRelogin = false);
    void _setCanGoBack(bool flag);
    void _reload();
    void _switchTo(VeyEmbedProduct product);
    void _back();
    void _openInBrowser();
    QCoro::Task<> _relogin();
    QCoro::Task<> openMenu();
    void _traceToken(VeyEmbedProduct product, const QString &token, const QString &url);
    std::optional<QString> pathFor(VeyEmbedProduct product) const;
    void showState();
    QWidget *buildErrorView();

    ScreenContext m_context;
    const VeyEmbedProduct m_firstProduct;
    const std::optional<QString> m_initialPath;
    VeyEmbedProduct _product;
    QString m_currentUrl;
    std::unique_ptr<engine::WebView> m_view;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<QString> m_hint;
    bool m_needsRelogin = false;
    std::unique_ptr<ClockTimer> m_loadTimer;
    bool m_canGoBack = false;
    RequestGeneration m_signOns;

    SegmentedControl *m_pills;
    QWidget *m_webArea;
    QWidget *m_cover;
    QWidget *m_errorView;
    QLabel *m_errorTitle;
    QLabel *m_errorText;
    QLabel *m_errorHint;
    QLabel *m_errorHost;
    QPushButton *m_reloginButton;
    QPushButton *m_retryButton;
    QPushButton *m_retryTextButton;
};

} // namespace veyra
