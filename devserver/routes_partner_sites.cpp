/*
 * Serves simple HTML pages for each site in kSites, and a sign-on route that turns a partner
 * access token into a site session. signOn validates the token, product and target path against
 * PartnerGrants, then redirects with a session cookie. productPage has two branches. A signed
 * ticket in the query opens a session and redirects to the same path without the query. Otherwise
 * the session cookie is looked up and a welcome page is rendered. Every route shares one
 * PartnerGrants through the captured shared_ptr, so a session opened by one request is seen by
 * later ones.
 */
#include "devserver/dev_server.h"
#include "devserver/partner_grants.h"
#include "devserver/routes.h"

#include <QUrl>

namespace veyra::devserver {

namespace {

struct PartnerSite
{
    const char *name; // the path segment and the product's name on the wire
    // Shown in the page title and in the coloured header.
    const char *label;
    // CSS colour used as the header background.
    const char *colour;
};

// Halvo signs on with a partner access token; the others take a ticket the chat server signed.
constexpr PartnerSite kHalvo { "halvo", "Halvo", "#2F6FDE" };
// One page route is registered per entry; kHalvo is also the only site the sign-on route serves.
constexpr PartnerSite kSites[] = {
    kHalvo,
    { "kestrin", "Kestrin", "#2E9E6A" },
    { "dravin", "Dravin", "#8A5CC2" },
};

// One cookie name for every site; the cookie's Path keeps each site's session to its own prefix.
const QByteArray kSessionCookie = "partner_session";

// label and colour fill the title and header, and heading is HTML-escaped; body is inserted as is,
// so callers must pass markup they have already escaped.
DevResponse page(int status, const PartnerSite &site, const QString &heading, const QString &body)
{
    const QString html = QStringLiteral(
        "<!doctype html><html lang=\"zh\"><head><meta charset=\"utf-8\"><title>%1</title>"
        "<style>body{margin:0;font-family:sans-serif;background:#F4F6F8;color:#1F2D3D}"
        "header{background:%2;color:#FFF;padding:18px 24px;font-size:20px}"
        "main{padding:24px}section{background:#FFF;border-radius:8px;padding:16px 20px;"
        "box-shadow:0 1px 3px rgba(0,0,0,.12)}h1{font-size:18px;margin:0 0 12px}"
        "p{margin:6px 0}</style></head><body><header>%1</header><main><section><h1>%3</h1>%4"
        "</section></main></body></html>")
                             .arg(QString::fromLatin1(site.label), QString::fromLatin1(site.colour),
                                 heading.toHtmlEscaped(), body);
    return DevResponse { status, html.toUtf8(), "text/html; charset=utf-8", {} };
}

// Every refusal uses the same body text, asking the user to reopen the page from the client.
DevResponse refusal(int status, const PartnerSite &site, const QString &why)
{
    return page(status, site, why, QStringLiteral("<p>请返回客户端重新打开此页面。</p>"));
}

// Splits the Cookie header on ';' and returns the value of the first pair whose name matches
// exactly; "a=1; partner_session=xyz" gives "xyz". Matching on name plus '=' keeps
// "partner_session2=…" from counting. A missing header gives nullopt.
std::optional<QString> cookieValue(const DevRequest &request, const QByteArray &name)
{
    const QByteArray header = request.header("cookie").value_or(QByteArray());
    for (const QByteArray &pair : header.split(';')) {
        const QByteArray trimmed = pair.trimmed();
        if (trimmed.startsWith(name + '='))
            return QString::fromLatin1(trimmed.mid(name.size() + 1));
    }
    return std::nullopt;
}

// For the site "kestrin" this gives "partner_session=<value>; Path=/kestrin/; Secure; HttpOnly;
// SameSite=Lax".
QByteArray sessionCookie(const PartnerSite &site, const QString &value)
{
    return kSessionCookie + '=' + value.toLatin1() + "; Path=/" + site.name
        + "/; Secure; HttpOnly; SameSite=Lax";
}

// Where a sign-on may send the browser: a path inside the product, never another host or a
// place outside the product once decoded.
bool isProductPath(const QString &path)
{
    QString decoded = path;
    // Decodes up to four times until the text stops changing, so "%252e%252e" becomes "%2e%2e" and
    // then "..", and is caught below.
    for (int round = 0; round < 4; ++round) {
        const QString next = QUrl::fromPercentEncoding(decoded.toUtf8());
        if (next == decoded)
            break;
        decoded = next;
    }
    // Both the raw and the decoded form must pass every check.
    for (const QString &text : { path, decoded }) {
        // Requires an absolute path and rejects "//host" (protocol-relative) and any backslash.
        if (!text.startsWith(QLatin1Char('/')) || text.startsWith(QStringLiteral("//"))
            || text.contains(QLatin1Char('\\')))
            return false;
        for (const QChar c : text) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return false;
        }
        // Only the part before '?' is checked for ".." segments, so query values may contain them.
        const QString route = text.section(QLatin1Char('?'), 0, 0);
        if (route.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            return false;
    }
    return true;
}

DevResponse redirect(const PartnerSite &site, const QString &target, const QString &session)
{
    // The target is prefixed with "/<site name>". '%' and the listed characters stay unescaped, so
    // "/a b?x=1" becomes "/halvo/a%20b?x=1" and existing escapes are kept.
    const QByteArray location
        = '/' + QByteArray(site.name) + QUrl::toPercentEncoding(target, "/?&=:@-._~!$'()*+,;%");
    return DevResponse { 302, {}, "text/html; charset=utf-8",
        { { "Location", location }, { "Set-Cookie", sessionCookie(site, session) } } };
}

// GET /halvo/api/auth/sso?code=…&product=halvo&url=/path: the access token becomes a session of
// the site, then the browser goes on to the path.
DevResponse signOn(DevServer &server, PartnerGrants &grants, const DevRequest &request)
{
    // A missing code is passed on as an empty string; PartnerGrants alone decides whether it names
    // a user.
    const std::optional<QString> userId = grants.userOfAccessToken(
        request.queryValue(QStringLiteral("code")).value_or(QString()), server.now());
    const DevUser *user = userId ? server.state().userById(*userId) : nullptr;
    if (!user || user->isDisabled)
        return refusal(401, kHalvo, QStringLiteral("登录已失效，请重新登录"));
    // A missing product also fails, because an empty optional never equals the site name.
    if (request.queryValue(QStringLiteral("product")) != QLatin1String(kHalvo.name))
        return refusal(400, kHalvo, QStringLiteral("产品标识无效"));
    QString target = request.queryValue(QStringLiteral("url")).value_or(QString());
    // With no url, the browser lands on the root of the product.
    if (target.isEmpty())
        target = QStringLiteral("/");
    if (!isProductPath(target))
        return refusal(400, kHalvo, QStringLiteral("跳转地址无效"));
    // A session is opened only after the token, product and path have all passed.
    return redirect(kHalvo, target, grants.openSession(QLatin1String(kHalvo.name), user->id));
}

// Any page of a product: a signed ticket in the query opens a session and leads to the same page
// without it; a session shows the page.
DevResponse productPage(
    DevServer &server, PartnerGrants &grants, const PartnerSite &site, const DevRequest &request)
{
    const QString product = QString::fromLatin1(site.name);
    // The route's last argument is the part after "/<site>/", so "/kestrin/a/b" gives "/a/b".
    const QString path = QLatin1Char('/') + request.args.last();
    // The presence of sign chooses the ticket branch, even when its value is empty.
    if (request.queryValue(QStringLiteral("sign"))) {
        // The same rule as the sign-on's: a ticket never leads out of its product.
        if (!isProductPath(path))
            return refusal(400, site, QStringLiteral("跳转地址无效"));
        // takeTicket receives the whole query together with the product name.
        const std::optional<QString> userId
            = grants.takeTicket(request.query, product, server.now());
        const DevUser *user = userId ? server.state().userById(*userId) : nullptr;
        if (!user || user->isDisabled)
            return refusal(401, site, QStringLiteral("登录票据无效或已过期"));
        // Only the path goes into the redirect, so sign and the other ticket parameters drop out
        // of the URL. Decoding first keeps redirect's encoding from escaping the path twice.
        return redirect(
            site, QUrl::fromPercentEncoding(path.toUtf8()), grants.openSession(product, user->id));
    }
    const std::optional<QString> cookie = cookieValue(request, kSessionCookie);
    // Without a cookie no session lookup happens, and the request is refused below.
    const std::optional<QString> userId
        = cookie ? grants.userOfSession(product, *cookie) : std::nullopt;
    const DevUser *user = userId ? server.state().userById(*userId) : nullptr;
    if (!user || user->isDisabled)
        return refusal(401, site, QStringLiteral("请先登录"));
    // Falls back to the login id when the user has no nickname.
    const QString name = user->nickname.isEmpty() ? user->loginId : user->nickname;
    // The heading is escaped by page. The body is escaped here, because page inserts it raw.
    return page(200, site, QStringLiteral("欢迎，%1").arg(name),
        QStringLiteral("<p>页面：<code>%1</code></p><p>此页面由本地服务器代为提供。</p>")
            .arg(QUrl::fromPercentEncoding(path.toUtf8()).toHtmlEscaped()));
}

} // namespace

// The lambdas capture server by reference, so it must outlive its routes. &site refers into the
// static kSites array.
void addPartnerSiteRoutes(DevServer &server, std::shared_ptr<PartnerGrants> grants)
{
    server.route("GET", QStringLiteral("/halvo/api/auth/sso"),
        [&server, grants](const DevRequest &request) { return signOn(server, *grants, request); });
    for (const PartnerSite &site : kSites) {
        server.route("GET", QLatin1Char('/') + QLatin1String(site.name) + QStringLiteral("/<path>"),
            [&server, grants, &site](
                const DevRequest &request) { return productPage(server, *grants, site, request); });
    }
}

} // namespace veyra::devserver
