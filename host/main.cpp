#include "engine/engine.h"
#include "host/command_line.h"
#include "host/engine_window.h"
#include "host/extra_certificates.h"

#include <QApplication>
#include <QDir>

#ifdef Q_OS_WIN
#include "host/win32_host.h"
#endif

int main(int argc, char *argv[])
{
    using namespace veyra;
#ifdef Q_OS_WIN
    host::win32::prepareConsole();
    host::win32::enterComApartment();
    // Qt may strip its own options from argv; the application code gets the command line whole.
    std::vector<std::string> arguments = host::win32::collectCommandLineArguments();
#else
    std::vector<std::string> arguments = host::collectCommandLineArguments(argc, argv);
#endif

    QApplication application(argc, argv);
    // The per-user support folder is built from these two names: they are part of the storage
    // layout.
    QCoreApplication::setOrganizationName(QStringLiteral("com.veyra"));
    QCoreApplication::setApplicationName(QStringLiteral("veyra"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.38+38"));
    host::addExtraCertificateAuthorities();

    engine::EngineProject project = engine::EngineProject::fromDataFolder(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data")));
    project.entrypointArguments = std::move(arguments);

    host::EngineWindow window(std::move(project));
    if (!window.openWindow(QStringLiteral("Veyra"), QPoint(10, 10), QSize(1280, 720)))
        return 1;
    const int exitCode = application.exec();
#ifdef Q_OS_WIN
    host::win32::leaveComApartment();
#endif
    return exitCode;
}
