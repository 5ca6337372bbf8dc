#pragma once

#include "utils/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace veyra {

// One signed-in device of the account. Decodes leniently: ids, types and names take the text form
// of any JSON value, and a flag is set only by JSON true, so one odd field never loses a device.
struct DeviceModel
{
    QString id;
    QString deviceType = QStringLiteral("unknown"); // "desktop", "mobile" or "unknown"
    QString deviceName;
    QString displayName; // falls back to the device name
    std::optional<QString> platform;
    std::optional<QString> appVersion;
    std::optional<QString> lastActiveAt;
    bool isOnline = false;
    bool isCurrent = false;
    bool isMuted = false; // notifications muted on that device
    bool isLocked = false;
    std::optional<QString> lockReason;

    // Throws DecodeError only for a platform, version, activity time or lock reason that is
    // neither a text nor null.
    static DeviceModel fromJson(const Json &object);

    // No reason given keeps the old one; an empty reason replaces it.
    DeviceModel copyWith(bool locked, const std::optional<QString> &reason = std::nullopt) const;

    QString lastActiveLabel(const QDateTime &now) const;
};

// A request, sent from another device, to unlock a locked one. Decodes as leniently as a device.
struct UnlockRequestModel
{
    QString id;
    QString deviceId;
    QString deviceName;
    QString deviceType = QStringLiteral("unknown");
    std::optional<QString> note;

    // The most characters a note holds, as the user counts them (characterCount), and the most
    // UTF-16 units, however few characters they make: the locked device's field takes no more,
    // and the server refuses a longer note.
    static constexpr int kNoteMaxLength = 100;
    static constexpr int kNoteMaxUnits = 32767;

    // Throws DecodeError for a note, reject reason or creation time that is neither a text nor
    // null; the last two are checked although they are not kept.
    static UnlockRequestModel fromJson(const Json &object);
};

// A short Chinese label of how long ago `iso` was: "刚刚", minutes, hours, "昨天", then the date.
// "未知" when the time is missing or not valid.
QString relativeTimeLabel(const std::optional<QString> &iso, const QDateTime &now);

} // namespace veyra
