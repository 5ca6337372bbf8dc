#include "devserver/chat_views.h"
#include "devserver/field_bounds.h"
#include "devserver/json_fields.h"
#include "devserver/partner_grants.h"
#include "devserver/store_bounds.h"
#include "models/conversation_model.h"
#include "models/operator_answer.h"
#include "services/api_service.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/fake_clock.h"
#include "support/settle.h"
#include "support/suite.h"
#include "utils/text_cut.h"

#include <QDir>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>

#include <algorithm>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <vector>

using namespace veyra;
using namespace veyra::devserver;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// How a row of a bounds table makes its value: a text of that many units, the list's one entry
// that many times, that entry a text of that many units, or a card of that many bytes.
enum class Shape
{
    Text,
    Entries,
    Entry,
    CardBytes
};

// How a bounds row's field is refused past its bound, and what else sets it apart.
struct Refusal
{
    // "参数过长：" and the field's name when none.
    QString detail {};
    QByteArray method = "POST";
    // The answer within the bound: an id of that length names nothing.
    int statusAtBound = 200;
};

// A merged card whose compact form takes exactly `bytes`, items of long texts filling it.
Json cardOfSize(qsizetype bytes)
{
    Json card { { "title", "群聊" }, { "items", Json::array() } };
    constexpr qsizetype kLongest = 4000;
    qsizetype size = qsizetype(card.dump().size());
    for (;;) {
        // {"content":"…"} takes 14 bytes besides its text, and a comma before all but the first.
        const qsizetype overhead = card["items"].empty() ? 14 : 15;
        const qsizetype text = std::min(bytes - size - overhead, kLongest);
        card["items"].push_back(Json { { "content", std::string(std::size_t(text), 'a') } });
        size += overhead + text;
        if (size == bytes)
            return card;
    }
}

// An account of the seed that is none of Alice's friends.
constexpr test::SeedAccount kErin { "u1005", "erin", "erin-demo-pass" };

// Groups of Bob's with Alice in them, each shaped by `shape` and given the message `last` as its
// last, oldest first; their ids in that order.
QStringList groupsWithAlice(
    DevServer &server, int count, const std::function<void(DevChat &)> &shape, DevMessage last)
{
    QStringList ids;
    for (int i = 0; i < count; ++i) {
        DevChat group;
        group.type = u"group"_s;
        group.createdAt = server.now();
        for (const char *id : { test::kBob.id, test::kAlice.id }) {
            DevMember member;
            member.userId = QString::fromUtf8(id);
            member.joinedAt = group.createdAt;
            group.members.push_back(member);
        }
        shape(group);
        ids << server.state().chats().addChat(std::move(group)).id;
        last.chatId = ids.last();
        server.state().chats().addMessage(last, server.now());
    }
    return ids;
}

struct Answer
{
    int status = 0;
    QByteArray body;
};

// One plain HTTPS exchange, outside the client code under test.
// Answers of many megabytes take a sanitizer build on a busy machine far longer than the usual
// wait.
constexpr std::chrono::milliseconds kLargeAnswerWait = 4 * test::kWaitLimit;

Answer exchange(QNetworkAccessManager &http, const QByteArray &method, const QString &url,
    const QByteArray &body = {}, const QByteArray &bearer = {},
    std::chrono::milliseconds wait = test::kWaitLimit)
{
    QNetworkRequest request { QUrl(url) };
    request.setRawHeader("Content-Type", "application/json");
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer);
    QNetworkReply *reply = http.sendCustomRequest(request, method, body);
    test::waitUntil([reply] { return reply->isFinished(); }, wait);
    Answer answer { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
        reply->readAll() };
    reply->deleteLater();
    return answer;
}

Json parsed(const QByteArray &bytes)
{
    return Json::parse(bytes.begin(), bytes.end(), nullptr, false);
}

// Keeps sending the byte, a bounded amount, for as long as the server keeps the line, and
// gathers what it answers. Whether the server closed the line.
bool sendUntilClosed(QSslSocket &socket, char filler, QByteArray &answer)
{
    const QByteArray block(64 * 1024, filler);
    qint64 sent = 0;
    const bool closed = test::waitUntil([&] {
        answer += socket.readAll();
        if (socket.state() == QAbstractSocket::UnconnectedState)
            return true;
        if (sent < 64 * 1024 * 1024 && socket.bytesToWrite() < 1024 * 1024) {
            socket.write(block);
            sent += block.size();
        }
        return false;
    });
    answer += socket.readAll();
    return closed;
}

} // namespace

// A store of alice's that refuses what passes its bound.
enum class Store
{
    OwnedGroups,
    Bots,
    Moments,
    Comments,
    Favorites,
    OpenReports,
    Devices,
};

Q_DECLARE_METATYPE(Shape)
Q_DECLARE_METATYPE(Store)

class TestDevServer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::DevServerFixture> m_fixture;
    QNetworkAccessManager m_http;
    // Outlives every fixture, for a server that keeps time on it.
    test::FakeClock m_clock { QDateTime::currentDateTime() };

    QString url(const QString &path) const
    {
        return QStringLiteral("https://") + m_fixture->host() + path;
    }

    static Json credentials(const test::SeedAccount &account)
    {
        return Json { { "login_id", account.loginId }, { "password", account.password } };
    }
    Answer logIn(const Json &credentials)
    {
        return exchange(m_http, "POST", url(QStringLiteral("/veyra/api/auth/login")),
            QByteArray::fromStdString(credentials.dump()));
    }
    // With an install id, the sign-in registers that device and its tokens are tied to it.
    QByteArray signIn(const test::SeedAccount &account, const char *installId = nullptr,
        QString *deviceId = nullptr)
    {
        Json credentials = TestDevServer::credentials(account);
        if (installId)
            credentials["device"] = Json { { "install_id", installId },
                { "device_type", "desktop" }, { "device_name", installId } };
        const Answer answer = logIn(credentials);
        const Json body = parsed(answer.body);
        if (deviceId)
            *deviceId = QString::fromStdString(body.value("device_id", std::string()));
        return QByteArray::fromStdString(body.value("access_token", std::string()));
    }

    Answer postDevices(const QString &path, const QByteArray &body, const QByteArray &token)
    {
        return exchange(
            m_http, "POST", url(QStringLiteral("/veyra/api/devices/") + path), body, token);
    }

    // One part of a form, a file's when it has a file name.
    static QByteArray formPart(
        const QByteArray &name, const QByteArray &bytes, const QByteArray &fileName = {})
    {
        QByteArray part = "--bound\r\nContent-Disposition: form-data; name=\"" + name + '"';
        if (!fileName.isEmpty())
            part += "; filename=\"" + fileName + '"';
        return part + "\r\n\r\n" + bytes + "\r\n";
    }
    // Posts the parts (formPart) as a form.
    Answer postForm(const QString &path, const QByteArray &parts, const QByteArray &token)
    {
        QNetworkRequest request { QUrl(url(path)) };
        request.setRawHeader("Authorization", "Bearer " + token);
        request.setRawHeader("Content-Type", "multipart/form-data; boundary=bound");
        QNetworkReply *reply = m_http.post(request, parts + "--bound--\r\n");
        test::waitUntil([reply] { return reply->isFinished(); }, kLargeAnswerWait);
        Answer answer { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            reply->readAll() };
        reply->deleteLater();
        return answer;
    }
    // A plain upload of the bytes as the file part, named `fileName`.
    Answer uploadFile(const QString &fileName, const QByteArray &bytes, const QByteArray &token)
    {
        return postForm(
            u"/veyra/api/upload/file"_s, formPart("file", bytes, fileName.toUtf8()), token);
    }
    // Opens a chunked upload of that many bytes in chunks of the least size.
    Answer initUpload(const QByteArray &token, const QString &fileName, qint64 size)
    {
        const Json body { { "file_name", fileName.toStdString() }, { "file_size", size },
            { "chunk_size", DevMediaStore::kMinChunkSize } };
        return exchange(m_http, "POST", url(u"/veyra/api/upload/file/init"_s),
            QByteArray::fromStdString(body.dump()), token);
    }
    int completeUpload(const QByteArray &token, const QString &id)
    {
        return exchange(m_http, "POST", url(u"/veyra/api/upload/file/complete"_s),
            QByteArray::fromStdString(Json { { "upload_id", id.toStdString() } }.dump()), token)
            .status;
    }

    Answer signUp(const std::string &loginId)
    {
        const Json body { { "login_id", loginId }, { "password", "newcomer-pass" },
            { "agree", true } };
        return exchange(m_http, "POST", url(u"/veyra/api/auth/register"_s),
            QByteArray::fromStdString(body.dump()));
    }
    Answer send(const QByteArray &token, const Json &to, const Json &content)
    {
        Json body = to;
        body.update(content);
        return exchange(m_http, "POST", url(u"/veyra/api/chat/send"_s),
            QByteArray::fromStdString(body.dump()), token);
    }
    // Sends ever smaller cards, then texts, until not even a text fits; the id of the last card.
    std::string sendUntilRefused(const QByteArray &token, const Json &to)
    {
        std::string lastCard;
        for (qsizetype size = kMaxCardBytes; size >= 1024; size /= 4) {
            const Json card { { "content_type", "merged" }, { "card_payload", cardOfSize(size) } };
            for (Answer sent = send(token, to, card); sent.status == 200;
                 sent = send(token, to, card))
                lastCard = parsed(sent.body).value("id", "");
        }
        const Json text { { "content_type", "text" }, { "content", "还在吗" } };
        for (int i = 0; i < 10 && send(token, to, text).status == 200; ++i) { }
        return lastCard;
    }

    static void row(const QByteArray &name, const QByteArray &method, const QByteArray &path,
        const QByteArray &body, const char *pointer, Shape shape, int length, int status,
        const QString &detail = {})
    {
        QTest::newRow(name.constData())
            << method << QString::fromUtf8(path) << body << QByteArray(pointer) << shape << length
            << status << detail;
    }
    // A field at its bound and one past it.
    static void bounded(const QByteArray &name, const QByteArray &path, const QByteArray &body,
        const char *pointer, Shape shape, int bound, const Refusal &refusal = {})
    {
        row(name + " at the bound", refusal.method, path, body, pointer, shape, bound,
            refusal.statusAtBound);
        row(name + " over it", refusal.method, path, body, pointer, shape, bound + 1, 422,
            refusal.detail);
    }

    QUrl pushUrl(const QString &userId, const QByteArray &token, const QString &extraQuery = {})
    {
        return QUrl(QStringLiteral("wss://") + m_fixture->host() + QStringLiteral("/veyra/ws/")
            + userId + QStringLiteral("?token=") + QString::fromLatin1(token)
            + QStringLiteral("&device_type=desktop") + extraQuery);
    }

    // Opens the push channel; answers the error text when the handshake is refused.
    QString openSocket(QWebSocket &socket, const QString &userId, const QByteArray &token,
        const QString &extraQuery = {})
    {
        QString error;
        const QMetaObject::Connection watch
            = QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                &socket, [&socket, &error] { error = socket.errorString(); });
        socket.open(pushUrl(userId, token, extraQuery));
        test::waitUntil(
            [&] { return socket.state() == QAbstractSocket::ConnectedState || !error.isEmpty(); });
        // The socket may report more errors after this returns, when the server drops the line.
        QObject::disconnect(watch);
        return error;
    }

    // A push line over a socket of the test's own that reads nothing after its opening handshake,
    // so what the server sends it is left waiting. Whether it opened.
    QByteArray pushHandshake(const QString &userId, const QByteArray &token, int version = 13)
    {
        return "GET /veyra/ws/" + userId.toUtf8() + "?token=" + token
            + "&device_type=desktop HTTP/1.1\r\nHost: 127.0.0.1:"
            + QByteArray::number(m_fixture->port())
            + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: "
            + QByteArray::number(version) + "\r\n\r\n";
    }
    bool openUnreadLine(QSslSocket &socket, const QString &userId, const QByteArray &token)
    {
        socket.connectToHostEncrypted(u"127.0.0.1"_s, m_fixture->port());
        socket.write(pushHandshake(userId, token));
        QByteArray answer;
        test::waitUntil([&] {
            answer += socket.readAll();
            return answer.contains("\r\n\r\n")
                || socket.state() == QAbstractSocket::UnconnectedState;
        });
        socket.setReadBufferSize(1);
        return answer.startsWith("HTTP/1.1 101");
    }

    // Plain connections to the server's port, open once the system has connected them all.
    std::vector<std::unique_ptr<QTcpSocket>> openConnections(qsizetype count)
    {
        std::vector<std::unique_ptr<QTcpSocket>> connections;
        for (qsizetype i = 0; i < count; ++i) {
            connections.push_back(std::make_unique<QTcpSocket>());
            connections.back()->connectToHost(QStringLiteral("127.0.0.1"), m_fixture->port());
        }
        const bool connected = test::waitUntil([&] {
            return std::all_of(connections.begin(), connections.end(), [](const auto &connection) {
                return connection->state() == QAbstractSocket::ConnectedState;
            });
        });
        return connected ? std::move(connections) : decltype(connections) {};
    }
    static qsizetype closedOf(const std::vector<std::unique_ptr<QTcpSocket>> &connections)
    {
        return std::count_if(connections.begin(), connections.end(), [](const auto &connection) {
            return connection->state() == QAbstractSocket::UnconnectedState;
        });
    }

    // A connection of the test's own, past its TLS handshake, from `from`: any address of the
    // loopback network (127.0.0.0/8) reaches the server's.
    bool openConnection(QSslSocket &socket, const QHostAddress &from = QHostAddress::LocalHost)
    {
        if (!socket.bind(from))
            return false;
        socket.connectToHostEncrypted(u"127.0.0.1"_s, m_fixture->port());
        return test::waitUntil([&] {
            const QSslSocket *server = serverSideOf(socket);
            return socket.isEncrypted() && server && server->isEncrypted();
        });
    }
    // The server's end of a connection of the test's.
    QSslSocket *serverSideOf(const QSslSocket &client) const
    {
        for (const QTcpServer *listener : m_fixture->server().servers()) {
            for (QSslSocket *connection :
                listener->findChildren<QSslSocket *>(Qt::FindDirectChildrenOnly)) {
                if (connection->peerPort() == client.localPort())
                    return connection;
            }
        }
        return nullptr;
    }
    // Sends the bytes and waits until the server has read some of them: the system may hold
    // them back a while, and a test that moves the server's clock on needs them there first.
    bool sendAndSee(QSslSocket &socket, const QByteArray &bytes)
    {
        QSslSocket *server = serverSideOf(socket);
        if (!server)
            return false;
        bool seen = false;
        const QMetaObject::Connection watch
            = connect(server, &QIODevice::readyRead, this, [&seen] { seen = true; });
        socket.write(bytes);
        const bool arrived = test::waitUntil([&] { return seen; });
        disconnect(watch);
        return arrived;
    }
    static QByteArray requestHead(const QByteArray &method, const QByteArray &path, qint64 length,
        const QByteArray &token = {}, const QByteArray &contentType = "application/json")
    {
        QByteArray head = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
            + contentType + "\r\nContent-Length: " + QByteArray::number(length) + "\r\n";
        if (!token.isEmpty())
            head += "Authorization: Bearer " + token + "\r\n";
        return head + "\r\n";
    }
    // Gathers what arrives on the connection; once an answer has come whole (its length
    // announced), answers it and leaves `bytes` with what follows it.
    static std::optional<Answer> takeAnswer(QSslSocket &socket, QByteArray &bytes)
    {
        bytes += socket.readAll();
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        const QByteArray head = bytes.left(end).toLower();
        const QByteArray field = "\r\ncontent-length: ";
        const qsizetype at = head.indexOf(field) + field.size();
        const qint64 length = head.mid(at, head.indexOf("\r\n", at) - at).toLongLong();
        if (bytes.size() < end + 4 + length)
            return std::nullopt;
        Answer answer { bytes.mid(9, 3).toInt(), bytes.mid(end + 4, length) };
        bytes.remove(0, end + 4 + length);
        return answer;
    }
    // The next answer on the connection; a status of 0 when it did not come whole.
    static Answer readAnswer(QSslSocket &socket)
    {
        QByteArray bytes;
        std::optional<Answer> answer;
        test::waitUntil([&] {
            if (!answer)
                answer = takeAnswer(socket, bytes);
            return answer || socket.state() == QAbstractSocket::UnconnectedState;
        });
        return answer.value_or(Answer {});
    }
    bool stillOpen(const QSslSocket &socket)
    {
        return test::settle() && socket.state() == QAbstractSocket::ConnectedState;
    }

    // What alice holds in the store, and one more entry of it added directly.
    qsizetype held(Store store)
    {
        DevState &state = m_fixture->server().state();
        const QString alice = QString::fromUtf8(test::kAlice.id);
        switch (store) {
        case Store::OwnedGroups: {
            const auto &chats = state.chats().chats();
            return std::count_if(chats.begin(), chats.end(), [&](const DevChat &chat) {
                return chat.isGroup() && chat.member(alice)
                    && chat.member(alice)->role == QLatin1String("owner");
            });
        }
        case Store::Bots:
            return state.bots().ownedBy(alice).size();
        case Store::Moments: {
            const QList<const DevMoment *> moments = state.moments().all();
            return std::count_if(moments.begin(), moments.end(),
                [&](const DevMoment *moment) { return moment->userId == alice; });
        }
        case Store::Comments: {
            const QList<DevMomentComment> &comments
                = state.moments().byId(u"mo_release"_s)->comments;
            return std::count_if(comments.begin(), comments.end(),
                [&](const DevMomentComment &comment) { return comment.userId == alice; });
        }
        case Store::Favorites:
            return state.favorites().of(alice).size();
        case Store::OpenReports: {
            const auto &reports = state.chats().reports();
            return std::count_if(reports.begin(), reports.end(), [&](const DevReport &report) {
                return report.reporterId == alice && !report.resolved;
            });
        }
        case Store::Devices:
            return state.devicesOf(alice).size();
        }
        return 0;
    }
    void addDirectly(Store store, int n)
    {
        DevServer &server = m_fixture->server();
        DevState &state = server.state();
        const QString alice = QString::fromUtf8(test::kAlice.id);
        const QString now = timeText(server.now());
        switch (store) {
        case Store::OwnedGroups: {
            DevChat group;
            group.type = u"group"_s;
            group.name = u"群%1"_s.arg(n);
            DevMember owner;
            owner.userId = alice;
            owner.role = u"owner"_s;
            group.members.push_back(owner);
            state.chats().addChat(std::move(group));
            break;
        }
        case Store::Bots:
            state.bots().create(alice, u"机器人"_s, now);
            break;
        case Store::Moments: {
            DevMoment moment;
            moment.userId = alice;
            moment.content = u"第%1条"_s.arg(n);
            moment.createdAt = now;
            state.moments().add(std::move(moment));
            break;
        }
        case Store::Comments:
            state.moments().addComment(
                *state.moments().byId(u"mo_release"_s), alice, u"好看"_s, now);
            break;
        case Store::Favorites:
            state.favorites().add(alice, u"gone-%1"_s.arg(n), now);
            break;
        case Store::OpenReports:
            state.chats().addReport(alice, u"m1001"_s, std::nullopt, server.now());
            break;
        case Store::Devices:
            state.registerDevice(alice, Json { { "install_id", "fill-" + std::to_string(n) } });
            break;
        }
    }

