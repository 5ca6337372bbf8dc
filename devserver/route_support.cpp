#include "devserver/route_support.h"

#include "devserver/state.h"

namespace veyra::devserver {

std::optional<QString> bodyText(const Json &body, const char *key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<bool> bodyFlag(const Json &body, const char *key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

std::optional<QStringList> bodyTexts(const Json &body, const char *key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_array())
        return std::nullopt;
    QStringList texts;
    for (const Json &item : *it) {
        if (!item.is_string())
            return std::nullopt;
        texts.append(QString::fromStdString(item.get<std::string>()));
    }
    return texts;
}

std::optional<int> queryNumber(const DevRequest &request, const QString &key)
{
    const std::optional<QString> text = request.queryValue(key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QString isoTime(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODate);
}

Json textOrNull(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json();
}

Json textList(const QStringList &texts)
{
    Json list = Json::array();
    for (const QString &text : texts)
        list.push_back(text.toStdString());
    return list;
}

Json contactJson(const DevUser *user, const QString &userId)
{
    if (!user)
        return Json { { "id", userId.toStdString() }, { "login_id", "" },
            { "nickname", "未知用户" }, { "avatar_url", nullptr } };
    return Json {
        { "id", user->id.toStdString() },
        { "login_id", user->loginId.toStdString() },
        { "nickname", user->nickname.toStdString() },
        { "avatar_url", textOrNull(user->avatarUrl) },
    };
}

DevResponse malformedBody()
{
    return DevResponse::error(422, QStringLiteral("请求格式错误"));
}

} // namespace veyra::devserver
