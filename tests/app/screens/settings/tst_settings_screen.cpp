/*
 * Checks the settings page: first the helpers that turn stored values into labels and judge a
 * password change, then a signed-in program on the test server that loads its values, fails to
 * load them, changes the password, unblocks, signs out, deletes the account and saves the
 * multi-device and tray switches. Each test builds a fresh fixture with kAlice's sign-in stored,
 * plus a SettingsRun. It starts the program itself with open(), so it can first swap in another
 * preference store, drop the sound service or clear the version. Server refusals are armed with
 * answerNext, and held with holdNext, just before the click they are meant for.
 */
#include "screens/auth/login_screen.h"
#include "screens/settings/settings_checks.h"
#include "screens/settings/settings_labels.h"
#include "screens/settings/tray_hint_card.h"
#include "settings_run.h"
#include "support/suite.h"
#include "utils/debug_log.h"
#include "widgets/confirm_dialog.h"
#include "widgets/content_dialog.h"
#include "widgets/section_header.h"
#include "widgets/toggle_switch.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace veyra;
using namespace veyra::test;
using namespace Qt::StringLiterals;

namespace {

// A preference file that exists but cannot be opened.
PreferenceStore::FileRead lockedFile(const QString &)
{
    // Every read through a store built with this reader fails with this error, whatever path is
    // asked for, and the text reaches the row subtitles.
    PreferenceStore::FileRead failed;
    failed.outcome = PreferenceStore::FileRead::Outcome::Failed;
    failed.error = u"in use by another program"_s;
    return failed;
}

} // namespace

