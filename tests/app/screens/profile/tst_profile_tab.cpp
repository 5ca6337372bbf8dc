/*
 * Checks the profile tab of a signed-in shell against the local dev server: which menu rows show
 * for a role and for the privileged login id list, avatar changes through a fake file dialog, the
 * confirm step before sign-out, and the version row with a published update. Each slot starts a
 * run whose state holds only Dora with the chosen role. The prepareRun hook writes m_privileged
 * into the preferences, so a slot must set it before startSignedIn. cleanup stops the run, drops
 * the engine and clears the temporary folder override.
 */
#include "../groups/pane_run.h"
#include "engine/engine.h"
#include "engine/plugins/file_dialog_plugin.h"
#include "fake_file_dialogs.h"
#include "screens/auth/login_screen.h"
#include "screens/profile/profile_tab.h"
#include "services/media_prepare.h"
#include "support/suite.h"
#include "widgets/avatar.h"
#include "widgets/bottom_sheet.h"
#include "widgets/confirm_dialog.h"
#include "widgets/settings_row.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace veyra;
using namespace veyra::test;

namespace {

// Answers the file the test chose, as the system's dialog would.
devserver::DevState stateWithRole(const QString &role)
{
    // Builds a state holding Dora alone, then writes the role onto the built user; the user must
    // exist, because the lookup result is dereferenced.
    devserver::DevState state
        = devserver::StateBuilder()
              .user(QString::fromUtf8(kDora.id), QString::fromUtf8(kDora.loginId),
                  QString::fromUtf8(kDora.password))
              .build();
    state.userById(QString::fromUtf8(kDora.id))->role = role;
    return state;
}

} // namespace

class ProfileTabTest : public PaneTestBase
{
    Q_OBJECT

private Q_SLOTS:
    // Set once for the whole test case; the version row shows it with a leading "v".
    void initTestCase() { QCoreApplication::setApplicationVersion(QStringLiteral("2.4.0")); }
    void cleanup()
    {
        stopRun();
        m_engine.reset();
        MediaPrepare::setTemporaryFolder(std::nullopt);
    }

