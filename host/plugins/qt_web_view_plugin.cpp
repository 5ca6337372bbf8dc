#include "host/plugins/qt_web_view_plugin.h"

#include "host/web_view/web_view_library.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QtGui/private/qopenglcontext_p.h>

namespace veyra::host {

namespace {

void deleteSharedContext()
{
    QOpenGLContext *context = qt_gl_global_share_context();
    qt_gl_set_global_share_context(nullptr);
    delete context;
}

// The browser engine draws through the application-wide context that an application sets up at
// its start when asked to share contexts. The program does not ask, to keep the OpenGL driver out
// of its start; this sets the context up late, before the engine's library looks for it.
void ensureSharedContext()
{
    if (qt_gl_global_share_context())
        return;
    auto *context = new QOpenGLContext;
    // Without OpenGL (the offscreen platform) the context stays invalid and the engine draws
    // without it.
    context->create();
    qt_gl_set_global_share_context(context);
    // Contexts created from now on share with it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qAddPostRoutine(deleteSharedContext);
}

} // namespace

QString QtWebViewPlugin::defaultLibraryPath()
{
    return engine::LazyLibrary::inDataFolder(QStringLiteral("web_view.so"));
}

QtWebViewPlugin::QtWebViewPlugin(engine::PluginRegistrar *registrar, const QString &libraryPath)
    : engine::WebViewPlugin(registrar->view())
    , m_library(libraryPath)
{ }

std::unique_ptr<engine::WebView> QtWebViewPlugin::createWebView(QWidget *parent)
{
    // The engine's library looks for the shared context as it loads.
    ensureSharedContext();
    const auto create = m_library.resolveAs<CreateWebViewFunction>(kCreateWebViewSymbol);
    if (!create) {
        qWarning("The web view is not available: %s", qPrintable(m_library.errorString()));
        return nullptr;
    }
    return std::unique_ptr<engine::WebView>(create(parent));
}

} // namespace veyra::host
