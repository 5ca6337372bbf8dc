#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

namespace veyra::devserver {

using Json = nlohmann::ordered_json;
using QueryPairs = QList<QPair<QString, QString>>;
using HeaderPairs = QList<QPair<QByteArray, QByteArray>>;

// One HTTP request as the server received it. Also what the request log keeps.
struct DevRequest
{
    QByteArray method; // "GET", "POST", ...
    QString path; // as sent, percent-encoding kept
    QueryPairs query; // form-decoded, in the order sent
    HeaderPairs headers; // names as sent
    QByteArray body;
    // The address of the client that sent it.
    QHostAddress peer;
    // Filled by the router: the decoded path segments that matched "<arg>" in the route.
    QStringList args;

    // Header lookup ignores the case of the name; nullopt when absent.
    std::optional<QByteArray> header(const QByteArray &name) const;
    std::optional<QString> queryValue(const QString &key) const;
    bool hasHeader(const QByteArray &name) const { return header(name).has_value(); }
    // The body as a JSON object; nullopt when it is not one.
    std::optional<Json> jsonObject() const;
};

// One answer. Routes build it with json() or error(); test switches with raw bodies.
struct DevResponse
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    HeaderPairs headers; // beyond the content type and length
    // Without a length the body ends when the server closes the connection.
    bool announceLength = true;
    // Announced instead of the body's own length; the body goes out and nothing more while the
    // connection stays open: an answer that says it is larger than it is.
    std::optional<qint64> statedLength = std::nullopt;
    // Sends only this many bytes of the body, then closes the connection: an answer cut short.
    std::optional<qsizetype> cutAfter = std::nullopt;
    // Sends only this many bytes of the body, then nothing more while the connection stays open:
    // a transfer gone silent.
    std::optional<qsizetype> stallAfter = std::nullopt;
    // Sends the body one byte per interval: an answer that never falls silent, yet takes as many
    // intervals as it has bytes.
    std::optional<std::chrono::milliseconds> dripEvery = std::nullopt;

    static DevResponse json(const Json &value, int status = 200);
    // {"detail": text}, the server's error form.
    static DevResponse error(int status, const QString &detail);
};

// Splits a raw query ("a=1&b=x+y") into form-decoded pairs, in order.
QueryPairs decodeQuery(const QByteArray &rawQuery);

} // namespace veyra::devserver
