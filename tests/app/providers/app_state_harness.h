#pragma once

#include "config.h"
#include "providers/app_state.h"
#include "services/network_access.h"
#include "services/unified_account_service.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/fake_clock.h"
#include "support/fake_protector.h"
#include "utils/preference_store.h"

#include <QNetworkReply>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace veyra::test {

// Records what the store asks of the keep-alive service.
class FakeKeepAlive final : public KeepAliveChannel
{
public:
    QCoro::Task<> start() override
    {
        calls << QStringLiteral("start");
        if (onStart)
            onStart();
        co_return;
    }
    QCoro::Task<> stop() override
    {
        calls << QStringLiteral("stop");
        if (onStop)
            onStop();
        co_return;
    }
    QCoro::Task<> updateStatus(QString state) override
    {
        calls << state;
        co_return;
    }
    void setReconnectHandler(std::function<void()> handler) override
    {
        reconnectHandler = std::move(handler);
    }

    QStringList calls;
    std::function<void()> reconnectHandler;
    std::function<void()> onStart; // runs inside start(); may throw to fail the caller
    std::function<void()> onStop; // runs inside stop(), to look at what the caller did before
};

// One client install: its preference file and protector, a virtual clock for the push channel,
// a lifecycle the test drives, and the desktop services recorded.
class Install
{
public:
    Install()
        : m_prefs(m_dir.filePath(QStringLiteral("prefs.json")))
    {
        m_accounts.initWith(m_prefs);
    }

    PreferenceStore &prefs() { return m_prefs; }
    AuthService &storedAccount() { return m_accounts; }
    UnifiedAccountService &partnerAccounts() { return m_partnerAccounts; }
    AppLifecycleSource lifecycle;
    FakeKeepAlive keepAlive;
    test::FakeClock clock;
    test::FixedRandom random { { 0.5 } };
    QString hostName = QStringLiteral("study-pc");
    QStringList desktopCalls; // initialisations, toasts and sounds, in order
    QList<qint64> badges;
    QList<QStringList> prefetched;

    AppStateServices services()
    {
        AppStateServices services;
        services.keepAlive = &keepAlive;
        services.initSounds = [this]() -> QCoro::Task<> {
            desktopCalls << QStringLiteral("init sounds");
            co_return;
        };
        services.initNotifications = [this]() -> QCoro::Task<> {
            desktopCalls << QStringLiteral("init notifications");
            co_return;
        };
        services.showMessageNotification = [this](MessageToast toast) -> QCoro::Task<> {
            // A forced toast is marked "toast!".
            desktopCalls << QStringLiteral("toast%1 %2: %3")
                                .arg(toast.force ? QStringLiteral("!") : QString(), toast.title,
                                    toast.body);
            co_return;
        };
        services.playNotificationSound = [this]() -> QCoro::Task<bool> {
            desktopCalls << QStringLiteral("sound");
            co_return true;
        };
        services.updateBadge = [this](qint64 count) { badges << count; };
        services.prefetchMedia = [this](QStringList urls) { prefetched.append(urls); };
        services.protector = &m_protector;
        services.preferences = &m_prefs;
        services.clock = &clock;
        services.random = &random;
        services.lifecycle = &lifecycle;
        services.unifiedAccount = &m_partnerAccounts;
        services.hostName = [this] { return hostName; };
        services.appVersion = []() -> std::optional<QString> { return QStringLiteral("2.4.0"); };
        return services;
    }

    // Signs the account in on the server and stores the sign-in as a finished sign-in leaves it.
    // With an install id, the sign-in registers that device and its id is stored.
    void storeSignIn(const test::SeedAccount &seed, const QString &installId = {})
    {
        ApiService api;
        Json device;
        if (!installId.isEmpty())
            device = Json { { "install_id", installId.toStdString() }, { "device_type", "desktop" },
                { "device_name", "study-pc" } };
        const ApiResponse answer = test::await(api.login(
            QString::fromUtf8(seed.loginId), QString::fromUtf8(seed.password), true, device));
        if (!answer.isSuccess() || !answer.data)
            throw std::runtime_error("sign-in failed");
        test::await(m_accounts.saveLogin(*answer.data));
        test::await(m_accounts.saveDeviceId(json::lenientString(*answer.data, "device_id")));
        if (!installId.isEmpty() && !m_prefs.setString(AuthService::kInstallIdKey, installId))
            throw std::runtime_error("could not store the install id");
    }

