#pragma once

#include "services/api_service.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"

#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>

namespace veyra::test {

// Seed accounts beyond the fixture's own.
inline constexpr SeedAccount kDave { "u1004", "dave", "dave-demo-pass" };
inline constexpr SeedAccount kErin { "u1005", "erin", "erin-demo-pass" };

// One endpoint call, run against a signed-in client.
using ApiCall = std::function<QCoro::Task<ApiResponse>(ApiService &)>;

// The in-process server and a client signed in as one seed account; the sign-in is not among the
// recorded requests.
class SignedInApi
{
public:
    explicit SignedInApi(const SeedAccount &account = kAlice)
        : fixture(std::make_unique<DevServerFixture>())
        , api(std::make_unique<ApiService>())
    {
        signInAs(account);
    }

    void signInAs(const SeedAccount &account)
    {
        const Json device { { "install_id", "install-test" }, { "device_type", "desktop" },
            { "device_name", "test-pc" }, { "platform", "windows" } };
        const ApiResponse response = await(api->login(
            QString::fromUtf8(account.loginId), QString::fromUtf8(account.password), true, device));
        if (response.statusCode != 200 || !response.data)
            qFatal("sign-in of %s failed", account.loginId);
        api->setAccessToken(json::toQString(response.data->at("access_token")));
        server().clearRequests();
    }

    devserver::DevServer &server() { return fixture->server(); }
    ApiResponse run(const ApiCall &call) { return await(call(*api)); }

    std::unique_ptr<DevServerFixture> fixture;
    std::unique_ptr<ApiService> api;
};

// The recorded query as "key=value" texts, in the order sent.
inline QStringList queryTexts(const devserver::DevRequest &request)
{
    QStringList texts;
    for (const auto &[key, value] : request.query)
        texts.append(key + QLatin1Char('=') + value);
    return texts;
}

// Each expectation is "<JSON pointer>=<compact JSON>", e.g. "/0/chat_id=\"p1\"" or "/#=3" for the
// size of the document (the root list or object).
inline void expectJson(const Json &data, const QStringList &expectations)
{
    for (const QString &expectation : expectations) {
        const qsizetype equals = expectation.indexOf(QLatin1Char('='));
        const QString pointer = expectation.left(equals);
        const QByteArray expected = expectation.mid(equals + 1).toUtf8();
        QByteArray actual;
        if (pointer == QLatin1String("/#")) {
            actual = QByteArray::number(qsizetype(data.size()));
        } else {
            const Json::json_pointer path(pointer.toStdString());
            actual = data.contains(path) ? json::dump(data.at(path)) : QByteArray("<absent>");
        }
        QVERIFY2(actual == expected,
            qPrintable(pointer + QStringLiteral(": ") + QString::fromUtf8(actual)
                + QStringLiteral(" != ") + QString::fromUtf8(expected)));
    }
}

} // namespace veyra::test

Q_DECLARE_METATYPE(veyra::test::ApiCall)
