#pragma once

#include "services/api_exception.h"
#include "services/api_response.h"
#include "utils/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace veyra {

// How a REST call reads its answer.
enum class ApiAnswerRule
{
    Standard, // data for 200, error text from the body otherwise
    NoErrorText, // data for 200, never an error text
    StatusOnly, // only the status; the body is not read
};

// What sets one endpoint apart from the common case, e.g.
// post(path, body, { .refreshOn401 = false, .answer = ApiAnswerRule::StatusOnly }).
struct ApiCallOptions
{
    bool refreshOn401 = true; // one token refresh and one repeat on a 401
    ApiAnswerRule answer = ApiAnswerRule::Standard;
    bool bearer = true; // send "Authorization" while a token is set
    QList<QPair<QByteArray, QByteArray>> headers = {}; // after "Content-Type" and "Authorization"
};

// The one gateway to the server's REST interface: "https://" + host + "/veyra" + "/api/...".
// Holds the access token and the token refresher; offers one asynchronous method per endpoint,
// each answering an ApiResponse. HTTP error statuses come back in the response; a call that gets
// no HTTP answer, or a 200 answer that is not JSON, throws ApiException.
//
// Endpoint families are declared here and defined in api_service_<family>.cpp, all built on the
// protected helpers get/post/put/patch/del: they take the path (ids through pathSegment), the
// query pairs in order, the JSON body and the CallOptions of the endpoint. Endpoint methods are
// coroutines, so that a refused id (pathSegment) fails the task rather than the call itself.
// Two toolchain traps: g++ 12 destroys a brace-initialised temporary inside a co_await expression
// twice, so arguments go into named locals first; and QCoro 0.8 moves from an lvalue of another
// type given to co_return, so co_return a local or an explicit copy.
class ApiService : public QObject
{
    Q_OBJECT

public:
    // Answers a new access token, or nothing when the session cannot be renewed.
    using TokenRefresher = std::function<QCoro::Task<std::optional<QString>>()>;
    // Performs one HTTP exchange of one endpoint; built anew URL and headers on every run.
    using RequestFunction = std::function<QCoro::Task<ApiResponse>()>;

    // Uses the process's HTTP client (networkAccess()).
    explicit ApiService(QObject *parent = nullptr);

    // Read afresh for every request; the bearer header is sent only while a token is set.
    std::optional<QString> accessToken() const { return m_accessToken; }
    void setAccessToken(std::optional<QString> token) { m_accessToken = std::move(token); }
    // Installed once by the application state.
    void setTokenRefresher(TokenRefresher refresher) { m_tokenRefresher = std::move(refresher); }
    bool isRefreshing() const { return m_refreshing; }

    // One refresh at a time for the whole process: while one runs, another caller gets nothing at
    // once and does not wait. A new non-empty token is kept as the access token. A failure of the
    // refresher passes to the caller.
    QCoro::Task<std::optional<QString>> refreshAuthToken();
    // Runs the request; on a 401 refreshes once and, with a new token, runs it once more and
    // answers that second answer, whatever it is.
    QCoro::Task<ApiResponse> _authenticatedRequest(RequestFunction request);
    // The text for the user of an error body: its "detail" when it has one, else the body itself;
    // fixed texts for a size refusal (only when the status is given) and for proxy pages.
    static QString _extractError(const QString &body, std::optional<int> statusCode = std::nullopt);
    // Later calls throw ApiException; requests in flight finish.
    void dispose();

    // An id as one path segment: percent-encoded, so "a/b" or "../x" stays inside its segment.
    // Throws ApiException (BadRequest) for "", "." and "..", which no encoding keeps in place.
    static QString pathSegment(const QString &id);

    // Sign-in, registration and token refresh (api_service_auth.cpp). These send no bearer header
    // and are never refreshed: a 401 is final.
    QCoro::Task<ApiResponse> login(QString loginId, QString password, bool rememberMe, Json device);
    // Sends the running program's version (QCoreApplication::applicationVersion, trimmed) as
    // "X-Client-Version" and "client_version" when it is not empty.
    QCoro::Task<ApiResponse> registerAccount(QString loginId, QString nickname, QString password);
    QCoro::Task<ApiResponse> refreshToken(QString refreshToken);

protected:
    using Query = QList<QPair<QString, QString>>;
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    using AnswerRule = ApiAnswerRule;
    using CallOptions = ApiCallOptions;

    // Paths begin with "/api/"; ids in them go through pathSegment. Query pairs keep their order
    // and are form-encoded. A body is sent as compact UTF-8 JSON.
    QCoro::Task<ApiResponse> get(QString path, Query query = {}, CallOptions options = {});
    QCoro::Task<ApiResponse> post(
        QString path, std::optional<Json> body = std::nullopt, CallOptions options = {});
    QCoro::Task<ApiResponse> put(
        QString path, std::optional<Json> body = std::nullopt, CallOptions options = {});
    QCoro::Task<ApiResponse> patch(
        QString path, std::optional<Json> body = std::nullopt, CallOptions options = {});
    QCoro::Task<ApiResponse> del(
        QString path, std::optional<Json> body = std::nullopt, CallOptions options = {});

    struct Call
    {
        QByteArray method;
        QString path;
        Query query;
        std::optional<Json> body;
        CallOptions options;
    };
    // Runs the call, through _authenticatedRequest when its options allow a refresh.
    QCoro::Task<ApiResponse> call(Call call);
    // One exchange of the call, with the headers and the URL of this moment.
    QCoro::Task<ApiResponse> sendOnce(Call call);
    // Sends one request and reads its answer by the rule. Touches no ApiService, so it may
    // outlive the caller's object while it waits.
    static QCoro::Task<ApiResponse> exchange(QNetworkAccessManager &http, QByteArray method,
        QUrl url, Headers headers, std::optional<QByteArray> body, AnswerRule rule);

    // "Content-Type": "application/json", and the bearer header while a token is set.
    Headers _headers() const;
    // AppConfig::apiBase() + path + "?" + the form-encoded query (none when empty).
    static QUrl buildUrl(const QString &path, const Query &query);
    // The body as text in the answer's character set: UTF-8 for JSON without one, else Latin-1.
    static QString decodeBody(const QByteArray &bytes, const QByteArray &contentType);
    // The response of an answer by the rule. Throws ApiException (BadAnswer) for a 200 answer
    // that is not JSON, unless only the status is read.
    static ApiResponse responseOf(int statusCode, const QString &body, AnswerRule rule);

    // For calls that build their own requests (uploads).
    QNetworkAccessManager &httpClient() const { return m_httpClient; }
    bool isDisposed() const { return m_disposed; }
    // A task that fails with the error, for failures found before anything is sent.
    static QCoro::Task<ApiResponse> failed(ApiException error);

private:
    QNetworkAccessManager &m_httpClient;
    std::optional<QString> m_accessToken;
    TokenRefresher m_tokenRefresher;
    bool m_refreshing = false;
    bool m_disposed = false;
};

} // namespace veyra
