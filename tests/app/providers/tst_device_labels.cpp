/*
 * Data-driven QtTest cases pin down the device label, title and notification helpers, mostly by
 * comparing exact Chinese strings, so any change of wording, punctuation or the " · " separator
 * fails a row. Each test slot has a matching _data slot. Its rows run one at a time, and QFETCH
 * reads their values back by column name. The local device() helper builds the DeviceModel rows,
 * and the metatype declarations let DeviceModel and lists of it travel as column values.
 */
#include "providers/device_labels.h"
#include "providers/notify_policy.h"
#include "support/metatypes.h"
#include "support/suite.h"

#include <QTest>

#include <optional>

using namespace veyra;

namespace {

using OptText = std::optional<QString>;

// Sets only the fields the helpers under test read. The defaults give an offline, unmuted,
// unlocked device with no platform and an empty id, so each row names just what it varies.
DeviceModel device(const QString &type, OptText platform = std::nullopt, bool online = false,
    bool muted = false, bool locked = false, const QString &id = {})
{
    DeviceModel model;
    model.id = id;
    model.deviceType = type;
    model.platform = std::move(platform);
    model.isOnline = online;
    model.isMuted = muted;
    model.isLocked = locked;
    return model;
}

} // namespace

// Without these declarations QTest::addColumn and QFETCH cannot carry DeviceModel or
// QList<DeviceModel> as row data.
Q_DECLARE_METATYPE(veyra::DeviceModel)
Q_DECLARE_METATYPE(QList<veyra::DeviceModel>)

