/*
 * Builds the device names and status texts the store and screens show, from device types,
 * platforms and flags alone, with no state. Types are compared as exact strings, "desktop" and
 * "mobile"; platforms are matched as lowercase substrings and, when known, win over the type.
 * Several texts are built from deviceTypeLabel, and deviceBrandLabel is reused by the unlock page
 * title and the status line, so a change to the platform table or type fallbacks reaches all of
 * them.
 */
#include "providers/device_labels.h"

#include <QStringList>

#include <algorithm>

namespace veyra {

namespace {

const QString kDesktop = QStringLiteral("desktop");
const QString kMobile = QStringLiteral("mobile");
const QString kUnknownDevice = QStringLiteral("未知设备");

// Exact match: a missing type or any other spelling is not mobile.
bool isMobile(const DeviceModel &device)
{
    return device.deviceType == kMobile;
}

} // namespace

// A missing or unrecognised type gets the phone title; only an exact "desktop" gets the computer
// one.
QString deviceSyncTitle(const std::optional<QString> &deviceType)
{
    return deviceType == kDesktop ? QStringLiteral("我的电脑") : QStringLiteral("我的手机");
}

std::optional<QString> peerDeviceType(const QStringList &deviceTypes)
{
    // Only an exact "mobile" entry counts; a list of desktops or unknown types gives none.
    return deviceTypes.contains(kMobile) ? std::optional(kMobile) : std::nullopt;
}

bool isDesktopType(const std::optional<QString> &deviceType)
{
    return deviceType == kDesktop;
}

// One pass: an online desktop returns at once, otherwise the first desktop seen is kept as the
// fallback, so [offline A, online B] gives B and [offline A, offline B] gives A.
std::optional<DeviceModel> firstDesktopPeer(const QList<DeviceModel> &devices)
{
    std::optional<DeviceModel> first;
    for (const DeviceModel &device : devices) {
        if (!isDesktopType(device.deviceType))
            continue;
        if (device.isOnline)
            return device;
        if (!first)
            first = device;
    }
    return first;
}

QString deviceTypeLabel(
    const std::optional<QString> &deviceType, const std::optional<QString> &platform)
{
    // Checked in order with substring matching, so a platform such as "Windows 11" or "darwin21"
    // still finds its label; both "macos" and "darwin" map to macOS.
    static const QList<QPair<QString, QString>> kPlatforms {
        { QStringLiteral("windows"), QStringLiteral("Windows") },
        { QStringLiteral("android"), QStringLiteral("Android") },
        { QStringLiteral("ios"), QStringLiteral("iOS") },
        { QStringLiteral("macos"), QStringLiteral("macOS") },
        { QStringLiteral("darwin"), QStringLiteral("macOS") },
        { QStringLiteral("linux"), QStringLiteral("Linux") },
    };
    // A missing platform becomes an empty string, which matches no entry and falls through to the
    // type.
    const QString lowered = platform.value_or(QString()).toLower();
    for (const auto &[needle, label] : kPlatforms) {
        if (lowered.contains(needle))
            return label;
    }
    // Without a known platform the type picks a default system, e.g. desktop with platform
    // "freebsd" gives "Windows".
    if (deviceType == kDesktop)
        return QStringLiteral("Windows");
    if (deviceType == kMobile)
        return QStringLiteral("Android");
    return kUnknownDevice;
}

// Called without a platform, so a desktop always reads "来自 Windows" and a phone "来自 Android"; any
// other non-empty type gives the unknown label and so none.
std::optional<QString> messageSourceLabel(const std::optional<QString> &deviceType)
{
    if (!deviceType || deviceType->isEmpty())
        return std::nullopt;
    const QString label = deviceTypeLabel(deviceType);
    if (label == kUnknownDevice)
        return std::nullopt;
    return QStringLiteral("来自 ") + label;
}

QString deviceBrandLabel(const DeviceModel &device)
{
    // Only desktops carry their system, e.g. platform "macOS 14" gives "macOS端Veyra"; a phone's
    // platform is ignored.
    if (device.deviceType == kDesktop)
        return deviceTypeLabel(device.deviceType, device.platform) + QStringLiteral("端Veyra");
    if (device.deviceType == kMobile)
        return QStringLiteral("手机端Veyra");
    return QStringLiteral("Veyra");
}

QString unlockRequestPageTitle(const UnlockRequestModel &request)
{
    // The request carries no platform, so a desktop request is titled "解锁 Windows端Veyra".
    DeviceModel device;
    device.id = request.deviceId;
    device.deviceType = request.deviceType;
    return QStringLiteral("解锁 ") + deviceBrandLabel(device);
}

QString lockActionSubtitle(bool locked, const QString &deviceName)
{
    if (locked)
        return QStringLiteral("现在锁着，") + deviceName
            + QStringLiteral(" 看不到聊天内容；点这里解锁，它可以继续用");
    return QStringLiteral("点这里锁住 ") + deviceName
        + QStringLiteral("：它立刻看不到聊天内容，只能申请解锁");
}

QString deviceListSubtitle(const DeviceModel &device, const QDateTime &now)
{
    // The system label always leads; the online state or last activity follows, then the mute and
    // lock flags in that order, joined by " · ".
    QStringList parts { deviceTypeLabel(device.deviceType, device.platform) };
    parts << (device.isOnline ? QStringLiteral("在线")
                              : QStringLiteral("最后活跃 ") + device.lastActiveLabel(now));
    if (device.isMuted)
        parts << QStringLiteral("已静音");
    if (device.isLocked)
        parts << QStringLiteral("已锁定");
    return parts.join(QStringLiteral(" · "));
}

QString deviceStatusLine(bool locked, bool muted, const std::optional<QString> &lockReason,
    const QList<DeviceModel> &devices)
{
    // A locked device shows only the lock line; the other devices and the mute state are not
    // mentioned.
    if (locked) {
        QString line = QStringLiteral("此设备已被手机端锁定");
        if (lockReason && !lockReason->isEmpty())
            line += QStringLiteral("（") + *lockReason + QStringLiteral("）");
        return line + QStringLiteral(" · 点「申请解锁」让手机端放行");
    }
    // No platform is set, so the head always reads "Windows端Veyra已登录".
    DeviceModel plainDesktop;
    plainDesktop.deviceType = kDesktop;
    const QString head = deviceBrandLabel(plainDesktop) + QStringLiteral("已登录");

    QStringList parts;
    // Only mobile devices are tested; desktops in the list never add a part.
    const auto anyMobile = [&devices](auto predicate) {
        return std::any_of(devices.begin(), devices.end(),
            [&](const DeviceModel &device) { return isMobile(device) && predicate(device); });
    };
    if (anyMobile([](const DeviceModel &device) { return device.isOnline; }))
        parts << QStringLiteral("手机端同时在线");
    if (muted)
        parts << QStringLiteral("电脑已静音");
    if (anyMobile([](const DeviceModel &device) { return device.isMuted; }))
        parts << QStringLiteral("手机通知已关闭");
    // With nothing to add the head stands alone, without a trailing separator.
    if (parts.isEmpty())
        return head;
    return head + QStringLiteral(" · ") + parts.join(QStringLiteral(" · "));
}

} // namespace veyra