class SettingsScreenTest : public AppStateTestBase
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        startFixture();
        install().storeSignIn(kAlice);
        m_run = std::make_unique<SettingsRun>(install());
    }
    void cleanup()
    {
        // Requests still on their way would never end once the program is gone.
        QVERIFY(m_fixture->settle());
        m_run.reset();
        stopFixture();
    }

    void derivedLabels()
    {
        // Levels outside the range take the values at the ends: -1 gives the small 14sp, and 7
        // gives 超大 at 21sp.
        QCOMPARE(levelSp(-1), 14);
        QCOMPARE(fontScaleLabel(-1), u"小"_s);
        QCOMPARE(levelSp(7), 21);
        QCOMPARE(fontScaleLabel(7), u"超大"_s);
        QCOMPARE(textSizeText(1), u"标准 · 16sp"_s);
        QCOMPARE(fontNameOf(QString()), u"系统默认"_s);
        QCOMPARE(fontNameOf(u"NotoSerifSC"_s), u"思源宋体"_s);
        QCOMPARE(fontNameOf(u"Comic Neue"_s), u"Comic Neue"_s);
        // Volumes round to the nearest percent: 0.456 is 45.6%, shown as 46%.
        QCOMPARE(volumeText(0.456), u"46%"_s);
        QCOMPARE(volumeText(1.0), u"100%"_s);
        // The build part after '+' is cut off, as the About row shows.
        QCOMPARE(versionWithoutBuild(u"3.1.4+77"_s), u"3.1.4"_s);
    }

    void passwordChecks_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<QString>("refusal");
        // A current password of only blanks counts as not filled in.
        QTest::newRow("blank current")
            << u"  "_s << u"abcdef"_s << u"abcdef"_s << u"请填写所有密码字段"_s;
        QTest::newRow("empty repeat")
            << u"old-pass"_s << u"abcdef"_s << QString() << u"请填写所有密码字段"_s;
        QTest::newRow("short") << u"old-pass"_s << u"abcde"_s << u"abcde"_s << u"新密码至少6位"_s;
        QTest::newRow("differs") << u"old-pass"_s << u"abcdef"_s << u"abcdeg"_s
                                 << u"两次输入的新密码不一致"_s;
        QTest::newRow("same") << u"old-pass"_s << u"old-pass"_s << u"old-pass"_s
                              << u"新密码不能与当前密码相同"_s;
        // Blanks belong to the password: six characters with the leading one.
        QTest::newRow("blanks count") << u"old-pass"_s << u" abcde"_s << u" abcde"_s << QString();
        // A trailing blank makes the new password differ from the current one, so it passes.
        QTest::newRow("same but blanks")
            << u"old-pass"_s << u"old-pass "_s << u"old-pass "_s << QString();
    }
    void passwordChecks()
    {
        QFETCH(QString, current);
        QFETCH(QString, fresh);
        QFETCH(QString, repeated);
        QFETCH(QString, refusal);
        // No refusal is an empty optional; value_or turns it into the null QString that the
        // passing rows expect.
        QCOMPARE(passwordChangeError(current, fresh, repeated).value_or(QString()), refusal);
    }

    void loadedPageShowsEveryValueAndEnablesItsControls()
    {
        // The badge row shows this stored text as it stands.
        QVERIFY(install().prefs().setString(u"badge_last_result"_s, u"ok: 3"_s));
        SettingsScreen *page = m_run->open();
        QVERIFY(page);
        // The loaders answer asynchronously, so the rows are checked only after everything has
        // settled.
        QVERIFY(m_fixture->settle());
        for (const char *name : { "notifyRow", "soundRow", "volumeRow", "mutePrivateRow",
                 "muteGroupRow", "multiDeviceRow", "trayRow", "darkModeRow", "backgroundRow" }) {
            SettingsRow *row = m_run->row(QLatin1String(name));
            QVERIFY2(row && row->isEnabled(), name);
        }
        QCOMPARE(m_run->row(u"soundRow"_s)->subtitle(), u"跟随系统"_s);
        QCOMPARE(m_run->row(u"volumeRow"_s)->subtitle(), u"100%"_s);
        QCOMPARE(m_run->row(u"badgeRow"_s)->subtitle(), u"ok: 3"_s);
        QCOMPARE(m_run->row(u"fontRow"_s)->subtitle(), u"系统默认"_s);
        QCOMPARE(m_run->row(u"textSizeRow"_s)->subtitle(), u"标准 · 16sp"_s);
        QCOMPARE(m_run->row(u"backgroundRow"_s)->subtitle(), u"默认宣纸"_s);
        QCOMPARE(m_run->row(u"languageRow"_s)->subtitle(), u"中文"_s);
        QCOMPARE(m_run->row(u"aboutLoginIdRow"_s)->subtitle(), u"ID: alice"_s);
        // The run's default version 3.1.4+77 is shown without its build part.
        QCOMPARE(m_run->row(u"aboutVersionRow"_s)->subtitle(), u"3.1.4"_s);
        QVERIFY(m_run->row(u"trayRow"_s)->isChecked());
        // Unchecked, because muting private chats starts off.
        QVERIFY(!m_run->row(u"mutePrivateRow"_s)->isChecked());
        QCOMPARE(child<SectionHeader>(page, u"change_passwordHeader"_s)->text(), u"修改密码"_s);
    }

    void failedLoadersLeaveTheirControlsDisabledAndSayWhy()
    {
        // This store has the same file path as the install's, but every read fails, so each loader
        // that reads preferences fails too.
        PreferenceStore locked(install().prefs().filePath(), lockedFile);
        m_run->preferences = &locked;
        m_run->withSounds = false;
        // With no version, the About row keeps its placeholder.
        m_run->version = std::nullopt;
        DebugLogCapture log;
        SettingsScreen *page = m_run->open();
        QVERIFY(page);
        QVERIFY(m_fixture->settle());
        for (const char *name :
            { "notifyRow", "soundRow", "volumeRow", "trayRow", "darkModeRow", "backgroundRow" }) {
            SettingsRow *row = m_run->row(QLatin1String(name));
            QVERIFY2(row && !row->isEnabled(), name);
            QVERIFY2(row->subtitle().startsWith(u"无法读取："_s), qPrintable(row->subtitle()));
        }
        // The store's error text is carried into the subtitle.
        QVERIFY(m_run->row(u"notifyRow"_s)->subtitle().contains(u"in use by another program"_s));
        QVERIFY(!child<QToolButton>(page, u"soundPlayButton"_s)->isEnabled());
        QVERIFY(m_run->row(u"badgeRow"_s)->subtitle().startsWith(u"无法读取："_s));
        QCOMPARE(m_run->row(u"aboutVersionRow"_s)->subtitle(), u"..."_s);
        // The server's value still arrives; the store's values need no file. The unreadable file
        // is told as such, as every other loader tells it.
        QTRY_VERIFY(m_run->row(u"multiDeviceRow"_s)->isEnabled());
        // The multi-device loader logs under its own name when it cannot read the stored value.
        QVERIFY(log.lines().join('\n').contains(u"SettingsScreen._loadMultiDevicePref"_s));
        QVERIFY(log.lines().join('\n').contains(u"偏好设置文件无法读取（"_s));
        QVERIFY(m_run->row(u"mutePrivateRow"_s)->isEnabled());
        // A disabled switch cannot be flipped.
        QTest::mouseClick(m_run->row(u"darkModeRow"_s), Qt::LeftButton);
        // The disabled row took no click, so dark mode stays off.
        QVERIFY(!m_run->row(u"darkModeRow"_s)->isChecked());
    }

    void passwordChangeSendsThePasswordsAsTyped()
    {
        SettingsScreen *page = m_run->open();
        QVERIFY(page);
        VEYRA_CHILD(current, QLineEdit, page, u"oldPasswordField"_s);
        VEYRA_CHILD(fresh, QLineEdit, page, u"newPasswordField"_s);
        VEYRA_CHILD(repeated, QLineEdit, page, u"confirmPasswordField"_s);
        VEYRA_CHILD(button, QPushButton, page, u"changePasswordButton"_s);
        QCOMPARE(current->echoMode(), QLineEdit::Password);

        // Refused by a check: nothing is sent.
        QTest::keyClicks(current, QString::fromUtf8(kAlice.password));
        // " abcd" is five characters with its blank, one too few, so the check refuses it before
        // any request is made.
        QTest::keyClicks(fresh, u" abcd"_s);
        QTest::keyClicks(repeated, u" abcd"_s);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(m_run->notice(), u"新密码至少6位"_s);
        QCOMPARE(countOf(u"POST /api/users/change-password"_s), 0);

        // Refused by the server: the fields keep their text.
        current->setText(u"not-the-password"_s);
        fresh->setText(u" new pass "_s);
        repeated->setText(u" new pass "_s);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(m_run->notice(), u"原密码错误"_s);
        // The button comes back once the refused request has ended.
        QTRY_VERIFY(button->isEnabled());
        QCOMPARE(fresh->text(), u" new pass "_s);

        current->setText(QString::fromUtf8(kAlice.password));
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(m_run->notice(), u"密码修改成功"_s);
        // Success clears all three fields.
        QVERIFY(current->text().isEmpty() && fresh->text().isEmpty() && repeated->text().isEmpty());
        // The blanks are part of the new password.
        ApiService api;
        // A fresh sign-in with the trimmed password fails and one with the blanks succeeds, which
        // shows the server stored the blanks.
        QVERIFY(!await(api.login(u"alice"_s, u"new pass"_s, false, Json())).isSuccess());
        QVERIFY(await(api.login(u"alice"_s, u" new pass "_s, false, Json())).isSuccess());
    }

    void unblockingReopensTheSheetWithTheNewList()
    {
        // Blocked before the page opens, so the first sheet lists kBob.
        server().state().social().setBlocked(
            QString::fromUtf8(kAlice.id), QString::fromUtf8(kBob.id), true);
        SettingsScreen *page = m_run->open();
        QVERIFY(page);
        QTest::mouseClick(m_run->row(u"blockedRow"_s), Qt::LeftButton);
        QTRY_VERIFY(m_run->overlay<BottomSheet>());
        BottomSheet *first = m_run->overlay<BottomSheet>();
        QCOMPARE(child<QLabel>(first, u"blockedName"_s)->text(), u"Bob Chen"_s);
        QTest::mouseClick(child<QPushButton>(first, u"unblockButton"_s), Qt::LeftButton);
        QTRY_COMPARE(m_run->notice(), u"已解除拉黑"_s);
        // The sheet is replaced by a new one, not updated in place.
        QTRY_VERIFY(m_run->overlay<BottomSheet>() && m_run->overlay<BottomSheet>() != first);
        QVERIFY(child<QLabel>(m_run->overlay<BottomSheet>(), u"noBlockedText"_s));
        QVERIFY(!server().state().social().hasBlocked(
            QString::fromUtf8(kAlice.id), QString::fromUtf8(kBob.id)));
    }

    void cancelledSignOutStaysSignedIn()
    {
        QVERIFY(m_run->open());
        QTest::mouseClick(child<QPushButton>(m_run->page(), u"logoutButton"_s), Qt::LeftButton);
        QTRY_VERIFY(m_run->overlay<ConfirmDialog>());
        // Dismissing is cancelling: the page stays and the account stays signed in.
        m_run->overlay<ConfirmDialog>()->dismiss();
        QVERIFY(settle());
        QVERIFY(m_run->page());
        QVERIFY(m_run->state().account().currentUser());

        QTest::mouseClick(child<QPushButton>(m_run->page(), u"logoutButton"_s), Qt::LeftButton);
        QTRY_VERIFY(m_run->overlay<ConfirmDialog>());
        // Finishing with true confirms; the program ends on the sign-in page, alone on the
        // navigator's stack.
        m_run->overlay<ConfirmDialog>()->finish(true);
        QVERIFY(waitUntil(
            [&] { return qobject_cast<LoginScreen *>(m_run->navigator()->currentPage()); }));
        QCOMPARE(m_run->navigator()->pages().size(), 1);
        QVERIFY(!m_run->state().account().currentUser());
    }

    void deletionNeedsAPasswordAndEndsAtSignIn()
    {
        QVERIFY(m_run->open());
        QTest::mouseClick(
            child<QPushButton>(m_run->page(), u"deleteAccountButton"_s), Qt::LeftButton);
        QTRY_VERIFY(m_run->overlay<ContentDialog>());
        ContentDialog *dialog = m_run->overlay<ContentDialog>();
        VEYRA_CHILD(field, QLineEdit, dialog, u"deletePasswordField"_s);
        VEYRA_CHILD(confirm, QPushButton, dialog, u"confirmDeleteButton"_s);
        // Blanks only: the dialog stays open and no deletion request is sent.
        QTest::keyClicks(field, u"   "_s);
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(settle());
        QCOMPARE(m_run->overlay<ContentDialog>(), dialog);
        QCOMPARE(countOf(u"POST /api/users/delete-account"_s), 0);

        field->setText(QString::fromUtf8(kAlice.password));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(waitUntil(
            [&] { return qobject_cast<LoginScreen *>(m_run->navigator()->currentPage()); }));
        // The deletion notice is still showing over the sign-in page.
        QCOMPARE(m_run->notice(), u"账号已删除"_s);
        QCOMPARE(m_run->navigator()->pages().size(), 1);
    }

    void refusedMultiDeviceChangeRollsBackSwitchAndPreference()
    {
        // Stored as off while the server's value is on, so the switch changes once loading is
        // done.
        QVERIFY(install().prefs().setBool(u"settings_multi_device_sync"_s, false));
        QVERIFY(m_run->open());
        SettingsRow *row = m_run->row(u"multiDeviceRow"_s);
        // The stored value first, usable at once; then the server's (on), which is stored.
        QVERIFY(row->isEnabled());
        QTRY_VERIFY(row->isChecked());
        QVERIFY(m_fixture->settle());
        QCOMPARE(install().prefs().getBool(u"settings_multi_device_sync"_s), true);

        // One 503 is armed for the next multi-device request, after loading has settled so that
        // the loading request cannot take it.
        server().answerNext(1, 503, R"({"detail":"busy"})", "application/json",
            u"/veyra/api/users/multi-device-setting"_s);
        QTest::mouseClick(row, Qt::LeftButton);
        // The switch flips at the click, before any answer.
        QVERIFY(!row->isChecked());
        QTRY_COMPARE(m_run->notice(), u"多设备同步设置保存失败，请稍后重试"_s);
        QVERIFY(row->isChecked());
        // The refusal puts back both the switch and the stored preference.
        QCOMPARE(install().prefs().getBool(u"settings_multi_device_sync"_s), true);

        // No refusal is armed now, so this change goes through and off is stored.
        QTest::mouseClick(row, Qt::LeftButton);
        QVERIFY(m_fixture->settle());
        QVERIFY(!row->isChecked());
        QCOMPARE(install().prefs().getBool(u"settings_multi_device_sync"_s), false);
    }

    // The refusal arrives after the page has closed: the stored value goes back all the same.
    void refusalAfterLeavingStillRollsBackThePreference()
    {
        QVERIFY(m_run->open());
        SettingsRow *row = m_run->row(u"multiDeviceRow"_s);
        QTRY_VERIFY(row->isEnabled() && row->isChecked());
        QVERIFY(m_fixture->settle());
        server().answerNext(1, 503, R"({"detail":"busy"})", "application/json",
            u"/veyra/api/users/multi-device-setting"_s);
        // The refusal is also held, so it can be released only after the page has gone.
        server().holdNext(1, u"/veyra/api/users/multi-device-setting"_s);
        QTest::mouseClick(row, Qt::LeftButton);
        // The preference is written at the click, before any answer.
        QCOMPARE(install().prefs().getBool(u"settings_multi_device_sync"_s), false);
        // Waiting until the answer is held makes sure the request has gone out before the page is
        // popped.
        QTRY_COMPARE(server().heldAnswers(), 1);
        m_run->navigator()->pop();
        QTRY_VERIFY(!m_run->page());
        server().releaseHeld();
        QVERIFY(m_fixture->settle());
        // The rollback does not need the page: it reaches the preference after the page has gone.
        QTRY_COMPARE(install().prefs().getBool(u"settings_multi_device_sync"_s), true);
    }

    void closeToTrayFollowsItsSwitchAndTheHintFollowsTheTray()
    {
        SettingsScreen *page = m_run->open();
        QVERIFY(page);
        SettingsRow *row = m_run->row(u"trayRow"_s);
        QTRY_VERIFY(row->isEnabled());
        QTest::mouseClick(row, Qt::LeftButton);
        QVERIFY(!row->isChecked());
        QTRY_COMPARE(install().prefs().getBool(u"tray_minimize_on_close"_s), false);
        // The load helper reads back the same stored value the switch wrote.
        QCOMPARE(await(loadTrayMinimizeOnClose(install().prefs())), false);

        VEYRA_CHILD(hint, TrayHintCard, page, u"trayHintCard"_s);
        VEYRA_CHILD(failure, QLabel, hint, u"trayFailureText"_s);
        QVERIFY(!failure->isVisibleTo(hint));
        // This run's tray has no plugins, so its start fails, and only then does the hint card
        // show the failure.
        await(m_run->tray().init());
        QVERIFY(failure->isVisibleTo(hint));
        QCOMPARE(failure->text(), u"托盘图标创建失败：window management is not available"_s);
    }

private:
    std::unique_ptr<SettingsRun> m_run;
};

VEYRA_TEST_MAIN(SettingsScreenTest)
#include "tst_settings_screen.moc"