    // The row lists are compared in order: the common rows first, then the message center when the
    // login id is listed or the role is superadmin, the admin row only for superadmin, and "about"
    // last.
    void menuRowsFollowThePrivileges_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QStringList>("rows");
        const QStringList common { "menuQrCode", "menuBots", "menuFavorites", "menuSettings",
            "menuDiagnostics" };
        QTest::newRow("user") << "user" << false << (common + QStringList { "menuAbout" });
        QTest::newRow("listed login id")
            << "user" << true << (common + QStringList { "menuMessageCenter", "menuAbout" });
        QTest::newRow("superadmin")
            << "superadmin" << false
            << (common + QStringList { "menuMessageCenter", "menuAdmin", "menuAbout" });
    }
    void menuRowsFollowThePrivileges()
    {
        QFETCH(QString, role);
        QFETCH(bool, listed);
        QFETCH(QStringList, rows);
        // "dora" is Dora's login id. "someone" keeps the list non-empty in both cases, so the
        // unlisted case differs only by Dora's absence.
        m_privileged = listed ? QStringList { QStringLiteral("someone"), QStringLiteral("dora") }
                              : QStringList { QStringLiteral("someone") };
        QVERIFY(startSignedIn(stateWithRole(role), kDora));
        ProfileTab *tab = showPane<ProfileTab>();
        QCOMPARE(menuRows(tab), rows);
        VEYRA_CHILD(name, QLabel, tab, QStringLiteral("profileName"));
        VEYRA_CHILD(loginId, QLabel, tab, QStringLiteral("profileLoginId"));
        QCOMPARE(name->text(), QStringLiteral("dora"));
        QCOMPARE(loginId->text(), QStringLiteral("ID: dora"));
        // The data tag names the picture, with spaces turned into hyphens: "listed login id" gives
        // "profile-tab-listed-login-id".
        savePictures(QStringLiteral("profile-tab-")
            + QString::fromLatin1(QTest::currentDataTag())
                  .replace(QLatin1Char(' '), QLatin1Char('-')));
    }

    // Picks a picture through the sheet entry n008 and the fake dialog, then expects the server,
    // the avatar widget and the account store to hold the same new URL. A camera choice afterwards
    // must leave everything alone.
    void avatarChangeUploadsThePreparedPictureAndShowsIt()
    {
        QVERIFY(startSignedIn(stateWithRole(QStringLiteral("user")), kDora));
        QTemporaryDir files;
        QTemporaryDir prepared;
        MediaPrepare::setTemporaryFolder(prepared.path());
        const QString picture = files.filePath(QStringLiteral("me.png"));
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(picture));
        FakeFileDialogs &dialogs = installFileDialogs();
        dialogs.answer = { picture };

        ProfileTab *tab = showPane<ProfileTab>();
        VEYRA_CHILD(avatar, Avatar, tab, QStringLiteral("profileAvatar"));
        QVERIFY(avatar->imageUrl().isEmpty());
        chooseAvatarSource(avatar, QStringLiteral("n008"));
        // Waiting for the busy state first makes sure the upload has started before the notice is
        // awaited.
        QVERIFY(waitUntil([&] { return avatar->isBusy(); }));
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("头像更新成功"); }));
        QVERIFY(!avatar->isBusy());
        const std::optional<QString> stored
            = server().state().userById(QString::fromUtf8(kDora.id))->avatarUrl;
        QVERIFY(stored && !stored->isEmpty());
        QCOMPARE(avatar->imageUrl(), *stored);
        QCOMPARE(context().store->account->currentUser()->avatarUrl, stored);
        // The recompressed copy is gone; the picked file stays.
        QVERIFY(
            !QDirIterator(prepared.path(), QDir::Files, QDirIterator::Subdirectories).hasNext());
        QVERIFY(QFile::exists(picture));

        // The camera has no source here: nothing happens.
        chooseAvatarSource(avatar, QStringLiteral("camera"));
        QVERIFY(settle());
        // Still one opening: the camera choice did not reach the file dialog.
        QCOMPARE(dialogs.opened, 1);
        QVERIFY(!avatar->isBusy());
    }

    // The upload gets 413 with an empty body, and the notice still shows the size limit text. The
    // busy state ends, and no image URL is set.
    void refusedUploadShowsTheRefusalAndEndsTheBusyState()
    {
        QVERIFY(startSignedIn(stateWithRole(QStringLiteral("user")), kDora));
        QTemporaryDir files;
        const QString picture = files.filePath(QStringLiteral("me.png"));
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture));
        installFileDialogs().answer = { picture };
        server().answerNext(1, 413, "", "text/plain", QStringLiteral("/veyra/api/upload/avatar"));

        ProfileTab *tab = showPane<ProfileTab>();
        VEYRA_CHILD(avatar, Avatar, tab, QStringLiteral("profileAvatar"));
        chooseAvatarSource(avatar, QStringLiteral("n008"));
        QVERIFY(waitUntil([&] { return !noticeText().isEmpty(); }));
        QCOMPARE(noticeText(), QStringLiteral("图片不能超过 10MB，请更换图片"));
        QVERIFY(!avatar->isBusy());
        QVERIFY(avatar->imageUrl().isEmpty());
    }

    // Cancel keeps the user signed in. Confirm leads to the sign-in page as the only page on the
    // stack and clears the stored token.
    void signOutAsksFirstThenLeavesOnlyTheSignInPage()
    {
        QVERIFY(startSignedIn(stateWithRole(QStringLiteral("user")), kDora));
        ProfileTab *tab = showPane<ProfileTab>();
        VEYRA_CHILD(logout, QPushButton, tab, QStringLiteral("logoutButton"));

        QTest::mouseClick(logout, Qt::LeftButton);
        auto *dialog = waitForOverlay<ConfirmDialog>(QStringLiteral("confirmDialog"));
        QVERIFY(dialog);
        VEYRA_CHILD(cancel, QPushButton, dialog, QStringLiteral("cancelButton"));
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(settle());
        QVERIFY(context().store->account->currentUser());

        QTest::mouseClick(logout, Qt::LeftButton);
        dialog = waitForOverlay<ConfirmDialog>(QStringLiteral("confirmDialog"));
        QVERIFY(dialog);
        VEYRA_CHILD(confirm, QPushButton, dialog, QStringLiteral("confirmButton"));
        QCOMPARE(confirm->text(), QStringLiteral("退出"));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(m_run->waitForPage<LoginScreen>());
        // One page: the sign-in page replaces the stack rather than being pushed on top of it.
        QCOMPARE(navigator()->pages().size(), 1);
        QCOMPARE(install().storedToken(), std::nullopt);
    }

    void versionRowShowsAPublishedUpdate()
    {
        QVERIFY(startSignedIn(stateWithRole(QStringLiteral("user")), kDora));
        // Published only now, so the start-up check offers nothing.
        m_run->offer = UpdateOffer {};
        ProfileTab *tab = showPane<ProfileTab>();
        VEYRA_CHILD(version, QLabel, tab, QStringLiteral("versionText"));
        VEYRA_CHILD(update, QLabel, tab, QStringLiteral("updateText"));
        QVERIFY(waitUntil([&] { return update->isVisible(); }));
        // The text set in initTestCase, with a "v" in front.
        QCOMPARE(version->text(), QStringLiteral("v2.4.0"));
        // An offer without a version text reads the label alone.
        QCOMPARE(update->text(), QStringLiteral("新版本 v"));
        savePictures(QStringLiteral("profile-tab-update"));
    }

private:
    // Writes the privileged login id list before the run uses it. On a failed write QVERIFY
    // returns from this hook and marks the test failed.
    void prepareRun(ShellRun &) override
    {
        QVERIFY(
            install().prefs().setStringList(QStringLiteral("privileged_login_ids"), m_privileged));
    }

    FakeFileDialogs &installFileDialogs()
    {
        m_engine = std::make_unique<engine::Engine>(engine::EngineProject {}, &m_view);
        auto *dialogs = new FakeFileDialogs(&m_view);
        m_engine->registrarForPlugin(engine::FileDialogPlugin::pluginName())->publish(dialogs);
        return *dialogs;
    }

    // A failed QVERIFY here returns only from the helper; the test is marked failed, but the
    // caller goes on.
    void chooseAvatarSource(Avatar *avatar, const QString &row)
    {
        QTest::mouseClick(avatar, Qt::LeftButton);
        auto *sheet = waitForOverlay<BottomSheet>(QStringLiteral("bottomSheet"));
        QVERIFY(sheet);
        auto *choice = sheet->findChild<QWidget *>(row);
        QVERIFY(choice);
        QTest::mouseClick(choice, Qt::LeftButton);
    }

    // Collects the rows whose object name starts with "menu", in the order findChildren returns
    // them, which the ordered comparison relies on.
    static QStringList menuRows(const ProfileTab *tab)
    {
        QStringList names;
        for (const SettingsRow *row : tab->findChildren<SettingsRow *>()) {
            if (row->objectName().startsWith(QLatin1String("menu")))
                names << row->objectName();
        }
        return names;
    }

    // Read by prepareRun. Only the menu slot sets it, and the last value stays for the slots that
    // run after it.
    QStringList m_privileged;
    QWidget m_view;
    std::unique_ptr<engine::Engine> m_engine;
};

VEYRA_TEST_MAIN(ProfileTabTest)
#include "tst_profile_tab.moc"
