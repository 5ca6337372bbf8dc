#pragma once

#include "engine/lazy_library.h"
#include "engine/plugin_registrar.h"
#include "engine/plugins/web_view_plugin.h"

namespace veyra::host {

// Stands in for the web view library until the first view is asked for: the browser engine and
// the OpenGL stack it brings along cost start-up time and memory while no screen shows a page.
class QtWebViewPlugin final : public engine::WebViewPlugin
{
    Q_OBJECT

public:
    // The library beside the program: data/web_view.so.
    static QString defaultLibraryPath();

    explicit QtWebViewPlugin(
        engine::PluginRegistrar *registrar, const QString &libraryPath = defaultLibraryPath());

    // Null when the library cannot be loaded; errorString() then says why.
    std::unique_ptr<engine::WebView> createWebView(QWidget *parent) override;

    QString errorString() const { return m_library.errorString(); }

private:
    engine::LazyLibrary m_library;
};

} // namespace veyra::host