class TestDeviceLabels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pairing_data()
    {
        QTest::addColumn<QStringList>("deviceTypes");
        // An empty optional means no peer is expected.
        QTest::addColumn<OptText>("peer");
        QTest::newRow("desktop and mobile")
            << QStringList { "desktop", "mobile" } << OptText("mobile");
        QTest::newRow("desktop alone") << QStringList { "desktop" } << OptText();
        QTest::newRow("empty list") << QStringList() << OptText();
        // Kinds other than "desktop" and "mobile" give no peer, the same as an empty list. A
        // desktop paired with a mobile gives "mobile".
        QTest::newRow("other kinds") << QStringList { "tablet", "3", "true" } << OptText();
    }
    void pairing()
    {
        QFETCH(QStringList, deviceTypes);
        QFETCH(OptText, peer);
        QCOMPARE(peerDeviceType(deviceTypes), peer);
    }

    void syncTitleAndDesktopType_data()
    {
        QTest::addColumn<OptText>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("desktop");
        // Only the exact string "desktop" gets the computer title and counts as desktop. A missing
        // type and "Desktop" both fall to the phone title, so the match is case-sensitive.
        QTest::newRow("desktop") << OptText("desktop") << "我的电脑" << true;
        QTest::newRow("mobile") << OptText("mobile") << "我的手机" << false;
        QTest::newRow("none") << OptText() << "我的手机" << false;
        QTest::newRow("upper case is another type") << OptText("Desktop") << "我的手机" << false;
    }
    void syncTitleAndDesktopType()
    {
        QFETCH(OptText, type);
        QFETCH(QString, title);
        QFETCH(bool, desktop);
        QCOMPARE(deviceSyncTitle(type), title);
        QCOMPARE(isDesktopType(type), desktop);
    }

    void notifyPolicy_data()
    {
        QTest::addColumn<OptText>("chatType");
        QTest::addColumn<bool>("groupSwitch");
        QTest::addColumn<bool>("privateSwitch");
        QTest::addColumn<bool>("notify");
        // In private rows only privateSwitch decides and in group rows only groupSwitch. A
        // "device_sync" chat and a missing chat type notify even with both switches off.
        QTest::newRow("private on") << OptText("private") << false << true << true;
        QTest::newRow("private off") << OptText("private") << true << false << false;
        QTest::newRow("group on") << OptText("group") << true << false << true;
        QTest::newRow("group off") << OptText("group") << false << true << false;
        QTest::newRow("device sync, both off") << OptText("device_sync") << false << false << true;
        QTest::newRow("not listed, both off") << OptText() << false << false << true;
    }
    void notifyPolicy()
    {
        QFETCH(OptText, chatType);
        QFETCH(bool, groupSwitch);
        QFETCH(bool, privateSwitch);
        QFETCH(bool, notify);
        QCOMPARE(NotifyPolicy::shouldNotify(chatType, groupSwitch, privateSwitch), notify);
    }

    void typeLabels_data()
    {
        QTest::addColumn<OptText>("type");
        QTest::addColumn<OptText>("platform");
        QTest::addColumn<QString>("label");
        // With no platform the type chooses the label: desktop gives Windows, mobile gives
        // Android, and anything else or nothing gives 未知设备.
        QTest::newRow("desktop, no platform") << OptText("desktop") << OptText() << "Windows";
        QTest::newRow("mobile, no platform") << OptText("mobile") << OptText() << "Android";
        QTest::newRow("unknown type") << OptText("unknown") << OptText() << "未知设备";
        QTest::newRow("no type") << OptText() << OptText() << "未知设备";
        // A recognised platform overrides the type. Matching ignores case ("ANDROID 14") and looks
        // for a substring anywhere in the platform text.
        QTest::newRow("platform wins over type")
            << OptText("mobile") << OptText("Microsoft Windows 11") << "Windows";
        QTest::newRow("android") << OptText("desktop") << OptText("ANDROID 14") << "Android";
        QTest::newRow("ios") << OptText("mobile") << OptText("iOS 17") << "iOS";
        QTest::newRow("macos") << OptText("desktop") << OptText("macOS 14") << "macOS";
        // A Darwin platform also maps to the macOS label.
        QTest::newRow("darwin") << OptText("desktop") << OptText("Darwin 23") << "macOS";
        QTest::newRow("linux") << OptText("unknown") << OptText("Linux x86_64") << "Linux";
        // "windows" is tested before "ios", so a platform naming both is Windows.
        QTest::newRow("order of tests") << OptText() << OptText("windows-ios") << "Windows";
        // A platform that matches nothing falls back to the label the type alone would give.
        QTest::newRow("unmatched platform") << OptText("desktop") << OptText("BeOS") << "Windows";
    }
    void typeLabels()
    {
        QFETCH(OptText, type);
        QFETCH(OptText, platform);
        QFETCH(QString, label);
        QCOMPARE(deviceTypeLabel(type, platform), label);
    }

    void messageSource_data()
    {
        QTest::addColumn<OptText>("type");
        QTest::addColumn<OptText>("label");
        // Only desktop and mobile produce a source label, 来自 followed by the type label. Unknown,
        // empty and missing types give no label at all.
        QTest::newRow("desktop") << OptText("desktop") << OptText("来自 Windows");
        QTest::newRow("mobile") << OptText("mobile") << OptText("来自 Android");
        QTest::newRow("unknown") << OptText("unknown") << OptText();
        QTest::newRow("empty") << OptText("") << OptText();
        QTest::newRow("none") << OptText() << OptText();
    }
    void messageSource()
    {
        QFETCH(OptText, type);
        QFETCH(OptText, label);
        QCOMPARE(messageSourceLabel(type), label);
    }

    void brand_data()
    {
        QTest::addColumn<DeviceModel>("device");
        QTest::addColumn<QString>("brand");
        // A desktop brand uses its platform label before 端Veyra. A mobile is always 手机端Veyra
        // whatever its platform, and any other type is plain Veyra.
        QTest::newRow("desktop") << device("desktop") << "Windows端Veyra";
        QTest::newRow("mac desktop") << device("desktop", "macOS 14") << "macOS端Veyra";
        QTest::newRow("mobile, platform ignored") << device("mobile", "iOS") << "手机端Veyra";
        QTest::newRow("unknown") << device("unknown", "Linux") << "Veyra";
    }
    void brand()
    {
        QFETCH(DeviceModel, device);
        QFETCH(QString, brand);
        QCOMPARE(deviceBrandLabel(device), brand);
    }

    void unlockTitle_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::newRow("desktop") << "desktop"
                                 << "解锁 Windows端Veyra";
        QTest::newRow("mobile") << "mobile"
                                << "解锁 手机端Veyra";
        QTest::newRow("unknown") << "unknown"
                                 << "解锁 Veyra";
    }
    void unlockTitle()
    {
        QFETCH(QString, type);
        QFETCH(QString, title);
        // Only the type varies. The title is 解锁 followed by the brand for that type, and the
        // device id is a fixed value.
        UnlockRequestModel request;
        request.deviceId = QStringLiteral("d9");
        request.deviceType = type;
        QCOMPARE(unlockRequestPageTitle(request), title);
    }

    void lockSubtitle()
    {
        // Both texts embed the device name unchanged and use full-width punctuation, which must
        // match exactly.
        QCOMPARE(lockActionSubtitle(true, QStringLiteral("书房电脑")),
            QStringLiteral("现在锁着，书房电脑 看不到聊天内容；点这里解锁，它可以继续用"));
        QCOMPARE(lockActionSubtitle(false, QStringLiteral("书房电脑")),
            QStringLiteral("点这里锁住 书房电脑：它立刻看不到聊天内容，只能申请解锁"));
    }

    void listSubtitle_data()
    {
        QTest::addColumn<DeviceModel>("device");
        QTest::addColumn<QString>("subtitle");
        // The subtitle joins the type label, then 在线, 已静音 and 已锁定 in that order, each only when
        // its flag is set. An offline device with no known last activity shows 最后活跃 未知.
        QTest::newRow("online desktop")
            << device("desktop", std::nullopt, true) << "Windows · 在线";
        QTest::newRow("online, muted and locked phone")
            << device("mobile", "iOS 17", true, true, true) << "iOS · 在线 · 已静音 · 已锁定";
        QTest::newRow("offline, never seen") << device("unknown") << "未知设备 · 最后活跃 未知";
    }
    void listSubtitle()
    {
        QFETCH(DeviceModel, device);
        QFETCH(QString, subtitle);
        QCOMPARE(deviceListSubtitle(device, QDateTime::currentDateTime()), subtitle);
    }

    void statusLine_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<OptText>("reason");
        QTest::addColumn<QList<DeviceModel>>("devices");
        QTest::addColumn<QString>("line");
        // busyPhone is a single mobile that is online and muted, so it can trigger both phone
        // parts of the line.
        const QList<DeviceModel> busyPhone { device("mobile", std::nullopt, true, true) };
        // When locked, the line is the lock message alone, and muted and devices do not show. The
        // reason appears in full-width parentheses only when it is non-empty.
        QTest::newRow("locked, empty reason")
            << true << true << OptText("") << busyPhone
            << "此设备已被手机端锁定 · 点「申请解锁」让手机端放行";
        QTest::newRow("locked with reason")
            << true << false << OptText("手机端锁定") << QList<DeviceModel>()
            << "此设备已被手机端锁定（手机端锁定） · 点「申请解锁」让手机端放行";
        QTest::newRow("head alone")
            << false << false << OptText() << QList<DeviceModel>() << "Windows端Veyra已登录";
        // When unlocked, the head is followed by 手机端同时在线 if any mobile is online, 电脑已静音 if muted
        // is set, and 手机通知已关闭 if any mobile is muted.
        QTest::newRow("all three parts in order")
            << false << true << OptText() << busyPhone
            << "Windows端Veyra已登录 · 手机端同时在线 · 电脑已静音 · 手机通知已关闭";
        QTest::newRow("desktops do not count")
            << false << false << OptText()
            << QList<DeviceModel> { device("desktop", std::nullopt, true, true) }
            << "Windows端Veyra已登录";
        // The two phone parts are looked up independently, so one offline muted phone and another
        // online phone still produce both parts.
        QTest::newRow("online phone and muted phone may differ")
            << false << false << OptText()
            << QList<DeviceModel> { device("mobile", std::nullopt, false, true),
                   device("mobile", std::nullopt, true) }
            << "Windows端Veyra已登录 · 手机端同时在线 · 手机通知已关闭";
    }
    void statusLine()
    {
        QFETCH(bool, locked);
        QFETCH(bool, muted);
        QFETCH(OptText, reason);
        QFETCH(QList<DeviceModel>, devices);
        QFETCH(QString, line);
        QCOMPARE(deviceStatusLine(locked, muted, reason, devices), line);
    }

    void firstDesktop_data()
    {
        QTest::addColumn<QList<DeviceModel>>("devices");
        // An empty expected id stands for no desktop found.
        QTest::addColumn<QString>("expectedId"); // empty: none
        const auto desktop = [](const QString &id, bool online) {
            return device("desktop", std::nullopt, online, false, false, id);
        };
        QTest::newRow("none") << QList<DeviceModel> { device("mobile", {}, true, false, false,
            "m") } << QString();
        QTest::newRow("two offline: the first")
            << QList<DeviceModel> { desktop("a", false), desktop("b", false) } << "a";
        // An online desktop wins over an earlier offline one. With none online, the first desktop
        // in list order is returned, and mobiles are never returned even when online.
        QTest::newRow("second online: the second")
            << QList<DeviceModel> { desktop("a", false), desktop("b", true) } << "b";
        QTest::newRow("online phone is skipped") << QList<DeviceModel> {
            device("mobile", {}, true, false, false, "m"), desktop("a", false)
        } << "a";
    }
    void firstDesktop()
    {
        QFETCH(QList<DeviceModel>, devices);
        QFETCH(QString, expectedId);
        const std::optional<DeviceModel> peer = firstDesktopPeer(devices);
        // Mapping nullopt to an empty id lets one string column cover both the found and the
        // not-found cases.
        QCOMPARE(peer ? peer->id : QString(), expectedId);
    }
};

VEYRA_TEST_GUILESS_MAIN(TestDeviceLabels)
#include "tst_device_labels.moc"
