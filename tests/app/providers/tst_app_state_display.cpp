/*
 * Checks AppState's display choices, the account's notification switches, its local avatar and its
 * bot list against the local server fixture. Display values are read from and written to the
 * install's preferences under settings_ keys, so slots seed those keys first and read them back
 * afterwards. cleanup also puts the global language back to zh, because setLang changes L10n for
 * the whole process and would leak into later slots.
 */
#include "app/providers/app_state_harness.h"
#include "support/await.h"
#include "support/suite.h"

#include <QSignalSpy>
#include <QTest>

using namespace veyra;

// Display choices, the account's notification switches, the local avatar and the bot list.
class TestAppStateDisplay : public test::AppStateTestBase
{
    Q_OBJECT

private Q_SLOTS:
    void init() { startFixture(); }
    void cleanup()
    {
        stopFixture();
        // choicesAreStored switches this global to ja; resetting it keeps later slots in the
        // default language.
        L10n::setCurrentLang(AppLang::zh);
    }

    // Levels run 0 to 3, with scales 0.85, 1.0, 1.15 and 1.3. An old scale maps to the nearest
    // level, and a midpoint goes to the lower one: 0.925 gives 0, 1.075 gives 1, and 1.1 gives 2.
    // A stored level wins over a scale and is clamped, 7 to 3 and -1 to 0, without being written
    // back.
    void fontLevel_data()
    {
        QTest::addColumn<std::optional<double>>("storedScale");
        QTest::addColumn<std::optional<qint64>>("storedLevel");
        QTest::addColumn<int>("level");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("levelStored"); // derived and written back
        QTest::newRow("nothing stored")
            << std::optional<double>() << std::optional<qint64>() << 1 << 1.0 << true;
        QTest::newRow("old scale 0.925")
            << std::optional(0.925) << std::optional<qint64>() << 0 << 0.85 << true;
        QTest::newRow("old scale 1.075")
            << std::optional(1.075) << std::optional<qint64>() << 1 << 1.0 << true;
        QTest::newRow("old scale 1.1")
            << std::optional(1.1) << std::optional<qint64>() << 2 << 1.15 << true;
        QTest::newRow("old scale 1.226")
            << std::optional(1.226) << std::optional<qint64>() << 3 << 1.3 << true;
        QTest::newRow("level wins over scale")
            << std::optional(0.5) << std::optional<qint64>(2) << 2 << 1.15 << false;
        QTest::newRow("level 7") << std::optional<double>() << std::optional<qint64>(7) << 3 << 1.3
                                 << false;
        QTest::newRow("level -1") << std::optional<double>() << std::optional<qint64>(-1) << 0
                                  << 0.85 << false;
    }
    void fontLevel()
    {
        QFETCH(std::optional<double>, storedScale);
        QFETCH(std::optional<qint64>, storedLevel);
        QFETCH(int, level);
        QFETCH(double, scale);
        QFETCH(bool, levelStored);
        PreferenceStore &prefs = install().prefs();
        // Seeds only the keys the row gives.
        if (storedScale)
            QVERIFY(prefs.setDouble(QStringLiteral("settings_font_scale"), *storedScale));
        if (storedLevel)
            QVERIFY(prefs.setInt(QStringLiteral("settings_font_size_level"), *storedLevel));
        AppState &state = newState();
        state.display().loadFontPrefs();
        QCOMPARE(state.display().fontSizeLevel(), level);
        QCOMPARE(state.display().fontScale(), scale);
        // A derived level is written back. A stored one, even out of range, is left as it was, so
        // 7 stays 7.
        QCOMPARE(prefs.getInt(QStringLiteral("settings_font_size_level")),
            levelStored ? std::optional<qint64>(level) : storedLevel);
    }