    std::optional<QString> storedToken() { return test::await(m_accounts.token()); }
    std::optional<QString> storedRefreshToken() { return test::await(m_accounts.refreshToken()); }

private:
    QTemporaryDir m_dir;
    PreferenceStore m_prefs;
    test::FakeProtector m_protector;
    AuthService m_accounts { m_protector };
    UnifiedAccountService m_partnerAccounts { m_protector, m_prefs, clock };
};

// The path of the probe by which settle() knows that the server has seen what came before it.
inline const QString kSettleProbePath = QStringLiteral("/__settle");

// Runs the event loop until the server has answered a probe sent now through the program's one
// HTTP client, with everything that was due on the loop run first. False when it got no answer.
inline bool probeServer()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QNetworkReply *reply
        = networkAccess().get(QNetworkRequest(QUrl(AppConfig::apiBase() + kSettleProbePath)));
    const bool answered = waitUntil([reply] { return reply->isFinished(); });
    reply->deleteLater();
    QCoreApplication::processEvents();
    return answered;
}

// What the store tests share: a fresh server and install per test, the store under test, and the
// requests the server saw.
class AppStateTestBase : public QObject
{
protected:
    void startFixture()
    {
        m_fixture = std::make_unique<DevServerFixture>();
        m_install = std::make_unique<Install>();
    }
    void stopFixture()
    {
        m_state.reset();
        m_install.reset();
        m_fixture.reset();
    }

    std::unique_ptr<DevServerFixture> m_fixture;
    std::unique_ptr<Install> m_install;
    std::unique_ptr<AppState> m_state;

    devserver::DevServer &server() { return m_fixture->server(); }
    Install &install() { return *m_install; }

    AppState &newState()
    {
        m_state = std::make_unique<AppState>(install().services());
        return *m_state;
    }

    // The paths of the recorded requests, "GET /api/users/me" and so on, without "/veyra".
    QStringList requestLines() const
    {
        QStringList lines;
        for (const auto &request : m_fixture->server().requests()) {
            const QString path = request.path.mid(QStringLiteral("/veyra").size());
            if (path != kSettleProbePath)
                lines << QString::fromLatin1(request.method) + QLatin1Char(' ') + path;
        }
        return lines;
    }
    int countOf(const QString &line) const { return int(requestLines().count(line)); }

    // Waits, without a fixed sleep, until the store has nothing left to ask: rounds of probes
    // until one passes in which the server saw no request of the store. What the store asked
    // before a probe has then been answered, and what those answers started has been asked too.
    bool settle()
    {
        for (int round = 0; round < 20; ++round) {
            const qsizetype before = requestLines().size();
            if (!probeServer())
                return false;
            if (requestLines().size() == before && probeServer() && requestLines().size() == before)
                return true;
        }
        return false;
    }
    std::optional<devserver::DevRequest> firstRequest(const QString &line) const
    {
        for (const auto &request : m_fixture->server().requests()) {
            if (QString::fromLatin1(request.method) + QLatin1Char(' ')
                    + request.path.mid(QStringLiteral("/veyra").size())
                == line)
                return request;
        }
        return std::nullopt;
    }
    int handshakes() const
    {
        int count = 0;
        for (const QString &line : requestLines())
            count += line.startsWith(QLatin1String("GET /ws/"));
        return count;
    }

    // Starts a store for a stored sign-in and waits until the push channel is up and the start's
    // loads have been answered: the list, the devices, the friend requests and the offline syncs
    // (the start's own, and the connect's, which join it while it runs).
    AppState &startedSignedIn()
    {
        AppState &state = newState();
        await(state.initialize());
        const bool settled = waitUntil([&] {
            return install().keepAlive.calls.contains(QStringLiteral("connected"))
                && countOf(QStringLiteral("GET /api/devices")) == 1
                && countOf(QStringLiteral("GET /api/chat/offline-messages")) >= 1
                && countOf(QStringLiteral("GET /api/friends/pending")) >= 2
                && countOf(QStringLiteral("GET /api/chat/conversations")) >= 2
                && state.conversations().list().size() > 0;
        });
        if (!settled || !settle())
            throw std::runtime_error("the signed-in start did not settle");
        return state;
    }
};

} // namespace veyra::test
