/*
 * Prepares a test against an in-process dev server. Fixture files resolve under a root that
 * VEYRA_FIXTURES can override. The test authority is added once to Qt's default TLS configuration,
 * and then the server starts with the fixture certificate. Next, a preference file in a throwaway
 * profile folder points AppConfig at the server's host. The destructor resets AppConfig, and
 * settle() waits on both the server and the process's HTTP client.
 */
#include "support/dev_server_fixture.h"

#include "config.h"
#include "services/network_access.h"
#include "support/settle.h"
#include "utils/preference_store.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QtGlobal>

#include <algorithm>
#include <stdexcept>

namespace veyra::test {

QString fixturePath(const QString &relative)
{
    // The environment variable takes precedence over the build-time path.
    const QString root
        = qEnvironmentVariable("VEYRA_FIXTURES", QStringLiteral(VEYRA_TEST_FIXTURES));
    return root + QLatin1Char('/') + relative;
}

void trustTestAuthority()
{
    // Later calls return at once; if loading throws, the flag stays false and the next call tries
    // again.
    static bool trusted = false;
    if (trusted)
        return;
    const QList<QSslCertificate> authority
        = QSslCertificate::fromPath(fixturePath(QStringLiteral("tls/ca.crt")), QSsl::Pem);
    if (authority.isEmpty())
        throw std::runtime_error("the test certificate authority is missing");
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(authority);
    QSslConfiguration::setDefaultConfiguration(configuration);
    trusted = true;
}

DevServerFixture::DevServerFixture()
    : DevServerFixture(devserver::DevState::fromSeedFile(seedFile()))
{ }

DevServerFixture::DevServerFixture(devserver::DevState state)
{
    trustTestAuthority();
    m_server = std::make_unique<devserver::DevServer>(std::move(state),
        devserver::DevServer::tlsFromFiles(fixturePath(QStringLiteral("tls/server.crt")),
            fixturePath(QStringLiteral("tls/server.key"))));
    // A port of 0 from start() is taken as failure to listen.
    if (m_server->start() == 0)
        throw std::runtime_error("the local server could not listen");
    // Tests check what the client sent and what the server pushed.
    m_server->recordRequests(true);
    m_server->pushChannel().setRecordPushed(true);
    // The file lives in the temporary profile folder, which is removed with the fixture.
    PreferenceStore preferences(m_profile.filePath(QStringLiteral("shared_preferences.json")));
    if (!preferences.setString(QStringLiteral("server_host"), host()))
        throw std::runtime_error("cannot write the test preference file");
    // Must come after the host is written, since AppConfig is built from the preferences as they
    // stand.
    AppConfig::initFrom(preferences);
}

DevServerFixture::~DevServerFixture()
{
    AppConfig::reset();
}

QString DevServerFixture::seedFile()
{
    return QStringLiteral(VEYRA_DEVSERVER_SEED);
}

bool DevServerFixture::settle(std::chrono::milliseconds timeout)
{
    return test::settle(
        [this] {
            if (!m_server->idle())
                return false;
            // A reply stays a child of the client until it is deleted, finished or not.
            const auto replies = networkAccess().findChildren<QNetworkReply *>();
            // Any reply still running keeps settling going, even though finished replies may
            // linger as children.
            return std::none_of(replies.cbegin(), replies.cend(),
                [](const QNetworkReply *reply) { return reply->isRunning(); });
        },
        timeout);
}

QString DevServerFixture::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

} // namespace veyra::test
