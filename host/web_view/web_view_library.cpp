/*
 * Exports the unmangled factory the web view plugin resolves by name, with its signature checked
 * against the plugin's function type.
 */
#include "host/web_view/web_view_library.h"

#include "host/web_view/qt_web_view.h"

#include <type_traits>

extern "C" Q_DECL_EXPORT veyra::engine::WebView *veyraCreateWebView(QWidget *parent)
{
    static_assert(
        std::is_same_v<decltype(&veyraCreateWebView), veyra::host::CreateWebViewFunction>);
    return new veyra::host::QtWebView(parent);
}