    void choicesAreStored()
    {
        PreferenceStore &prefs = install().prefs();
        // An unknown language code falls back to zh.
        QVERIFY(prefs.setString(QStringLiteral("settings_language"), QStringLiteral("xx")));
        QVERIFY(prefs.setString(QStringLiteral("settings_font_family"), QStringLiteral("Noto")));
        AppState &state = newState();
        QSignalSpy changed(&state.display(), &DisplayChoices::displayChanged);
        state.display().loadFontPrefs();
        QCOMPARE(state.display().lang(), AppLang::zh);
        QCOMPARE(state.display().fontFamily(), QStringLiteral("Noto"));

        // 5 is clamped to 3, and both the level and its scale 1.3 are written.
        state.display().setFontSizeLevel(5);
        QCOMPARE(state.display().fontSizeLevel(), 3);
        QCOMPARE(prefs.getInt(QStringLiteral("settings_font_size_level")), qint64(3));
        QCOMPARE(prefs.getDouble(QStringLiteral("settings_font_scale")), 1.3);

        // An empty family removes the key instead of storing an empty string.
        state.display().setFontFamily(QString());
        QCOMPARE(state.display().fontFamily(), QString());
        QVERIFY(!prefs.contains(QStringLiteral("settings_font_family")));

        // setLang also switches the process-wide L10n language and stores the code ja.
        state.display().setLang(AppLang::ja);
        QCOMPARE(L10n::currentLang(), AppLang::ja);
        QCOMPARE(prefs.getString(QStringLiteral("settings_language")), QStringLiteral("ja"));

        state.display().setThemeMode(Brightness::Dark);
        QCOMPARE(state.display().themeMode(), Brightness::Dark);
        // Five notifications across the load and the four setters.
        QCOMPARE(changed.count(), 5);
    }

    void notifySwitchesOnlyOn200_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("accepted");
        // 200 is accepted; 201 and 500 are refused, so another 2xx status does not count.
        QTest::newRow("200") << 200 << true;
        QTest::newRow("201") << 201 << false;
        QTest::newRow("500") << 500 << false;
    }
    void notifySwitchesOnlyOn200()
    {
        QFETCH(int, status);
        QFETCH(bool, accepted);
        // Stores Alice's sign-in with device pc-1, so the state can start signed in without a
        // login.
        install().storeSignIn(test::kAlice, QStringLiteral("pc-1"));
        AppState &state = startedSignedIn();
        // The 200 row gets the server's own answer; the other rows get a canned status for the
        // next request.
        if (status != 200) {
            server().answerNext(1, status, R"({"detail":"x"})", "application/json",
                QStringLiteral("/veyra/api/users/notify-settings"));
        }
        // Group switch off, private switch on; the call returns whether the server accepted it.
        QCOMPARE(test::await(state.account().setNotifyGlobals(false, true)), accepted);
        // The group switch changes locally only when accepted; otherwise it keeps its earlier on
        // value.
        QCOMPARE(state.account().currentUser()->notifyGroup, !accepted);
        QCOMPARE(state.account().currentUser()->notifyPrivate, true);
        // The request is sent whatever the answer.
        const auto request = firstRequest(QStringLiteral("POST /api/users/notify-settings"));
        QVERIFY(request);
    }

    void localAvatar()
    {
        AppState &state = newState();
        QSignalSpy changed(&state.account(), &AccountState::accountChanged);
        // With no user signed in, the avatar has nowhere to go and no notification is sent.
        state.account().updateLocalAvatar(QStringLiteral("/media/a.png"));
        QCOMPARE(changed.count(), 0);

        install().storeSignIn(test::kAlice, QStringLiteral("pc-1"));
        AppState &signedIn = startedSignedIn();
        QSignalSpy changedSignedIn(&signedIn.account(), &AccountState::accountChanged);
        // Signed in, the user's avatar URL becomes the local path, and one notification follows.
        signedIn.account().updateLocalAvatar(QStringLiteral("/media/a.png"));
        QCOMPARE(
            signedIn.account().currentUser()->avatarUrl, std::optional<QString>("/media/a.png"));
        QCOMPARE(changedSignedIn.count(), 1);
    }

    void bots()
    {
        install().storeSignIn(test::kAlice, QStringLiteral("pc-1"));
        AppState &state = startedSignedIn();
        test::await(state.account().loadBots());
        QVERIFY(!state.account().botsError());
        // Size of the first, successful load, kept to check that failures leave the list alone.
        const auto loaded = state.account().bots().size();

        const QString botsFailed = QStringLiteral("Bot 列表加载失败，请检查网络后重试");
        // Two failures: a 500 with a detail, and a 200 whose body is not a list. Both give the
        // same fixed error text, not the server's detail, and the list keeps its earlier size.
        for (const QByteArray &body : { QByteArray(R"({"detail":"x"})"), QByteArray() }) {
            server().answerNext(1, body.isEmpty() ? 200 : 500,
                body.isEmpty() ? QByteArray(R"({"not":"a list"})") : body, "application/json",
                QStringLiteral("/veyra/api/bot/list"));
            test::await(state.account().loadBots());
            QCOMPARE(state.account().botsError(), std::optional<QString>(botsFailed));
            QCOMPARE(state.account().bots().size(), loaded);
        }
    }
};

VEYRA_TEST_GUILESS_MAIN(TestAppStateDisplay)
#include "tst_app_state_display.moc"
