/*
 * Checks the local server's partner sign-on, signed product tickets and partner tokens, both over
 * HTTPS and by calling PartnerGrants directly. Every HTTP test goes through visit(), which sends
 * one request with redirects and cookies left to the test, so each hop and each Set-Cookie can be
 * checked. The helpers build on each other: partnerToken() signs in over HTTP, signOnPath() wraps
 * a token and target into the sign-on address, and ticketFor() asks the chat API to sign a ticket
 * with a token taken straight from the server state. A fresh fixture per test keeps spent tickets
 * and sessions from leaking between tests.
 */
#include "devserver/partner_grants.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/suite.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

using namespace veyra;
using namespace veyra::devserver;

namespace {

// The parts of one reply the tests look at.
struct Visit
{
    // Stays 0 when the reply carries no HTTP status.
    int status = 0;
    QByteArray body;
    QByteArray location;
    QByteArray cookie; // name=value of Set-Cookie, without its attributes
};

// A fixed instant, so that ticket and token ages in the direct PartnerGrants tests do not depend
// on the clock.
const QDateTime kNoon = QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);

} // namespace

// The local server's stand-ins for the partner products: sign-on with a partner token, signed
// tickets, and the pages behind them.
class TestPartnerSites : public QObject
{
    Q_OBJECT

private:
    // Recreated in init() and dropped in cleanup(), so that each test starts with a server that
    // holds no sessions and no spent tickets.
    std::unique_ptr<test::DevServerFixture> m_fixture;
    QNetworkAccessManager m_http;

    QString url(const QString &pathAndQuery) const
    {
        return QStringLiteral("https://") + m_fixture->host() + pathAndQuery;
    }

