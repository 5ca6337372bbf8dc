/*
 * Runs each service that saves settings against a fresh preference file in a temporary directory,
 * then reads that file back as plain JSON and checks that every expected key name is there. Each
 * data row pairs a Writer, which drives one service through its saves, with the literal names it
 * must leave on disk. Extra keys are allowed and missing ones fail. A separate case checks the one
 * key the program only reads, the list of privileged login ids, by setting it directly through the
 * store.
 */
#include "chat_appearance/chat_appearance_store.h"
#include "desktop/notification_sound_service.h"
#include "models/privileged_users.h"
#include "services/auth_service.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/fake_protector.h"
#include "support/suite.h"
#include "utils/json.h"
#include "utils/preference_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace veyra;

namespace {

// What a write goes through: the preference file of one run, and the services that write to it.
struct Install
{
    // Declared before the store so the directory exists when the store's path is built from it,
    // since members are initialized in declaration order.
    QTemporaryDir dir;
    PreferenceStore store { dir.filePath(QStringLiteral("shared_preferences.json")) };
};

using Writer = std::function<void(Install &)>;

// The key names in the file on disk, whatever the code calls them.
QStringList keysOnDisk(const QString &path)
{
    QFile file(path);
    // A file that was never written or cannot be opened yields no keys, so every expected name
    // then fails.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A failed parse or a top-level value that is not an object also yields an empty list.
    const std::optional<Json> values = json::parse(file.readAll());
    QStringList keys;
    if (values && values->is_object()) {
        for (const auto &item : values->items())
            keys << QString::fromStdString(item.key());
    }
    return keys;
}

} // namespace

// QTest needs a declared metatype to carry the std::function in a data column.
Q_DECLARE_METATYPE(Writer)

// Installed programs read these names from files written by earlier versions: a renamed key loses
// the user's sign-in or settings, so the names are written out here rather than taken from the
// code's constants.
class TestPreferenceKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keysOnDiskKeepTheirNames_data()
    {
        QTest::addColumn<Writer>("write");
        QTest::addColumn<QStringList>("keys");

        QTest::newRow("sign-in") << Writer([](Install &install) {
            test::FakeProtector protector;
            AuthService auth(protector);
            // Binds the service to this run's store, so its saves land in the temporary file that
            // is read afterwards.
            auth.initWith(install.store);
            // A login answer carrying both tokens and every user field, so each of the seven
            // per-user keys below gets written.
            test::await(auth.saveLogin(*json::parse(QByteArray(
                R"({"access_token":"A1","refresh_token":"R1","user":{"id":"u1","login_id":"alice",)"
                R"("nickname":"Alice","avatar_url":"/a.png","role":"user"}})"))));
            test::await(auth.saveDeviceId(QStringLiteral("d1")));
            // The install id is expected as device_install_id, without the prefix the other
            // sign-in keys share.
            test::await(auth.ensureInstallId());
        })
                                 << QStringList { "veymsg_token", "veymsg_refresh",
                                        "veymsg_user_id", "veymsg_login_id", "veymsg_nickname",
                                        "veymsg_avatar_url", "veymsg_role", "veymsg_device_id",
                                        "device_install_id" };

        QTest::newRow("notification sound")
            << Writer([](Install &install) {
                   NotificationSoundService sounds(install.store);
                   test::await(sounds.setSound(QStringLiteral("ding")));
                   test::await(sounds.setEnabled(false));
                   // Each setter is awaited in turn, so all three keys are in the file before it
                   // is read.
                   test::await(sounds.setVolume(0.5));
               })
            << QStringList { "notification_sound_id", "settings_notifications_enabled",
                   "settings_notification_volume" };

        QTest::newRow("chat backdrop") << Writer([](Install &install) {
            test::FakeClock clock(QDateTime::currentDateTime());
            ChatBackdropStore backdrops(
                install.store, install.dir.filePath(QStringLiteral("chat_background")), clock);
            // savePreset answers whether it saved, and a false answer records a failure for this
            // row.
            QVERIFY(test::await(backdrops.savePreset(QStringLiteral("mint"))));
        }) << QStringList { "settings_chat_background" };
    }
    void keysOnDiskKeepTheirNames()
    {
        QFETCH(Writer, write);
        QFETCH(QStringList, keys);
        Install install;
        write(install);
        // Reads the names straight from the file rather than through the store, so what counts is
        // what a later run finds on disk.
        const QStringList written = keysOnDisk(install.store.filePath());
        // Only presence is checked, and the message lists every key found so a renamed one shows
        // at once.
        for (const QString &key : keys)
            QVERIFY2(written.contains(key),
                qPrintable(key + QStringLiteral(" not in ") + written.join(QLatin1Char(' '))));
    }

    // An operator's setting, read but never written by the program: nobody is privileged by
    // default, and the listed login ids are.
    void privilegedLoginIdsAreReadFromTheirKey()
    {
        Install install;
        // A fresh file has no such key, so the list is empty and the user below is not privileged.
        QVERIFY(PrivilegedUsers::loginIds(install.store).isEmpty());
        UserModel user;
        user.loginId = QStringLiteral("ops");
        QVERIFY(!PrivilegedUsers::isPrivileged(user, PrivilegedUsers::loginIds(install.store)));
        QVERIFY(install.store.setStringList(
            QStringLiteral("privileged_login_ids"), { QStringLiteral("ops") }));
        QVERIFY(PrivilegedUsers::isPrivileged(user, PrivilegedUsers::loginIds(install.store)));
        user.loginId = QStringLiteral("someone");
        QVERIFY(!PrivilegedUsers::isPrivileged(user, PrivilegedUsers::loginIds(install.store)));
        // A superadmin role makes a user privileged even with an empty list of ids.
        user.role = QStringLiteral("superadmin");
        QVERIFY(PrivilegedUsers::isPrivileged(user, {}));
        // A missing user is not privileged even when ops is listed.
        QVERIFY(!PrivilegedUsers::isPrivileged(std::nullopt, { QStringLiteral("ops") }));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestPreferenceKeys)
#include "tst_preference_keys.moc"
