#pragma once

#include "engine/plugin_registrar.h"
#include "engine/plugins/web_view_plugin.h"
#include "host/web_view/web_view_library.h"

#include <QLibrary>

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

    QString errorString() const { return m_errorString; }

private:
    bool loadLibrary();

    // Never unloaded: views made by the library may live as long as the program.
    QLibrary m_library;
    CreateWebViewFunction m_create = nullptr;
    QString m_errorString;
};

} // namespace veyra::host