private Q_SLOTS:
    void init() { m_fixture = std::make_unique<test::DevServerFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void seedKeepsOnlyPasswordHashes()
    {
        DevState &state = m_fixture->server().state();
        for (const test::SeedAccount &account :
            { test::kAdmin, test::kAlice, test::kBob, test::kCarol })
            QVERIFY(state.userByLoginId(QString::fromUtf8(account.loginId)));
        DevUser *admin = state.userByLoginId(QStringLiteral("admin"));
        QVERIFY(admin);
        QCOMPARE(admin->role, QStringLiteral("superadmin"));
        QVERIFY(!admin->passwordHash.contains("veyra-admin-demo"));
        QVERIFY(state.checkPassword(*admin, QStringLiteral("veyra-admin-demo")));
        QVERIFY(!state.checkPassword(*admin, QStringLiteral("veyra-admin-demO")));
    }

    void malformedSeedsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("seed");
        QTest::newRow("not an object") << QByteArray("[]");
        QTest::newRow("users not a list") << QByteArray(R"({"users":{}})");
        QTest::newRow("user without login id") << QByteArray(R"({"users":[{"password":"p"}]})");
        QTest::newRow("user without password") << QByteArray(R"({"users":[{"login_id":"a"}]})");
        QTest::newRow("login id twice") << QByteArray(
            R"({"users":[{"login_id":"a","password":"p"},{"login_id":"a","password":"q"}]})");
        QTest::newRow("id twice") << QByteArray(
            R"({"users":[{"id":"u1","login_id":"a","password":"p"},)"
            R"({"id":"u1","login_id":"b","password":"q"}]})");
    }

    void malformedSeedsAreRefused()
    {
        QFETCH(QByteArray, seed);
        QVERIFY_THROWS_EXCEPTION(std::exception, DevState::fromSeed(parsed(seed)));
    }

    void bearerTokensAreChecked()
    {
        const QString me = url(QStringLiteral("/veyra/api/users/me"));
        const QByteArray token = signIn(test::kBob);
        QCOMPARE(exchange(m_http, "GET", me, {}, token).status, 200);

        const Answer missing = exchange(m_http, "GET", me);
        QCOMPARE(missing.status, 401);
        QVERIFY(parsed(missing.body).at("detail").is_string());
        QCOMPARE(exchange(m_http, "GET", me, {}, "made-up").status, 401);

        m_fixture->server().setAccessTokenLifetime(0s);
        const QByteArray shortLived = signIn(test::kBob);
        QCOMPARE(QString::fromStdString(
                     parsed(exchange(m_http, "GET", me, {}, shortLived).body).value("detail", "")),
            QStringLiteral("登录已过期"));
        m_fixture->server().expireAccessTokens();
        QCOMPARE(exchange(m_http, "GET", me, {}, token).status, 401);
    }

    // An answer far longer than what the server writes at once arrives whole, with its length
    // announced or ended by the close, and the line then serves the next request.
    void longAnswersArriveWhole_data()
    {
        QTest::addColumn<bool>("announceLength");
        QTest::addColumn<int>("size");
        QTest::newRow("with a length") << true << 1000 * 1000 + 7;
        QTest::newRow("ended by the close") << false << 300 * 1000;
    }

    void longAnswersArriveWhole()
    {
        QFETCH(bool, announceLength);
        QFETCH(int, size);
        QByteArray body(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            body[i] = char('a' + i % 26);
        const QString me = url(QStringLiteral("/veyra/api/users/me"));
        m_fixture->server().answerNext(
            1, 200, body, "text/plain", QStringLiteral("/veyra/api/users"), announceLength);
        const Answer answer = exchange(m_http, "GET", me);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body.size(), body.size());
        QVERIFY(answer.body == body);
        QCOMPARE(exchange(m_http, "GET", me).status, 401);
    }

    void switchesAnswerAndHoldTheNextRequests()
    {
        DevServer &server = m_fixture->server();
        const QString me = url(QStringLiteral("/veyra/api/users/me"));
        server.answerNext(2, 503, "down", "text/plain", QStringLiteral("/veyra/api/users"));
        QCOMPARE(exchange(m_http, "GET", url(QStringLiteral("/veyra/api/other"))).status, 404);
        QCOMPARE(exchange(m_http, "GET", me).body, QByteArray("down"));
        QCOMPARE(exchange(m_http, "GET", me).status, 503);
        QCOMPARE(exchange(m_http, "GET", me).status, 401);

        // The held answer waits for its release; the next request, after it, is answered first.
        server.holdNext(1, QStringLiteral("/veyra/api/users"));
        QNetworkReply *held = m_http.get(QNetworkRequest(QUrl(me)));
        QVERIFY(test::waitUntil([&] { return server.heldAnswers() == 1; }));
        QVERIFY(!server.idle());
        QCOMPARE(exchange(m_http, "GET", me).status, 401);
        QVERIFY(test::settle());
        QVERIFY(!held->isFinished());
        server.releaseHeld();
        QVERIFY(test::waitUntil([&] { return held->isFinished(); }));
        QCOMPARE(held->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
        held->deleteLater();
        QCOMPARE(server.heldAnswers(), 0);

        QCOMPARE(server.requests().size(), 6);
        QCOMPARE(server.requests().at(1).method, QByteArray("GET"));
        QCOMPARE(server.requests().at(1).path, QStringLiteral("/veyra/api/users/me"));
    }

    void pushChannelAcceptsOnlyTheTokensOwner()
    {
        DevServer &server = m_fixture->server();
        const QByteArray alice = signIn(test::kAlice);

        QWebSocket refused;
        const QString error = openSocket(refused, QString::fromUtf8(test::kBob.id), alice);
        QVERIFY2(error.contains(QLatin1String("401")), qPrintable(error));
        QWebSocket noToken;
        QVERIFY(openSocket(noToken, QString::fromUtf8(test::kAlice.id), {}).contains("401"));
        QVERIFY(server.sockets(QString::fromUtf8(test::kBob.id)).isEmpty());

        QWebSocket accepted;
        QStringList received;
        connect(&accepted, &QWebSocket::textMessageReceived, this,
            [&received](const QString &text) { received.append(text); });
        QCOMPARE(openSocket(accepted, QString::fromUtf8(test::kAlice.id), alice), QString());
        QVERIFY(test::waitUntil(
            [&] { return server.sockets(QString::fromUtf8(test::kAlice.id)).size() == 1; }));

        server.push(QString::fromUtf8(test::kAlice.id), Json { { "type", "friend_request" } });
        QVERIFY(test::waitUntil([&] { return !received.isEmpty(); }));
        QCOMPARE(received, QStringList { QStringLiteral(R"({"type":"friend_request"})") });
        QCOMPARE(server.pushedFrames(QString::fromUtf8(test::kAlice.id)).size(), 1);

        accepted.close();
        QVERIFY(test::waitUntil(
            [&] { return server.sockets(QString::fromUtf8(test::kAlice.id)).isEmpty(); }));
    }

    void literalSegmentsWinOverArguments()
    {
        DevServer &server = m_fixture->server();
        const auto answer = [](const char *route) {
            return [route](const DevRequest &request) {
                return DevResponse::json(Json { { "route", route },
                    { "arg", request.args.value(0, QStringLiteral("-")).toStdString() } });
            };
        };
        // The argument route comes first: registration order must not decide.
        server.route("GET", QStringLiteral("/veyra/probe/<arg>/x"), answer("arg"));
        server.route("GET", QStringLiteral("/veyra/probe/fixed/x"), answer("fixed"));
        server.route("POST", QStringLiteral("/veyra/probe/<arg>/y"), answer("arg"));

        const auto routeOf = [&](const QByteArray &method, const char *path) {
            const Answer answer = exchange(m_http, method, url(QString::fromLatin1(path)));
            return answer.status == 200 ? QString::fromUtf8(answer.body)
                                        : QString::number(answer.status);
        };
        QCOMPARE(routeOf("GET", "/veyra/probe/fixed/x"),
            QStringLiteral(R"({"route":"fixed","arg":"-"})"));
        QCOMPARE(routeOf("GET", "/veyra/probe/fix%65d/x"),
            QStringLiteral(R"({"route":"fixed","arg":"-"})"));
        QCOMPARE(routeOf("GET", "/veyra/probe/other/x"),
            QStringLiteral(R"({"route":"arg","arg":"other"})"));
        // A literal route of another method does not take the request from the argument route.
        QCOMPARE(routeOf("POST", "/veyra/probe/fixed/y"),
            QStringLiteral(R"({"route":"arg","arg":"fixed"})"));
        QCOMPARE(routeOf("POST", "/veyra/probe/fixed/x"), QStringLiteral("405"));
    }

    // Catch-all routes after every family: each family's literal paths still reach their own
    // handlers.
    void noFamilyPathIsShadowed()
    {
        DevServer &server = m_fixture->server();
        for (const QByteArray method : { "GET", "POST", "PUT", "PATCH", "DELETE" }) {
            QString pattern = QStringLiteral("/veyra/api");
            for (int depth = 1; depth <= 5; ++depth) {
                pattern += QStringLiteral("/<arg>");
                server.route(method, pattern, [](const DevRequest &) {
                    return DevResponse::json(Json { { "caught", true } });
                });
            }
        }
        const QByteArray alice = signIn(test::kAlice);
        const std::initializer_list<std::pair<const char *, const char *>> calls {
            { "GET", "/veyra/api/chat/favorites" },
            { "GET", "/veyra/api/chat/conversations" },
            { "GET", "/veyra/api/chat/group/g1/members" },
            { "DELETE", "/veyra/api/chat/favorite/m1" },
            { "POST", "/veyra/api/report" },
            { "GET", "/veyra/api/moments/feed" },
            { "GET", "/veyra/api/bot/list" },
            { "GET", "/veyra/api/devices/self" },
            { "GET", "/veyra/api/devices" },
            { "GET", "/veyra/api/friends/list" },
            { "GET", "/veyra/api/users/me" },
            { "GET", "/veyra/api/users/search/phone" },
            { "GET", "/veyra/api/users/message-center-state" },
            { "GET", "/veyra/api/admin/stats" },
            { "POST", "/veyra/api/sso/sign" },
        };
        for (const auto &[method, path] : calls) {
            const Answer answer
                = exchange(m_http, method, url(QString::fromLatin1(path)), "{}", alice);
            QVERIFY2(!answer.body.contains("caught"), path);
        }
        QVERIFY(exchange(m_http, "GET", url(QStringLiteral("/veyra/api/chat/nothing")), {}, alice)
                    .body.contains("caught"));
    }

    void clientFramesActForTheSocketsAccount()
    {
        DevServer &server = m_fixture->server();
        const QString aliceId = QString::fromUtf8(test::kAlice.id);
        const QString bobId = QString::fromUtf8(test::kBob.id);
        QWebSocket socket;
        QStringList received;
        connect(&socket, &QWebSocket::textMessageReceived, this,
            [&received](const QString &text) { received.append(text); });
        QCOMPARE(openSocket(socket, aliceId, signIn(test::kAlice)), QString());
        QVERIFY(test::waitUntil([&] { return server.sockets(aliceId).size() == 1; }));

        DevChat *chat = server.state().chats().chatById(QStringLiteral("p1"));
        const QDateTime bobsMark = chat->member(bobId)->readAt;
        QVERIFY(server.state().chats().unreadCount(*chat, aliceId) > 0);
        // The frame names bob; the socket is alice's, so alice's mark moves and bob hears of it.
        socket.sendTextMessage(
            QStringLiteral(R"({"type":"read","chat_id":"p1","user_id":"u1002"})"));
        QVERIFY(test::waitUntil([&] { return !server.pushedFrames(bobId).isEmpty(); }));
        const Json receipt = server.pushedFrames(bobId).last();
        QCOMPARE(QString::fromStdString(receipt.value("type", "")), QStringLiteral("read_receipt"));
        QCOMPARE(QString::fromStdString(receipt.value("user_id", "")), aliceId);
        QCOMPARE(server.state().chats().unreadCount(*chat, aliceId), 0);
        QCOMPARE(chat->member(bobId)->readAt, bobsMark);
        QVERIFY(server.pushedFrames(aliceId).isEmpty());

        // g3 is the operator's and bob's: alice's typing there is refused and reaches nobody.
        socket.sendTextMessage(QStringLiteral(R"({"type":"typing","chat_id":"g3"})"));
        QVERIFY(test::waitUntil([&] { return !received.isEmpty(); }));
        QCOMPARE(received,
            QStringList { QStringLiteral(R"({"type":"error","detail":"你不是该聊天的成员"})") });
        QCOMPARE(server.pushedFrames(bobId).size(), 1);
        QVERIFY(server.pushedFrames(QString::fromUtf8(test::kAdmin.id)).isEmpty());
    }

    void requestsAreRecordedOnlyWhileSwitchedOnAndBounded()
    {
        DevServer &server = m_fixture->server();
        server.recordRequests(false);
        signIn(test::kAlice);
        QVERIFY(server.requests().isEmpty());

        server.recordRequests(true);
        const int sent = int(DevServer::kRecordedRequests) + 5;
        QList<QNetworkReply *> replies;
        for (int i = 0; i < sent; ++i)
            replies.append(m_http.get(
                QNetworkRequest(QUrl(url(QStringLiteral("/veyra/api/none/%1").arg(i))))));
        QVERIFY(test::waitUntil(
            [&] {
                return std::all_of(replies.begin(), replies.end(),
                    [](QNetworkReply *reply) { return reply->isFinished(); });
            },
            60s));
        qDeleteAll(replies);
        QCOMPARE(server.requests().size(), DevServer::kRecordedRequests);
        // The newest are kept. Requests travel on several connections, so the last one sent is
        // among the last to arrive but not necessarily the very last.
        const QString newest = QStringLiteral("/veyra/api/none/%1").arg(sent - 1);
        const auto recorded = server.requests();
        QVERIFY(std::any_of(recorded.begin(), recorded.end(),
            [&](const auto &request) { return request.path == newest; }));
    }

    void oversizedRequestIsRefusedWith413()
    {
        DevServer &server = m_fixture->server();
        server.setBodyLimit(64 * 1024);
        const QString login = url(QStringLiteral("/veyra/api/auth/login"));
        const Answer refused = exchange(m_http, "POST", login, QByteArray(1024 * 1024, ' '));
        QCOMPARE(refused.status, 413);
        // The server goes on serving.
        QCOMPARE(exchange(m_http, "POST", login, "{}").status, 422);
    }

    // A client's frames are small: a longer one is not read, whatever it holds.
    void oversizedPushFrameClosesTheSocketWith1009_data()
    {
        QTest::addColumn<qsizetype>("bytes");
        QTest::addColumn<bool>("taken");
        QTest::newRow("at the limit") << PushChannel::kClientFrameLimit << true;
        QTest::newRow("one over it") << PushChannel::kClientFrameLimit + 1 << false;
        QTest::newRow("far over it") << qsizetype(2 * 1024 * 1024) << false;
    }
    void oversizedPushFrameClosesTheSocketWith1009()
    {
        QFETCH(qsizetype, bytes);
        QFETCH(bool, taken);
        QWebSocket socket;
        QStringList received;
        connect(&socket, &QWebSocket::textMessageReceived, this,
            [&received](const QString &text) { received.append(text); });
        QCOMPARE(openSocket(socket, QString::fromUtf8(test::kAlice.id), signIn(test::kAlice)),
            QString());
        const QString head = u"{\"type\":\"ping\",\"pad\":\""_s;
        const QString tail = u"\"}"_s;
        socket.sendTextMessage(
            head + QString(bytes - head.size() - tail.size(), QLatin1Char('x')) + tail);
        if (taken) {
            QVERIFY(test::waitUntil([&] { return !received.isEmpty(); }));
            QCOMPARE(received, QStringList { u"{\"type\":\"pong\"}"_s });
            QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
            return;
        }
        QVERIFY(
            test::waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
        QCOMPARE(socket.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    }

    // However many frames users send or are pushed, the server holds none of them unless a test
    // records them, and then only each user's latest.
    void aFloodOfFramesLeavesTheServerWhereItWas()
    {
        DevServer &server = m_fixture->server();
        PushChannel &channel = server.pushChannel();
        const QString aliceId = QString::fromUtf8(test::kAlice.id);
        QWebSocket socket;
        int pongs = 0;
        connect(&socket, &QWebSocket::textMessageReceived, this,
            [&pongs](const QString &text) { pongs += text == u"{\"type\":\"pong\"}"_s; });
        QCOMPARE(openSocket(socket, aliceId, signIn(test::kAlice)), QString());
        const int flood = int(PushChannel::kRecordedFrames) + 200;
        const auto sendPings = [&] {
            pongs = 0;
            for (int i = 0; i < flood; ++i)
                socket.sendTextMessage(u"{\"type\":\"ping\",\"n\":%1}"_s.arg(i));
            return test::waitUntil([&] { return pongs == flood; }, kLargeAnswerWait);
        };

        QVERIFY(sendPings());
        QVERIFY(channel.clientFrames(aliceId).isEmpty());
        channel.setRecordClientFrames(true);
        QVERIFY(sendPings());
        const QList<Json> kept = channel.clientFrames(aliceId);
        QCOMPARE(kept.size(), PushChannel::kRecordedFrames);
        QCOMPARE(kept.first().value("n", -1), flood - int(PushChannel::kRecordedFrames));
        QCOMPARE(kept.last().value("n", -1), flood - 1);
        channel.setRecordClientFrames(false);
        QVERIFY(channel.clientFrames(aliceId).isEmpty());

        for (int i = 0; i < flood; ++i)
            server.push(aliceId, Json { { "type", "typing" }, { "n", i } });
        QCOMPARE(server.pushedFrames(aliceId).size(), PushChannel::kRecordedFrames);
        QCOMPARE(server.pushedFrames(aliceId).last().value("n", -1), flood - 1);
        channel.setRecordPushed(false);
        server.push(aliceId, Json { { "type", "typing" } });
        QVERIFY(server.pushedFrames(aliceId).isEmpty());
    }

    // A push larger than the socket's usual frame size goes out as one frame, so no client sees
    // a text split inside a character.
    void eachPushGoesOutAsOneFrame()
    {
        DevServer &server = m_fixture->server();
        const QString aliceId = QString::fromUtf8(test::kAlice.id);
        QList<bool> frames; // whether each frame was its message's last
        QStringList messages;
        QWebSocket socket;
        socket.setMaxAllowedIncomingMessageSize(8 * 1024 * 1024);
        socket.setMaxAllowedIncomingFrameSize(8 * 1024 * 1024);
        connect(&socket, &QWebSocket::textFrameReceived, this,
            [&frames](const QString &, bool last) { frames.append(last); });
        connect(&socket, &QWebSocket::textMessageReceived, this,
            [&messages](const QString &text) { messages.append(text); });
        QCOMPARE(openSocket(socket, aliceId, signIn(test::kAlice)), QString());
        QVERIFY(test::waitUntil([&] { return server.sockets(aliceId).size() == 1; }));
        const Json frame { { "type", "new_message" },
            { "message",
                { { "content_type", "file" },
                    { "content", QString(200000, QChar(0x6587)).toStdString() } } } };
        server.push(aliceId, frame);
        QVERIFY(test::waitUntil([&] { return !messages.isEmpty(); }));
        QCOMPARE(frames, QList<bool> { true });
        QVERIFY(parsed(messages.first().toUtf8()) == frame);
    }

    // Every field a user writes, at its bound and one past it. Paths name the friendship of
    // Alice and Bob as {friend} and an open unlock request of Alice's computer as {request}.
    void sentTextsAreBoundedAsATextIs_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("pointer");
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail");

        const QByteArray send = "/chat/send";
        const auto sent = [](const char *type) {
            return QByteArray::fromStdString(Json { { "chat_id", "p1" }, { "content_type", type },
                { "content", "报告.pdf" },
                { "media_url",
                    "/veyra/media/a.bin" } }.dump());
        };
        const Refusal longMessage { .detail = u"消息过长"_s };
        bounded("text", send, sent("text"), "/content", Shape::Text, 5000, longMessage);
        bounded("file name", send, sent("file"), "/content", Shape::Text, 5000, longMessage);
        row("file name far over it", "POST", send, sent("file"), "/content", Shape::Text, 200000,
            422, longMessage.detail);
        bounded("caption of a picture", send, sent("image"), "/content", Shape::Text, 5000,
            longMessage);
        bounded("media address", send, sent("file"), "/media_url", Shape::Text, 5000, longMessage);
        bounded("thumbnail address", send, sent("video"), "/media_thumbnail_url", Shape::Text, 5000,
            longMessage);
        const QByteArray mention
            = R"({"chat_id":"p1","content_type":"text","content":"hi","mentioned_user_ids":["u1002"]})";
        bounded("mentions", send, mention, "/mentioned_user_ids", Shape::Entries, 5000);
        bounded("a mentioned id", send, mention, "/mentioned_user_ids", Shape::Entry, 128);
        const QByteArray card
            = R"({"chat_id":"p1","content_type":"merged","card_payload":)"
              R"({"title":"群聊","items":[{"sender_name":"成员","content":"第一条"}]}})";
        const Refusal longCard { .detail = u"参数过长：card_payload"_s };
        bounded("card title", send, card, "/card_payload/title", Shape::Text, 5000, longCard);
        bounded("text of a card's item", send, card, "/card_payload/items/0/content", Shape::Text,
            5000, longCard);
        bounded("card", send, card, "/card_payload", Shape::CardBytes, 256 * 1024);
        // What is kept of a long list is its first items; the rest is only counted.
        row("card of many items", "POST", send, card, "/card_payload/items", Shape::Entries, 20000,
            200);

        const QByteArray group = R"({"chat_id":"g1","announcement":"公告"})";
        bounded(
            "announcement", "/chat/update-group-info", group, "/announcement", Shape::Text, 2000);
        bounded("group description", "/chat/update-group-info", group, "/description", Shape::Text,
            5000);
        bounded("group avatar", "/chat/update-group-info", group, "/avatar_url", Shape::Text, 5000);
        const QByteArray member = R"({"chat_id":"g1","alias":"小林"})";
        bounded("alias in a group", "/chat/member-profile", member, "/alias", Shape::Text, 100);
        bounded("remark of a group", "/chat/member-profile", member, "/remark", Shape::Text, 100);
        const QByteArray newGroup = R"({"name":"新群","member_ids":["u1002"]})";
        bounded("members of a new group", "/chat/create-group", newGroup, "/member_ids",
            Shape::Entries, 5000);
        bounded("a member id", "/chat/create-group", newGroup, "/member_ids", Shape::Entry, 128,
            { .statusAtBound = 404 });
        bounded("report", "/report", R"({"message_id":"m1001","reason":"广告"})", "/reason",
            Shape::Text, 5000);

        const QByteArray note = R"({"remark":"陈同学","tags":["设计"]})";
        const Refusal put { .method = "PUT" };
        bounded("tags", "/friends/{friend}/note", note, "/tags", Shape::Entries, 100, put);
        bounded("a tag", "/friends/{friend}/note", note, "/tags", Shape::Entry, 100, put);
        bounded("friend group", "/friends/{friend}/group", R"({"group_name":"同事"})",
            "/group_name", Shape::Text, 100, put);

        const QByteArray post = R"({"visibility":"public","content":"春天","video_url":"/v.mp4",)"
                                R"("images":["/a.jpg"]})";
        bounded("moment", "/moments/create", post, "/content", Shape::Text, 2000);
        bounded("moment video", "/moments/create", post, "/video_url", Shape::Text, 5000);
        bounded("moment picture", "/moments/create", post, "/images", Shape::Entry, 5000);
        const QByteArray partial
            = R"({"visibility":"partial","content":"春天","visible_user_ids":["u1002"]})";
        bounded("moment's readers", "/moments/create", partial, "/visible_user_ids", Shape::Entries,
            10000);
        bounded("a moment's reader", "/moments/create", partial, "/visible_user_ids", Shape::Entry,
            128);

        const QByteArray newcomer
            = R"({"login_id":"newcomer","password":"newcomer-pass","nickname":"新人","agree":true})";
        const Refusal loginId { .detail = u"账号须为1到128个字符"_s };
        bounded("login id", "/auth/register", newcomer, "/login_id", Shape::Text, 128, loginId);
        bounded("nickname", "/auth/register", newcomer, "/nickname", Shape::Text, 100);
        bounded("password", "/auth/register", newcomer, "/password", Shape::Text, 128);
        bounded("new password", "/users/change-password",
            R"({"old_password":"alice-demo-pass","new_password":"another-pass"})", "/new_password",
            Shape::Text, 128);
        bounded("login id by an operator", "/admin/users", newcomer, "/login_id", Shape::Text, 128,
            loginId);
        bounded("nickname by an operator", "/admin/users", newcomer, "/nickname", Shape::Text, 100);
        bounded("password by an operator", "/admin/users", newcomer, "/password", Shape::Text, 128);

        const QByteArray signIn
            = R"({"login_id":"alice","password":"alice-demo-pass","device":)"
              R"({"install_id":"pc-9","device_type":"desktop","device_name":"办公室"}})";
        bounded("device name", "/auth/login", signIn, "/device/device_name", Shape::Text, 64);
        bounded("install id", "/auth/login", signIn, "/device/install_id", Shape::Text, 128);
        bounded("platform", "/auth/login", signIn, "/device/platform", Shape::Text, 100);
        bounded("app version", "/devices/register",
            R"({"install_id":"pc-9","device_type":"desktop","app_version":"1.0.0"})",
            "/app_version", Shape::Text, 100);
        bounded("lock reason", "/devices/d9001/lock", R"({"reason":"开会"})", "/reason",
            Shape::Text, 5000);
        bounded("refusal of an unlock", "/devices/unlock-requests/{request}/resolve",
            R"({"approve":false,"reason":"运营者拒绝"})", "/reason", Shape::Text, 5000);

        bounded("message-center mark", "/users/message-center-state",
            R"({"message_id":"m1","state":"read","active":true})", "/message_id", Shape::Text, 128);
        bounded("merged message-center mark", "/users/message-center-state/merge",
            R"({"states":[{"message_id":"m1","state":"read"}]})", "/states/0/message_id",
            Shape::Text, 128);
        const QByteArray allowlist = R"({"bot_id":"bot_daily","allowed_chat_ids":["p1"]})";
        bounded(
            "bot's chats", "/bot/allowlist", allowlist, "/allowed_chat_ids", Shape::Entries, 10000);
        bounded("a bot's chat", "/bot/allowlist", allowlist, "/allowed_chat_ids", Shape::Entry, 128,
            { .statusAtBound = 403 });
        const QByteArray media = R"({"media_urls":["/m/x.png"]})";
        bounded(
            "media to delete", "/admin/media/delete", media, "/media_urls", Shape::Entries, 1000);
        bounded(
            "a medium to delete", "/admin/media/delete", media, "/media_urls", Shape::Entry, 5000);
        bounded("upload's file name", "/upload/file/init",
            R"({"file_name":"报告.pdf","file_size":1000,"chunk_size":65536})", "/file_name",
            Shape::Text, 5000);
        bounded("partner product", "/sso/sign", R"({"prod":"kestrin"})", "/prod", Shape::Text, 100);

        // Routes whose field has a tighter bound of its own, each refused in its own words.
        const Refusal groupName { .detail = u"群名称最多30个字"_s };
        bounded("name of a new group", "/chat/create-group", newGroup, "/name", Shape::Text, 30,
            groupName);
        bounded("new name of a group", "/chat/update-group-info",
            R"({"chat_id":"g1","name":"新名"})", "/name", Shape::Text, 30, groupName);
        bounded("bot name", "/bot/create", R"({"name":"日报"})", "/name", Shape::Text, 32,
            { .detail = u"名称最多32个字符"_s });
        bounded("comment", "/moments/mo_spring/comment", R"({"content":"好看"})", "/content",
            Shape::Text, 500, { .detail = u"评论须为1到500个字符"_s });
        bounded("friend-request message", "/friends/request",
            R"({"target_user_id":"u1005","message":"你好"})", "/message", Shape::Text, 100,
            { .detail = u"验证消息最多100个字"_s });
        bounded("remark of a friend", "/friends/{friend}/note", note, "/remark", Shape::Text, 16,
            { .detail = u"备注最多16个字"_s, .method = "PUT" });
        bounded("device name of a rename", "/devices/d9002", R"({"device_name":"书房"})",
            "/device_name", Shape::Text, 64,
            { .detail = u"设备名称须为1到64个字符"_s, .method = "PATCH" });
        bounded("device name of a registration", "/devices/register",
            R"({"install_id":"pc-9","device_type":"desktop","device_name":"书房"})", "/device_name",
            Shape::Text, 64);
    }
    void sentTextsAreBoundedAsATextIs()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, pointer);
        QFETCH(Shape, shape);
        QFETCH(int, length);
        QFETCH(int, status);
        QFETCH(QString, detail);
        DevServer &server = m_fixture->server();
        const QByteArray token
            = path.startsWith(u"/admin/"_s) ? signIn(test::kAdmin) : signIn(test::kAlice, "pc-1");
        const QString aliceId = QString::fromUtf8(test::kAlice.id);
        path.replace(u"{friend}"_s,
            server.state().social().friendOf(aliceId, QString::fromUtf8(test::kBob.id))->id);
        if (path.contains(u"{request}"_s)) {
            QCOMPARE(postDevices(u"d9002/lock"_s, "{}", token).status, 200);
            path.replace(u"{request}"_s,
                server.state()
                    .unlockRequests()
                    .ask(aliceId, u"d9002"_s, std::nullopt, u"2025-03-03T08:00:00Z"_s)
                    .id);
        }
        Json request = parsed(body);
        const Json::json_pointer field(pointer.toStdString());
        const std::string text = QString(length, QChar(0x6587)).toStdString();
        switch (shape) {
        case Shape::Text:
            request[field] = text;
            break;
        case Shape::Entries:
            request[field] = Json(Json::array_t(std::size_t(length), request[field].at(0)));
            break;
        case Shape::Entry:
            request[field][0] = text;
            break;
        case Shape::CardBytes:
            request[field] = cardOfSize(length);
            QCOMPARE(qsizetype(request[field].dump().size()), qsizetype(length));
            break;
        }
        const Answer answer = exchange(m_http, method, url(u"/veyra/api"_s + path),
            QByteArray::fromStdString(request.dump()), token);
        QCOMPARE(answer.status, status);
        if (status == 422)
            QCOMPARE(QString::fromStdString(parsed(answer.body).value("detail", std::string())),
                detail.isEmpty() ? u"参数过长："_s + QString::fromStdString(field.back()) : detail);
    }

    // An event is kept by its id: one past an id's bound is counted as refused, like one without.
    void insightEventsAreBoundedAsIdsAre_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("rejected");
        QTest::newRow("id at the bound") << QByteArray("eventId") << 128 << 0;
        QTest::newRow("id over it") << QByteArray("eventId") << 129 << 1;
        QTest::newRow("signal at the bound") << QByteArray("signal") << 100 << 0;
        QTest::newRow("signal over it") << QByteArray("signal") << 101 << 1;
    }
    void insightEventsAreBoundedAsIdsAre()
    {
        QFETCH(QByteArray, key);
        QFETCH(int, length);
        QFETCH(int, rejected);
        Json event { { "eventId", "e1" }, { "signal", "repeat_ask" }, { "count", 1 } };
        event[key.toStdString()] = QString(length, QChar(0x6587)).toStdString();
        const Json body { { "protocol", "qlinsight/1" }, { "events", Json::array({ event }) } };
        const Answer answer = exchange(m_http, "POST", url(u"/veyra/api/insights"_s),
            QByteArray::fromStdString(body.dump()), signIn(test::kAlice));
        QCOMPARE(answer.status, 200);
        QCOMPARE(parsed(answer.body).value("rejected", -1), rejected);
    }

    // The intake remembers the latest ids to count a repeated event once: a flood of new ids
    // leaves it holding as many as before, the oldest making room.
    void aFloodOfInsightsLeavesTheServerWhereItWas()
    {
        ConsoleState &console = m_fixture->server().state().console();
        for (qsizetype i = console.insightIdsHeld(); i < kMaxInsightIds; ++i)
            console.takeInsight(u"old-%1"_s.arg(i));
        const QByteArray token = signIn(test::kAlice);
        const auto post = [&](int batch) {
            Json events = Json::array();
            for (int i = 0; i < 500; ++i)
                events.push_back(
                    Json { { "eventId", u"new-%1-%2"_s.arg(batch).arg(i).toStdString() },
                        { "signal", "repeat_ask" }, { "count", 1 } });
            const Json body { { "protocol", "qlinsight/1" }, { "events", events } };
            return parsed(exchange(m_http, "POST", url(u"/veyra/api/insights"_s),
                QByteArray::fromStdString(body.dump()), token)
                              .body);
        };
        for (int batch = 0; batch < 4; ++batch)
            QCOMPARE(post(batch).value("accepted", -1), 500);
        QCOMPARE(console.insightIdsHeld(), kMaxInsightIds);
        QCOMPARE(post(3).value("duplicated", -1), 500);
        QVERIFY(!console.takeInsight(u"old-%1"_s.arg(kMaxInsightIds - 1)));
        QVERIFY(console.takeInsight(u"old-0"_s));
    }

    // Sign-ups are bounded over time: past an hour's bound the next one is refused, saying so,
    // until the oldest of the hour leaves it.
    void signUpsAreBoundedOverTime()
    {
        m_fixture->server().setClock(m_clock);
        int n = 0;
        const auto newcomer = [&] { return signUp("newcomer-" + std::to_string(++n)); };
        for (int i = 0; i < kMaxSignUpsPerHour; ++i) {
            QCOMPARE(newcomer().status, 200);
            m_clock.advance(1min);
        }
        const Answer refused = newcomer();
        QCOMPARE(refused.status, 429);
        QCOMPARE(QString::fromStdString(parsed(refused.body).value("detail", "")),
            u"注册过于频繁，请稍后再试"_s);
        m_clock.advance(60min - kMaxSignUpsPerHour * 1min + 1s);
        QCOMPARE(newcomer().status, 200);
        QCOMPARE(newcomer().status, 429);
    }

    // Sign-ups are counted per address: one address past its bound is refused, while another
    // still signs up until it reaches its own.
    void signUpsAreBoundedPerAddress()
    {
        m_fixture->server().state().signUps().setMaxPerHour(2);
        const auto signUpFrom = [this](const QHostAddress &from, const std::string &loginId) {
            QSslSocket socket;
            if (!openConnection(socket, from))
                return Answer {};
            const Json body { { "login_id", loginId }, { "password", "newcomer-pass" },
                { "agree", true } };
            const QByteArray bytes = QByteArray::fromStdString(body.dump());
            socket.write(requestHead("POST", "/veyra/api/auth/register", bytes.size()) + bytes);
            return readAnswer(socket);
        };
        const QHostAddress near(QHostAddress::LocalHost);
        const QHostAddress far(u"127.0.0.2"_s);
        QCOMPARE(signUpFrom(near, "near-1").status, 200);
        QCOMPARE(signUpFrom(near, "near-2").status, 200);
        QCOMPARE(signUpFrom(near, "near-3").status, 429);
        QCOMPARE(signUpFrom(far, "far-1").status, 200);
        QCOMPARE(signUpFrom(far, "far-2").status, 200);
        const Answer refused = signUpFrom(far, "far-3");
        QCOMPARE(refused.status, 429);
        QCOMPARE(QString::fromStdString(parsed(refused.body).value("detail", "")),
            u"注册过于频繁，请稍后再试"_s);
        QCOMPARE(signUpFrom(near, "near-3").status, 429);
    }

    // What one user keeps stops at its bound: the next one is refused, saying why, and nothing
    // is dropped to make room.
    void aUsersStoresRefuseWhatPassesTheirBound_data()
    {
        QTest::addColumn<Store>("store");
        QTest::addColumn<qsizetype>("bound");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body"); // "%1" is the attempt's number
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail");
        QTest::newRow("groups a user owns")
            << Store::OwnedGroups << kMaxOwnedGroups << QByteArray("/chat/create-group")
            << QByteArray(R"({"name":"新群%1"})") << 409
            << u"你创建的群聊已达%1个，请先解散不用的群聊"_s.arg(kMaxOwnedGroups);
        QTest::newRow("bots of an owner")
            << Store::Bots << kMaxBotsPerOwner << QByteArray("/bot/create")
            << QByteArray(R"({"name":"日报%1"})") << 409
            << u"机器人已达%1个，请先删除不用的机器人"_s.arg(kMaxBotsPerOwner);
        QTest::newRow("moments of an author")
            << Store::Moments << kMaxMomentsPerAuthor << QByteArray("/moments/create")
            << QByteArray(R"({"visibility":"public","content":"第%1条"})") << 409
            << u"动态已达%1条，请先删除旧的动态"_s.arg(kMaxMomentsPerAuthor);
        QTest::newRow("comments of a commenter under a moment")
            << Store::Comments << kMaxCommentsPerCommenter
            << QByteArray("/moments/mo_release/comment") << QByteArray(R"({"content":"评论%1"})")
            << 409 << u"你在这条动态的评论已达%1条"_s.arg(kMaxCommentsPerCommenter);
        QTest::newRow("favorites of an account")
            << Store::Favorites << kMaxFavoritesPerAccount << QByteArray("/chat/favorite")
            << QByteArray(R"({"message_id":"m100%1"})") << 409
            << u"收藏已达%1条，请先取消不用的收藏"_s.arg(kMaxFavoritesPerAccount);
        QTest::newRow("open reports of a reporter")
            << Store::OpenReports << kMaxOpenReportsPerReporter << QByteArray("/report")
            << QByteArray(R"({"message_id":"m100%1","reason":"广告"})") << 429
            << u"待处理的举报已达%1条，请等运营处理后再举报"_s.arg(kMaxOpenReportsPerReporter);
        QTest::newRow("devices of an account")
            << Store::Devices << kMaxDevicesPerAccount << QByteArray("/devices/register")
            << QByteArray(R"({"install_id":"new-%1","device_type":"desktop"})") << 409
            << u"设备数量已达上限（%1台），请先在设备管理中退出不用的设备"_s.arg(
                   kMaxDevicesPerAccount);
    }
    void aUsersStoresRefuseWhatPassesTheirBound()
    {
        QFETCH(Store, store);
        QFETCH(qsizetype, bound);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, detail);
        const QByteArray token = signIn(test::kAlice, "pc-1");
        for (qsizetype n = held(store); n < bound - 1; ++n)
            addDirectly(store, int(n));
        const auto attempt = [&](int n) {
            return exchange(m_http, "POST", url(u"/veyra/api"_s + QString::fromLatin1(path)),
                QString::fromUtf8(body).arg(n).toUtf8(), token);
        };
        QCOMPARE(attempt(1).status, 200);
        QCOMPARE(held(store), bound);
        const Answer refused = attempt(2);
        QCOMPARE(refused.status, status);
        QCOMPARE(
            QString::fromStdString(parsed(refused.body).value("detail", std::string())), detail);
        QCOMPARE(held(store), bound);
    }

    // An account that filled its share of the messages is refused, saying so, and notices of its
    // acts are left out, while the others go on; its recall makes room. The store's own bound is a
    // last guard for everybody.
    void anAccountFillsOnlyItsShareOfTheMessages()
    {
        DevServer &server = m_fixture->server();
        ChatState &chats = server.state().chats();
        const QString bobId = QString::fromUtf8(test::kBob.id);
        const QByteArray bob = signIn(test::kBob);
        const QByteArray alice = signIn(test::kAlice);
        const auto send = [&](const QByteArray &token, const QByteArray &chatId) {
            return exchange(m_http, "POST", url(u"/veyra/api/chat/send"_s),
                R"({"chat_id":")" + chatId + R"(","content_type":"text","content":"春天来了"})",
                token);
        };
        const auto detailOf
            = [](const Answer &answer) { return parsed(answer.body).value("detail", ""); };
        const Answer first = send(bob, "p1");
        QCOMPARE(first.status, 200);

        // Bob fills the rest of his share with cards at their bound, then with texts like his
        // first.
        DevMessage card;
        card.chatId = u"p1"_s;
        card.senderId = bobId;
        card.contentType = u"card"_s;
        card.cardPayload = cardOfSize(kMaxCardBytes);
        DevMessage text = card;
        text.contentType = u"text"_s;
        text.content = u"春天来了"_s;
        text.cardPayload = Json();
        for (const DevMessage *filler : { &card, &text }) {
            while (chats.roomFor(*filler, false) == ChatState::Room::Store)
                chats.addMessage(*filler, server.now());
        }
        QVERIFY(chats.heldBytesOf(bobId) <= kMaxHeldMessageBytesPerAccount);
        const Answer refused = send(bob, "p1");
        QCOMPARE(refused.status, 507);
        QCOMPARE(detailOf(refused), "服务器存储空间已满，消息未发送");
        const QByteArray firstId = QByteArray::fromStdString(parsed(first.body).value("id", ""));
        QCOMPARE(exchange(m_http, "POST", url(u"/veyra/api/chat/forward"_s),
                     R"({"message_id":")" + firstId + R"(","to_chat_id":"g1"})", bob)
                     .status,
            507);
        QCOMPARE(send(alice, "p1").status, 200);
        QCOMPARE(send(signIn(test::kCarol), "p2").status, 200);

        const auto leave = [&](const QByteArray &token) {
            return exchange(
                m_http, "POST", url(u"/veyra/api/chat/leave-group"_s), R"({"chat_id":"g1"})", token)
                .status;
        };
        const std::size_t count = chats.messages().size();
        QCOMPARE(leave(bob), 200);
        QCOMPARE(chats.messages().size(), count);
        QCOMPARE(leave(signIn(test::kCarol)), 200);
        QCOMPARE(chats.messages().size(), count + 1);

        const auto cardHeld = std::find_if(chats.messages().cbegin(), chats.messages().cend(),
            [&](const DevMessage &message) { return message.cardPayload == card.cardPayload; });
        QCOMPARE(exchange(m_http, "POST", url(u"/veyra/api/chat/recall"_s),
                     R"({"message_id":")" + cardHeld->id.toUtf8() + R"("})", bob)
                     .status,
            200);
        QCOMPARE(send(bob, "p1").status, 200);

        chats.setMaxHeldBytes(chats.heldBytes());
        const Answer full = send(alice, "g1");
        QCOMPARE(full.status, 507);
        QCOMPARE(detailOf(full), "服务器存储空间已满，消息未发送");
    }

    // Once all accounts' messages fill the store, messages between friends still go, each
    // account's within its own slice of the reserve kept for them, and a recall makes room in it;
    // every other message is refused, saying so.
    void friendsStillWriteOnceTheStoreIsFull()
    {
        ChatState &chats = m_fixture->server().state().chats();
        const QByteArray alice = signIn(test::kAlice);
        const QByteArray carol = signIn(test::kCarol);
        const Json text { { "content_type", "text" }, { "content", "还在吗" } };
        const Json toCarol { { "chat_id", "p2" } };
        chats.setMaxHeldBytes(chats.heldBytes());

        const Answer toGroup = send(alice, Json { { "chat_id", "g1" } }, text);
        QCOMPARE(toGroup.status, 507);
        QCOMPARE(parsed(toGroup.body).value("detail", ""), "服务器存储空间已满，消息未发送");
        QCOMPARE(send(alice, Json { { "to_user_id", kErin.id } }, text).status, 507);
        QCOMPARE(send(alice, toCarol, text).status, 200);
        const std::string lastCard = sendUntilRefused(alice, toCarol);
        QVERIFY(!lastCard.empty());
        QCOMPARE(send(alice, toCarol, text).status, 507);
        QCOMPARE(send(carol, toCarol, text).status, 200);
        QCOMPARE(exchange(m_http, "POST", url(u"/veyra/api/chat/recall"_s),
                     QByteArray::fromStdString(Json { { "message_id", lastCard } }.dump()), alice)
                     .status,
            200);
        QCOMPARE(send(alice, toCarol, text).status, 200);
    }

    // Accounts made for it, as many as each bound takes, each go as far as its own bound lets it
    // to turn that bound against alice: her friend still adds her to a group, she still comments
    // under her own moment, uploads a picture and writes to her friend. A bound that held one
    // account at a time would give way here.
    void manyAccountsTurnNoBoundAgainstAUser()
    {
        DevServer &server = m_fixture->server();
        DevState &state = server.state();
        ChatState &chats = state.chats();
        const QString aliceId = QString::fromUtf8(test::kAlice.id);
        // One more than the commenters that fill the others' room under a moment.
        const int throwaways = int(kMaxCommentsPerMoment / kMaxCommentsPerCommenter) + 1;
        state.signUps().setMaxPerHour(throwaways);
        QStringList ids;
        for (int i = 0; i < throwaways; ++i) {
            const Answer made = signUp("throwaway-" + std::to_string(i));
            QCOMPARE(made.status, 200);
            ids << QString::fromStdString(parsed(made.body).value("id", ""));
        }
        const auto tokenOf = [&](int i) {
            const std::string login = "throwaway-" + std::to_string(i);
            return signIn(test::SeedAccount { "", login.c_str(), "newcomer-pass" });
        };
        const QByteArray alice = signIn(test::kAlice);
        const QByteArray carol = signIn(test::kCarol);

        // Groups: each owns as many as it may, with her in them, until others may put her in
        // no more.
        for (int i = 0; chats.groupsAddedByOthers(aliceId) < kMaxGroupsAddedByOthers - 1;
             i = (i + 1) % 2) {
            DevChat group;
            group.type = u"group"_s;
            group.name = u"拉群"_s;
            DevMember owner;
            owner.userId = ids.at(i);
            owner.role = u"owner"_s;
            DevMember added;
            added.userId = aliceId;
            added.addedBy = ids.at(i);
            group.members = { owner, added };
            chats.addChat(std::move(group));
        }
        const auto groupWithAlice = [&](const QByteArray &token) {
            return exchange(m_http, "POST", url(u"/veyra/api/chat/create-group"_s),
                R"({"name":"拉群","member_ids":["u1001"]})", token)
                .status;
        };
        QCOMPARE(groupWithAlice(tokenOf(2)), 200);
        QCOMPARE(groupWithAlice(tokenOf(3)), 409);
        QCOMPARE(groupWithAlice(carol), 200);

        // Comments: each writes all it may under her moment.
        MomentBook &moments = state.moments();
        DevMoment &spring = *moments.byId(u"mo_spring"_s);
        for (int i = 0; i + 1 < throwaways; ++i) {
            for (qsizetype n = 0; n < kMaxCommentsPerCommenter; ++n)
                moments.addComment(spring, ids.at(i), u"沙发"_s, timeText(server.now()));
        }
        const auto comment = [&](const QByteArray &token) {
            return exchange(m_http, "POST", url(u"/veyra/api/moments/mo_spring/comment"_s),
                R"({"content":"谢谢大家"})", token)
                .status;
        };
        QCOMPARE(comment(tokenOf(throwaways - 1)), 409);
        QCOMPARE(comment(alice), 200);

        // Uploads: each announces all its share takes and sends nothing.
        DevMediaStore &media = server.media();
        media.limits().held = 2 * kMaxStoredMediaBytesPerAccount;
        const qint64 part = kMaxStoredMediaBytesPerAccount / kMaxOpenUploadsPerAccount;
        for (int i = 0; i < 4; ++i) {
            const QByteArray token = tokenOf(i);
            for (int n = 0; n < kMaxOpenUploadsPerAccount; ++n)
                QCOMPARE(initUpload(token, u"part-%1.bin"_s.arg(n), part).status, 200);
        }
        QCOMPARE(postForm(u"/veyra/api/upload/image"_s,
                     formPart("file", QByteArray(10 * 1024, 'p'), "p.jpg"), alice)
                     .status,
            200);

        // Messages: once the store is full, pairs of them befriend each other and each fills
        // all it may of the reserve kept for friends.
        chats.setMaxHeldBytes(chats.heldBytes());
        chats.setFriendsReserveBytes(4 * kFriendsReserveBytesPerAccount + 64 * 1024);
        for (int i = 0; i < 4; ++i)
            state.social().befriend(ids.at(i), ids.at(i ^ 1), server.now(), std::nullopt);
        for (int i = 0; i < 4; ++i)
            sendUntilRefused(tokenOf(i), Json { { "to_user_id", ids.at(i ^ 1).toStdString() } });
        QCOMPARE(send(alice, Json { { "chat_id", "p2" } },
                     Json { { "content_type", "text" }, { "content", "还在吗" } })
                     .status,
            200);
    }

    // An account whose files and open uploads fill its share is refused, saying so, while the
    // others go on. Its own older open uploads make room for a new one, oldest first, but only
    // where that is enough. What an upload announced holds none of the store's room until its bytes
    // come; the store's own bound is a last guard for everybody.
    void anAccountFillsOnlyItsShareOfTheUploads()
    {
        DevMediaStore &media = m_fixture->server().media();
        const QString bobId = QString::fromUtf8(test::kBob.id);
        const QByteArray bob = signIn(test::kBob);
        const QByteArray alice = signIn(test::kAlice);
        // Announced and never sent, a few uploads take bob's whole share.
        const qint64 part = kMaxStoredMediaBytesPerAccount / kMaxOpenUploadsPerAccount;
        QStringList ids;
        for (int i = 0; i < kMaxOpenUploadsPerAccount; ++i) {
            const Answer opened = initUpload(bob, u"part-%1.bin"_s.arg(i), part);
            QCOMPARE(opened.status, 200);
            ids << QString::fromStdString(parsed(opened.body).value("upload_id", ""));
        }
        QCOMPARE(media.heldBytesOf(bobId), kMaxStoredMediaBytesPerAccount);
        const Answer refused = uploadFile(u"b.pdf"_s, "b", bob);
        QCOMPARE(refused.status, 507);
        QCOMPARE(parsed(refused.body).value("detail", ""), "服务器存储空间已满，文件未上传");
        media.limits().held = kMaxStoredMediaBytesPerAccount;
        QCOMPARE(uploadFile(u"a.pdf"_s, QByteArray(1000, 'a'), alice).status, 200);
        QCOMPARE(initUpload(alice, u"a.bin"_s, media.limits().file).status, 200);

        QCOMPARE(initUpload(bob, u"next.bin"_s, part).status, 200);
        QCOMPARE(completeUpload(bob, ids.first()), 404);
        for (const QString &id : ids.mid(1))
            QCOMPARE(completeUpload(bob, id), 409); // open, its chunks still to come

        media.limits().held = media.heldBytes();
        QCOMPARE(initUpload(bob, u"more.bin"_s, DevMediaStore::kMinChunkSize).status, 507);
        // Nor does the rest of an open one: it is refused on resuming, and its chunks with it.
        QCOMPARE(initUpload(bob, u"part-1.bin"_s, part).status, 507);
        const QByteArray chunk = formPart("upload_id", ids.at(1).toUtf8()) + formPart("index", "0")
            + formPart("file", QByteArray(DevMediaStore::kMinChunkSize, 'c'), "c.bin");
        QCOMPARE(postForm(u"/veyra/api/upload/file/chunk"_s, chunk, bob).status, 507);
        for (const QString &id : ids.mid(1))
            QCOMPARE(completeUpload(bob, id), 409);
        QCOMPARE(uploadFile(u"c.pdf"_s, "c", alice).status, 507);
    }

    // A file its uploader sent and recalled is no longer served once no message names it, and its
    // room goes back to the uploader's share; another's message naming it keeps it meanwhile, and
    // one naming it before its uploader sent it does not take it away.
    void aRecalledFileGoesOnceNoMessageNamesIt_data()
    {
        QTest::addColumn<QByteArray>("other"); // alice's message that names the file too
        QTest::addColumn<bool>("beforeSent");
        QTest::newRow("the sender's message alone") << QByteArray() << false;
        QTest::newRow("a forward of it") << QByteArray("forward") << false;
        QTest::newRow("a merged forward's item") << QByteArray("merged") << false;
        QTest::newRow("another's message before it was sent") << QByteArray("image") << true;
    }
    void aRecalledFileGoesOnceNoMessageNamesIt()
    {
        QFETCH(QByteArray, other);
        QFETCH(bool, beforeSent);
        DevMediaStore &media = m_fixture->server().media();
        const QByteArray bob = signIn(test::kBob);
        const QByteArray alice = signIn(test::kAlice);
        const QByteArray picture(20 * 1024, 'p');
        // Bob's share holds this one file: nothing more of his fits beside it.
        media.limits().heldPerAccount = picture.size();
        const Answer uploaded
            = postForm(u"/veyra/api/upload/image"_s, formPart("file", picture, "p.jpg"), bob);
        QCOMPARE(uploaded.status, 200);
        const std::string path = parsed(uploaded.body).value("media_url", "");
        const auto served = [&] {
            return exchange(
                       m_http, "GET", url(u"/veyra"_s + QString::fromStdString(path)), {}, alice)
                       .status
                == 200;
        };
        const auto avatar = [&] {
            return postForm(u"/veyra/api/upload/avatar"_s, formPart("file", "a", "a.png"), bob)
                .status;
        };
        const auto post = [&](const char *route, const Json &body, const QByteArray &token) {
            const Answer answer
                = exchange(m_http, "POST", url(u"/veyra/api/chat/"_s + QLatin1String(route)),
                    QByteArray::fromStdString(body.dump()), token);
            return parsed(answer.body).value("id", "");
        };
        const auto recall = [&](const std::string &id, const QByteArray &token) {
            return exchange(m_http, "POST", url(u"/veyra/api/chat/recall"_s),
                       QByteArray::fromStdString(Json { { "message_id", id } }.dump()), token)
                       .status
                == 200;
        };
        std::string sentId;
        const auto nameIt = [&] {
            if (other == "forward")
                return post(
                    "forward", Json { { "message_id", sentId }, { "to_chat_id", "p2" } }, alice);
            if (other == "merged") {
                const Json item { { "content_type", "file" }, { "media_url", path } };
                return post("send",
                    Json { { "chat_id", "p2" }, { "content_type", "merged" },
                        { "card_payload",
                            Json {
                                { "title", "聊天记录" }, { "items", Json::array({ item }) } } } },
                    alice);
            }
            return post("send",
                Json { { "chat_id", "p1" }, { "content_type", "image" }, { "media_url", path } },
                alice);
        };

        std::string otherId;
        if (beforeSent) {
            otherId = nameIt();
            QVERIFY(recall(otherId, alice));
            QVERIFY(served());
        }
        sentId = post("send",
            Json { { "chat_id", "p1" }, { "content_type", "file" }, { "content", "p.jpg" },
                { "media_url", path } },
            bob);
        QVERIFY(!sentId.empty());
        const bool namedByAnother = !beforeSent && !other.isEmpty();
        if (namedByAnother) {
            otherId = nameIt();
            QVERIFY(!otherId.empty());
        }
        QCOMPARE(avatar(), 507);
        QVERIFY(recall(sentId, bob));
        QCOMPARE(served(), namedByAnother);
        if (namedByAnother)
            QVERIFY(recall(otherId, alice));
        QVERIFY(!served());
        QCOMPARE(media.heldBytesOf(QString::fromUtf8(test::kBob.id)), 0);
        QCOMPARE(avatar(), 200);
    }

    // An open upload that no new chunk reached for a while is forgotten with the room it held;
    // each new chunk starts the while again, but neither opening it again nor sending a chunk again
    // keeps it.
    void anOpenUploadExpires()
    {
        DevServer &server = m_fixture->server();
        server.setClock(m_clock);
        DevMediaStore &media = server.media();
        const QString bobId = QString::fromUtf8(test::kBob.id);
        const QByteArray bob = signIn(test::kBob);
        const qint64 size = 2 * DevMediaStore::kMinChunkSize;
        const Answer opened = initUpload(bob, u"slow.bin"_s, size);
        QCOMPARE(opened.status, 200);
        const QString id = QString::fromStdString(parsed(opened.body).value("upload_id", ""));
        QCOMPARE(media.heldBytesOf(bobId), size);
        const auto reopen = [&] {
            return QString::fromStdString(
                parsed(initUpload(bob, u"slow.bin"_s, size).body).value("upload_id", ""));
        };
        const QByteArray form = formPart("upload_id", id.toUtf8()) + formPart("index", "0")
            + formPart("file", QByteArray(DevMediaStore::kMinChunkSize, 'c'), "c.bin");
        const auto sendFirstChunk
            = [&] { return postForm(u"/veyra/api/upload/file/chunk"_s, form, bob).status; };

        m_clock.advance(kOpenUploadIdleLimit - 1s);
        QCOMPARE(reopen(), id);
        QCOMPARE(sendFirstChunk(), 200);
        m_clock.advance(kOpenUploadIdleLimit - 1s);
        QCOMPARE(reopen(), id);
        QCOMPARE(sendFirstChunk(), 200);
        QCOMPARE(media.heldBytesOf(bobId), size);
        QCOMPARE(media.heldBytes(), DevMediaStore::kMinChunkSize);

        m_clock.advance(2s);
        QCOMPARE(media.heldBytesOf(bobId), 0);
        QCOMPARE(media.heldBytes(), 0);
        QCOMPARE(completeUpload(bob, id), 404);
    }

    // One commenter fills only its own share of a moment: the others and the author go on. The
    // others' comments stop at the moment's own bound, a last guard, and the author still
    // comments, up to as many of its own.
    void aCommenterFillsOnlyItsShareOfAMoment()
    {
        DevServer &server = m_fixture->server();
        MomentBook &moments = server.state().moments();
        DevMoment &spring = *moments.byId(u"mo_spring"_s); // alice's
        const auto commentsOf = [&spring](const char *userId) {
            return std::count_if(spring.comments.cbegin(), spring.comments.cend(),
                [userId](const DevMomentComment &comment) {
                    return comment.userId == QLatin1String(userId);
                });
        };
        const QString now = timeText(server.now());
        const auto fill = [&](const char *userId, qsizetype count) {
            while (commentsOf(userId) < count)
                moments.addComment(spring, QString::fromUtf8(userId), u"好看"_s, now);
        };
        const auto comment = [&](const test::SeedAccount &account) {
            return exchange(m_http, "POST", url(u"/veyra/api/moments/mo_spring/comment"_s),
                R"({"content":"再来一张"})", signIn(account));
        };
        const QString full = u"这条动态的评论已达%1条"_s.arg(kMaxCommentsPerMoment);
        fill(test::kCarol.id, kMaxCommentsPerCommenter);
        const Answer refused = comment(test::kCarol);
        QCOMPARE(refused.status, 409);
        QCOMPARE(QString::fromStdString(parsed(refused.body).value("detail", "")),
            u"你在这条动态的评论已达%1条"_s.arg(kMaxCommentsPerCommenter));
        QCOMPARE(comment(test::kBob).status, 200);
        fill(test::kAlice.id, kMaxCommentsPerCommenter);
        QCOMPARE(comment(test::kAlice).status, 200);

        const qsizetype others = qsizetype(spring.comments.size()) - commentsOf(test::kAlice.id);
        fill("u1004", kMaxCommentsPerMoment - others + commentsOf("u1004"));
        const Answer othersFull = comment(test::kBob);
        QCOMPARE(othersFull.status, 409);
        QCOMPARE(QString::fromStdString(parsed(othersFull.body).value("detail", "")), full);
        QCOMPARE(comment(test::kAlice).status, 200);
        fill(test::kAlice.id, kMaxCommentsPerMoment);
        const Answer authorFull = comment(test::kAlice);
        QCOMPARE(authorFull.status, 409);
        QCOMPARE(QString::fromStdString(parsed(authorFull.body).value("detail", "")), full);
    }

    // Others put a user in groups up to a bound, the one adding refused with a word past it, and a
    // group left makes room; what the user joins alone is not held to it. The user's friends, and
    // those the user chose to be with in a group, still add the user; one who only joined a group
    // of the user's after the user does not.
    void othersPutAUserInBoundedGroups()
    {
        DevServer &server = m_fixture->server();
        DevState &state = server.state();
        ChatState &chats = state.chats();
        const QString aliceId = QString::fromUtf8(test::kAlice.id);
        // Accounts nobody knows put her in all but one of the groups others may.
        const QStringList strangers { state.addUser(u"stranger-1"_s, u"路人甲"_s, u"pass-1"_s).id,
            state.addUser(u"stranger-2"_s, u"路人乙"_s, u"pass-2"_s).id };
        while (chats.groupsAddedByOthers(aliceId) < kMaxGroupsAddedByOthers - 1) {
            const QString &owner = strangers.at(chats.groupsAddedByOthers(aliceId) % 2);
            DevChat group;
            group.type = u"group"_s;
            group.name = u"拉群"_s;
            group.createdAt = server.now();
            DevMember creator;
            creator.userId = owner;
            creator.role = u"owner"_s;
            DevMember added;
            added.userId = aliceId;
            added.addedBy = owner;
            group.members = { creator, added };
            chats.addChat(std::move(group));
        }
        const QByteArray erin = signIn(kErin); // in one of her groups, come after her
        const QByteArray carol = signIn(test::kCarol); // her friend
        const QByteArray alice = signIn(test::kAlice);
        const auto post = [&](const char *path, const Json &body, const QByteArray &token) {
            return exchange(m_http, "POST", url(u"/veyra/api/chat/"_s + QLatin1String(path)),
                QByteArray::fromStdString(body.dump()), token);
        };
        const auto groupOf = [&](const QByteArray &token) {
            return parsed(post("create-group", Json { { "name", "羽毛球" } }, token).body);
        };
        const auto add = [&](const Json &group, const QByteArray &token) {
            return post("add-member",
                Json { { "chat_id", group.value("chat_id", "") }, { "user_id", test::kAlice.id } },
                token);
        };
        const auto detailOf = [](const Answer &answer) {
            return QString::fromStdString(parsed(answer.body).value("detail", ""));
        };
        const Json withAlice { { "name", "读书会" }, { "member_ids", { test::kAlice.id } } };
        const Answer last = post("create-group", withAlice, erin);
        QCOMPARE(last.status, 200);
        QCOMPARE(chats.groupsAddedByOthers(aliceId), kMaxGroupsAddedByOthers);

        const QString word
            = u"林小雨 被邀请加入的群聊已达%1个，不能再邀请"_s.arg(kMaxGroupsAddedByOthers);
        const Answer created = post("create-group", withAlice, erin);
        QCOMPARE(created.status, 409);
        QCOMPARE(detailOf(created), word);
        const Json erinsGroup = groupOf(erin);
        const Answer added = add(erinsGroup, erin);
        QCOMPARE(added.status, 409);
        QCOMPARE(detailOf(added), word);
        QVERIFY(!chats.chatById(QString::fromStdString(erinsGroup.value("chat_id", "")))
                     ->member(aliceId));
        QCOMPARE(post("leave-group", Json { { "chat_id", parsed(last.body).value("chat_id", "") } },
                     alice)
                     .status,
            200);
        QCOMPARE(add(erinsGroup, erin).status, 200);

        QCOMPARE(post("create-group", withAlice, carol).status, 200);
        QCOMPARE(add(groupOf(carol), carol).status, 200);
        QCOMPARE(add(groupOf(erin), erin).status, 409);
        QCOMPARE(post("join-group", Json { { "group_no", "100003" } }, alice).status, 200);
        QCOMPARE(post("join-group", Json { { "group_no", "100001" } }, erin).status, 200);
        QCOMPARE(add(groupOf(erin), erin).status, 409);
        const Json joined = groupOf(erin);
        QCOMPARE(
            post("join-group", Json { { "group_no", joined.value("group_no", "") } }, alice).status,
            200);
        QCOMPARE(add(groupOf(erin), erin).status, 200);
    }

    // However many groups others put a user in, and however large they make their rows, the
    // user's own chats (created, joined, written in, pinned) stay in the list: others' rows take
    // only the room the user's own leave.
    void aUsersOwnChatsStayInTheList()
    {
        DevServer &server = m_fixture->server();
        DevState &state = server.state();
        const QStringList strangers { state.addUser(u"stranger-1"_s, u"路人甲"_s, u"pass-1"_s).id,
            state.addUser(u"stranger-2"_s, u"路人乙"_s, u"pass-2"_s).id,
            state.addUser(u"stranger-3"_s, u"路人丙"_s, u"pass-3"_s).id };
        const QString control(kMaxTextLength, QChar(0x01));
        DevMessage message;
        message.senderId = strangers.first();
        message.content = control;
        int made = 0;
        const QStringList groups = groupsWithAlice(
            server, int(kMaxGroupsAddedByOthers),
            [&](DevChat &group) {
                const QString &owner = strangers.at(made++ % strangers.size());
                group.name = QString(30, QChar(0x01));
                group.avatarUrl = control;
                group.members.front().userId = owner;
                group.members.back().addedBy = owner;
            },
            message);
        const QByteArray alice = signIn(test::kAlice);
        QCOMPARE(exchange(m_http, "POST", url(u"/veyra/api/chat/send"_s),
                     R"({"chat_id":")" + groups.first().toUtf8()
                         + R"(","content_type":"text","content":"你们是谁？"})",
                     alice)
                     .status,
            200);
        // Then every other group has news.
        for (const QString &id : groups.mid(1)) {
            message.chatId = id;
            state.chats().addMessage(message, server.now());
        }

        const Answer answer = exchange(
            m_http, "GET", url(u"/veyra/api/chat/conversations"_s), {}, alice, kLargeAnswerWait);
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.body.size() <= kMaxConversationListBytes);
        QSet<QString> listed;
        for (const Json &row : parsed(answer.body))
            listed.insert(QString::fromStdString(row.value("chat_id", "")));
        QVERIFY(listed.size() < groups.size());
        for (const QString &own : { u"g1"_s, u"g2"_s, u"p1"_s, u"p2"_s, u"bot1"_s, groups.first() })
            QVERIFY2(listed.contains(own), qPrintable(own));
        QVERIFY(listed.contains(groups.last()));
    }

    // A line whose client does not read is dropped once more than its bound waits for it, and
    // what waited goes with it; a burst that a reading client takes leaves its line open.
    void aPushLineThatDoesNotReadIsDropped()
    {
        DevServer &server = m_fixture->server();
        const QString aliceId = QString::fromUtf8(test::kAlice.id);
        QSslSocket unread;
        QVERIFY(openUnreadLine(unread, aliceId, signIn(test::kAlice)));
        QVERIFY(test::waitUntil([&] { return server.sockets(aliceId).size() == 1; }));
        const QPointer<QWebSocket> line = server.sockets(aliceId).first();
        const Json frame { { "type", "notice" }, { "text", std::string(64 * 1024, 'a') } };
        qint64 pushed = 0;
        const bool dropped = test::waitUntil(
            [&] {
                if (!line)
                    return true;
                if (pushed < 64 * PushChannel::kMaxUnsentBytes) {
                    server.push(aliceId, frame);
                    pushed += 64 * 1024;
                }
                return false;
            },
            kLargeAnswerWait);
        QVERIFY2(dropped, qPrintable(u"%1 bytes pushed"_s.arg(pushed)));
        QVERIFY(server.sockets(aliceId).isEmpty());

        const QString bobId = QString::fromUtf8(test::kBob.id);
        QWebSocket reading;
        int received = 0;
        connect(&reading, &QWebSocket::textMessageReceived, this, [&received] { ++received; });
        QCOMPARE(openSocket(reading, bobId, signIn(test::kBob)), QString());
        const int burst = int(4 * PushChannel::kMaxUnsentBytes / (64 * 1024));
        for (int i = 0; i < burst; ++i)
            server.push(bobId, frame);
        QVERIFY(test::waitUntil([&] { return received == burst; }, kLargeAnswerWait));
        server.push(bobId, frame);
        QVERIFY(test::waitUntil([&] { return received == burst + 1; }));
        QCOMPARE(server.sockets(bobId).size(), 1);
    }

    // An account holds a bounded number of push lines: one more is refused, the others' go on,
    // and a line closed makes room.
    void anAccountsPushLinesAreBounded()
    {
        DevServer &server = m_fixture->server();
        const QString aliceId = QString::fromUtf8(test::kAlice.id);
        const QByteArray alice = signIn(test::kAlice);
        std::vector<std::unique_ptr<QWebSocket>> lines;
        for (qsizetype i = 0; i < PushChannel::kMaxLinesPerAccount; ++i) {
            lines.push_back(std::make_unique<QWebSocket>());
            QCOMPARE(openSocket(*lines.back(), aliceId, alice), QString());
        }
        QVERIFY(test::waitUntil(
            [&] { return server.sockets(aliceId).size() == PushChannel::kMaxLinesPerAccount; }));
        QWebSocket refused;
        const QString error = openSocket(refused, aliceId, alice);
        QVERIFY2(error.contains(QLatin1String("429")), qPrintable(error));
        QCOMPARE(server.sockets(aliceId).size(), PushChannel::kMaxLinesPerAccount);

        QWebSocket bobs;
        QCOMPARE(openSocket(bobs, QString::fromUtf8(test::kBob.id), signIn(test::kBob)), QString());
        lines.front()->close();
        QVERIFY(test::waitUntil([&] {
            return server.sockets(aliceId).size() == PushChannel::kMaxLinesPerAccount - 1;
        }));
        QWebSocket again;
        QCOMPARE(openSocket(again, aliceId, alice), QString());
    }

    // Handshakes of one account that arrive together are counted as they are let through: every
    // one past the bound is refused with 429, none left unanswered.
    void handshakesPastAnAccountsBoundAreRefused()
    {
        const QString aliceId = QString::fromUtf8(test::kAlice.id);
        const QByteArray alice = signIn(test::kAlice);
        const qsizetype count = 2 * PushChannel::kMaxLinesPerAccount;
        std::vector<std::unique_ptr<QWebSocket>> lines;
        QStringList errors(count);
        for (qsizetype i = 0; i < count; ++i) {
            lines.push_back(std::make_unique<QWebSocket>());
            QWebSocket *line = lines.back().get();
            connect(line, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                [line, &error = errors[i]] { error += line->errorString() + u'\n'; });
            line->open(pushUrl(aliceId, alice));
        }
        QVERIFY(test::waitUntil([&] {
            for (qsizetype i = 0; i < count; ++i) {
                if (errors[i].isEmpty() && lines[i]->state() != QAbstractSocket::ConnectedState)
                    return false;
            }
            return true;
        }));
        QVERIFY(test::settle());
        qsizetype open = 0;
        for (qsizetype i = 0; i < count; ++i) {
            if (lines[i]->state() == QAbstractSocket::ConnectedState && errors[i].isEmpty())
                ++open;
            else
                QVERIFY2(errors[i].contains(u"429"_s), qPrintable(errors[i]));
        }
        QCOMPARE(open, PushChannel::kMaxLinesPerAccount);
        QCOMPARE(m_fixture->server().sockets(aliceId).size(), PushChannel::kMaxLinesPerAccount);
    }

    // A handshake let through that never opens a line, refused by the socket server for a version
    // it does not speak, holds none of its account's lines.
    void aHandshakeThatNeverOpensHoldsNoLine()
    {
        const QString aliceId = QString::fromUtf8(test::kAlice.id);
        const QByteArray alice = signIn(test::kAlice);
        std::vector<std::unique_ptr<QSslSocket>> refused;
        for (qsizetype i = 0; i < PushChannel::kMaxLinesPerAccount; ++i) {
            refused.push_back(std::make_unique<QSslSocket>());
            refused.back()->connectToHostEncrypted(u"127.0.0.1"_s, m_fixture->port());
            refused.back()->write(pushHandshake(aliceId, alice, 12));
        }
        QVERIFY(test::waitUntil([&] {
            return std::all_of(refused.begin(), refused.end(), [](const auto &connection) {
                return connection->state() == QAbstractSocket::UnconnectedState;
            });
        }));
        QWebSocket line;
        QCOMPARE(openSocket(line, aliceId, alice), QString());
    }

    // A line whose client answers no ping within an interval of it is closed, so a client that
    // vanished stops holding one of its account's lines; a line that answers stays.
    void aSilentPushLineIsClosed()
    {
        DevServer &server = m_fixture->server();
        server.setClock(m_clock);
        const QString aliceId = QString::fromUtf8(test::kAlice.id);
        const QString bobId = QString::fromUtf8(test::kBob.id);
        QSslSocket silent;
        QVERIFY(openUnreadLine(silent, aliceId, signIn(test::kAlice)));
        QWebSocket answering;
        QCOMPARE(openSocket(answering, bobId, signIn(test::kBob)), QString());
        QVERIFY(test::waitUntil([&] {
            return server.sockets(aliceId).size() == 1 && server.sockets(bobId).size() == 1;
        }));
        const QPointer<QWebSocket> silentLine = server.sockets(aliceId).first();
        int pongs = 0;
        connect(server.sockets(bobId).first(), &QWebSocket::pong, this, [&pongs] { ++pongs; });

        m_clock.advance(kPushPingInterval);
        QVERIFY(test::waitUntil([&] { return pongs == 1; }));
        QVERIFY(test::settle());
        QVERIFY(silentLine);
        m_clock.advance(kPushPingInterval);
        QVERIFY(test::waitUntil([&] { return server.sockets(aliceId).isEmpty(); }));
        QVERIFY(test::waitUntil([&] { return pongs == 2; }));
        QCOMPARE(server.sockets(bobId).size(), 1);
    }

    // A friend's remark holds as many characters as the user sees as the client's field, the
    // longest emoji included, within a bound in units that a single character may not pass.
    void aRemarkHoldsCharactersAsTheUserSeesThem_data()
    {
        QTest::addColumn<QString>("remark");
        QTest::addColumn<int>("status");
        // A kiss with two skin tones: ten code points, fifteen units.
        const QString kiss = u"👩🏻‍❤️‍💋‍👨🏼"_s;
        QTest::newRow("sixteen of the longest emoji") << kiss.repeated(kMaxRemarkCharacters) << 200;
        QTest::newRow("one more") << kiss.repeated(kMaxRemarkCharacters + 1) << 422;
        QTest::newRow("letters with a mark each")
            << u"e\u0301"_s.repeated(kMaxRemarkCharacters) << 200;
        QTest::newRow("one letter with marks past the units")
            << u"e"_s + QString(kMaxRemarkLength, QChar(0x0301)) << 422;
    }
    void aRemarkHoldsCharactersAsTheUserSeesThem()
    {
        QFETCH(QString, remark);
        QFETCH(int, status);
        DevServer &server = m_fixture->server();
        const QString aliceId = QString::fromUtf8(test::kAlice.id);
        DevFriend *side
            = server.state().social().friendOf(aliceId, QString::fromUtf8(test::kBob.id));
        const Answer answer
            = exchange(m_http, "PUT", url(u"/veyra/api/friends/"_s + side->id + u"/note"_s),
                QByteArray::fromStdString(Json { { "remark", remark.toStdString() } }.dump()),
                signIn(test::kAlice));
        QCOMPARE(answer.status, status);
        if (status == 200) {
            QCOMPARE(side->remark.value_or(QString()), remark);
        } else {
            QCOMPARE(QString::fromStdString(parsed(answer.body).value("detail", "")),
                u"备注最多%1个字"_s.arg(kMaxRemarkCharacters));
        }
    }

    // Sessions, marks and partner grants are bookkeeping: an account keeps its latest, and the
    // oldest stops counting.
    void bookkeepingKeepsTheLatest()
    {
        DevServer &server = m_fixture->server();
        DevState &state = server.state();
        const QString aliceId = QString::fromUtf8(test::kAlice.id);
        const QByteArray first = signIn(test::kAlice);
        IssuedTokens latest;
        for (qsizetype i = 0; i < kMaxSessionsPerAccount; ++i)
            latest = state.issueTokens(aliceId, server.now());
        const auto me = [&](const QByteArray &token) {
            return exchange(m_http, "GET", url(u"/veyra/api/users/me"_s), {}, token).status;
        };
        QCOMPARE(me(first), 401);
        QCOMPARE(me(latest.accessToken.toUtf8()), 200);
        QVERIFY(state.refresh(latest.refreshToken, server.now()));

        MessageCenterBook &center = state.messageCenter();
        for (qsizetype i = center.marksOf(aliceId).size(); i <= kMaxMarksPerAccount; ++i)
            center.set(aliceId, { u"bm-%1"_s.arg(i), u"read"_s }, true);
        const QList<MessageCenterBook::Mark> marks = center.marksOf(aliceId);
        QCOMPARE(marks.size(), kMaxMarksPerAccount);
        QCOMPARE(marks.last().first, u"bm-%1"_s.arg(kMaxMarksPerAccount));

        PartnerGrants partner;
        const Json oldest = partner.issue(aliceId, server.now());
        const QString oldestSession = partner.openSession(u"kestrin"_s, aliceId);
        Json newest;
        QString newestSession;
        for (qsizetype i = 0; i < kMaxPartnerGrantsPerAccount; ++i) {
            newest = partner.issue(aliceId, server.now());
            newestSession = partner.openSession(u"kestrin"_s, aliceId);
        }
        const auto token = [](const Json &grant, const char *key) {
            return QString::fromStdString(grant.at(key).get<std::string>());
        };
        QVERIFY(!partner.userOfAccessToken(token(oldest, "accessToken"), server.now()));
        QVERIFY(!partner.takeRefreshToken(token(oldest, "refreshToken")));
        QVERIFY(!partner.userOfSession(u"kestrin"_s, oldestSession));
        QCOMPARE(partner.userOfAccessToken(token(newest, "accessToken"), server.now()), aliceId);
        QCOMPARE(partner.takeRefreshToken(token(newest, "refreshToken")), aliceId);
        QCOMPARE(partner.userOfSession(u"kestrin"_s, newestSession), aliceId);
    }

    // A request answered is replaced by the next one between the same two, so repeating never
    // piles them up.
    void answeredRequestsMakeRoomForTheNext()
    {
        DevState &state = m_fixture->server().state();
        const QString aliceId = QString::fromUtf8(test::kAlice.id);
        const QDateTime now = m_fixture->server().now();
        SocialState &social = state.social();
        const QString rejected = social.addRequest(aliceId, u"u1005"_s, std::nullopt, now).id;
        social.requestById(rejected)->status = u"rejected"_s;
        const QString again = social.addRequest(aliceId, u"u1005"_s, u"再试一次"_s, now).id;
        QVERIFY(!social.requestById(rejected));
        QCOMPARE(social.requestById(again)->status, u"pending"_s);
        QVERIFY(social.requestById(u"fr1"_s)); // erin's to alice stays

        UnlockRequestBook &unlocks = state.unlockRequests();
        const QString resolved = unlocks.ask(aliceId, u"d9001"_s, std::nullopt, timeText(now)).id;
        unlocks.closeFor(u"d9001"_s);
        const QString open = unlocks.ask(aliceId, u"d9001"_s, std::nullopt, timeText(now)).id;
        QVERIFY(!unlocks.byId(resolved));
        QVERIFY(unlocks.byId(open));
    }

    // However large the cards, one catch-up stays within its bound; the next one, from the newest
    // message it had, brings the rest.
    void theCatchUpStopsBeforeItsBound()
    {
        DevServer &server = m_fixture->server();
        const int cards = int(kMaxCatchUpBytes / kMaxCardBytes) + 8;
        DevMessage message;
        message.chatId = u"p1"_s;
        message.senderId = QString::fromUtf8(test::kBob.id);
        message.contentType = u"merged"_s;
        message.cardPayload = cardOfSize(kMaxCardBytes);
        // Just before the first card: a catch-up takes what is newer than its mark.
        const QDateTime before
            = server.state().chats().addMessage(message, server.now()).createdAt.addMSecs(-1);
        for (int i = 1; i < cards; ++i)
            server.state().chats().addMessage(message, server.now());
        const QByteArray token = signIn(test::kAlice);
        const auto catchUp = [&](const QString &since) {
            return exchange(m_http, "GET",
                url(u"/veyra/api/chat/offline-messages?limit=200&since="_s + since), {}, token,
                kLargeAnswerWait);
        };
        const Answer first = catchUp(timeText(before));
        QCOMPARE(first.status, 200);
        QVERIFY(first.body.size() <= kMaxCatchUpBytes);
        const Json firstCards = parsed(first.body);
        QVERIFY(!firstCards.empty() && int(firstCards.size()) < cards);
        const Answer rest = catchUp(
            QString::fromStdString(firstCards.back().at("created_at").get<std::string>()));
        QCOMPARE(rest.status, 200);
        QCOMPARE(int(firstCards.size() + parsed(rest.body).size()), cards);
    }

    // Anyone can make groups with the user in them and post a message at every bound into each:
    // a row carries what a row shows of it (one line of its text, of a card the kind, title and
    // description on one line), so the list of them stays far within what the program takes,
    // and the program reads each row's preview from it.
    void aListOfGroupsWithMessagesAtTheBoundsStaysWithinTheProgramsBound()
    {
        DevServer &server = m_fixture->server();
        const QString control(kMaxTextLength, QChar(0x01));
        const std::string controlText = control.toStdString();
        // A card of the most bytes a card may take, four of its texts at a text's bound.
        Json card { { "kind", "notify" }, { "title", controlText }, { "desc", controlText },
            { "btn", controlText }, { "url", controlText }, { "items", Json::array() } };
        while (qsizetype(card.dump().size()) < kMaxCardBytes) {
            const qsizetype room = kMaxCardBytes - qsizetype(card.dump().size());
            card["items"].push_back(Json { { "content",
                std::string(std::size_t(std::clamp<qsizetype>(room - 15, 1, 4000)), 'a') } });
        }
        DevMessage message;
        message.senderId = QString::fromUtf8(test::kBob.id);
        message.contentType = u"card"_s;
        message.content = control;
        message.mediaUrl = control;
        message.mediaThumbnailUrl = control;
        message.replyTo = Json { { "content", controlText } };
        message.cardPayload = card;
        const QStringList groups = groupsWithAlice(
            server, 220, [](DevChat &group) { group.name = QString(30, QChar(0x01)); }, message);

        const Answer answer = exchange(m_http, "GET", url(u"/veyra/api/chat/conversations"_s), {},
            signIn(test::kAlice), kLargeAnswerWait);
        QCOMPARE(answer.status, 200);
        QVERIFY2(answer.body.size() < ApiService::kAnswerLimit,
            qPrintable(QString::number(answer.body.size())));
        const QString line = oneLine(control);
        QCOMPARE(line.size(), kOneLineLimit + 1);
        int listed = 0;
        for (const Json &row : parsed(answer.body)) {
            if (!groups.contains(QString::fromStdString(row.value("chat_id", ""))))
                continue;
            ++listed;
            const Json &last = row.at("last_message");
            QCOMPARE(QString::fromStdString(last.value("content", "")), line);
            const Json shownCard { { "kind", "notify" }, { "title", line.toStdString() },
                { "desc", line.toStdString() } };
            QCOMPARE(last.at("card_payload").dump(), shownCard.dump());
            for (const char *unshown : { "media_url", "media_thumbnail_url", "reply_to" })
                QVERIFY2(last.at(unshown).is_null(), unshown);
            const ConversationModel conversation = ConversationModel::fromJson(row);
            QCOMPARE(conversation.lastMessage->displayText(), line);
        }
        QCOMPARE(listed, int(groups.size()));
    }

    // However large the rows others make (a group's picture address at a text's bound), the list
    // stops before its bound, keeping the pinned rows and the newest.
    void theConversationListStopsBeforeItsBound()
    {
        DevServer &server = m_fixture->server();
        const QString control(kMaxTextLength, QChar(0x01));
        const qsizetype rowBytes = qsizetype(Json(control.toStdString()).dump().size());
        DevMessage message;
        message.senderId = QString::fromUtf8(test::kBob.id);
        message.content = u"hi"_s;
        const QStringList groups = groupsWithAlice(
            server, int(kMaxConversationListBytes / rowBytes) + 20,
            [&control](DevChat &group) {
                group.name = u"g"_s;
                group.avatarUrl = control;
            },
            message);
        // Alice pins the oldest.
        server.state()
            .chats()
            .chatById(groups.first())
            ->member(QString::fromUtf8(test::kAlice.id))
            ->isPinned
            = true;

        const Answer answer = exchange(m_http, "GET", url(u"/veyra/api/chat/conversations"_s), {},
            signIn(test::kAlice), kLargeAnswerWait);
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.body.size() <= kMaxConversationListBytes);
        QStringList listed;
        for (const Json &row : parsed(answer.body))
            listed << QString::fromStdString(row.value("chat_id", ""));
        QVERIFY(listed.size() < groups.size());
        QVERIFY(listed.contains(groups.first()));
        QVERIFY(listed.contains(groups.last()));
        QVERIFY(!listed.contains(groups.at(1)));
    }

    // A JSON body is taken whole before it is answered, so its bound is far below an upload's.
    void aJsonBodyHasABoundOfItsOwn()
    {
        const QByteArray token = signIn(test::kAlice);
        const qsizetype past = DevServer::kJsonBodyLimit + 1;
        QCOMPARE(exchange(m_http, "POST", url(u"/veyra/api/chat/send"_s), QByteArray(past, ' '),
                     token, kLargeAnswerWait)
                     .status,
            413);

        QCOMPARE(uploadFile(u"big.bin"_s, QByteArray(past, 'x'), token).status, 200);
    }

    // The name a plain upload answers with is sent as the file message's text.
    void anUploadsFileNameIsBoundedAsATextIs_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("status");
        QTest::newRow("at the bound") << 5000 << 200;
        QTest::newRow("over it") << 5001 << 422;
    }
    void anUploadsFileNameIsBoundedAsATextIs()
    {
        QFETCH(int, length);
        QFETCH(int, status);
        const QString name = QString(length - 4, QChar(0x6587)) + u".pdf"_s;
        QCOMPARE(uploadFile(name, "%PDF-1.4", signIn(test::kAlice)).status, status);
    }

    void pushSocketBelongsToItsTokensDevice()
    {
        DevServer &server = m_fixture->server();
        const QString aliceId = QString::fromUtf8(test::kAlice.id);
        QString desktop;
        QString phone;
        const QByteArray desktopToken = signIn(test::kAlice, "pc-1", &desktop);
        const QByteArray phoneToken = signIn(test::kAlice, "phone-1", &phone);
        QVERIFY(!desktop.isEmpty() && !phone.isEmpty() && desktop != phone);

        QWebSocket posing;
        const QString error
            = openSocket(posing, aliceId, desktopToken, QStringLiteral("&device_id=") + phone);
        QVERIFY2(error.contains(QLatin1String("403")), qPrintable(error));

        // Without an id the socket still is the desktop's: its frames reach it, and signing the
        // desktop out closes it.
        QWebSocket socket;
        QStringList received;
        connect(&socket, &QWebSocket::textMessageReceived, this,
            [&received](const QString &text) { received.append(text); });
        QCOMPARE(openSocket(socket, aliceId, desktopToken), QString());
        QVERIFY(test::waitUntil([&] { return server.sockets(aliceId).size() == 1; }));
        QVERIFY(server.pushChannel().isDeviceOnline(aliceId, desktop));
        server.push(aliceId, Json { { "type", "device_muted" } }, phone);
        server.push(aliceId, Json { { "type", "device_locked" } }, desktop);
        QVERIFY(test::waitUntil([&] { return !received.isEmpty(); }));
        QCOMPARE(received, QStringList { QStringLiteral(R"({"type":"device_locked"})") });

        QCOMPARE(
            exchange(m_http, "POST",
                url(QStringLiteral("/veyra/api/devices/%1/logout").arg(desktop)), {}, phoneToken)
                .status,
            200);
        QVERIFY(
            test::waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
        QCOMPARE(int(socket.closeCode()), 4402);
    }

    void lockedDeviceCannotFreeItself()
    {
        QString desktop;
        const QByteArray desktopToken = signIn(test::kAlice, "pc-1", &desktop);
        const QByteArray phoneToken = signIn(test::kAlice, "phone-1");
        QCOMPARE(postDevices(desktop + QStringLiteral("/lock"), "{}", phoneToken).status, 200);

        QCOMPARE(postDevices(desktop + QStringLiteral("/unlock"), {}, desktopToken).status, 403);
        const Answer asked
            = postDevices(desktop + QStringLiteral("/unlock-request"), "{}", desktopToken);
        QCOMPARE(asked.status, 200);
        const QString requestId = QString::fromStdString(parsed(asked.body).value("id", ""));
        const QString resolve = QStringLiteral("unlock-requests/%1/resolve").arg(requestId);
        QCOMPARE(postDevices(resolve, R"({"approve":true})", desktopToken).status, 403);
        QVERIFY(m_fixture->server().state().deviceById(desktop)->isLocked);

        QCOMPARE(postDevices(resolve, R"({"approve":true})", phoneToken).status, 200);
        QVERIFY(!m_fixture->server().state().deviceById(desktop)->isLocked);
        QCOMPARE(postDevices(desktop + QStringLiteral("/lock"), "{}", phoneToken).status, 200);
        QCOMPARE(postDevices(desktop + QStringLiteral("/unlock"), {}, phoneToken).status, 200);
    }

    // A locked device gets no chat content at all; the device that locked it still does, and so
    // does the locked one once it is freed.
    void lockedDeviceSeesNoChatContent()
    {
        QString desktop;
        const QByteArray desktopToken = signIn(test::kAlice, "pc-1", &desktop);
        const QByteArray phoneToken = signIn(test::kAlice, "phone-1");
        const QStringList contents { QStringLiteral("/veyra/api/chat/history?chat_id=p1"),
            QStringLiteral("/veyra/api/chat/offline-messages"),
            QStringLiteral("/veyra/api/chat/search?q=a"),
            QStringLiteral("/veyra/api/chat/export?chat_id=p1"),
            QStringLiteral("/veyra/media/none.jpg") };
        const auto statusOf = [this](const QString &path, const QByteArray &token) {
            return exchange(m_http, "GET", url(path), {}, token).status;
        };
        QCOMPARE(postDevices(desktop + QStringLiteral("/lock"), "{}", phoneToken).status, 200);
        for (const QString &path : contents) {
            QCOMPARE(statusOf(path, desktopToken), 403);
            QVERIFY2(statusOf(path, phoneToken) != 403, qPrintable(path));
        }
        QCOMPARE(postDevices(desktop + QStringLiteral("/unlock"), {}, phoneToken).status, 200);
        for (const QString &path : contents)
            QVERIFY2(statusOf(path, desktopToken) != 403, qPrintable(path));
    }

    // Only a device known before the lock frees a locked one: the locked device cannot bring in
    // another, and neither a sign-in without a device nor a device registered since may unlock.
    void lockedDeviceGainsNoOtherWayOut()
    {
        QString desktop;
        const QByteArray desktopToken = signIn(test::kAlice, "pc-1", &desktop);
        const QByteArray phoneToken = signIn(test::kAlice, "phone-1");
        QCOMPARE(postDevices(desktop + QStringLiteral("/lock"), "{}", phoneToken).status, 200);

        const QByteArray newInstall
            = R"({"install_id":"pc-2","device_type":"desktop","device_name":"pc-2"})";
        QCOMPARE(postDevices(QStringLiteral("register"), newInstall, desktopToken).status, 403);
        const QByteArray itself
            = R"({"install_id":"pc-1","device_type":"desktop","device_name":"pc-1"})";
        QCOMPARE(postDevices(QStringLiteral("register"), itself, desktopToken).status, 200);

        const QByteArray noDevice = signIn(test::kAlice);
        QCOMPARE(postDevices(desktop + QStringLiteral("/unlock"), {}, noDevice).status, 403);
        const QByteArray laterDevice = signIn(test::kAlice, "pc-3");
        QCOMPARE(postDevices(desktop + QStringLiteral("/unlock"), {}, laterDevice).status, 403);
        QVERIFY(m_fixture->server().state().deviceById(desktop)->isLocked);

        QCOMPARE(postDevices(desktop + QStringLiteral("/unlock"), {}, phoneToken).status, 200);
    }

    // A body past the limit is answered 413 and its connection closed: the rest is never handed
    // on. A client that keeps sending still reads the answer before the line ends.
    void oversizedBodyClosesTheConnection_data()
    {
        QTest::addColumn<QByteArray>("length");
        QTest::newRow("announced") << QByteArray("Content-Length: 2147483648");
        QTest::newRow("chunked") << QByteArray("Transfer-Encoding: chunked");
    }
    void oversizedBodyClosesTheConnection()
    {
        QFETCH(QByteArray, length);
        DevServer &server = m_fixture->server();
        server.setBodyLimit(64 * 1024);
        QSslSocket socket;
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_fixture->port());
        QVERIFY(test::waitUntil([&] { return socket.isEncrypted(); }));
        socket.write("POST /veyra/api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     "Content-Type: application/json\r\n"
            + length + "\r\n\r\n");
        QByteArray answer;
        QVERIFY2(sendUntilClosed(socket, ' ', answer), "the server kept the connection open");
        QVERIFY2(answer.startsWith("HTTP/1.1 413"), answer.constData());
        QVERIFY(server.idle());
    }

    // A head that never ends is refused with 431 once it passes the bound, and the server answers
    // others meanwhile; a head within the bound is read.
    void endlessHeadIsRefused()
    {
        QSslSocket socket;
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_fixture->port());
        QVERIFY(test::waitUntil([&] { return socket.isEncrypted(); }));
        socket.write("GET /veyra/api/users/me HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: ");
        socket.write(QByteArray(DevServer::kHeadLimit / 2, 'a'));
        QVERIFY(test::waitUntil([&] { return socket.bytesToWrite() == 0; }));

        // Another client, while that head is open, with a head close to the bound.
        QNetworkRequest near { QUrl(url(QStringLiteral("/veyra/api/users/me"))) };
        near.setRawHeader("X-Filler", QByteArray(DevServer::kHeadLimit - 1024, 'b'));
        QNetworkReply *reply = m_http.get(near);
        QVERIFY(test::waitUntil([reply] { return reply->isFinished(); }));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
        reply->deleteLater();

        QByteArray answer;
        QVERIFY2(sendUntilClosed(socket, 'a', answer), "the server kept the connection open");
        QVERIFY2(answer.startsWith("HTTP/1.1 431"), answer.constData());
        QVERIFY(m_fixture->server().idle());
    }

    // Connections that never finish a TLS handshake, more at once than may be in one, leave the
    // server taking new ones as soon as they are gone, whether their client or the server ended
    // them.
    void connectionsThatNeverHandshakeLeaveTheServerServing_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("closedByServer");
        QTest::newRow("closed without a byte") << QByteArray() << false;
        QTest::newRow("plain HTTP")
            << QByteArray("GET /veyra/api/users/me HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") << true;
        // The first bytes of a hello that announces 512.
        QTest::newRow("a hello left unfinished")
            << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) << false;
    }
    void connectionsThatNeverHandshakeLeaveTheServerServing()
    {
        QFETCH(QByteArray, sent);
        QFETCH(bool, closedByServer);
        const auto connections = openConnections(kMaxConnectionsInHandshake + 8);
        QVERIFY(!connections.empty());
        for (const auto &connection : connections)
            connection->write(sent);
        if (closedByServer) {
            QVERIFY(test::waitUntil(
                [&] { return closedOf(connections) == qsizetype(connections.size()); }));
        } else {
            QVERIFY(test::settle());
            for (const auto &connection : connections)
                connection->abort();
        }
        QCOMPARE(logIn(credentials(test::kAlice)).status, 200);
    }

    // Out of descriptors, the listening socket cannot accept and Qt stops accepting on it: once
    // the crowd is gone the server serves again.
    void runningOutOfDescriptorsIsSurvived()
    {
        DevServer &server = m_fixture->server();
        server.setClock(m_clock);
        QTcpServer *listener = server.servers().constFirst();
        QSignalSpy failedAccepts(listener, &QTcpServer::acceptError);
        rlimit original {};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &original), 0);
        rlimit lowered = original;
        lowered.rlim_cur
            = rlim_t(QDir(u"/proc/self/fd"_s).entryList(QDir::Files | QDir::System).size() + 40);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &lowered), 0);
        std::vector<std::unique_ptr<QTcpSocket>> crowd;
        // More clients than descriptors: the last ones cannot even be made, and the server's
        // side cannot accept.
        for (int i = 0; i < 60; ++i) {
            crowd.push_back(std::make_unique<QTcpSocket>());
            crowd.back()->connectToHost(QStringLiteral("127.0.0.1"), m_fixture->port());
        }
        const bool failed = test::waitUntil([&] { return !failedAccepts.isEmpty(); });
        crowd.clear();
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &original), 0);
        QVERIFY(failed);

        QVERIFY(test::settle());
        m_clock.advance(kAcceptRetry);
        // A connection of its own kept from before would not show it.
        m_http.clearConnectionCache();
        QCOMPARE(logIn(credentials(test::kAlice)).status, 200);
    }

    // At most the bound of connections are in their TLS handshake at once, and the next wait their
    // turn rather than being refused; one that has not finished its handshake within the time bound
    // is closed.
    void handshakesAreBoundedInNumberAndTime()
    {
        DevServer &server = m_fixture->server();
        server.setClock(m_clock);
        const auto underWay = [&server] {
            qsizetype count = 0;
            for (const QTcpServer *listener : server.servers()) {
                for (const QSslSocket *connection : listener->findChildren<QSslSocket *>())
                    count += !connection->isEncrypted()
                        && connection->state() == QAbstractSocket::ConnectedState;
            }
            return count;
        };
        const qsizetype waiting = 8;
        const auto idle = openConnections(kMaxConnectionsInHandshake + waiting);
        QVERIFY(!idle.empty());
        QNetworkRequest login { QUrl(url(u"/veyra/api/auth/login"_s)) };
        login.setRawHeader("Content-Type", "application/json");
        QNetworkReply *reply
            = m_http.post(login, QByteArray::fromStdString(credentials(test::kAlice).dump()));
        QVERIFY(test::settle());
        QCOMPARE(underWay(), kMaxConnectionsInHandshake);
        QVERIFY(!reply->isFinished());

        m_clock.advance(kHandshakeLimit);
        QVERIFY(test::waitUntil([&] { return reply->isFinished(); }));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        reply->deleteLater();
        QVERIFY(test::settle());
        QCOMPARE(closedOf(idle), kMaxConnectionsInHandshake);
        QCOMPARE(underWay(), waiting);
        m_clock.advance(kHandshakeLimit);
        QVERIFY(test::waitUntil([&] { return closedOf(idle) == qsizetype(idle.size()); }));
    }

    // A connection past its handshake that keeps the server waiting is closed at its bound, not
    // before, and the server goes on serving: one that sends no request, one that sends nothing
    // after its answer, one that stops within a body, and one whose head comes a byte at a time,
    // never quiet for long.
    void waitingConnectionsAreClosed_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QByteArray>("trickled"); // a byte every kTrickle
        QTest::addColumn<int>("bound"); // in seconds
        const int quiet = int(kQuietConnectionLimit.count());
        QTest::newRow("no request") << QByteArray() << false << QByteArray() << quiet;
        QTest::newRow("after an answer")
            << requestHead("GET", "/veyra/api/users/me", 0) << true << QByteArray() << quiet;
        QTest::newRow("within a body")
            << requestHead("POST", "/veyra/api/auth/login", 100) + QByteArray(10, ' ') << false
            << QByteArray() << quiet;
        QTest::newRow("a head a byte at a time")
            << QByteArray("GET /veyra/api/users/me HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: ")
            << false << QByteArray(64, 'a') << int(kRequestHeadLimit.count());
    }
    void waitingConnectionsAreClosed()
    {
        QFETCH(QByteArray, sent);
        QFETCH(bool, answered);
        QFETCH(QByteArray, trickled);
        QFETCH(int, bound);
        constexpr std::chrono::seconds kTrickle { 5 };
        m_fixture->server().setClock(m_clock);
        QSslSocket socket;
        QVERIFY(openConnection(socket));
        if (!sent.isEmpty())
            QVERIFY(sendAndSee(socket, sent));
        if (answered)
            QCOMPARE(readAnswer(socket).status, 401);

        const std::chrono::seconds limit { bound };
        const std::chrono::seconds step = trickled.isEmpty() ? limit - 1s : kTrickle;
        std::chrono::seconds waited { 0 };
        for (qsizetype i = 0; waited + step < limit; ++i) {
            m_clock.advance(step);
            waited += step;
            QVERIFY(stillOpen(socket));
            if (!trickled.isEmpty())
                QVERIFY(sendAndSee(socket, trickled.mid(i, 1)));
        }
        m_clock.advance(limit - waited);
        QVERIFY(
            test::waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
        QCOMPARE(logIn(credentials(test::kAlice)).status, 200);
    }

    // An upload that sends a part of its body within each quiet bound is read whole, however
    // long it takes.
    void aSteadyUploadIsNotCut()
    {
        m_fixture->server().setClock(m_clock);
        const QByteArray token = signIn(test::kAlice);
        const QByteArray form
            = formPart("file", QByteArray(256 * 1024, 'u'), "steady.bin") + "--bound--\r\n";
        QSslSocket socket;
        QVERIFY(openConnection(socket));
        QVERIFY(sendAndSee(socket,
            requestHead("POST", "/veyra/api/upload/file", form.size(), token,
                "multipart/form-data; boundary=bound")));
        constexpr qsizetype kParts = 8;
        const qsizetype partSize = form.size() / kParts + 1;
        for (qsizetype sent = 0; sent < form.size(); sent += partSize) {
            m_clock.advance(kQuietConnectionLimit - 1s);
            QVERIFY(stillOpen(socket));
            QVERIFY(sendAndSee(socket, form.mid(sent, partSize)));
        }
        QCOMPARE(readAnswer(socket).status, 200);
    }

    // A long answer that its client reads slowly, each part within the quiet bound of the last,
    // arrives whole: while it waits on the reader the server's writes move, and the connection
    // is not quiet.
    void aSlowReaderGetsTheWholeAnswer()
    {
        DevServer &server = m_fixture->server();
        server.setClock(m_clock);
        const QByteArray token = signIn(test::kAlice);
        // Far more than the system's socket buffers hold, so that the answer waits on the reader.
        const qsizetype size = 16 * 1024 * 1024;
        server.media().put(u"/uploads/slow/long.bin"_s, QByteArray(size, 'l'));
        QSslSocket socket;
        QVERIFY(openConnection(socket));
        constexpr qint64 kTurn = 1024 * 1024;
        socket.setReadBufferSize(kTurn);
        qint64 written = 0;
        connect(serverSideOf(socket), &QSslSocket::encryptedBytesWritten, this,
            [&written](qint64 bytes) { written += bytes; });
        socket.write(requestHead("GET", "/veyra/uploads/slow/long.bin", 0, token));

        QByteArray bytes;
        std::optional<Answer> answer;
        while (!answer && socket.state() == QAbstractSocket::ConnectedState) {
            // A turn's reading, and the server writing more, then a pause just within the bound.
            const qint64 writtenBefore = written;
            const qsizetype readBefore = bytes.size();
            QVERIFY(test::waitUntil([&] {
                if (!answer)
                    answer = takeAnswer(socket, bytes);
                return answer || socket.state() != QAbstractSocket::ConnectedState
                    || (written > writtenBefore && bytes.size() - readBefore >= kTurn);
            }));
            QVERIFY(test::settle());
            m_clock.advance(kQuietConnectionLimit - 1s);
        }
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
        QCOMPARE(answer->body.size(), size);
    }

    // While its answer is held back a connection is not closed for being quiet; once the answer
    // has gone, the bound runs again.
    void aHeldAnswerKeepsItsConnection()
    {
        DevServer &server = m_fixture->server();
        server.setClock(m_clock);
        server.holdNext(1, u"/veyra/api/users/me"_s);
        QSslSocket socket;
        QVERIFY(openConnection(socket));
        socket.write(requestHead("GET", "/veyra/api/users/me", 0));
        QVERIFY(test::waitUntil([&] { return server.heldAnswers() == 1; }));
        m_clock.advance(2 * kQuietConnectionLimit);
        QVERIFY(stillOpen(socket));
        server.releaseHeld();
        QCOMPARE(readAnswer(socket).status, 401);
        m_clock.advance(kQuietConnectionLimit);
        QVERIFY(
            test::waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
    }

    // A push line that answers the server's pings stays open past the quiet bound of an HTTP
    // connection, though it sends no request.
    void aPushLineIsNotTimedAsARequestIs()
    {
        DevServer &server = m_fixture->server();
        server.setClock(m_clock);
        const QString aliceId = QString::fromUtf8(test::kAlice.id);
        QWebSocket line;
        QCOMPARE(openSocket(line, aliceId, signIn(test::kAlice)), QString());
        QVERIFY(test::waitUntil([&] { return server.sockets(aliceId).size() == 1; }));
        int pongs = 0;
        connect(server.sockets(aliceId).first(), &QWebSocket::pong, this, [&pongs] { ++pongs; });
        for (int ping = 1; ping * kPushPingInterval <= 2 * kQuietConnectionLimit; ++ping) {
            m_clock.advance(kPushPingInterval);
            QVERIFY(test::waitUntil([&] { return pongs == ping; }));
        }
        QVERIFY(test::settle());
        QCOMPARE(line.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(server.sockets(aliceId).size(), 1);
    }

    // An announced length over the limit is answered at once, so an ordinary client sending a
    // large body gets the 413 every time rather than a broken connection.
    void largeUploadAlwaysReadsThe413()
    {
        m_fixture->server().setBodyLimit(64 * 1024);
        const QString login = url(QStringLiteral("/veyra/api/auth/login"));
        for (int round = 0; round < 3; ++round)
            QCOMPARE(
                exchange(m_http, "POST", login, QByteArray(16 * 1024 * 1024, ' ')).status, 413);
    }

    // What the message center would count as an operator's answer is refused from anyone else;
    // other texts pass.
    void botChatsTakeAnswersOnlyFromOperators_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        QTest::newRow("approval") << "通过 301" << true;
        QTest::newRow("approval inside a sentence") << "好的 通过 301" << true;
        QTest::newRow("rejection on a later line") << "看过了\n驳回  12 资料不全" << true;
        QTest::newRow("reply with a code, no blank") << "回ABC-1 ok" << true;
        QTest::newRow("reply with a code inside") << "我来回 AB12 一下" << true;
        QTest::newRow("approval without a number") << "通过 了" << false;
        QTest::newRow("approval without a blank") << "通过301" << false;
        QTest::newRow("reply with a short code") << "回 ABC" << false;
        QTest::newRow("phrase alone") << "回 好的" << false;
        QTest::newRow("plain text") << "审批通过了吗" << false;
    }
    void botChatsTakeAnswersOnlyFromOperators()
    {
        QFETCH(QString, text);
        QFETCH(bool, refused);
        const QByteArray body = QByteArray::fromStdString(Json { { "chat_id", "bot1" },
            { "content_type", "text" },
            { "content", text.toStdString() } }.dump());
        const QString send = url(QStringLiteral("/veyra/api/chat/send"));
        QCOMPARE(
            exchange(m_http, "POST", send, body, signIn(test::kAlice)).status, refused ? 403 : 200);
        // The client's reading decides, for an item of the number or code the text names.
        QCOMPARE(OperatorAnswer::isAnyIn(QStringLiteral("text"), text), refused);
        // An operator posts any of them.
        const QByteArray ops = QByteArray::fromStdString(Json { { "chat_id", "ops1" },
            { "content_type", "text" },
            { "content", text.toStdString() } }.dump());
        QCOMPARE(exchange(m_http, "POST", send, ops, signIn(test::kAdmin)).status, 200);
    }

    // Only a text is read as an answer, whatever door it comes through: a file, picture, video,
    // voice, card or merged record holding one is stored and answers nothing, and a text that
    // holds one is refused from anyone but an operator when it is forwarded into a bot's chat too.
    void answersThroughOtherDoorsFollowTheOneRule_data()
    {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<bool>("refused");
        QTest::newRow("text") << "text" << true;
        QTest::newRow("file") << "file" << false;
        QTest::newRow("picture") << "image" << false;
        QTest::newRow("video") << "video" << false;
        QTest::newRow("voice") << "audio" << false;
        QTest::newRow("card") << "card" << false;
        QTest::newRow("merged record") << "merged" << false;
    }
    void answersThroughOtherDoorsFollowTheOneRule()
    {
        QFETCH(QString, contentType);
        QFETCH(bool, refused);
        const QString answer = QStringLiteral("通过 2001");
        const QString send = url(QStringLiteral("/veyra/api/chat/send"));
        const auto message = [&](const char *chatId) {
            Json body { { "chat_id", chatId }, { "content_type", contentType.toStdString() },
                { "content", answer.toStdString() } };
            if (contentType == QLatin1String("card") || contentType == QLatin1String("merged"))
                body["card_payload"] = Json { { "title", answer.toStdString() } };
            else if (contentType != QLatin1String("text"))
                body["media_url"] = "/veyra/media/a.bin";
            return QByteArray::fromStdString(body.dump());
        };
        QCOMPARE(OperatorAnswer::isAnyIn(contentType, answer), refused);
        const QByteArray alice = signIn(test::kAlice);
        QCOMPARE(
            exchange(m_http, "POST", send, message("bot1"), alice).status, refused ? 403 : 200);

        // The same message from a chat with a friend, forwarded into the bot's chat.
        const Answer sent = exchange(m_http, "POST", send, message("p1"), alice);
        QCOMPARE(sent.status, 200);
        const Json forward { { "message_id", parsed(sent.body).value("id", std::string()) },
            { "to_chat_id", "bot1" } };
        const QString forwardPath = url(QStringLiteral("/veyra/api/chat/forward"));
        QCOMPARE(
            exchange(m_http, "POST", forwardPath, QByteArray::fromStdString(forward.dump()), alice)
                .status,
            refused ? 403 : 200);

        // An operator forwards it into a bot's chat of theirs.
        const QByteArray admin = signIn(test::kAdmin);
        const Answer own = exchange(m_http, "POST", send, message("g3"), admin);
        QCOMPARE(own.status, 200);
        const Json byOperator { { "message_id", parsed(own.body).value("id", std::string()) },
            { "to_chat_id", "ops1" } };
        QCOMPARE(exchange(m_http, "POST", forwardPath, QByteArray::fromStdString(byOperator.dump()),
                     admin)
                     .status,
            200);
    }

    void chunkedUploadRefusesTinyChunks()
    {
        const QByteArray alice = signIn(test::kAlice);
        const auto init = [&](qint64 chunkSize) {
            const Json body { { "file_name", "a.bin" }, { "file_size", 10 * 1024 * 1024 },
                { "chunk_size", chunkSize } };
            return exchange(m_http, "POST", url(QStringLiteral("/veyra/api/upload/file/init")),
                QByteArray::fromStdString(body.dump()), alice)
                .status;
        };
        QCOMPARE(init(1), 422);
        QCOMPARE(init(64 * 1024 - 1), 422);
        QCOMPARE(init(64 * 1024), 200);
        QCOMPARE(init(4 * 1024 * 1024), 200);
    }

    void seedPicturesAreDrawnWhenAskedFor()
    {
        const QByteArray token = signIn(test::kAlice);
        const auto picture = [&](const char *path, const char *format) {
            const Answer answer
                = exchange(m_http, "GET", url(QString::fromLatin1(path)), {}, token);
            return answer.status == 200 ? QImage::fromData(answer.body, format) : QImage();
        };
        const QImage png = picture("/veyra/media/2025/03/trail-map.png", "PNG");
        const QImage full = picture("/veyra/uploads/demo/trail-map.jpg", "JPEG");
        const QImage thumbnail = picture("/veyra/uploads/demo/trail-map_thumb.jpg", "JPEG");
        QVERIFY(!png.isNull() && !full.isNull() && !thumbnail.isNull());
        QCOMPARE(thumbnail.size(), full.size() / 2);
        // Drawn once, then served as stored.
        QCOMPARE(picture("/veyra/media/2025/03/trail-map.png", "PNG"), png);
        // Only what the seed names.
        QCOMPARE(exchange(m_http, "GET", url(QStringLiteral("/veyra/media/2025/03/other.png")), {},
                     token)
                     .status,
            404);
        QCOMPARE(exchange(m_http, "GET", url(QStringLiteral("/veyra/media/2025/03/trail-map.png")))
                     .status,
            401);
    }

    // Every video the seed names, generated runs included, is served as a short WebM clip.
    void seedVideosAreServedAsAClip()
    {
        const QByteArray token = signIn(test::kAlice);
        QString generated;
        for (const DevMessage &message : m_fixture->server().state().chats().messages()) {
            if (message.contentType == QLatin1String("video") && message.mediaUrl
                && message.mediaUrl->startsWith(QLatin1String("/uploads/demo/")))
                generated = *message.mediaUrl;
        }
        QVERIFY(!generated.isEmpty());
        for (const QString &path : { QStringLiteral("/media/2025/03/demo-run.webm"), generated }) {
            const Answer answer
                = exchange(m_http, "GET", url(QStringLiteral("/veyra") + path), {}, token);
            QCOMPARE(answer.status, 200);
            QVERIFY2(answer.body.startsWith("\x1a\x45\xdf\xa3"), qPrintable(path)); // EBML
            QVERIFY(answer.body.size() < 16 * 1024);
        }
        QCOMPARE(exchange(m_http, "GET", url(QStringLiteral("/veyra/media/2025/03/other.webm")), {},
                     token)
                     .status,
            404);
    }

    void pushChannelRefusesADisabledAccount()
    {
        const QByteArray alice = signIn(test::kAlice);
        m_fixture->server().state().userById(QString::fromUtf8(test::kAlice.id))->isDisabled = true;
        QWebSocket socket;
        const QString error = openSocket(socket, QString::fromUtf8(test::kAlice.id), alice);
        QVERIFY2(error.contains(QLatin1String("403")), qPrintable(error));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestDevServer)
#include "tst_dev_server.moc"