    // One exchange as a browser's first step: redirects are reported, not followed.
    Visit visit(const QByteArray &method, const QString &pathAndQuery,
        const QByteArray &cookie = {}, const QByteArray &body = {}, const QByteArray &bearer = {})
    {
        // Strict parsing does not repair the test's address, so encoded sequences in the rows
        // below reach the server as they were written.
        QNetworkRequest request { QUrl(url(pathAndQuery), QUrl::StrictMode) };
        request.setAttribute(
            QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // Cookies go only where the test hands them over.
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        // With saving off, the manager's jar stays empty, so a session set by one visit is sent by
        // a later visit only when the test passes it in.
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setRawHeader("Content-Type", "application/json");
        if (!cookie.isEmpty())
            request.setRawHeader("Cookie", cookie);
        if (!bearer.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + bearer);
        // A custom request lets GET and POST share one path, and lets a GET carry a body.
        QNetworkReply *reply = m_http.sendCustomRequest(request, method, body);
        // Polls until the reply ends, whether it succeeded or failed.
        test::waitUntil([reply] { return reply->isFinished(); });
        // Only the first field of Set-Cookie is kept: "partner_session=abc; Path=/; HttpOnly"
        // gives "partner_session=abc". When the header is absent, splitting the empty value yields
        // one empty part, so cookie ends up empty.
        Visit answer { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            reply->readAll(), reply->rawHeader("Location"),
            reply->rawHeader("Set-Cookie").split(';').first() };
        // The manager does not free finished replies, so each visit releases its own.
        reply->deleteLater();
        return answer;
    }

    // Parsing without exceptions turns a body that is not JSON into a non-object, so bad input, an
    // error page or a missing key all give an empty string.
    QString jsonText(const QByteArray &body, const char *key)
    {
        const Json json = Json::parse(body.begin(), body.end(), nullptr, false);
        return QString::fromStdString(json.is_object() ? json.value(key, std::string()) : "");
    }

    // Signs in through the partner grant endpoint. On failure it returns an empty string, which
    // later checks then refuse.
    QString partnerToken()
    {
        const Visit answer = visit("POST", QStringLiteral("/strell/grant/token"), {},
            R"({"account":"alice","password":"alice-demo-pass"})");
        return jsonText(answer.body, "accessToken");
    }

    // The token and target are percent-encoded before they are added, so a target such as
    // "/orders?id=7" keeps its '?' and '=' inside the url value instead of splitting the outer
    // query.
    QString signOnPath(const QString &token, const QString &target,
        const QString &product = QStringLiteral("halvo"))
    {
        QUrlQuery query;
        query.addQueryItem(
            QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
        query.addQueryItem(QStringLiteral("product"), product);
        query.addQueryItem(
            QStringLiteral("url"), QString::fromLatin1(QUrl::toPercentEncoding(target)));
        return QStringLiteral("/halvo/api/auth/sso?") + query.toString(QUrl::FullyEncoded);
    }

    // Issues a chat-server access token for the fixture's alice straight from the server state,
    // without any HTTP exchange.
    QByteArray chatToken()
    {
        DevServer &server = m_fixture->server();
        return server.state()
            .issueTokens(QString::fromUtf8(test::kAlice.id), server.now())
            .accessToken.toLatin1();
    }

    // Signs a ticket through the chat API with a bearer token and returns its "query" field, a
    // query string that is appended to a product address. The product name is pasted into the JSON
    // unescaped.
    QString ticketFor(const QString &product)
    {
        const QByteArray bearer = chatToken();
        const Visit answer = visit("POST", QStringLiteral("/veyra/api/sso/sign"), {},
            QByteArray(R"({"prod":")") + product.toUtf8() + "\"}", bearer);
        return jsonText(answer.body, "query");
    }

private Q_SLOTS:
    void init() { m_fixture = std::make_unique<test::DevServerFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void signOnLeadsIntoTheProductWithASession()
    {
        const QString token = partnerToken();
        QVERIFY(token.startsWith(QStringLiteral("pa_")));

        // The target is taken as a path under the product, so the redirect goes to /halvo plus the
        // target, query included.
        const Visit signedOn = visit("GET", signOnPath(token, QStringLiteral("/orders?id=7")));
        QCOMPARE(signedOn.status, 302);
        QCOMPARE(signedOn.location, QByteArray("/halvo/orders?id=7"));
        QVERIFY(signedOn.cookie.startsWith("partner_session="));

        const Visit page = visit("GET", QStringLiteral("/halvo/orders?id=7"), signedOn.cookie);
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("/orders"));
        // The session is the product's own: another product does not take it.
        QCOMPARE(visit("GET", QStringLiteral("/kestrin/"), signedOn.cookie).status, 401);
        // Without the cookie the same page is refused.
        QCOMPARE(visit("GET", QStringLiteral("/halvo/orders")).status, 401);

        // No path leads to the product's root.
        const Visit root = visit("GET", signOnPath(token, QString()));
        QCOMPARE(root.status, 302);
        QCOMPARE(root.location, QByteArray("/halvo/"));
    }

    void signOnRefusesForeignTokensAndProducts()
    {
        const QString token = partnerToken();
        // Has the partner prefix but was never issued.
        QCOMPARE(
            visit("GET", signOnPath(QStringLiteral("pa_forged"), QStringLiteral("/"))).status, 401);
        // The chat server's own token is no partner token.
        QCOMPARE(
            visit("GET", signOnPath(QString::fromLatin1(chatToken()), QStringLiteral("/"))).status,
            401);
        // A genuine token for a product this sign-on does not serve is a bad request (400), not a
        // failed sign-in (401).
        QCOMPARE(
            visit("GET", signOnPath(token, QStringLiteral("/"), QStringLiteral("kestrin"))).status,
            400);
    }

    // Targets that could lead off the host, above the product, or into the response headers. Each
    // one must be refused.
    void signOnGoesOnlyToPathsInsideTheProduct_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("another host") << "//other.host/x";
        QTest::newRow("absolute address") << "https://other.host/x";
        QTest::newRow("parent") << "/../veyra/api/users/me";
        QTest::newRow("parent inside") << "/a/../../x";
        QTest::newRow("encoded parent") << "/%2e%2e/x";
        QTest::newRow("doubly encoded parent") << "/%252e%252e/x";
        QTest::newRow("backslash") << "/\\other.host";
        QTest::newRow("encoded slash pair") << "/%2F/other.host";
        // Carried into Location unchanged, the CR LF would start a header of its own.
        QTest::newRow("header break") << "/a\r\nSet-Cookie: x=1";
        QTest::newRow("relative") << "orders";
    }
    void signOnGoesOnlyToPathsInsideTheProduct()
    {
        QFETCH(QString, target);
        // Takes a fresh partner token for each row, so a refusal cannot come from a reused or
        // spent token.
        const Visit answer = visit("GET", signOnPath(partnerToken(), target));
        QCOMPARE(answer.status, 400);
        // A refusal must neither redirect nor open a session.
        QVERIFY(answer.location.isEmpty());
        QVERIFY(answer.cookie.isEmpty());
    }

    void signedTicketOpensOnlyItsProduct()
    {
        const QString ticket = ticketFor(QStringLiteral("kestrin"));
        QVERIFY(ticket.contains(QStringLiteral("sign=")));

        const Visit entered = visit("GET", QStringLiteral("/kestrin/report?") + ticket);
        QCOMPARE(entered.status, 302);
        // The ticket leaves the address once it has done its work.
        QCOMPARE(entered.location, QByteArray("/kestrin/report"));
        QCOMPARE(visit("GET", QStringLiteral("/kestrin/report"), entered.cookie).status, 200);

        // A ticket signed for one product opens no other.
        QCOMPARE(visit("GET", QStringLiteral("/dravin/?") + ticket).status, 401);
        QString forged = ticket;
        // Changing a signed field breaks the signature.
        forged.replace(QStringLiteral("uid=u1001"), QStringLiteral("uid=u1002"));
        QCOMPARE(visit("GET", QStringLiteral("/kestrin/?") + forged).status, 401);
    }

    void ticketIsSpentByItsFirstVisit()
    {
        const QString ticket = ticketFor(QStringLiteral("dravin"));
        QCOMPARE(visit("GET", QStringLiteral("/dravin/a?") + ticket).status, 302);
        const Visit again = visit("GET", QStringLiteral("/dravin/a?") + ticket);
        QCOMPARE(again.status, 401);
        QVERIFY(again.cookie.isEmpty());
    }

    // Paths that decode to a parent step, a second host, a backslash or a header break. The ticket
    // check must refuse them without spending the ticket.
    void ticketPagesLeadOnlyToPathsInsideTheProduct_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("encoded parents") << "..%2F..%2Fhalvo";
        QTest::newRow("doubly encoded parent") << "%252e%252e%252Fhalvo";
        QTest::newRow("encoded slash pair") << "%2F%2Fother.host/x";
        QTest::newRow("encoded backslash") << "%5Cother.host";
        QTest::newRow("header break") << "a%0D%0ASet-Cookie:%20x=1";
    }
    void ticketPagesLeadOnlyToPathsInsideTheProduct()
    {
        QFETCH(QString, path);
        const QString ticket = ticketFor(QStringLiteral("kestrin"));
        // The path sits before the '?', so the ticket stays the whole query.
        const Visit answer = visit("GET", QStringLiteral("/kestrin/") + path + u'?' + ticket);
        QCOMPARE(answer.status, 400);
        QVERIFY(answer.location.isEmpty());
        QVERIFY(answer.cookie.isEmpty());
        // A refused address leaves the ticket unspent.
        QCOMPARE(visit("GET", QStringLiteral("/kestrin/ok?") + ticket).status, 302);
    }

