// The user profile, private chat information, group card and new friends pages against the local
// server.

#include "../groups/pane_run.h"
#include "engine/engine.h"
#include "engine/plugins/file_dialog_plugin.h"
#include "fake_file_dialogs.h"
#include "screens/profile/group_profile_screen.h"
#include "screens/profile/new_friends_screen.h"
#include "screens/profile/private_info_screen.h"
#include "screens/profile/user_profile_screen.h"
#include "screens/routes.h"
#include "services/api_service.h"
#include "services/media_prepare.h"
#include "support/await.h"
#include "support/suite.h"
#include "widgets/avatar.h"
#include "widgets/bottom_sheet.h"
#include "widgets/check_list_dialog.h"
#include "widgets/confirm_dialog.h"
#include "widgets/content_dialog.h"
#include "widgets/controls/checkbox_row.h"
#include "widgets/list/list_row.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/prompt_dialog.h"
#include "widgets/settings_row.h"

#include <QClipboard>
#include <QDirIterator>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace veyra;
using namespace veyra::test;

namespace {

// Third seed account, read as id, login id and password in that order, which is how threeFriends
// turns it into the user u3.
inline constexpr SeedAccount kFinn { "u3", "finn", "finn-pass" };

// Answers the file the test chose, as the system's dialog would.
// Dora, Eli and Finn; Dora is friends with both and talks to Eli; Dora owns a group with Eli.
devserver::DevState threeFriends()
{
    // Friendships run only from u1 to u2 and from u1 to u3, so Eli and Finn are not friends of
    // each other. Group g1 holds only u1 and u2, so Finn is outside it.
    return doraAndEli()
        .user(QString::fromUtf8(kFinn.id), QString::fromUtf8(kFinn.loginId),
            QString::fromUtf8(kFinn.password), QStringLiteral("Finn"))
        .friends(QStringLiteral("u1"), QStringLiteral("u2"))
        .friends(QStringLiteral("u1"), QStringLiteral("u3"))
        .group(QStringLiteral("g1"), QStringLiteral("产品组"),
            { QStringLiteral("u1"), QStringLiteral("u2") })
        .build();
}

// True when no regular file exists anywhere under path, subfolders included; empty subfolders
// still count as empty. It shows that a prepared copy was deleted.
bool emptyFolder(const QString &path)
{
    return !QDirIterator(path, QDir::Files, QDirIterator::Subdirectories).hasNext();
}

} // namespace

