/*
 * Tests NotificationSoundService: how it reads the sound id, switch and volume from a
 * PreferenceStore; when play and playPreview make a sound; which file they write under tmp/veyra
 * and with what bytes; how the setters clamp and store; how errors surface; and which display
 * names it gives. WindowsNative is bound to a RecordingNativeTable, whose played list records each
 * path and flag value passed to the native play call, so cases check file names instead of audio.
 * Written files are compared byte for byte with NotificationSoundSynth output at the same volume.
 * init empties the sound folder and gives each case a new table and preference file.
 */
#include "desktop/notification_sound_service.h"
#include "desktop/notification_sound_synth.h"
#include "desktop/windows_native.h"
#include "recording_native_table.h"
#include "support/await.h"
#include "support/suite.h"
#include "utils/preference_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>
#include <unistd.h>

using namespace veyra;
using veyra::test::RecordingNativeTable;

namespace {

// Keys for the chosen sound, the notification switch and the volume; store writes these, and the
// service reads them.
const QString kSound = QStringLiteral("notification_sound_id");
const QString kEnabled = QStringLiteral("settings_notifications_enabled");
const QString kVolume = QStringLiteral("settings_notification_volume");

// Returns empty bytes when the file can't be opened, so a missing file compares unequal to any
// non-empty WAV.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestNotificationSoundService : public QObject
{
    Q_OBJECT

    QTemporaryDir work;
    // Used to number each case's preference file, so no case sees values stored by an earlier one.
    int cases = 0;
    std::unique_ptr<RecordingNativeTable> table;
    std::unique_ptr<PreferenceStore> preferences;

    // The folder named veyra under the XDG_RUNTIME_DIR set in initTestCase, where played sound
    // files are expected.
    QString soundFolder() const { return work.filePath(QStringLiteral("tmp/veyra")); }

    // The file names played, in order.
    QStringList played() const
    {
        // Holds bare file names; a path outside soundFolder replaces the whole result with one
        // "outside: " entry, so the comparison fails and shows that path.
        QStringList names;
        // Each entry pairs the path and the flags passed to the native play call.
        for (const auto &[path, flags] : table->played) {
            if (QFileInfo(path).absolutePath() != soundFolder())
                return { QStringLiteral("outside: ") + path };
            names << QFileInfo(path).fileName();
        }
        return names;
    }

    // A null sound skips the sound key; the switch and the volume are always written.
    void store(const QString &sound, bool enabled, double volume)
    {
        if (!sound.isNull())
            QVERIFY(preferences->setString(kSound, sound));
        QVERIFY(preferences->setBool(kEnabled, enabled));
        QVERIFY(preferences->setDouble(kVolume, volume));
    }

private Q_SLOTS:
    // The directory is made before XDG_RUNTIME_DIR points at it, so soundFolder lies inside work
    // and goes away with it.
    void initTestCase()
    {
        QDir().mkpath(work.filePath(QStringLiteral("tmp")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(work.filePath(QStringLiteral("tmp"))));
    }

    void init()
    {
        ++cases;
        // Emptied before every case so files left by earlier cases can't satisfy the file and
        // folder-listing checks.
        QDir(soundFolder()).removeRecursively();
        table = std::make_unique<RecordingNativeTable>();
        WindowsNative::useBinder(table->binder());
        preferences = std::make_unique<PreferenceStore>(
            work.filePath(QStringLiteral("prefs-%1.json").arg(cases)));
    }

    // With nothing stored, init yields the id system, the switch on and full volume, and play
    // plays the bell file.
    void noStoredPreferences()
    {
        NotificationSoundService service(*preferences);
        test::await(service.init());
        QVERIFY(service.initialized());
        QCOMPARE(service.soundId(), QStringLiteral("system"));
        QVERIFY(service.enabled());
        QCOMPARE(service.volume(), 1.0);
        QCOMPARE(service.currentSoundName(), QStringLiteral("跟随系统"));
        // play's result tells whether a sound was attempted.
        QVERIFY(test::await(service.play()));
        QCOMPARE(played(), QStringList { "veyra_notif_bell.wav" });
    }

    // Each row gives the stored sound, switch and volume; whether play attempts a sound; the file
    // expected to be played, if any; and the synth id whose bytes that file must hold.
    void playGates_data()
    {
        QTest::addColumn<QString>("sound");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<double>("volume");
        QTest::addColumn<bool>("attempted");
        QTest::addColumn<QString>("file"); // empty for none
        QTest::addColumn<QString>("synthesized");

        QTest::newRow("chosen sound") << "crisp" << true << 1.0 << true << "veyra_notif_crisp.wav"
                                      << "crisp";
        QTest::newRow("at half volume") << "piano" << true << 0.5 << true << "veyra_notif_piano.wav"
                                        << "piano";
        // The switch being off, vibrate only and volume 0 each stop play before any file is
        // written or counted.
        QTest::newRow("switch off") << "crisp" << false << 1.0 << false << ""
                                    << "";
        QTest::newRow("vibrate only") << "vibrate_only" << true << 1.0 << false << ""
                                      << "";
        QTest::newRow("volume 0") << "crisp" << true << 0.0 << false << ""
                                  << "";
        // Both plain system and any "system:" ringtone id play the bell recipe under the bell file
        // name.
        QTest::newRow("system") << "system" << true << 1.0 << true << "veyra_notif_bell.wav"
                                << "bell";
        QTest::newRow("system ringtone")
            << "system:content://ring/7" << true << 1.0 << true << "veyra_notif_bell.wav"
            << "bell";
        // Unknown ids use the default recipe under the fixed name veyra_notif_other.wav rather
        // than a name built from the id.
        QTest::newRow("unknown sound") << "gong" << true << 1.0 << true << "veyra_notif_other.wav"
                                       << "default";
        // A stored choice never leads the write out of the sound folder.
        QTest::newRow("hostile stored id")
            << "../../../home/x/.bashrc" << true << 1.0 << true << "veyra_notif_other.wav"
            << "default";
        QTest::newRow("hostile absolute id")
            << "/etc/passwd" << true << 1.0 << true << "veyra_notif_other.wav"
            << "default";
    }

    void playGates()
    {
        QFETCH(QString, sound);
        QFETCH(bool, enabled);
        QFETCH(double, volume);
        QFETCH(bool, attempted);
        QFETCH(QString, file);
        QFETCH(QString, synthesized);

        store(sound, enabled, volume);
        NotificationSoundService service(*preferences);
        QCOMPARE(test::await(service.play()), attempted);
        // playCount counts attempts: one for each play that gets past the switch, vibrate and
        // volume checks.
        QCOMPARE(service.playCount(), attempted ? 1 : 0);
        QCOMPARE(played(), file.isEmpty() ? QStringList() : QStringList { file });
        if (!file.isEmpty()) {
            // The bytes must match synthesis at the stored volume, so the volume is applied inside
            // the written WAV.
            QCOMPARE(readFile(soundFolder() + QLatin1Char('/') + file),
                NotificationSoundSynth(volume).wavBytes(synthesized));
            // The first play call must carry exactly this flag value.
            QCOMPARE(table->played.front().second, 0x20003u);
        }
        // Rows without a file stop here, since the folder may not exist.
        if (file.isEmpty())
            return;
        // Only the played file is present; init emptied the folder before the case.
        QCOMPARE(QDir(soundFolder()).entryList(QDir::Files), QStringList { file });
        // The folder is this user's alone.
        QCOMPARE(QFileInfo(soundFolder()).permissions()
                & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
            QFile::Permissions());
    }

    // Each row gives the previewed id, the switch, the volume, and the file expected to be played
    // (empty for silence).
    void previews_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<double>("volume");
        QTest::addColumn<QString>("file");

        // A preview ignores the notification switch but still respects volume 0 and vibrate only.
        QTest::newRow("switch off still sounds")
            << "chime" << false << 1.0 << "veyra_notif_chime.wav";
        QTest::newRow("volume 0 is silent") << "chime" << true << 0.0 << "";
        QTest::newRow("vibrate only is silent") << "vibrate_only" << true << 1.0 << "";
        QTest::newRow("system plays the bell") << "system" << true << 1.0 << "veyra_notif_bell.wav";
        // Unlike play, a preview of a "system:" ringtone makes no sound, while plain system still
        // plays the bell.
        QTest::newRow("system ringtone is silent")
            << "system:content://ring/7" << true << 1.0 << "";
    }

    void previews()
    {
        QFETCH(QString, id);
        QFETCH(bool, enabled);
        QFETCH(double, volume);
        QFETCH(QString, file);

        // The stored choice differs from every previewed id, so the check afterwards can tell
        // whether a preview overwrote it.
        store(QStringLiteral("crisp"), enabled, volume);
        NotificationSoundService service(*preferences);
        test::await(service.playPreview(id));
        QCOMPARE(played(), file.isEmpty() ? QStringList() : QStringList { file });
        // A preview counts in playCount only when it actually played a file.
        QCOMPARE(service.playCount(), file.isEmpty() ? 0 : 1);
        // A preview changes no choice.
        QCOMPARE(preferences->getString(kSound), QStringLiteral("crisp"));
    }

    // Setters write through to the store, and volume is clamped to [0, 1]: 1.7 is stored as 1.0
    // and -2 as 0.0. setSound also plays the new sound at the current volume of 0.25, as the byte
    // comparison shows.
    void settersStoreAndClamp()
    {
        NotificationSoundService service(*preferences);
        test::await(service.setVolume(1.7));
        QCOMPARE(preferences->getDouble(kVolume), 1.0);
        test::await(service.setVolume(0.25));
        QCOMPARE(service.volume(), 0.25);
        test::await(service.setSound(QStringLiteral("piano")));
        QCOMPARE(preferences->getString(kSound), QStringLiteral("piano"));
        QCOMPARE(played(), QStringList { "veyra_notif_piano.wav" });
        QCOMPARE(readFile(soundFolder() + QStringLiteral("/veyra_notif_piano.wav")),
            NotificationSoundSynth(0.25).wavBytes(QStringLiteral("piano")));
        test::await(service.setEnabled(false));
        QCOMPARE(preferences->getBool(kEnabled), false);
        // With the switch off, play reports that no sound was attempted.
        QVERIFY(!test::await(service.play()));
        test::await(service.setVolume(-2));
        QCOMPARE(preferences->getDouble(kVolume), 0.0);

        // A change made elsewhere counts at the next sound.
        QVERIFY(preferences->setBool(kEnabled, true));
        QVERIFY(preferences->setDouble(kVolume, 1.0));
        // play rereads the store, so values written straight through preferences let it go ahead,
        // even though the service itself last set the switch off and the volume to 0.
        QVERIFY(test::await(service.play()));
        QCOMPARE(played().last(), QStringLiteral("veyra_notif_piano.wav"));
    }

    void failedPreferenceWriteReachesTheCaller()
    {
        // "blocked" is made a regular file, so the store's path blocked/prefs.json can never be
        // created.
        QFile blocker(work.filePath(QStringLiteral("blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        PreferenceStore broken(work.filePath(QStringLiteral("blocked/prefs.json")));
        NotificationSoundService service(broken);
        // The failed write surfaces as std::runtime_error when the future is awaited.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::await(service.setEnabled(false)));
    }

    void failedFileWriteStillCountsTheAttempt()
    {
        store(QStringLiteral("buzz"), true, 1.0);
        // A directory sits where the buzz file would be written, so writing that file fails.
        QVERIFY(QDir().mkpath(soundFolder() + QStringLiteral("/veyra_notif_buzz.wav")));
        NotificationSoundService service(*preferences);
        // play still reports an attempt and playCount still rises, but nothing reaches the native
        // play call.
        QVERIFY(test::await(service.play()));
        QCOMPARE(service.playCount(), 1);
        QVERIFY(table->played.empty());
    }

    // init reads the store only the first time it is called; later init calls keep the old values,
    // while reloadSettings always rereads.
    void initReadsOnceReloadAlways()
    {
        NotificationSoundService service(*preferences);
        test::await(service.init());
        store(QStringLiteral("echo"), false, 0.3);
        test::await(service.init());
        // Still the default from the first init, because nothing had been stored then.
        QCOMPARE(service.soundId(), QStringLiteral("system"));
        test::await(service.reloadSettings());
        QCOMPARE(service.soundId(), QStringLiteral("echo"));
        QVERIFY(!service.enabled());
        QCOMPARE(service.volume(), 0.3);
    }

    // Each row pairs a stored sound with the display name expected for it.
    void currentSoundName_data()
    {
        QTest::addColumn<QString>("sound");
        QTest::addColumn<QString>("name");
        QTest::newRow("built-in") << "xylophone"
                                  << "木琴";
        QTest::newRow("vibrate only") << "vibrate_only"
                                      << "静音 · 仅震动";
        QTest::newRow("system") << "system"
                                << "跟随系统";
        // uri/1 has a title inserted into systemTitles by the test, so its name includes that
        // title; uri/2 has no title and gets a generic name.
        QTest::newRow("ringtone with a title") << "system:uri/1"
                                               << "系统音 · Marimba";
        QTest::newRow("ringtone without one") << "system:uri/2"
                                              << "系统通知音";
        QTest::newRow("unknown") << "gong"
                                 << "默认";
    }

    void currentSoundName()
    {
        QFETCH(QString, sound);
        QFETCH(QString, name);
        // systemTitles is static, shared by every case and every service, so the entry is cleared
        // again at the end.
        NotificationSoundService::systemTitles().insert(
            QStringLiteral("uri/1"), QStringLiteral("Marimba"));
        QVERIFY(preferences->setString(kSound, sound));
        NotificationSoundService service(*preferences);
        test::await(service.reloadSettings());
        QCOMPARE(service.currentSoundName(), name);
        // vibrateOnly matches only the exact id; usesSystemSound covers both system and "system:"
        // ids; systemUri exists only with the "system:" prefix.
        QCOMPARE(service.vibrateOnly(), sound == QLatin1String("vibrate_only"));
        QCOMPARE(service.usesSystemSound(), sound.startsWith(QLatin1String("system")));
        QCOMPARE(service.systemUri().has_value(), sound.startsWith(QLatin1String("system:")));
        NotificationSoundService::systemTitles().clear();
    }

    void catalogueInOrder()
    {
        // The catalogue is static: its ids come in a fixed order starting with default, and
        // neither system nor vibrate_only is among them.
        const QList<QVariantMap> sounds = NotificationSoundService::sounds();
        QStringList ids;
        for (const QVariantMap &sound : sounds)
            ids << sound.value(QStringLiteral("id")).toString();
        QCOMPARE(ids,
            QStringList({ "default", "crisp", "soft", "bright", "melodic", "short", "echo", "piano",
                "xylophone", "bell", "buzz", "chime" }));
        QCOMPARE(sounds.first().value(QStringLiteral("desc")).toString(),
            QStringLiteral("经典叮咚，清亮悦耳"));
    }
};

VEYRA_TEST_MAIN(TestNotificationSoundService)
#include "tst_notification_sound_service.moc"
