#pragma once

#include "services/api_service.h"
#include "services/network_access.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/fake_clock.h"
#include "support/settle.h"
#include "utils/json.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

namespace veyra::test {

// Seed accounts beyond the fixture's own.
inline constexpr SeedAccount kDave { "u1004", "dave", "dave-demo-pass" };
inline constexpr SeedAccount kErin { "u1005", "erin", "erin-demo-pass" };

// One endpoint call, run against a signed-in client.
using ApiCall = std::function<QCoro::Task<ApiResponse>(ApiService &)>;
// Checks what an answer says; its QCOMPARE and QVERIFY fail the running test row.
using AnswerCheck = std::function<void(const ApiResponse &)>;
// A short text of what an answer says, read through the client's records where it has some.
using AnswerSummary = std::function<QString(const ApiResponse &)>;

} // namespace veyra::test

// Declared before anything below uses them as test data.
Q_DECLARE_METATYPE(veyra::test::ApiCall)
Q_DECLARE_METATYPE(veyra::test::AnswerCheck)

namespace veyra::test {

// The error text, or "<none>".
inline QString errorOf(const ApiResponse &response)
{
    return response.error.value_or(QStringLiteral("<none>"));
}

// The answer's data as compact JSON, or its error text.
inline QString dumped(const ApiResponse &response)
{
    return response.data ? QString::fromUtf8(json::dump(*response.data)) : errorOf(response);
}

// Signs the account in on the server with a device of this install id and gives the client the
// access token. Answers the device id the server gave.
inline QString signIn(ApiService &api, const SeedAccount &account,
    const QString &installId = QStringLiteral("install-test"),
    const QString &deviceType = QStringLiteral("desktop"))
{
    const Json device { { "install_id", installId.toStdString() },
        { "device_type", deviceType.toStdString() }, { "device_name", "test-device" } };
    const ApiResponse response = await(api.login(
        QString::fromUtf8(account.loginId), QString::fromUtf8(account.password), true, device));
    if (response.statusCode != 200 || !response.data)
        throw std::runtime_error(std::string("sign-in failed: ") + account.loginId);
    api.setAccessToken(json::toQString(response.data->at("access_token")));
    return json::toQString(response.data->at("device_id"));
}

// The in-process server and a client signed in as one seed account; the sign-in is not among the
// recorded requests.
class SignedInApi
{
public:
    explicit SignedInApi(const SeedAccount &account = kAlice,
        const QString &installId = QStringLiteral("install-test"))
        : fixture(std::make_unique<DevServerFixture>())
        , api(std::make_unique<ApiService>())
    {
        signInAs(account, installId);
    }

    void signInAs(
        const SeedAccount &account, const QString &installId = QStringLiteral("install-test"))
    {
        signIn(*api, account, installId);
        server().clearRequests();
    }

    devserver::DevServer &server() { return fixture->server(); }
    ApiResponse run(const ApiCall &call) { return await(call(*api)); }

    std::unique_ptr<DevServerFixture> fixture;
    std::unique_ptr<ApiService> api;
};

// Whether a request of the process's HTTP client is under way: its time limit keeps a timer on
// the client's clock meanwhile, which is no wait of the client's own.
inline bool requestUnderWay()
{
    const QList<QNetworkReply *> replies = networkAccess().findChildren<QNetworkReply *>();
    return std::any_of(replies.cbegin(), replies.cend(),
        [](const QNetworkReply *reply) { return !reply->isFinished(); });
}

// For a request whose answer the server holds back: the request must still wait a second short
// of its silence limit and have ended two seconds later (silence counts in whole seconds, at most
// one more than the limit). Answers whether it did.
template<typename T>
bool endsAtSilence(const QCoro::Task<T> &request, FakeClock &clock, std::chrono::seconds limit)
{
    using namespace std::chrono_literals;
    // What moved on the way in has been heard before virtual time starts.
    if (!settle())
        return false;
    clock.advance(limit - 1s);
    if (!settle() || request.isReady())
        return false;
    clock.advance(2s);
    return waitUntil([&] { return request.isReady(); });
}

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

// The answer's data holds these values (see expectJson).
inline AnswerCheck jsonHas(const QStringList &expectations)
{
    return [expectations](const ApiResponse &response) {
        QVERIFY(response.data);
        expectJson(*response.data, expectations);
    };
}

// The summary of the answer reads `expected`.
inline AnswerCheck summaryIs(const AnswerSummary &summary, const QString &expected)
{
    return
        [summary, expected](const ApiResponse &response) { QCOMPARE(summary(response), expected); };
}

// The columns of a table of calls: what the call sends and what its answer says.
inline void addCallColumns()
{
    QTest::addColumn<ApiCall>("call");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path"); // as sent, percent-encoding kept
    QTest::addColumn<QStringList>("query"); // "key=value", decoded, in order
    QTest::addColumn<QByteArray>("body"); // the exact bytes
    QTest::addColumn<int>("status");
    QTest::addColumn<AnswerCheck>("answer");
}

// Runs the row's call and checks the one request it sent and the answer it got.
inline void checkCallRow(devserver::DevServer &server, ApiService &api)
{
    QFETCH(ApiCall, call);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QStringList, query);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(AnswerCheck, answer);

    server.clearRequests();
    const ApiResponse response = await(call(api));

    QCOMPARE(server.requests().size(), 1);
    const devserver::DevRequest &request = server.requests().first();
    QCOMPARE(request.method, method);
    QCOMPARE(request.path, path);
    QCOMPARE(queryTexts(request), query);
    QCOMPARE(request.body, body);
    QCOMPARE(request.header("Content-Type"), std::optional<QByteArray>("application/json"));
    QVERIFY(request.header("Authorization").value_or(QByteArray()).startsWith("Bearer "));

    QCOMPARE(response.statusCode, status);
    QCOMPARE(response.data.has_value(), status == 200);
    if (status == 200)
        QVERIFY(!response.error);
    answer(response);
}

} // namespace veyra::test
