/*
 * Decodes devices and unlock requests leniently, and labels how long ago a time was. The local
 * helpers asText, isTrue and isAbsentOrNull read members without throwing, so only the fields read
 * by json::optString can fail a record. relativeTimeLabel turns an ISO time into Chinese text
 * against a given now.
 */
#include "models/device_model.h"

#include "utils/iso_time.h"

namespace veyra {

namespace {

// Absent or null gives the fallback; any other value its text form (a number its digits, a
// boolean "true" or "false").
QString asText(const Json &object, const char *key, const QString &fallback = {})
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    if (it->is_string())
        return json::toQString(*it);
    return QString::fromUtf8(json::dump(*it));
}

bool isTrue(const Json &object, const char *key)
{
    const auto it = object.find(key);
    // The string "true" or the number 1 leaves the flag false.
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

bool isAbsentOrNull(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null();
}

} // namespace

DeviceModel DeviceModel::fromJson(const Json &object)
{
    json::requireObject(object, "DeviceModel");
    // A null object gives a default device: deviceType "unknown", empty texts and every flag
    // false.
    if (object.is_null())
        return {};
    DeviceModel d;
    d.id = asText(object, "id");
    d.deviceType = asText(object, "device_type", QStringLiteral("unknown"));
    d.deviceName = asText(object, "device_name");
    // Only absent or null falls back to the device name. Any other value is kept, even an empty
    // string, so {"device_name":"PC","display_name":""} shows an empty name.
    d.displayName = isAbsentOrNull(object, "display_name") ? asText(object, "device_name")
                                                           : asText(object, "display_name");
    d.platform = json::optString(object, "platform");
    d.appVersion = json::optString(object, "app_version");
    d.lastActiveAt = json::optString(object, "last_active_at");
    d.isOnline = isTrue(object, "is_online");
    d.isCurrent = isTrue(object, "is_current");
    d.isMuted = isTrue(object, "is_muted");
    d.isLocked = isTrue(object, "is_locked");
    d.lockReason = json::optString(object, "lock_reason");
    return d;
}

DeviceModel DeviceModel::copyWith(bool locked, const std::optional<QString> &reason) const
{
    DeviceModel copy = *this;
    copy.isLocked = locked;
    if (reason)
        copy.lockReason = reason;
    return copy;
}

QString DeviceModel::lastActiveLabel(const QDateTime &now) const
{
    // The label is measured against the caller's now, not the current clock.
    return relativeTimeLabel(lastActiveAt, now);
}

UnlockRequestModel UnlockRequestModel::fromJson(const Json &object)
{
    json::requireObject(object, "UnlockRequestModel");
    // As with devices, a null object gives a default request.
    if (object.is_null())
        return {};
    UnlockRequestModel r;
    r.id = asText(object, "id");
    r.deviceId = asText(object, "device_id");
    r.deviceName = asText(object, "device_name");
    r.deviceType = asText(object, "device_type", QStringLiteral("unknown"));
    r.note = json::optString(object, "note");
    json::optString(object, "reject_reason");
    json::optString(object, "created_at");
    return r;
}

QString relativeTimeLabel(const std::optional<QString> &iso, const QDateTime &now)
{
    const auto parsed = parseIsoLocal(iso);
    if (!parsed)
        return QStringLiteral("未知");
    // now is turned into local time so that the day and year comparisons below use the same
    // calendar as the parsed time.
    const QDateTime localNow = now.toLocalTime();
    // Whole seconds, with the remainder dropped. A time in the future gives a negative count and
    // so falls into "刚刚".
    const qint64 seconds = parsed->msecsTo(localNow) / 1000;
    if (seconds < 60)
        return QStringLiteral("刚刚");
    // 3,000 s is 50 whole minutes and gives "50 分钟前"; 7,200 s fails this test and gives "2 小时前"
    // below.
    if (seconds / 60 < 60)
        return QStringLiteral("%1 分钟前").arg(seconds / 60);
    if (seconds / 3600 < 24)
        return QStringLiteral("%1 小时前").arg(seconds / 3600);
    // Calendar days, not 86,400 s back from midnight: the day before a daylight-saving change is
    // 23 or 25 hours long.
    const QDate date = parsed->date();
    // Only the previous local calendar date counts as yesterday. A time 30 hours back that falls
    // two dates ago shows as a date instead.
    if (date == localNow.date().addDays(-1))
        return QStringLiteral("昨天");
    // Within the current year, the label shows month and day without the year.
    if (date.year() == localNow.date().year())
        return QStringLiteral("%1月%2日").arg(date.month()).arg(date.day());
    return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}

} // namespace veyra
