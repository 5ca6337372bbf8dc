/*
 * Writes the user link and sorts one scanned text into an outcome. The user and group prefixes are
 * tried first, then a JSON object of type veyra_friend; any other text is shown raw.
 */
#include "screens/qr/qr_payload.h"

#include "utils/json.h"

namespace veyra {

namespace {

const QString kUserPrefix = QStringLiteral("veyra://user/");
const QString kGroupPrefix = QStringLiteral("veyra://group/");

} // namespace

QString userQrPayload(const QString &userId)
{
    return kUserPrefix + userId;
}

QrScanOutcome classifyQrText(const QString &text)
{
    using Kind = QrScanOutcome::Kind;
    if (text.isEmpty())
        return {};
    // A bare prefix with nothing after it falls through: it is not JSON, so it ends as Raw.
    if (text.startsWith(kUserPrefix) && text.size() > kUserPrefix.size())
        return { Kind::Friend, text.mid(kUserPrefix.size()) };
    if (text.startsWith(kGroupPrefix)) {
        const QString number = text.mid(kGroupPrefix.size()).trimmed();
        if (!number.isEmpty())
            return { Kind::JoinGroup, number };
    }
    const QByteArray utf8 = text.toUtf8();
    const Json decoded = Json::parse(utf8.begin(), utf8.end(), nullptr, false);
    if (decoded.is_discarded() || !decoded.is_object())
        return { Kind::Raw, text };
    const auto type = decoded.find("type");
    const auto userId = decoded.find("user_id");
    // A JSON object that is not a friend code, or whose user_id is null, is ignored rather than
    // shown.
    if (type == decoded.end() || !type->is_string() || type->get<std::string>() != "veyra_friend"
        || userId == decoded.end() || userId->is_null())
        return {};
    const auto loginId = decoded.find("login_id");
    // A non-string id takes the code without acting: {"type":"veyra_friend","user_id":42} gives
    // Held.
    if (!userId->is_string() || (loginId != decoded.end() && !loginId->is_string()))
        return { Kind::Held };
    return { Kind::Friend, json::toQString(*userId) };
}

} // namespace veyra
