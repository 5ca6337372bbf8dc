#include "host/plugins/qt_web_view_plugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral("data/web_view.so"));
}

QtWebViewPlugin::QtWebViewPlugin(engine::PluginRegistrar *registrar, const QString &libraryPath)
    : engine::WebViewPlugin(registrar->view())
{
    m_library.setFileName(libraryPath);
}

std::unique_ptr<engine::WebView> QtWebViewPlugin::createWebView(QWidget *parent)
{
    if (!m_create && !loadLibrary()) {
        qWarning("The web view is not available: %s", qPrintable(m_errorString));
        return nullptr;
    }
    return std::unique_ptr<engine::WebView>(m_create(parent));
}

bool QtWebViewPlugin::loadLibrary()
{
    // Only a file named by its absolute path: a bare name would let the loader search the
    // library path and the working folder.
    if (!QFileInfo(m_library.fileName()).isAbsolute()) {
        m_errorString = QStringLiteral("the web view library is not named by an absolute path: %1")
                            .arg(m_library.fileName());
        return false;
    }
    ensureSharedContext();
    if (!m_library.load()) {
        m_errorString = m_library.errorString();
        return false;
    }
    m_create = reinterpret_cast<CreateWebViewFunction>(m_library.resolve(kCreateWebViewSymbol));
    if (!m_create) {
        m_errorString = QStringLiteral("%1 has no %2")
                            .arg(m_library.fileName(), QLatin1String(kCreateWebViewSymbol));
        return false;
    }
    m_errorString.clear();
    return true;
}

} // namespace veyra::host
