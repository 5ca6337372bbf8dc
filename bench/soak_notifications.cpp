// The desktop's notification service for the soak, on the session bus the soak runs in, so that
// the program's toasts are shown as on a desktop rather than failing for want of a service. Each
// notification expires after a few seconds, as a desktop's do, so the toast shell's watcher lets
// go of it; nothing is kept per notification. Writes "shown <id>" for each one, and "ready" once
// it owns the service's name.

#include "support/desktop_notifications.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>

using veyra::test::DesktopNotifications;
using veyra::test::NotificationRequest;

namespace {

constexpr std::chrono::seconds kShownFor { 5 };

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    DesktopNotifications *service = nullptr;
    DesktopNotifications notifications([&service](const NotificationRequest &request) {
        std::printf("shown %u\n", request.id);
        std::fflush(stdout);
        QTimer::singleShot(kShownFor, service,
            [service, id = request.id] { service->close(id, DesktopNotifications::kExpired); });
    });
    service = &notifications;
    if (!notifications.registerOnSessionBus()) {
        std::fprintf(stderr, "soak notifications: no session bus, or its service is taken\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}
