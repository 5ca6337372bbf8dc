#include "desktop/deep_link.h"

#include "config.h"

#include <QUrl>

namespace veyra {

namespace {

const QString kScheme = QStringLiteral("veyra://");
const QString kPatient = QStringLiteral("patient");
const QString kDoctor = QStringLiteral("doctor");

// As a URI component: everything but letters, digits and - _ . ! ~ * ' ( ) as %XX of UTF-8.
QString encodeComponent(const QString &text)
{
    // toPercentEncoding already keeps letters, digits and "-", ".", "_" and "~"; the extra list
    // adds "!", "*", "'", "(" and ")".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

QStringList pathSegments(const QUrl &url)
{
    QStringList segments;
    // The path is split while still encoded, so an encoded "/" inside a segment stays in that
    // segment. Empty pieces from the leading slash or from doubled slashes are dropped.
    const QStringList raw = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    for (const QString &segment : raw) {
        if (!segment.isEmpty())
            segments.append(QUrl::fromPercentEncoding(segment.toUtf8()));
    }
    return segments;
}

// "." and ".." would leave their place once the id is put into a page path; no encoding keeps them.
bool isPathSegment(const QString &id)
{
    return !id.isEmpty() && id != u"." && id != u"..";
}

bool isRole(const QString &text)
{
    return text == kPatient || text == kDoctor;
}

std::optional<DeepLinkTarget> consultTarget(const QStringList &segments)
{
    // With two or more segments, the first must be a role and anything past the second is ignored.
    // "consult/doctor/42" gives (doctor, 42), while "consult/nurse/42" gives none.
    if (segments.size() >= 2) {
        const QString role = segments[0].toLower();
        if (!isRole(role) || !isPathSegment(segments[1]))
            return std::nullopt;
        return ConsultDeepLink { role, segments[1] };
    }
    // A lone segment is a patient consultation id, as in "consult/42"; a lone role such as
    // "consult/doctor" gives none.
    if (segments.size() == 1 && !isRole(segments[0].toLower()) && isPathSegment(segments[0]))
        return ConsultDeepLink { kPatient, segments[0] };
    return std::nullopt;
}

std::optional<DeepLinkTarget> schemeTarget(const QString &text)
{
    // StrictMode rejects malformed text instead of repairing it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString host = url.host().toLower();
    const QStringList segments = pathSegments(url);

    if (host == u"chat" || host == u"conversation") {
        if (segments.isEmpty())
            return std::nullopt;
        // The chat id is the first segment as decoded, with no path-segment check; any further
        // segments are ignored.
        return ChatDeepLink { segments[0] };
    }
    if (host == u"msgcenter" || host == u"messagecenter" || host == u"message_center")
        return MessageCenterDeepLink {};
    if (host == u"consult" || host == u"consultation")
        return consultTarget(segments);
    if (host == u"tab") {
        if (segments.isEmpty())
            return std::nullopt;
        const QString tab = segments[0].toLower();
        // Only names that tabIndexFor knows are accepted, and the target keeps the lowercased
        // name.
        if (!tabIndexFor(tab))
            return std::nullopt;
        return TabDeepLink { tab };
    }
    return std::nullopt;
}

bool hasBlank(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

} // namespace

QString deepLinkTargetText(const DeepLinkTarget &target)
{
    struct Text
    {
        QString operator()(const ChatDeepLink &link) const
        {
            return QStringLiteral("ChatDeepLink(%1)").arg(link.chatId);
        }
        QString operator()(const MessageCenterDeepLink &) const
        {
            return QStringLiteral("MessageCenterDeepLink()");
        }
        QString operator()(const TabDeepLink &link) const
        {
            return QStringLiteral("TabDeepLink(%1)").arg(link.tab);
        }
        QString operator()(const ConsultDeepLink &link) const
        {
            return QStringLiteral("ConsultDeepLink(%1,%2)").arg(link.role, link.consultId);
        }
    };
    // Each alternative of DeepLinkTarget needs an overload in Text, or std::visit does not
    // compile.
    return std::visit(Text {}, target);
}

std::optional<DeepLinkTarget> parseDeepLink(const std::optional<QString> &text)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.startsWith(kScheme))
        return schemeTarget(trimmed);
    // Bare text without "/" or whitespace is taken as a chat id, so "abc123" opens that chat.
    if (!trimmed.contains(QLatin1Char('/')) && !hasBlank(trimmed))
        return ChatDeepLink { trimmed };
    return std::nullopt;
}

std::optional<int> tabIndexFor(const QString &name)
{
    static const QList<std::pair<QStringList, int>> kTabs = {
        { { QStringLiteral("chats"), QStringLiteral("chat"), QStringLiteral("messages"),
              QStringLiteral("msg") },
            0 },
        { { QStringLiteral("contacts"), QStringLiteral("contact") }, 1 },
        { { QStringLiteral("moments"), QStringLiteral("moment") }, 2 },
        { { QStringLiteral("groups"), QStringLiteral("group") }, 3 },
        { { QStringLiteral("me"), QStringLiteral("mine"), QStringLiteral("profile") }, 4 },
    };
    // The match ignores case, so "Profile" gives 4; unknown names give none.
    const QString lower = name.toLower();
    for (const auto &[names, index] : kTabs) {
        if (names.contains(lower))
            return index;
    }
    return std::nullopt;
}

QString consultStationPath(const QString &role, const QString &consultId)
{
    const QString id = encodeComponent(consultId);
    // Any role other than doctor gets the patient's result page. The id is encoded, so "a/b"
    // becomes "a%2Fb".
    if (role == kDoctor)
        return QStringLiteral("/doctor/consultation/%1/transfer").arg(id);
    return QStringLiteral("/consultation/%1/result").arg(id);
}

std::optional<QString> consultPayloadOfCard(const Json &payload)
{
    if (!payload.is_object())
        return std::nullopt;
    const auto kind = payload.find("kind");
    QString kindText;
    // A non-string kind is compared as its JSON text, so a number or an object never equals
    // "notify"; a missing or null kind gives empty text.
    if (kind != payload.end() && !kind->is_null())
        kindText = kind->is_string() ? QString::fromStdString(kind->get<std::string>())
                                     : QString::fromStdString(kind->dump());
    if (kindText.toLower() != u"notify")
        return std::nullopt;

    const auto urlValue = payload.find("url");
    if (urlValue == payload.end() || !urlValue->is_string())
        return std::nullopt;
    const QString urlText = QString::fromStdString(urlValue->get<std::string>()).trimmed();
    if (urlText.isEmpty())
        return std::nullopt;
    const QUrl url(urlText, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // The configured host may carry a port ("localhost:8443"), so the URL's host and port are
    // compared with it, not the bare host.
    if (!url.host().isEmpty()) {
        const QString authority
            = url.port() < 0 ? url.host() : QStringLiteral("%1:%2").arg(url.host()).arg(url.port());
        if (authority.compare(AppConfig::serverHost(), Qt::CaseInsensitive) != 0)
            return std::nullopt;
    }

    QStringList segments = pathSegments(url);
    if (!segments.isEmpty() && segments.first() == u"halvo")
        segments.removeFirst();
    if (segments.size() == 3 && segments[0] == u"consultation" && segments[2] == u"result"
        && isPathSegment(segments[1]))
        return QStringLiteral("veyra://consult/patient/") + encodeComponent(segments[1]);
    if (segments.size() == 4 && segments[0] == u"doctor" && segments[1] == u"consultation"
        && segments[3] == u"transfer" && isPathSegment(segments[2]))
        return QStringLiteral("veyra://consult/doctor/") + encodeComponent(segments[2]);
    return std::nullopt;
}

std::optional<ConversationModel> findConversation(
    const QList<ConversationModel> &conversations, const QString &chatId)
{
    // A linear search; the first conversation with that id wins.
    for (const ConversationModel &conversation : conversations) {
        if (conversation.chatId == chatId)
            return conversation;
    }
    return std::nullopt;
}

QString ChatOpenTarget::displayTitle() const
{
    // A fallback label is used when the title is empty.
    return title.isEmpty() ? QStringLiteral("用户") : title;
}

ChatOpenTarget ChatOpenTarget::of(const ConversationModel &conversation)
{
    // Only a type of exactly "group" marks a group chat.
    return ChatOpenTarget { conversation.chatId, conversation.title, conversation.peerUserId,
        conversation.avatarUrl, conversation.type == u"group" };
}

} // namespace veyra
