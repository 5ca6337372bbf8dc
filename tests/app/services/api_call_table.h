#pragma once

#include "services/api_service.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"

#include <QStringList>
#include <QTest>

#include <functional>

namespace veyra::test {

// One endpoint call of a table row.
using ApiCall = std::function<QCoro::Task<ApiResponse>(ApiService &)>;
// A short text of what an answer says, read through the client's records where it has some.
using AnswerSummary = std::function<QString(const ApiResponse &)>;

// The error text, or "<none>".
inline QString errorOf(const ApiResponse &response)
{
    return response.error.value_or(QStringLiteral("<none>"));
}

// Signs the account in on the server with a device of this install id and gives the client the
// access token. Answers the device id the server gave.
inline QString signIn(ApiService &api, const SeedAccount &account, const QString &installId,
    const QString &deviceType = QStringLiteral("desktop"))
{
    const Json device { { "install_id", installId.toStdString() },
        { "device_type", deviceType.toStdString() }, { "device_name", "test-device" } };
    const ApiResponse response = await(api.login(
        QString::fromUtf8(account.loginId), QString::fromUtf8(account.password), true, device));
    if (response.statusCode != 200 || !response.data)
        throw std::runtime_error("sign-in failed");
    api.setAccessToken(json::toQString(response.data->at("access_token")));
    return json::toQString(response.data->at("device_id"));
}

// The columns of a table of calls: what the call sends and what its answer says.
inline void addCallColumns()
{
    QTest::addColumn<ApiCall>("call");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path"); // as sent, percent-encoding kept
    QTest::addColumn<QStringList>("query"); // "key=value", decoded, in order
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<AnswerSummary>("summary");
    QTest::addColumn<QString>("expected");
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
    QFETCH(AnswerSummary, summary);
    QFETCH(QString, expected);

    server.clearRequests();
    const ApiResponse response = await(call(api));

    QCOMPARE(server.requests().size(), 1);
    const devserver::DevRequest &request = server.requests().first();
    QCOMPARE(request.method, method);
    QCOMPARE(request.path, path);
    QStringList sentQuery;
    for (const auto &[key, value] : request.query)
        sentQuery.append(key + QLatin1Char('=') + value);
    QCOMPARE(sentQuery, query);
    QCOMPARE(request.body, body);
    QCOMPARE(request.header("Content-Type"), std::optional<QByteArray>("application/json"));
    QVERIFY(request.header("Authorization").value_or(QByteArray()).startsWith("Bearer "));

    QCOMPARE(response.statusCode, status);
    QCOMPARE(response.data.has_value(), status == 200);
    QCOMPARE(summary(response), expected);
}

} // namespace veyra::test

Q_DECLARE_METATYPE(veyra::test::ApiCall)
Q_DECLARE_METATYPE(veyra::test::AnswerSummary)