// Each slot starts its own signed-in run against the local dev server through the base class. The
// helpers below open pages, press painted row actions, pick bottom-sheet entries and swap in fake
// file dialogs.
class ProfilePagesTest : public PaneTestBase
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after every slot. Dropping the engine removes the fake dialogs a slot may have
    // published, and clearing the folder override sends later preparation back to the default
    // location.
    void cleanup()
    {
        stopRun();
        m_engine.reset();
        MediaPrepare::setTemporaryFolder(std::nullopt);
    }

    // The nickname passed in differs from the server's name, and the title is expected to show
    // "Eli", so the page's title comes from the loaded user and not from the argument.
    void friendRequestFromTheProfileIsAcceptedOnTheNewFriendsPage()
    {
        QVERIFY(startSignedIn(doraAndEli().build(), kDora));
        auto *profile = open<UserProfileScreen>(Route::UserProfile,
            { { QStringLiteral("userId"), QStringLiteral("u2") },
                { QStringLiteral("nickname"), QStringLiteral("搜索里的名字") } });
        QVERIFY(profile);
        VEYRA_CHILD(title, QLabel, profile, QStringLiteral("profileTitle"));
        VEYRA_CHILD(add, QPushButton, profile, QStringLiteral("addFriendButton"));
        VEYRA_CHILD(chat, QPushButton, profile, QStringLiteral("chatAsideButton"));
        QCOMPARE(title->text(), QStringLiteral("Eli"));
        QVERIFY(add->isVisible() && add->isEnabled());

        QTest::mouseClick(add, Qt::LeftButton);
        auto *prompt = waitForOverlay<PromptDialog>(QStringLiteral("promptDialog"));
        QVERIFY(prompt);
        // The request text starts out filled with a greeting, and the same text later appears as
        // the subtitle of the row Eli sees.
        QCOMPARE(prompt->values(), QStringList { QStringLiteral("我是Dora") });
        VEYRA_CHILD(send, QPushButton, prompt, QStringLiteral("confirmButton"));
        QCOMPARE(send->text(), QStringLiteral("发送"));
        QTest::mouseClick(send, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("已发送好友申请"); }));
        // After a successful send the button changes its text and stays disabled, while the chat
        // button stays usable.
        QVERIFY(waitUntil([&] { return add->text() == QStringLiteral("已发送申请"); }));
        QVERIFY(!add->isEnabled());
        QVERIFY(chat->isEnabled());
        savePictures(QStringLiteral("user-profile-pending"));

        // Eli, on the same server, finds the request among the new friends.
        QVERIFY(signInAgainAs(kEli));
        // The page is pushed directly rather than through open so that the test keeps the
        // navigation task and can check the value the page closes with.
        auto *page = new NewFriendsScreen(context());
        QCoro::Task<QVariant> closed = navigator()->push(page);
        QVERIFY(waitUntil([&] { return !page->isLoading(); }));
        QCOMPARE(page->requests().size(), 1);
        const ListRow row = NewFriendsScreen::rowOf(page->requests().constFirst());
        QCOMPARE(row.title, QStringLiteral("Dora"));
        QCOMPARE(row.subtitle, QStringLiteral("我是Dora"));
        savePictures(QStringLiteral("new-friends-one"));
        // Rows are painted rather than made of widgets, so the accept button is reached through
        // the row geometry.
        QVERIFY(clickAction(page->listView(), 0, QStringLiteral("accept")));
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("已接受"); }));
        QVERIFY(waitUntil([&] { return page->requests().isEmpty(); }));
        VEYRA_CHILD(empty, QWidget, page, QStringLiteral("newFriendsEmpty"));
        QVERIFY(waitUntil([&] { return empty->isVisible(); }));
        // The friendship is checked in the server state as well as on screen.
        QVERIFY(server().state().social().areFriends(QStringLiteral("u1"), QStringLiteral("u2")));

        VEYRA_CHILD(back, QToolButton, page, QStringLiteral("appBarBack"));
        QTest::mouseClick(back, Qt::LeftButton);
        // Pressing back ends the push task, and the page is expected to close with true.
        QCOMPARE(test::await(std::move(closed)), QVariant(true));
    }

    // Eli sends the request through a separate API client rather than the UI, so Dora's page
    // starts with one pending request. The server refuses the reject once with 409, and the
    // request stays pending.
    void refusedRejectStillReloadsTheList()
    {
        devserver::StateBuilder builder = doraAndEli();
        QVERIFY(startSignedIn(builder.build(), kDora));
        // Independent client for Eli: it logs in with Eli's credentials and then carries the
        // "access_token" field of the answer as its token.
        ApiService eli;
        const ApiResponse signIn = test::await(eli.login(QString::fromUtf8(kEli.loginId),
            QString::fromUtf8(kEli.password), false, Json::object()));
        QVERIFY(signIn.isSuccess() && signIn.data);
        eli.setAccessToken(json::lenientString(*signIn.data, "access_token"));
        QVERIFY(
            test::await(eli.requestFriend(QStringLiteral("u1"), QStringLiteral("hi"))).isSuccess());

        auto *page = open<NewFriendsScreen>(Route::NewFriends, {});
        QVERIFY(page);
        QVERIFY(waitUntil([&] { return page->requests().size() == 1; }));
        // Only the next reject request gets the canned 409. The match path carries the /veyra
        // prefix, while requestLines are compared without it.
        server().answerNext(1, 409, R"({"detail":"申请已处理"})", "application/json",
            QStringLiteral("/veyra/api/friends/reject"));
        QVERIFY(clickAction(page->listView(), 0, QStringLiteral("reject")));
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("申请已处理"); }));
        // The list is asked for again after the refusal.
        QVERIFY(waitUntil([&] {
            const QStringList lines = requestLines();
            const qsizetype refused = lines.indexOf(QStringLiteral("POST /api/friends/reject"));
            return refused >= 0
                && lines.indexOf(QStringLiteral("GET /api/friends/pending"), refused) > refused;
        }));
        // Settling lets the reload finish. The list still holds one request, because the refused
        // reject left it on the server.
        QVERIFY(m_fixture->settle());
        QCOMPARE(page->requests().size(), 1);
    }

    // The first click flips the switch at once and the server refuses it with 500, so the switch
    // goes back off and the detail text shows. The second click gets no canned answer, so the mute
    // reaches the server.
    void muteRefusedByTheServerPutsTheSwitchBack()
    {
        QVERIFY(startSignedIn(threeFriends(), kDora));
        auto *info = openPrivateInfo();
        QVERIFY(info);
        VEYRA_CHILD(mute, SettingsRow, info, QStringLiteral("muteRow"));
        QVERIFY(!mute->isChecked());
        server().answerNext(1, 500, R"({"detail":"服务繁忙"})", "application/json",
            QStringLiteral("/veyra/api/chat/mute"));
        QTest::mouseClick(mute, Qt::LeftButton);
        QVERIFY(mute->isChecked());
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("服务繁忙"); }));
        QVERIFY(!mute->isChecked());
        QVERIFY(!info->isMuted());

        QTest::mouseClick(mute, Qt::LeftButton);
        QVERIFY(m_fixture->settle());
        QVERIFY(mute->isChecked());
        // The chat is looked up by the same id the page was opened with.
        const devserver::DevChat *chat = server().state().chats().chatById(QStringLiteral("u1:u2"));
        QVERIFY(chat && chat->member(QStringLiteral("u1"))->isMuted);
    }

    // The preference key ends with the chat id. The label shows the stored value, and the choices
    // store "dark_ink" or "default"; following the global setting removes the key, so getString
    // returns nullopt.
    void chatBackgroundKeyIsWrittenAndRemoved()
    {
        QVERIFY(startSignedIn(threeFriends(), kDora));
        const QString key = QStringLiteral("settings_chat_background:u1:u2");
        // Written before the page opens, so the page finds the value while it loads.
        QVERIFY(install().prefs().setString(key, QStringLiteral("sepia")));
        auto *info = openPrivateInfo();
        QVERIFY(info);
        VEYRA_CHILD(row, SettingsRow, info, QStringLiteral("backgroundRow"));
        VEYRA_CHILD(value, QLabel, info, QStringLiteral("backgroundValue"));
        QCOMPARE(value->text(), QStringLiteral("sepia"));
        savePictures(QStringLiteral("private-info"));

        QVERIFY(chooseInSheet(row, QStringLiteral("background_dark_ink")));
        QVERIFY(waitUntil([&] { return value->text() == QStringLiteral("夜墨"); }));
        QCOMPARE(install().prefs().getString(key), QStringLiteral("dark_ink"));

        QVERIFY(chooseInSheet(row, QStringLiteral("background_default")));
        QVERIFY(waitUntil([&] { return value->text() == QStringLiteral("默认宣纸"); }));
        QCOMPARE(install().prefs().getString(key), QStringLiteral("default"));

        QVERIFY(chooseInSheet(row, QStringLiteral("backgroundFollowGlobal")));
        QVERIFY(waitUntil([&] { return value->text() == QStringLiteral("跟随全局"); }));
        QCOMPARE(install().prefs().getString(key), std::nullopt);
    }

    // The add tile offers a check list of friends. Ticking Finn and the partner must produce a new
    // group holding Dora, Eli and Finn, each only once, and the page then closes with true.
    void groupFromAPrivateChatHoldsThePartnerAndTheChosenOnce()
    {
        QVERIFY(startSignedIn(threeFriends(), kDora));
        // Pushed directly to keep the close task. The new group's name is later expected to equal
        // this title.
        auto *info = new PrivateInfoScreen(context(),
            { { QStringLiteral("chatId"), QStringLiteral("u1:u2") },
                { QStringLiteral("title"), QStringLiteral("Eli") } });
        QCoro::Task<QVariant> closed = navigator()->push(info);
        VEYRA_CHILD(add, QWidget, info, QStringLiteral("addMembersTile"));
        QTest::mouseClick(add, Qt::LeftButton);
        auto *dialog = waitForOverlay<CheckListDialog>(QStringLiteral("checkListDialog"));
        QVERIFY(dialog);
        // The partner is listed like any friend; ticking them adds nothing.
        dialog->setTicked(QStringLiteral("u3"), true);
        dialog->setTicked(QStringLiteral("u2"), true);
        VEYRA_CHILD(confirm, QPushButton, dialog, QStringLiteral("confirmButton"));
        QTest::mouseClick(confirm, Qt::LeftButton);

        QCOMPARE(test::await(std::move(closed)), QVariant(true));
        QCOMPARE(noticeText(), QStringLiteral("已创建群聊并邀请对方"));
        // Takes the group chat that is not g1. The loop keeps the last such chat, and the test
        // expects only one.
        const devserver::DevChat *made = nullptr;
        for (const devserver::DevChat &chat : server().state().chats().chats()) {
            if (chat.isGroup() && chat.id != QLatin1String("g1"))
                made = &chat;
        }
        QVERIFY(made);
        QCOMPARE(made->name, QStringLiteral("Eli"));
        QStringList members;
        for (const devserver::DevMember &member : made->members)
            members << member.userId;
        // The comparison depends on order, so the server's member list must hold Dora, Eli and
        // Finn in that order, with Eli once even though she was ticked.
        QCOMPARE(members, QStringList({ "u1", "u2", "u3" }));
    }

    // "ending" chooses how the upload ends, and "notice" is the text expected afterwards; it is
    // empty for "closed", where no notice may show.
    void groupAvatarChangeAlwaysDeletesItsTemporaryFile_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("notice");
        QTest::newRow("success") << "success"
                                 << "群头像已更新";
        QTest::newRow("refused upload") << "refused"
                                        << "存储已满";
        QTest::newRow("page closed during the upload") << "closed"
                                                       << "";
    }
    // The source picture lives in one temporary folder, and MediaPrepare writes its prepared copy
    // into another. In every ending the prepared folder must end up empty and the source picture
    // must stay.
    void groupAvatarChangeAlwaysDeletesItsTemporaryFile()
    {
        QFETCH(QString, ending);
        QFETCH(QString, notice);
        QVERIFY(startSignedIn(threeFriends(), kDora));
        QTemporaryDir files;
        QTemporaryDir prepared;
        MediaPrepare::setTemporaryFolder(prepared.path());
        const QString picture = files.filePath(QStringLiteral("group.png"));
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(picture));
        // The fake dialog answers the next file pick with this picture.
        installFileDialogs().answer = { picture };
        const QString upload = QStringLiteral("/veyra/api/upload/image");
        if (ending == QLatin1String("refused"))
            server().answerNext(1, 507, R"({"detail":"存储已满"})", "application/json", upload);
        // The next upload's answer is held until releaseHeld, so the card can be closed while the
        // upload is still waiting.
        if (ending == QLatin1String("closed"))
            server().holdNext(1, upload);

        auto *card = openGroupCard();
        QVERIFY(card);
        // Dora owns g1, so the badge that marks the avatar as changeable shows.
        VEYRA_CHILD(badge, QWidget, card, QStringLiteral("groupAvatarBadge"));
        QVERIFY(badge->isVisible());
        VEYRA_CHILD(avatar, Avatar, card, QStringLiteral("groupAvatar"));
        QVERIFY(chooseInSheet(avatar, QStringLiteral("avatarFromGallery")));
        QVERIFY(waitUntil([&] { return card->isUploading(); }));
        if (ending == QLatin1String("closed")) {
            // The upload has reached the server, which holds its answer back.
            QVERIFY(waitUntil([&] { return server().heldAnswers() == 1; }));
            // The card is closed while the answer is held. Releasing afterwards lets the upload
            // finish with no page on screen, and card is not touched again in this branch.
            QVERIFY(navigator()->pop());
            server().releaseHeld();
        } else {
            // Preparing the picture runs on a worker thread, which settling does not see.
            QVERIFY(waitUntil([&] { return !card->isUploading(); }));
        }
        QVERIFY(m_fixture->settle());
        // Polled rather than checked once, because deleting the prepared copy can finish after
        // settling.
        QVERIFY(waitUntil([&] { return emptyFolder(prepared.path()); }));
        QVERIFY(QFile::exists(picture));
        const std::optional<QString> stored
            = server().state().chats().chatById(QStringLiteral("g1"))->avatarUrl;
        if (ending == QLatin1String("refused")) {
            // A refused upload leaves the group's avatar URL unset or empty on the server.
            QVERIFY(!stored || stored->isEmpty());
        } else {
            // Closing the card lets the upload and the group update run to their end.
            QVERIFY(stored && !stored->isEmpty());
        }
        if (ending != QLatin1String("closed")) {
            QVERIFY(waitUntil([&] { return noticeText() == notice; }));
            QVERIFY(!card->isUploading());
        } else {
            // With the card gone, the upload ends without any notice.
            QVERIFY(noticeText().isEmpty());
        }
    }

    // Eli is a plain member of g1, so the badge is hidden and a click on the avatar only shows the
    // refusal. The card's other rows still work: the number is copied and the contacts choice is
    // saved.
    void memberWithoutAManagingRoleCannotChangeTheGroupAvatar()
    {
        QVERIFY(startSignedIn(threeFriends(), kEli));
        auto *card = openGroupCard();
        QVERIFY(card);
        VEYRA_CHILD(badge, QWidget, card, QStringLiteral("groupAvatarBadge"));
        VEYRA_CHILD(avatar, Avatar, card, QStringLiteral("groupAvatar"));
        VEYRA_CHILD(number, QLabel, card, QStringLiteral("groupNumberValue"));
        VEYRA_CHILD(count, QLabel, card, QStringLiteral("memberCountValue"));
        QVERIFY(!badge->isVisible());
        QVERIFY(!number->text().isEmpty());
        // g1 holds Dora and Eli, hence two.
        QCOMPARE(count->text(), QStringLiteral("2人"));
        savePictures(QStringLiteral("group-card-member"));
        QTest::mouseClick(avatar, Qt::LeftButton);
        QVERIFY(waitUntil(
            [&] { return noticeText() == QStringLiteral("仅群主或管理员可以修改群头像"); }));

        VEYRA_CHILD(numberRow, SettingsRow, card, QStringLiteral("groupNumberRow"));
        QTest::mouseClick(numberRow, Qt::LeftButton);
        // Checked without waiting: the copy and its notice happen within the click.
        QCOMPARE(noticeText(), QStringLiteral("群号已复制"));
        QCOMPARE(QGuiApplication::clipboard()->text(), number->text());

        VEYRA_CHILD(contacts, SettingsRow, card, QStringLiteral("savedToContactsRow"));
        QTest::mouseClick(contacts, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return noticeText() == QStringLiteral("已保存到通讯录"); }));
        QVERIFY(m_fixture->settle());
        QVERIFY(server()
                    .state()
                    .chats()
                    .chatById(QStringLiteral("g1"))
                    ->member(QStringLiteral("u2"))
                    ->savedToContacts);
        VEYRA_CHILD(contactsTitle, QLabel, contacts, QStringLiteral("settingsRowTitle"));
        QVERIFY(
            waitUntil([&] { return contactsTitle->text() == QStringLiteral("从通讯录中删除"); }));
    }