    void ticketTimesAreReadOnlyInTheSignedForm_data()
    {
        QTest::addColumn<QString>("form");
        // %1 takes the signed ts value, so ts=T becomes ts=+T. The number stays the same, but the
        // text no longer matches what was signed.
        QTest::newRow("plus sign") << "+%1";
        QTest::newRow("leading zeros") << "00%1";
        QTest::newRow("trailing blank") << "%1 ";
        QTest::newRow("leading blank") << " %1";
    }
    void ticketTimesAreReadOnlyInTheSignedForm()
    {
        QFETCH(QString, form);
        PartnerGrants grants;
        const QString product = QStringLiteral("kestrin");
        QueryPairs query = decodeQuery(grants.signTicket(QStringLiteral("u1"), product, kNoon));
        // The untouched ticket passes first, so the later refusal comes only from the rewritten
        // ts.
        QVERIFY(grants.checkTicket(query, product, kNoon));
        for (auto &[key, value] : query) {
            if (key == QLatin1String("ts"))
                value = form.arg(value);
        }
        QVERIFY(!grants.checkTicket(query, product, kNoon));
    }

    void ticketsAreCheckedForAgeAndRepeatedFields()
    {
        PartnerGrants grants;
        const QString product = QStringLiteral("kestrin");
        const QByteArray ticket = grants.signTicket(QStringLiteral("u1"), product, kNoon);
        const QueryPairs query = decodeQuery(ticket);
        const auto at = [&](int seconds) { return kNoon.addSecs(seconds); };
        // The lifetime bound is inclusive: a ticket exactly kTicketLifetimeSeconds old passes, and
        // one second more fails.
        QCOMPARE(grants.checkTicket(query, product, at(0)), QStringLiteral("u1"));
        QCOMPARE(grants.checkTicket(query, product, at(PartnerGrants::kTicketLifetimeSeconds)),
            QStringLiteral("u1"));
        QVERIFY(!grants.checkTicket(query, product, at(PartnerGrants::kTicketLifetimeSeconds + 1)));
        // A ticket signed one second in the future is refused.
        QVERIFY(!grants.checkTicket(query, product, at(-1)));
        QueryPairs repeated = query;
        // A second uid in front of the signed one must be refused, not settled by taking either
        // copy.
        repeated.prepend({ QStringLiteral("uid"), QStringLiteral("u2") });
        QVERIFY(!grants.checkTicket(repeated, product, at(0)));
        // Another instance holds another key.
        QVERIFY(!PartnerGrants().checkTicket(query, product, at(0)));
    }

    void partnerAccessTokensExpire()
    {
        PartnerGrants grants;
        const Json issued = grants.issue(QStringLiteral("u1"), kNoon);
        const QString token = QString::fromStdString(issued.at("accessToken").get<std::string>());
        // A partner token is valid for 7199 s after issue and refused at 7200 s, so its end is
        // exclusive, unlike a ticket's.
        QCOMPARE(grants.userOfAccessToken(token, kNoon.addSecs(7199)), QStringLiteral("u1"));
        QVERIFY(!grants.userOfAccessToken(token, kNoon.addSecs(7200)));
    }
};

// Starts the test without a GUI application, since this suite uses no widgets.
VEYRA_TEST_GUILESS_MAIN(TestPartnerSites)
#include "tst_partner_sites.moc"
