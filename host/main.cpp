#include "engine/engine.h"
#include "host/command_line.h"
#include "host/engine_window.h"
#include "host/extra_certificates.h"
#include "host/program_version.h"

#include <QApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#ifdef Q_OS_WIN
#include "host/win32_host.h"
#endif

namespace {

// Exit codes of the process.
constexpr int kExitOk = 0;
constexpr int kExitWindowFailed = 1;
// How long the work that was waiting when the window went may take to end.
constexpr int kSettleMs = 500;

} // namespace

int main(int argc, char *argv[])
{
    using namespace veyra;
#ifdef Q_OS_WIN
    host::win32::prepareConsole();
    host::win32::enterComApartment();
    // Qt may strip its own options from argv; the application code gets the command line whole.
    std::vector<std::string> arguments = host::win32::collectCommandLineArguments();
    Q_UNUSED(argc);
#else
    std::vector<std::string> arguments = host::collectCommandLineArguments(argc, argv);
#endif

    // No application-wide OpenGL context here: creating one loads the OpenGL driver at start. The
    // web view plugin sets it up when the first web view is asked for.
    // Qt gets the program's name only: the rest of the command line may come from an activation
    // link, and Qt's own options (plugin paths, style sheets) must not be taken from it. The
    // application code has its arguments already.
    int qtArgumentCount = 1;
    char *qtArguments[] = { argv[0], nullptr };
    QApplication application(qtArgumentCount, qtArguments);
    // The window's destruction ends the program, not the last window that closes: the main window
    // may be hidden in the tray while a dialog closes.
    QApplication::setQuitOnLastWindowClosed(false);
    // The per-user support folder is built from these two names: they are part of the storage
    // layout.
    QCoreApplication::setOrganizationName(QStringLiteral("com.veyra"));
    QCoreApplication::setApplicationName(QStringLiteral("veyra"));
    host::setProgramVersion();
    host::addExtraCertificateAuthorities();

    // The data folder beside the program, by its absolute path: never one found through the
    // working folder.
    engine::EngineProject project = engine::EngineProject::fromDataFolder(
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("data")));
    project.entrypointArguments = std::move(arguments);

    int exitCode = kExitOk;
    {
        host::EngineWindow window(std::move(project));
        if (!window.openWindow(QStringLiteral("Veyra"), QPoint(10, 10), QSize(1280, 720)))
            return kExitWindowFailed;
        window.setQuitWhenClosed(true);
        exitCode = QApplication::exec();
#ifdef Q_OS_WIN
        host::win32::leaveComApartment();
#endif
    }
    // Work still waiting when the window went ends now instead of never: the requests in flight
    // are aborted, which tells whoever awaits them, and what they and the screens that went left
    // behind runs before the process ends.
    for (QNetworkReply *reply : application.findChildren<QNetworkReply *>()) {
        if (reply->isRunning())
            reply->abort();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, kSettleMs);
    // The HTTP client closes its connections while the application object is whole: closed from
    // the application's destructor, a TLS connection looks for its TLS backend with no
    // application left to tie it to.
    qDeleteAll(application.findChildren<QNetworkAccessManager *>(Qt::FindDirectChildrenOnly));
    return exitCode;
}
