// Signs in against a running server and stores the session in the per-user profile, as the
// sign-in screen does, so that the start-up benchmark can measure a start with a stored session.
// Run by scripts/bench inside the profile's environment (XDG folders, keyring session).
//
// bench_sign_in <keyring library> <login id> <password>

#include "config.h"
#include "host/extra_certificates.h"
#include "services/api_service.h"
#include "services/auth_service.h"
#include "services/platform/secret_service_protector.h"
#include "utils/err.h"
#include "utils/json.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <exception>

namespace {

QCoro::Task<int> signIn(QString keyringLibrary, QString loginId, QString password)
{
    using namespace veyra;
    co_await AppConfig::init();
    SecretServiceProtector protector(keyringLibrary);
    AuthService auth(protector);
    co_await auth.init();
    const QString installId = co_await auth.ensureInstallId();
    Json device { { "install_id", installId.toStdString() }, { "device_type", "desktop" },
        { "device_name", "bench" }, { "platform", "windows" } };
    ApiService api;
    const ApiResponse response = co_await api.login(loginId, password, true, std::move(device));
    if (!response.isSuccess() || !response.data) {
        std::fprintf(stderr, "bench_sign_in: %s\n",
            qPrintable(response.errorOr(QStringLiteral("sign-in refused"))));
        co_return 1;
    }
    const Json body = *response.data;
    co_await auth.saveLogin(body);
    co_await auth.saveDeviceId(json::optString(body, "device_id"));
    co_return 0;
}

QCoro::Task<> run(QStringList arguments)
{
    int code = 1;
    try {
        code = co_await signIn(arguments.at(1), arguments.at(2), arguments.at(3));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_sign_in: %s\n", error.what());
    }
    QCoreApplication::exit(code);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // The program's names: the preference file is found through them.
    QCoreApplication::setOrganizationName(QStringLiteral("com.veyra"));
    QCoreApplication::setApplicationName(QStringLiteral("veyra"));
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_sign_in <keyring library> <login id> <password>\n");
        return 2;
    }
    veyra::host::addExtraCertificateAuthorities();
    QTimer::singleShot(0, [arguments = QCoreApplication::arguments()] {
        veyra::startDetached(run(arguments), QStringLiteral("bench_sign_in"));
    });
    return QCoreApplication::exec();
}
