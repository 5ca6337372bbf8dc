#pragma once

#include "devserver/dev_server.h"
#include "support/wait_limit.h"

#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace veyra::test {

// A file under tests/fixtures.
QString fixturePath(const QString &relative);
// Adds the test certificate authority (tests/fixtures/tls/ca.crt) to the process's default TLS
// configuration, once. Certificate checks stay on: only this authority is added.
void trustTestAuthority();

// Accounts of devserver/seed.json.
struct SeedAccount
{
    const char *id;
    const char *loginId;
    const char *password;
};
inline constexpr SeedAccount kAdmin { "u1000", "admin", "veyra-admin-demo" }; // superadmin
inline constexpr SeedAccount kAlice { "u1001", "alice", "alice-demo-pass" };
inline constexpr SeedAccount kBob { "u1002", "bob", "bob-demo-pass" };
inline constexpr SeedAccount kCarol { "u1003", "carol", "carol-demo-pass" };

// An in-process local server on a free loopback port, over TLS with the test certificate, with
// the test authority trusted and AppConfig pointing at it. Destroying it stops the server and
// resets AppConfig.
class DevServerFixture
{
public:
    // Starts with the seed file devserver/seed.json.
    DevServerFixture();
    explicit DevServerFixture(devserver::DevState state);
    ~DevServerFixture();
    DevServerFixture(const DevServerFixture &) = delete;
    DevServerFixture &operator=(const DevServerFixture &) = delete;

    static QString seedFile();

    devserver::DevServer &server() { return *m_server; }
    quint16 port() const { return m_server->port(); }
    // "127.0.0.1:<port>", the "server_host" the client is configured with.
    QString host() const;

    // settle(), until also no request of the process's HTTP client is under way and the server has
    // nothing in flight (idle()). False when that did not come about within the time-out.
    bool settle(std::chrono::milliseconds timeout = kWaitLimit);

private:
    QTemporaryDir m_profile;
    std::unique_ptr<devserver::DevServer> m_server;
};

} // namespace veyra::test
