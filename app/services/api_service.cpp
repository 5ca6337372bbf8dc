/*
 * Sends REST calls through Qt's network access manager and turns each answer into an ApiResponse
 * or throws an ApiException. get, post, put, patch and del build a Call. call sends it once, or
 * wraps it in _authenticatedRequest, which on a 401 refreshes the token and repeats the call once.
 * sendOnce assembles headers, JSON body and URL. exchange runs the reply under a time limit and a
 * byte limit, taking the body as it arrives. responseOf applies the answer rule and the entry
 * bound, converting a 200 body to UTF-8 before counting entries or parsing. After dispose, every
 * later send fails as a transport error.
 */
#include "services/api_service.h"

#include "config.h"
#include "models/message_page.h"
#include "services/network_access.h"
#include "services/request_time_limit.h"
#include "utils/form_encoding.h"
#include "utils/json_list.h"
#include "utils/log_categories.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>

#include <memory>

namespace veyra {

namespace {

// Qt reports HTTP error statuses as reply errors too; only these families mean that no HTTP
// answer was obtained.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    // Below ContentAccessDenied lie Qt's network-layer and proxy errors. The content and server
    // families accompany an HTTP status, which is then read from the status code.
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

// Renders a "detail" value as readable text without JSON quoting. For example, ["too long", 3]
// becomes "[too long, 3]", and {"a": "b"} becomes "{a: b}".
QString plainForm(const Json &value)
{
    if (value.is_string())
        return json::toQString(value);
    if (value.is_array()) {
        QStringList items;
        for (const Json &item : value)
            items.append(plainForm(item));
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    if (value.is_object()) {
        QStringList pairs;
        for (const auto &[key, item] : value.items())
            pairs.append(QString::fromStdString(key) + QStringLiteral(": ") + plainForm(item));
        return QLatin1Char('{') + pairs.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    return QString::fromUtf8(json::dump(value)); // numbers, booleans, null
}

struct BodyType
{
    QByteArray mediaType; // lower case
    std::optional<QByteArray> charset; // as named
};

// For example, `Application/JSON; Charset="UTF-8"` gives media type "application/json" and charset
// "UTF-8". Parameters without "=" are skipped, only the first charset counts, and an absent header
// gives an empty media type.
BodyType bodyTypeOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    BodyType type { parts.value(0).trimmed().toLower(), std::nullopt };
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts.at(i).trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray charset = parameter.mid(equals + 1).trimmed();
        // Quotes are stripped only when both are present; a lone quote stays part of the name.
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
            charset = charset.mid(1, charset.size() - 2);
        type.charset = charset;
        break;
    }
    return type;
}

ApiException notReadable(const QString &whyNot)
{
    return ApiException(ApiException::Kind::BadAnswer,
        QStringLiteral("the server's answer is not readable: %1").arg(whyNot));
}

} // namespace

ApiService::ApiService(QObject *parent)
    : QObject(parent)
    , m_httpClient(networkAccess())
{ }

void ApiService::dispose()
{
    // Calls already sent go on; only sends after this point fail.
    m_disposed = true;
}

QString ApiService::pathSegment(const QString &id)
{
    // Any URL normalisation turns "." and ".." back into steps up the path, encoded or not.
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        throw ApiException(ApiException::Kind::BadRequest,
            QStringLiteral("the id \"%1\" cannot be part of a request path").arg(id));
    // Percent-encoding escapes "/", "?" and "#", so "a/b" becomes "a%2Fb" and stays one segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

ApiService::Headers ApiService::_headers() const
{
    // The JSON content type goes on every call, even one without a body. The bearer header is
    // added only while a token is held, and sendOnce removes it for calls that do not want it.
    Headers headers { { QByteArrayLiteral("Content-Type"),
        QByteArrayLiteral("application/json") } };
    if (m_accessToken)
        headers.append({ QByteArrayLiteral("Authorization"), "Bearer " + m_accessToken->toUtf8() });
    return headers;
}

QUrl ApiService::buildUrl(const QString &path, const Query &query)
{
    // The path is appended to the configured base as text; the query is form-encoded.
    QString text = AppConfig::apiBase() + path;
    if (!query.isEmpty())
        text += QLatin1Char('?') + formEncodeQuery(query);
    return QUrl(text);
}

QString ApiService::decodeBody(const QByteArray &bytes, const QByteArray &contentType)
{
    const BodyType type = bodyTypeOf(contentType);
    if (type.charset) {
        const QByteArray name = type.charset->toLower();
        // ASCII text is read as Latin-1, which decodes every ASCII byte to the same character.
        if (name == "us-ascii" || name == "ascii")
            return QString::fromLatin1(bytes);
        QStringDecoder decoder(type.charset->constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
        // an unknown character set reads as if none were named
    }
    // Without a usable charset, JSON is read as UTF-8 and any other type as Latin-1.
    return type.mediaType == "application/json" ? QString::fromUtf8(bytes)
                                                : QString::fromLatin1(bytes);
}

QByteArray ApiService::utf8Body(QByteArray bytes, const QByteArray &contentType)
{
    const BodyType type = bodyTypeOf(contentType);
    // A JSON type with no charset, or a charset Qt cannot decode, is read as UTF-8. A charset of
    // ASCII, or any other one Qt knows, is read with that decoder instead: "application/json;
    // charset=iso-8859-1" takes the long way.
    bool readsAsUtf8 = type.mediaType == "application/json";
    if (type.charset) {
        const QByteArray name = type.charset->toLower();
        if (name == "utf-8" || name == "utf8")
            readsAsUtf8 = true;
        else if (name == "us-ascii" || name == "ascii"
            || QStringDecoder(type.charset->constData()).isValid())
            readsAsUtf8 = false;
    }
    // Decoders differ on a byte-order mark and on broken sequences: those take the long way.
    if (readsAsUtf8 && !bytes.startsWith("\xEF\xBB\xBF") && bytes.isValidUtf8())
        return bytes;
    // Decodes as responseOf's error path does, then re-encodes, so the parser always sees UTF-8.
    return decodeBody(bytes, contentType).toUtf8();
}

ApiResponse ApiService::responseOf(int statusCode, QByteArray body, const QByteArray &contentType,
    AnswerRule rule, const EntryBound &entries)
{
    // StatusOnly never looks at the body.
    if (rule == AnswerRule::StatusOnly)
        return ApiResponse { statusCode, std::nullopt, std::nullopt };
    // A 2xx other than 200 also takes this branch, so it carries no data. An empty body gives an
    // empty error text, which errorOr treats as none.
    if (statusCode != 200) {
        if (rule == AnswerRule::NoErrorText)
            return ApiResponse { statusCode, std::nullopt, std::nullopt };
        return ApiResponse { statusCode, std::nullopt,
            _extractError(decodeBody(body, contentType)) };
    }
    // Entries are counted in the text the parser reads, so no form of the bytes (another
    // character set, a byte-order mark) passes the bound.
    QByteArray text = utf8Body(std::move(body), contentType);
    // With keepFirst, a longer list is cut down in the text and the call succeeds. Otherwise a
    // list over the bound fails with BadAnswer. Without maxEntries, neither check runs.
    if (entries.maxEntries && entries.keepFirst) {
        if (json::keepFirstEntries(text, *entries.maxEntries, entries.listMember))
            qCInfo(lcNet, "kept the first %lld entries of a longer list",
                static_cast<long long>(*entries.maxEntries));
    } else if (entries.maxEntries
        && json::listLongerThan(text, *entries.maxEntries, entries.listMember)) {
        throw ApiException(ApiException::Kind::BadAnswer,
            QStringLiteral("the server's answer lists more than %1 entries")
                .arg(*entries.maxEntries));
    }
    if (rule == AnswerRule::BodyText) {
        ApiResponse response { .statusCode = statusCode };
        // A body that is JSON null, with any surrounding whitespace, leaves body empty, as
        // ofOkBody does for data.
        if (QByteArrayView(text).trimmed() != "null")
            response.body = std::move(text);
        return response;
    }
    QString whyNot;
    std::optional<Json> data = json::parse(text, &whyNot);
    // A body that does not parse fails with the parser's own reason.
    if (!data)
        throw notReadable(whyNot);
    return ApiResponse::ofOkBody(std::move(*data));
}

QList<MessageModel> ApiService::historyPageOf(const QByteArray &body)
{
    std::optional<QList<MessageModel>> page = decodeMessagePage(body);
    if (page)
        return std::move(*page);
    // The body is parsed again only to obtain a reason for the exception.
    QString whyNot;
    (void)json::parse(body, &whyNot);
    throw notReadable(whyNot);
}

QString ApiService::_extractError(const QString &body, std::optional<int> statusCode)
{
    // A JSON object with a non-null "detail" yields that detail. Any other JSON, including an
    // object without one, yields the whole body.
    if (const std::optional<Json> decoded = json::parse(body.toUtf8())) {
        if (decoded->is_object()) {
            const auto detail = decoded->find("detail");
            if (detail != decoded->end() && !detail->is_null())
                return plainForm(*detail);
        }
        return body;
    }
    // The size and blocked messages apply only to bodies that are not JSON. The 413 one needs a
    // caller that passes the status; responseOf does not.
    if (statusCode == 413)
        return QStringLiteral("文件超过大小限制，请压缩后再试");
    if (body.contains(QLatin1String("<html")) || body.contains(QLatin1String("nginx")))
        return QStringLiteral("文件太大或网络被拦截，请压缩后再试");
    return body;
}

QCoro::Task<std::optional<QString>> ApiService::refreshAuthToken()
{
    // Only one refresh runs at a time. A call that hits a 401 during it gets none and so keeps its
    // 401 answer.
    if (m_refreshing || !m_tokenRefresher)
        co_return std::nullopt;
    m_refreshing = true;
    // The service may be destroyed while the refresher runs. The guard then returns none without
    // touching members, including on an exception.
    QPointer self(this);
    std::optional<QString> token;
    try {
        token = co_await m_tokenRefresher();
    } catch (...) {
        if (self)
            self->m_refreshing = false;
        throw;
    }
    if (!self)
        co_return std::nullopt;
    m_refreshing = false;
    // An empty token counts as a failed refresh and leaves the current token in place.
    if (!token || token->isEmpty())
        co_return std::nullopt;
    m_accessToken = token;
    co_return token;
}

QCoro::Task<ApiResponse> ApiService::_authenticatedRequest(RequestFunction request)
{
    QPointer self(this);
    ApiResponse first = co_await request();
    // Only a 401 leads to a refresh, and the call is repeated at most once, only when a new token
    // came back. Otherwise the first answer is returned.
    if (first.statusCode != 401 || !self)
        co_return first;
    const std::optional<QString> token = co_await refreshAuthToken();
    if (!token || !self)
        co_return first;
    // The repeat goes through sendOnce again, so it is sent with the new token.
    co_return co_await request();
}

QCoro::Task<ApiResponse> ApiService::call(Call call)
{
    if (!call.options.refreshOn401)
        return sendOnce(std::move(call));
    // The lambda holds its own copy of the call, and sendOnce(call) copies it for each send, so
    // the repeat sends the same call.
    return _authenticatedRequest([this, call = std::move(call)] { return sendOnce(call); });
}

QCoro::Task<ApiResponse> ApiService::sendOnce(Call call)
{
    if (m_disposed)
        return failed(
            ApiException(ApiException::Kind::Transport, QStringLiteral("HTTP client is closed")));
    Headers headers = _headers();
    if (!call.options.bearer)
        headers.removeIf([](const auto &header) { return header.first == "Authorization"; });
    headers.append(call.options.headers);
    std::optional<QByteArray> body;
    if (call.body)
        body = json::dump(*call.body);
    QUrl url = buildUrl(call.path, call.query);
    EntryBound entries { call.options.maxEntries, call.options.listMember.toByteArray(),
        call.options.keepFirstEntries };
    return exchange(m_httpClient, *m_clock, std::move(call.method), std::move(url),
        std::move(headers), std::move(body), call.options.answer, m_answerLimit,
        std::move(entries));
}

QCoro::Task<ApiResponse> ApiService::failed(ApiException error)
{
    // Throwing inside the coroutine stores the exception in the task. The co_return is what makes
    // this function a coroutine.
    throw error;
    co_return {};
}

QCoro::Task<ApiResponse> ApiService::exchange(QNetworkAccessManager &http, Clock &clock,
    QByteArray method, QUrl url, Headers headers, std::optional<QByteArray> requestBody,
    AnswerRule rule, qint64 answerLimit, EntryBound entries)
{
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // The bearer header goes with every redirect Qt follows: only the server's own origin may
    // receive it. A redirect elsewhere fails the call.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);

    QNetworkReply *started = nullptr;
    // Qt's get and deleteResource take no body, so a GET or DELETE with one, like PATCH, goes out
    // as a custom request.
    if (method == "GET" && !requestBody)
        started = http.get(request);
    else if (method == "DELETE" && !requestBody)
        started = http.deleteResource(request);
    else if (method == "POST")
        started = http.post(request, requestBody.value_or(QByteArray()));
    else if (method == "PUT")
        started = http.put(request, requestBody.value_or(QByteArray()));
    else
        started = http.sendCustomRequest(request, method, requestBody.value_or(QByteArray()));
    const OwnedReply reply(started);
    const RequestTimeLimit *timeLimit = RequestTimeLimit::watch(started, kCallTimeLimits, clock);

    // The body is taken as it arrives and the reply aborted once it passes the limit, whether the
    // server announced the length or not: an oversized answer is never held whole.
    const auto body = std::make_shared<QByteArray>();
    const auto tooLarge = std::make_shared<bool>(false);
    const qint64 limit = answerLimit;
    const auto refuse = [reply = reply.get(), tooLarge] {
        *tooLarge = true;
        // From the event loop: aborting inside the reply's own signal reports its end twice.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(),
        [reply = reply.get(), limit, tooLarge, refuse] {
            bool known = false;
            const qint64 length
                = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            // A length announced over the limit is refused before any body arrives. The flag check
            // keeps a second abort from being queued.
            if (known && length > limit && !*tooLarge)
                refuse();
        });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(),
        [reply = reply.get(), limit, body, tooLarge, refuse] {
            if (*tooLarge)
                return;
            // Asks for at most one byte past the limit. With a limit of 1000 and 990 bytes held,
            // at most 11 more are read, and reaching 1001 refuses.
            body->append(readArrived(*reply, limit + 1 - body->size()));
            if (body->size() > limit)
                refuse();
        });

    co_await reply.get();

    // Checked first, because the abort also leaves a reply error that would otherwise read as a
    // transport failure.
    if (*tooLarge) {
        body->clear();
        throw ApiException(ApiException::Kind::TooLarge,
            QStringLiteral("the server's answer is larger than %1 bytes").arg(limit));
    }
    if (const std::optional<QString> &ranOut = timeLimit->ranOut())
        throw ApiException(ApiException::Kind::Transport, *ranOut);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A missing status means no HTTP answer. HTTP error statuses pass on with their code.
    if (!status.isValid() || isTransportFailure(reply->error()))
        throw ApiException(ApiException::Kind::Transport, reply->errorString());
    const int statusCode = status.toInt();
    // Takes any bytes that readyRead had not yet taken.
    body->append(reply->readAll());
    co_return responseOf(statusCode, std::move(*body),
        reply->rawHeader(QByteArrayLiteral("Content-Type")), rule, entries);
}

// Only GET carries a query; the other verbs send their data as a JSON body.
QCoro::Task<ApiResponse> ApiService::get(QString path, Query query, CallOptions options)
{
    return call(
        Call { "GET", std::move(path), std::move(query), std::nullopt, std::move(options) });
}

QCoro::Task<ApiResponse> ApiService::post(
    QString path, std::optional<Json> body, CallOptions options)
{
    return call(Call { "POST", std::move(path), {}, std::move(body), std::move(options) });
}

QCoro::Task<ApiResponse> ApiService::put(
    QString path, std::optional<Json> body, CallOptions options)
{
    return call(Call { "PUT", std::move(path), {}, std::move(body), std::move(options) });
}

QCoro::Task<ApiResponse> ApiService::patch(
    QString path, std::optional<Json> body, CallOptions options)
{
    return call(Call { "PATCH", std::move(path), {}, std::move(body), std::move(options) });
}

QCoro::Task<ApiResponse> ApiService::del(
    QString path, std::optional<Json> body, CallOptions options)
{
    return call(Call { "DELETE", std::move(path), {}, std::move(body), std::move(options) });
}

} // namespace veyra
