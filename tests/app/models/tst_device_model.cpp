/*
 * Checks how device and unlock-request records decode from JSON and how a last-activity time
 * becomes a relative label. Device decoding is lenient for ids and names, turning any scalar into
 * its text. It is strict for platform, lock reason and activity time, which the error rows pin.
 * Labels are computed against a fixed moment, so initTestCase pins the process time zone first and
 * every expected time is built from fixedNow after that. copyWith is checked for keeping, clearing
 * and replacing a lock reason.
 */
#include "models/device_model.h"
#include "support/decode_error.h"
#include "support/suite.h"

#include <QTest>

#include <ctime>

using namespace veyra;
using test::doc;

namespace {

// Built after the time zone is pinned.
QDateTime fixedNow()
{
    // The QDateTime is local time without an offset, so the instant it names follows the TZ set in
    // initTestCase.
    return QDateTime(QDate(2026, 3, 14), QTime(9, 30));
}

QString localIso(const QDateTime &time)
{
    // Rows built with this helper go through the same text parsing in relativeTimeLabel as the
    // literal timestamps.
    return time.toString(Qt::ISODate);
}

} // namespace

class TestDeviceModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // tzset makes the C library reread TZ, so local-time conversions use the Asia/Shanghai
        // offset of plus eight hours from here on.
        qputenv("TZ", "Asia/Shanghai");
        tzset();
    }

    void deviceDecodesLeniently_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("deviceName");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<bool>("online");
        // A numeric id is kept as its text "42", and a missing device_type reads as "unknown".
        QTest::newRow("numeric id") << QByteArray(R"({"id":42,"is_online":true})") << "42"
                                    << "unknown"
                                    << ""
                                    << "" << true;
        // A JSON true sets isOnline, while the number 1 and the string "true" both give false
        // without an error.
        QTest::newRow("numeric flag is false") << QByteArray(R"({"id":"d1","is_online":1})") << "d1"
                                               << "unknown"
                                               << ""
                                               << "" << false;
        QTest::newRow("text flag is false") << QByteArray(R"({"is_online":"true"})") << ""
                                            << "unknown"
                                            << ""
                                            << "" << false;
        // With no display_name, the display name copies device_name.
        QTest::newRow("display name falls back to device name")
            << QByteArray(R"({"device_type":"mobile","device_name":"Pixel"})") << ""
            << "mobile"
            << "Pixel"
            << "Pixel" << false;
        QTest::newRow("null display name falls back too")
            << QByteArray(R"({"device_name":"PC","display_name":null})") << ""
            << "unknown"
            << "PC"
            << "PC" << false;
        QTest::newRow("own display name")
            << QByteArray(R"({"device_name":"PC","display_name":"办公室"})") << ""
            << "unknown"
            << "PC"
            << "办公室" << false;
        // Non-string values are taken by their JSON text: 7, false and 1.5 become "7", "false" and
        // "1.5".
        QTest::newRow("other values by their text form")
            << QByteArray(R"({"device_type":7,"device_name":false,"display_name":1.5})") << ""
            << "7"
            << "false"
            << "1.5" << false;
    }

    void deviceDecodesLeniently()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, id);
        QFETCH(QString, type);
        QFETCH(QString, deviceName);
        QFETCH(QString, displayName);
        QFETCH(bool, online);
        const DeviceModel d = DeviceModel::fromJson(doc(document));
        QCOMPARE(d.id, id);
        QCOMPARE(d.deviceType, type);
        QCOMPARE(d.deviceName, deviceName);
        QCOMPARE(d.displayName, displayName);
        QCOMPARE(d.isOnline, online);
    }

    void deviceFlagsAndTexts()
    {
        const DeviceModel d = DeviceModel::fromJson(doc(R"({"id":"d1","platform":"windows",
            "app_version":"1.0.38","last_active_at":"2026-03-14T09:00:00+08:00",
            "is_online":true,"is_current":true,"is_muted":true,"is_locked":true,
            "lock_reason":"丢失"})"));
        QCOMPARE(*d.platform, QStringLiteral("windows"));
        QCOMPARE(*d.appVersion, QStringLiteral("1.0.38"));
        QVERIFY(d.isOnline && d.isCurrent && d.isMuted && d.isLocked);
        QCOMPARE(*d.lockReason, QStringLiteral("丢失"));
        // The activity time 09:00 at plus eight hours lies in the pinned zone, and fixedNow is
        // 09:30 there, so the gap is 1800 s, shown as 30 minutes.
        QCOMPARE(d.lastActiveLabel(fixedNow()), QStringLiteral("30 分钟前"));
    }

    void decodingErrors_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("unlockRequest");
        QTest::addColumn<QString>("key");
        // Unlike ids and names, platform, lock_reason and last_active_at must be strings or
        // absent, and a number fails on that key.
        QTest::newRow("numeric platform") << QByteArray(R"({"platform":3})") << false << "platform";
        QTest::newRow("numeric lock reason")
            << QByteArray(R"({"lock_reason":3})") << false << "lock_reason";
        QTest::newRow("numeric activity")
            << QByteArray(R"({"last_active_at":3})") << false << "last_active_at";
        QTest::newRow("request: numeric time, not kept")
            << QByteArray(R"({"created_at":1700000000})") << true << "created_at";
        QTest::newRow("request: numeric reject reason, not kept")
            << QByteArray(R"({"reject_reason":1})") << true << "reject_reason";
        QTest::newRow("request: object note") << QByteArray(R"({"note":{}})") << true << "note";
        // An unlock request accepts a numeric id and device_id, so this row expects "<decoded>",
        // the key that stands for no error.
        QTest::newRow("request: numeric ids are fine")
            << QByteArray(R"({"id":1,"device_id":2})") << true << "<decoded>";
    }

    void decodingErrors()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, unlockRequest);
        QFETCH(QString, key);
        const Json object = doc(document);
        // The flag picks which decoder runs, so one table covers both record types.
        if (unlockRequest)
            QCOMPARE(test::decodeErrorKey([&] { UnlockRequestModel::fromJson(object); }), key);
        else
            QCOMPARE(test::decodeErrorKey([&] { DeviceModel::fromJson(object); }), key);
    }

    void unlockRequestDecodes()
    {
        const UnlockRequestModel r = UnlockRequestModel::fromJson(
            doc(R"({"id":9,"device_id":"d2","device_name":"手机","note":"请解锁"})"));
        QCOMPARE(r.id, QStringLiteral("9"));
        QCOMPARE(r.deviceId, QStringLiteral("d2"));
        QCOMPARE(r.deviceName, QStringLiteral("手机"));
        QCOMPARE(r.deviceType, QStringLiteral("unknown"));
        QCOMPARE(*r.note, QStringLiteral("请解锁"));
    }

    void copyWithTellsNoReasonFromAnEmptyOne()
    {
        const DeviceModel locked
            = DeviceModel::fromJson(doc(R"({"id":"d1","is_locked":true,"lock_reason":"丢失"})"));
        // Leaving out the second argument keeps the current reason.
        const DeviceModel relocked = locked.copyWith(true);
        QVERIFY(relocked.isLocked);
        QCOMPARE(relocked.lockReason, std::optional<QString>("丢失"));
        // An empty QString is stored as a present but empty reason, not as std::nullopt, so an
        // empty reason stays distinct from a missing one.
        const DeviceModel unlocked = locked.copyWith(false, QString());
        QVERIFY(!unlocked.isLocked);
        QCOMPARE(unlocked.lockReason, std::optional<QString>(QString()));
        QCOMPARE(unlocked.id, QStringLiteral("d1"));
        QCOMPARE(locked.copyWith(true, QStringLiteral("借出")).lockReason,
            std::optional<QString>("借出"));
    }

    void relativeTimeLabel_data()
    {
        QTest::addColumn<std::optional<QString>>("iso");
        QTest::addColumn<QString>("expected");
        // Missing, empty and unparsable texts all give the unknown label.
        QTest::newRow("none") << std::optional<QString>() << "未知";
        QTest::newRow("empty") << std::optional<QString>(QString()) << "未知";
        QTest::newRow("not a time") << std::optional<QString>("yesterday") << "未知";
        // Anything under 60 s, and any time after now, gets the just-now label; minutes are
        // counted whole, so 3599 s still reads 59 minutes.
        QTest::newRow("59 s") << std::optional(localIso(fixedNow().addSecs(-59))) << "刚刚";
        QTest::newRow("future") << std::optional(localIso(fixedNow().addSecs(3600))) << "刚刚";
        QTest::newRow("60 s") << std::optional(localIso(fixedNow().addSecs(-60))) << "1 分钟前";
        QTest::newRow("59 min 59 s")
            << std::optional(localIso(fixedNow().addSecs(-3599))) << "59 分钟前";
        // From one hour the label counts whole hours up to 23; at exactly 24 hours it switches to
        // the label for the previous day.
        QTest::newRow("1 h") << std::optional(localIso(fixedNow().addSecs(-3600))) << "1 小时前";
        QTest::newRow("23 h 59 min")
            << std::optional(localIso(fixedNow().addSecs(-(24 * 3600 - 60)))) << "23 小时前";
        QTest::newRow("24 h, previous day")
            << std::optional(localIso(fixedNow().addSecs(-24 * 3600))) << "昨天";
        // Midnight of the previous day is still labelled yesterday, so the day labels follow
        // calendar days, not elapsed hours.
        QTest::newRow("start of yesterday")
            << std::optional<QString>("2026-03-13T00:00:00") << "昨天";
        // Earlier days in the same year show month and day; a different year adds the year.
        QTest::newRow("two days back")
            << std::optional<QString>("2026-03-12T20:00:00") << "3月12日";
        QTest::newRow("another year")
            << std::optional<QString>("2025-12-31T23:00:00") << "2025年12月31日";
        // 01:29 UTC is 09:29 at plus eight hours, one minute before the fixed 09:30.
        QTest::newRow("utc converted to local")
            << std::optional<QString>("2026-03-14T01:29:00Z") << "1 分钟前";
        // 23:30 at minus eight hours is 07:30 UTC the next day, which is 15:30 local, 18 hours
        // before the fixed now.
        QTest::newRow("other zone converted to local")
            << std::optional<QString>("2026-03-12T23:30:00-08:00") << "18 小时前";
    }

    void relativeTimeLabel()
    {
        QFETCH(std::optional<QString>, iso);
        QFETCH(QString, expected);
        QCOMPARE(veyra::relativeTimeLabel(iso, fixedNow()), expected);
    }
};

VEYRA_TEST_GUILESS_MAIN(TestDeviceModel)
#include "tst_device_model.moc"
