/*
 * Data-driven tests for the device rule helpers: which state the mute-all switch shows, which menu
 * entries a device offers, and how blank reject reasons and unlock notes are handled. Each _data
 * slot fills a table whose rows QFETCH feeds to the matching test slot, which calls one helper and
 * compares its result with the row.
 */
#include "screens/devices/device_rules.h"
#include "screens/devices/device_unlock_request_screen.h"
#include "support/metatypes.h"
#include "support/suite.h"

#include <QTest>

using namespace veyra;

// QTest::addColumn needs these types registered as metatypes before they can be used as columns.
Q_DECLARE_METATYPE(std::optional<DeviceModel>)
Q_DECLARE_METATYPE(QList<DeviceModel>)

namespace {

// Every device gets the same id "d"; rows differ only in the mute, current and lock flags.
DeviceModel deviceOf(bool muted, bool current = false, bool locked = false)
{
    DeviceModel d;
    d.id = QStringLiteral("d");
    d.isMuted = muted;
    d.isCurrent = current;
    d.isLocked = locked;
    return d;
}

} // namespace

class DeviceRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void muteAllStandsOnlyWhenEveryDeviceIsMuted_data()
    {
        QTest::addColumn<std::optional<DeviceModel>>("self");
        QTest::addColumn<QList<DeviceModel>>("others");
        QTest::addColumn<bool>("on");
        const DeviceModel muted = deviceOf(true);
        const DeviceModel loud = deviceOf(false);
        QTest::newRow("all muted") << std::optional(muted) << QList { muted, muted } << true;
        QTest::newRow("one other loud") << std::optional(muted) << QList { muted, loud } << false;
        QTest::newRow("this device loud") << std::optional(loud) << QList { muted } << false;
        // A muted self with no other devices still gives false, so the switch needs at least one
        // other device.
        QTest::newRow("no other device") << std::optional(muted) << QList<DeviceModel>() << false;
        // Without a record of this device the switch stays off, whatever the others are.
        QTest::newRow("no record of this device")
            << std::optional<DeviceModel>() << QList { muted } << false;
    }
    void muteAllStandsOnlyWhenEveryDeviceIsMuted()
    {
        QFETCH(std::optional<DeviceModel>, self);
        QFETCH(QList<DeviceModel>, others);
        QFETCH(bool, on);
        QCOMPARE(allDevicesMuted(self, others), on);
    }

    void menuOffersWhatTheDeviceAllows_data()
    {
        QTest::addColumn<bool>("current");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("this device")
            << true << false << false << QStringList { "rename:重命名", "mute:静音这台设备" };
        // Even when locked, the current device gets neither lock/unlock nor logout; only its mute
        // text changes.
        QTest::newRow("this device, muted, locked")
            << true << true << true << QStringList { "rename:重命名", "mute:取消静音" };
        QTest::newRow("other device") << false << false << false
                                      << QStringList { "rename:重命名", "mute:静音这台设备",
                                             "lock:锁定", "logout!:退出该设备" };
        QTest::newRow("other device, muted and locked")
            << false << true << true
            << QStringList { "rename:重命名", "mute:取消静音", "unlock:解锁",
                   "logout!:退出该设备" };
    }
    void menuOffersWhatTheDeviceAllows()
    {
        QFETCH(bool, current);
        QFETCH(bool, muted);
        QFETCH(bool, locked);
        QFETCH(QStringList, entries);
        QStringList shown;
        // Each entry is flattened to "value[!]:text", so order, value, danger flag and label are
        // all compared at once; e.g. a danger logout entry becomes "logout!:退出该设备".
        for (const DeviceMenuEntry &entry : deviceMenuEntries(deviceOf(muted, current, locked)))
            shown << entry.value + (entry.danger ? QStringLiteral("!") : QString())
                    + QLatin1Char(':') + entry.text;
        QCOMPARE(shown, entries);
    }

    void rejectReasonFallsBackWhenBlank_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("empty") << ""
                               << "运营者拒绝";
        // Whitespace-only input counts as blank and falls back to the default, while real text is
        // sent trimmed.
        QTest::newRow("blanks") << "  \t "
                                << "运营者拒绝";
        QTest::newRow("text, trimmed") << "  开会 "
                                       << "开会";
    }
    void rejectReasonFallsBackWhenBlank()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QCOMPARE(rejectReasonOrDefault(typed), sent);
    }

    void unlockNoteShowsBlanksAsSent_data()
    {
        QTest::addColumn<std::optional<QString>>("note");
        QTest::addColumn<QString>("shown");
        QTest::newRow("absent") << std::optional<QString>() << "（未填写说明）";
        // Only an absent or empty note gets the placeholder; a blank note is shown exactly as
        // sent, untrimmed, unlike reject reasons.
        QTest::newRow("empty") << std::optional(QString()) << "（未填写说明）";
        QTest::newRow("blanks") << std::optional(QStringLiteral("  ")) << "  ";
        QTest::newRow("text") << std::optional(QStringLiteral("开会")) << "开会";
    }
    void unlockNoteShowsBlanksAsSent()
    {
        QFETCH(std::optional<QString>, note);
        QFETCH(QString, shown);
        QCOMPARE(unlockRequestNote(note), shown);
    }
};

VEYRA_TEST_MAIN(DeviceRulesTest)
#include "tst_device_rules.moc"
