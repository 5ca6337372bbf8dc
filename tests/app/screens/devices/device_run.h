#pragma once

#include "../shell_harness.h"
#include "devserver/state_builder.h"
#include "screens/main/main_screen.h"
#include "services/api_service.h"
#include "utils/json.h"
#include "widgets/overlay_layer.h"

#include <QTest>

#include <memory>
#include <stdexcept>

namespace veyra::test {

inline constexpr SeedAccount kOwner { "u1", "alice", "alice-pass" };
inline constexpr SeedAccount kCarl { "u3", "carl", "carl-pass" };

// Another signed-in device of the account, acting through the server as that device would.
class OtherDevice
{
public:
    OtherDevice(const QString &installId, const QString &type, const QString &name)
    {
        const ApiResponse signIn = await(api.login(QString::fromUtf8(kOwner.loginId),
            QString::fromUtf8(kOwner.password), false,
            Json { { "install_id", installId.toStdString() }, { "device_type", type.toStdString() },
                { "device_name", name.toStdString() } }));
        if (!signIn.isSuccess() || !signIn.data)
            throw std::runtime_error("the other device could not sign in");
        api.setAccessToken(json::lenientString(*signIn.data, "access_token"));
        id = json::lenientString(*signIn.data, "device_id").value_or(QString());
    }

    // The id of the first open unlock request the server lists to this device.
    QString firstUnlockRequest()
    {
        const ApiResponse list = await(api.listDevices());
        const std::optional<Json> requests
            = list.data ? json::lenientArray(*list.data, "unlock_requests") : std::nullopt;
        if (!requests || requests->empty())
            return {};
        return json::lenientString(requests->at(0), "id").value_or(QString());
    }

    ApiService api;
    QString id;
};

// The program signed in on this desktop against a server with one account (a chat with another,
// a group with an announcement, and a third user who is no friend yet), and the account's phone
// signed in beside it.
class DeviceTestBase : public AppStateTestBase
{
protected:
    void startSignedIn()
    {
        devserver::DevState seeded
            = devserver::StateBuilder()
                  .user(QString::fromUtf8(kOwner.id), QString::fromUtf8(kOwner.loginId),
                      QString::fromUtf8(kOwner.password), QStringLiteral("Alice"))
                  .user(QStringLiteral("u2"), QStringLiteral("bob"), QStringLiteral("bob-pass"),
                      QStringLiteral("Bob"))
                  .user(QString::fromUtf8(kCarl.id), QString::fromUtf8(kCarl.loginId),
                      QString::fromUtf8(kCarl.password), QStringLiteral("Carl"))
                  .privateChat(
                      QStringLiteral("p1"), QString::fromUtf8(kOwner.id), QStringLiteral("u2"))
                  .message(QStringLiteral("p1"), QStringLiteral("u2"), QStringLiteral("在吗"))
                  .group(QStringLiteral("g1"), QStringLiteral("Team"),
                      { QString::fromUtf8(kOwner.id), QStringLiteral("u2") })
                  .message(QStringLiteral("g1"), QStringLiteral("u2"), QStringLiteral("开会了"))
                  .moment(
                      Json { { "id", "mo-1" }, { "user_id", kOwner.id }, { "content", "樱花开了" },
                          { "visibility", "public" }, { "created_at", "2025-03-01T07:30:00Z" } })
                  .build();
        seeded.chats().chatById(QStringLiteral("g1"))->announcement = QStringLiteral("周五聚餐");
        m_fixture = std::make_unique<DevServerFixture>(std::move(seeded));
        m_install = std::make_unique<Install>();
        install().storeSignIn(kOwner, QStringLiteral("install-desk"));
        m_phone = std::make_unique<OtherDevice>(
            QStringLiteral("phone-1"), QStringLiteral("mobile"), QStringLiteral("Alice 的手机"));
        m_run = std::make_unique<ShellRun>(install());
        m_run->start();
        if (!m_run->waitForPage<MainScreen>()
            || !waitUntil([this] { return state().devices().selfDevice().has_value(); }))
            throw std::runtime_error("the signed-in start did not come up");
    }
    void stopRun()
    {
        // A push event near the end of a test starts a fetch; ending before its answer would
        // leave that fetch suspended for ever.
        if (m_fixture)
            m_fixture->settle();
        m_run.reset();
        m_phone.reset();
        stopFixture();
    }

    AppState &state() { return m_run->state(); }
    QString selfId() { return state().devices().selfDevice()->id; }
    OtherDevice &phone() { return *m_phone; }
    OverlayLayer *overlays() { return m_run->app().navigator()->overlay(); }
    QWidget *topOverlay() { return overlays()->topOverlay(); }

    std::unique_ptr<ShellRun> m_run;
    std::unique_ptr<OtherDevice> m_phone;
};

} // namespace veyra::test