private:
    // Pushes the route, polls until the navigator's current page has type Page, and then waits for
    // the fixture to settle. It returns null when the page never appears or never settles.
    template<typename Page> Page *open(Route route, const QVariantMap &arguments)
    {
        pushPage(context(), route, arguments);
        Page *page = nullptr;
        waitUntil([&] {
            page = qobject_cast<Page *>(navigator()->currentPage());
            return page != nullptr;
        });
        if (page && !waitUntil([&] { return m_fixture->settle(); }))
            return nullptr;
        return page;
    }
    PrivateInfoScreen *openPrivateInfo()
    {
        return open<PrivateInfoScreen>(Route::PrivateInfo,
            { { QStringLiteral("chatId"), QStringLiteral("u1:u2") },
                { QStringLiteral("title"), QStringLiteral("Eli") } });
    }
    // Also waits for the card to finish loading, and returns null if any wait runs out.
    GroupProfileScreen *openGroupCard()
    {
        auto *card = open<GroupProfileScreen>(Route::GroupProfile,
            { { QStringLiteral("chatId"), QStringLiteral("g1") },
                { QStringLiteral("name"), QStringLiteral("产品组") } });
        return card && waitUntil([card] { return !card->isLoading(); }) ? card : nullptr;
    }

    // Signs another account in against the same server, in an install of its own.
    bool signInAgainAs(const SeedAccount &account)
    {
        // Settling first lets the old run's requests end. The run is destroyed before the install
        // it was built on is replaced. The server stays the same, so Eli sees what Dora sent.
        m_fixture->settle();
        m_run.reset();
        m_install = std::make_unique<Install>();
        install().storeSignIn(account);
        // The preference is written before the new run starts, and a failed write ends the switch
        // early.
        if (!install().prefs().setBool(QStringLiteral("tray_first_hint_shown"), true))
            return false;
        m_run = std::make_unique<ShellRun>(install());
        m_run->start();
        // Succeeds only once the main screen shows, the current user is loaded and the fixture
        // settles.
        return m_run->waitForPage<MainScreen>()
            && waitUntil([this] { return context().store->account->currentUser().has_value(); })
            && m_fixture->settle();
    }

    // Presses the action of that id in the row.
    bool clickAction(PaintedListView *list, int row, const QString &id)
    {
        // Action rectangles in the geometry are relative to the row, so each center is shifted by
        // the row's top-left corner in viewport coordinates.
        const QModelIndex index = list->model()->index(row, 0);
        const QRect rect = list->visualRect(index);
        const RowGeometry &geometry = list->delegate()->geometry(index, rect.width(), list);
        for (const RowPart &part : geometry.parts) {
            if (part.kind == RowPart::Kind::Action && part.id == id) {
                QTest::mouseClick(
                    list->viewport(), Qt::LeftButton, {}, rect.topLeft() + part.rect.center());
                return true;
            }
        }
        // No action with that id in the row: nothing is clicked.
        return false;
    }

    // Opens the sheet by a click and picks the entry of that name.
    bool chooseInSheet(QWidget *opener, const QString &entry)
    {
        QTest::mouseClick(opener, Qt::LeftButton);
        auto *sheet = waitForOverlay<BottomSheet>(QStringLiteral("bottomSheet"));
        // A missing sheet or entry returns false without a second click.
        auto *choice = sheet ? sheet->findChild<QWidget *>(entry) : nullptr;
        if (!choice)
            return false;
        QTest::mouseClick(choice, Qt::LeftButton);
        // Done once no bottom sheet is left under the navigator, which means the sheet has closed.
        return waitUntil([this] { return !navigator()->findChild<BottomSheet *>(); });
    }

    // Each call builds a fresh engine hosted on m_view and replaces the earlier one. The fake
    // dialogs are published under the file dialog plugin name, so the app's file picks reach them.
    // The reference stays valid while m_view lives, since m_view is their parent.
    FakeFileDialogs &installFileDialogs()
    {
        m_engine = std::make_unique<engine::Engine>(engine::EngineProject {}, &m_view);
        auto *dialogs = new FakeFileDialogs(&m_view);
        m_engine->registrarForPlugin(engine::FileDialogPlugin::pluginName())->publish(dialogs);
        return *dialogs;
    }

    // Host widget for the engine and the fake dialogs; it lives as long as the test object.
    QWidget m_view;
    std::unique_ptr<engine::Engine> m_engine;
};

VEYRA_TEST_MAIN(ProfilePagesTest)
#include "tst_profile_pages.moc"
