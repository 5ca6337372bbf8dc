/*
 * Drives the group info screen and its manage page against the local dev server, signed in as the
 * owner, the admin or a plain member of one seeded group. Most tests go through openAs, which
 * seeds teamState, turns on request recording after sign-in, pushes a fresh GroupInfoScreen and
 * waits for its info. They then tap rows, dialogs and sheets found by object name and check both
 * what is shown and which requests the server saw. The resolver and forged-rename tests call the
 * API directly instead.
 */
#include "../groups/pane_run.h"
#include "screens/group/group_info_screen.h"
#include "screens/group/group_manage_screen.h"
#include "screens/group/member_grid.h"
#include "screens/group/user_id_resolver.h"
#include "services/api_service.h"
#include "support/await.h"
#include "support/long_text.h"
#include "support/suite.h"
#include "support/whole_text.h"
#include "utils/text_cut.h"
#include "widgets/bottom_sheet.h"
#include "widgets/character_limit.h"
#include "widgets/check_list_dialog.h"
#include "widgets/confirm_dialog.h"
#include "widgets/content_dialog.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/prompt_dialog.h"
#include "widgets/settings_row.h"
#include "widgets/toggle_switch.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace veyra;
using namespace veyra::test;

namespace {

// A UUID, unlike the short ids of the other seeded users, so the resolver test can type it and
// expect it to resolve with no request at all.
constexpr SeedAccount kFay { "6f1c2a9e-3b7d-4c21-9a55-0d4e8b7f1a23", "fay", "fay-pass" };
const QString kFayId = QString::fromUtf8(kFay.id);

// Dora owns "Team"; Eli is its admin and Fay a member. Gus and Hal are Dora's friends outside
// the group, Hal's account is disabled so adding him fails. Ivy One and Ivy Two share a name.
devserver::DevState teamState()
{
    // The group, friendships and admin role below refer to u1 and u2, which come from doraAndEli.
    devserver::StateBuilder builder = doraAndEli();
    builder.user(kFayId, QStringLiteral("fay"), QStringLiteral("fay-pass"), QStringLiteral("Fay"))
        .user(
            QStringLiteral("u4"), QStringLiteral("gus"), QStringLiteral("p"), QStringLiteral("Gus"))
        .user(
            QStringLiteral("u5"), QStringLiteral("hal"), QStringLiteral("p"), QStringLiteral("Hal"))
        .user(QStringLiteral("u6"), QStringLiteral("ivy1"), QStringLiteral("p"),
            QStringLiteral("Ivy One 13800000003"))
        .user(QStringLiteral("u7"), QStringLiteral("ivy2"), QStringLiteral("p"),
            QStringLiteral("Ivy Two 12345"))
        .friends(QStringLiteral("u1"), QStringLiteral("u4"))
        .friends(QStringLiteral("u1"), QStringLiteral("u5"))
        .group(QStringLiteral("g1"), QStringLiteral("Team"),
            { QStringLiteral("u1"), QStringLiteral("u2"), kFayId });
    devserver::DevState state = builder.build();
    // Makes Eli an admin, which gives him the manager rows but not the owner's switches in the
    // tests below.
    state.chats().chatById(QStringLiteral("g1"))->member(QStringLiteral("u2"))->role
        = QStringLiteral("admin");
    // Adding Hal is then refused while Gus goes through, the one-of-two case the add test counts.
    state.userById(QStringLiteral("u5"))->isDisabled = true;
    // Fay's phone also ends Ivy One's display name, so a phone lookup of it finds Fay, a member,
    // and must stop there with no name search.
    state.social().profile(kFayId).phone = QStringLiteral("13800000003");
    // One digit longer than the 12345 in Ivy Two's name: five digits reach her only by the general
    // search, six only by the phone lookup.
    state.social().profile(QStringLiteral("u7")).phone = QStringLiteral("123456");
    return state;
}

} // namespace

class GroupInfoTest : public PaneTestBase
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { stopRun(); }

    // What each role sees and what reacts.
    void rowsFollowTheRole_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("manager");
        QTest::addColumn<QString>("button");
        // Only the owner's button dissolves the group; the admin and the member get the leave
        // button.
        QTest::newRow("owner") << "dora" << true << "解散群聊";
        QTest::newRow("admin") << "eli" << true << "退出群聊";
        QTest::newRow("member") << "fay" << false << "退出群聊";
    }
    void rowsFollowTheRole()
    {
        QFETCH(QString, login);
        QFETCH(bool, manager);
        QFETCH(QString, button);
        QVERIFY(openAs(login));
        VEYRA_CHILD(header, QLabel, m_page, QStringLiteral("membersHeader"));
        // Three members, Dora, Eli and Fay; Gus and Hal are only Dora's friends.
        QCOMPARE(header->text(), QStringLiteral("群成员（3）"));
        VEYRA_CHILD(grid, MemberGrid, m_page, QStringLiteral("memberGrid"));
        // cellCount counts members alone; the add cell, present only for managers, sits after them
        // at index cellCount(), where the add test clicks.
        QCOMPARE(grid->cellCount(), 3);
        QCOMPARE(grid->hasAddCell(), manager);
        VEYRA_CHILD(leave, QPushButton, m_page, QStringLiteral("leaveButton"));
        QCOMPARE(leave->text(), button);
        // The name row is present for everyone but reports through its reacts property whether a
        // tap does anything.
        QCOMPARE(row("nameRow")->property("reacts").toBool(), manager);
        QCOMPARE(bool(m_page->findChild<SettingsRow *>(QStringLiteral("descriptionRow"))), manager);
        QCOMPARE(bool(m_page->findChild<SettingsRow *>(QStringLiteral("manageRow"))), manager);

        // The name row of a member opens nothing; the announcement is read-only for a member.
        if (!manager) {
            QTest::mouseClick(row("nameRow"), Qt::LeftButton);
            QVERIFY(settle());
            QVERIFY(!navigator()->findChild<PromptDialog *>());
        }
        // Managers get the editable prompt; a member gets a read-only dialog, which with no
        // announcement seeded shows the placeholder text.
        QTest::mouseClick(row("announcementRow"), Qt::LeftButton);
        if (manager) {
            QVERIFY(waitForOverlay<PromptDialog>(QStringLiteral("promptDialog")));
        } else {
            auto *dialog = waitForOverlay<ContentDialog>(QStringLiteral("announcementDialog"));
            QVERIFY(dialog);
            VEYRA_CHILD(text, WholeTextLabel, dialog, QStringLiteral("announcementText"));
            QCOMPARE(text->text(), QStringLiteral("暂无群公告"));
        }
    }

    // An announcement far longer than a row or a bubble shows is read whole in the dialog, down
    // to its last line.
    void aLongAnnouncementIsReadToItsEnd()
    {
        // 400 short numbered lines, then one line of 20,000 × 3 = 60,000 characters and a last
        // line with the END marker: too tall, and one line too wide, for the dialog to show at
        // once.
        QString announcement = QStringLiteral("公告：本周安排如下\n");
        for (int i = 1; i <= 400; ++i)
            announcement += QStringLiteral("第 %1 项：周五前提交材料\n").arg(i);
        announcement
            += QStringLiteral("细则。").repeated(20000) + QStringLiteral("\n以上，谢谢 END");
        QVERIFY(openAs(QStringLiteral("fay"), announcement));
        // Its row shows it on one line, as high as the name's row.
        QCOMPARE(row("announcementRow")->height(), row("nameRow")->height());
        QTest::mouseClick(row("announcementRow"), Qt::LeftButton);
        auto *dialog = waitForOverlay<ContentDialog>(QStringLiteral("announcementDialog"));
        QVERIFY(dialog);
        VEYRA_CHILD(text, WholeTextLabel, dialog, QStringLiteral("announcementText"));
        // The label holds the whole text, not a cut copy, before anything about what is visible is
        // checked.
        QCOMPARE(text->text(), announcement);
        // The dialog must open at the top; only then is the END marker required to be shown as
        // well.
        QVERIFY(
            waitUntil([text] { return text->textInSight().startsWith(u"公告：本周安排如下"); }));
        QVERIFY(showsItsEnd(text, QStringLiteral("以上，谢谢 END")));
        // The dialog stays within the window; its body scrolls.
        QVERIFY(dialog->findChild<QWidget *>(QStringLiteral("dialogPanel"))->height()
            <= navigator()->height());
    }

    // The editor shows a stored announcement or description whole and a save without an edit
    // sends it back unchanged, however many emoji it holds; one longer than the server takes is
    // shown whole, its counter over its bound, and its save is refused with a word rather than
    // cut. The counter and the refusal count the units the bound is in, and say that an emoji
    // counts two or more: a counter under its bound never comes with a refusal.
    void theEditorShowsTheStoredTextWholeAndSavesItUnchanged_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QString>("refusal");
        // 10 characters and a newline make 11 units, then 10 lines of 30 two-unit emoji and a
        // newline, 10 × 61 = 610, and ANNEND's 6: 627 units, the count the counter must show.
        QString festive = QStringLiteral("周五聚餐，大家准时到\n");
        for (int i = 0; i < 10; ++i)
            festive += QStringLiteral("🎉").repeated(30) + u'\n';
        festive += QStringLiteral("ANNEND");
        QTest::newRow("announcement of 627 units of emoji")
            << QStringLiteral("announcement") << festive
            << QStringLiteral("627/2000（一个表情计 2 字或以上）") << QString();
        // A heart with its variation selector is 2 units and a toned thumbs-up with a two-letter
        // flag 8, so 250 × 2 + 150 × 8 = 1700.
        QTest::newRow("announcement of hearts, skin tones and flags")
            << QStringLiteral("announcement")
            << QStringLiteral("❤️").repeated(250)
                + QStringLiteral("👍🏻🇨🇳").repeated(150)
            << QStringLiteral("1700/2000（一个表情计 2 字或以上）") << QString();
        // 1,961 characters as drawn: at the bound, and one unit past it.
        QTest::newRow("announcement at its bound with emoji")
            << QStringLiteral("announcement")
            << QString(1922, u'告') + QStringLiteral("🎉").repeated(39)
            << QStringLiteral("2000/2000（一个表情计 2 字或以上）") << QString();
        // One plain character traded for a second emoji: 1921 + 40 × 2 = 2001 units, the first
        // count refused, at still 1,961 drawn characters.
        QTest::newRow("announcement a unit past its bound with emoji")
            << QStringLiteral("announcement")
            << QString(1921, u'告') + QStringLiteral("🎉").repeated(40)
            << QStringLiteral("2001/2000（一个表情计 2 字或以上）")
            << QStringLiteral(
                   "内容有 2001 字（一个表情计 2 字或以上），超过 2000 字的上限，请删减后再试");
        // Four people joined by three zero-width joiners: 4 × 2 + 3 = 11 units for one drawn
        // emoji.
        const QString family
            = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
        // 1995 + 11 = 2006, so the family spans the 2,000-unit bound, and repeatedTo fills the
        // rest to exactly 1,000,000 units.
        QTest::newRow("announcement of a million characters")
            << QStringLiteral("announcement")
            << QString(1995, u'公') + family
                + repeatedTo(QStringLiteral("告示。\n"), 1000000 - 2006)
            << QStringLiteral("1000000/2000（一个表情计 2 字或以上）")
            << QStringLiteral(
                   "内容有 1000000 字（一个表情计 2 字或以上），超过 2000 字的上限，请删减后再试");
        // 2 + 300 × 2 + 8 = 610 units.
        QTest::newRow("description of 300 emoji")
            << QStringLiteral("description")
            << QStringLiteral("恭喜") + QStringLiteral("🎉").repeated(300)
                + QStringLiteral("PASTEEND")
            << QStringLiteral("610/5000（一个表情计 2 字或以上）") << QString();
        // No emoji, so neither the counter nor the refusal carries the note on how emoji count.
        QTest::newRow("description over the bound")
            << QStringLiteral("description") << QString(6000, u'简') << QStringLiteral("6000/5000")
            << QStringLiteral("内容有 6000 字，超过 5000 字的上限，请删减后再试");
    }
    void theEditorShowsTheStoredTextWholeAndSavesItUnchanged()
    {
        QFETCH(QString, field);
        QFETCH(QString, stored);
        QFETCH(QString, counter);
        QFETCH(QString, refusal);
        const bool announcement = field == QLatin1String("announcement");
        QVERIFY(announcement ? openAs(QStringLiteral("dora"), stored)
                             : openAs(QStringLiteral("dora"), {}, stored));
        QTest::mouseClick(row(announcement ? "announcementRow" : "descriptionRow"), Qt::LeftButton);
        auto *dialog = waitForOverlay<PromptDialog>(QStringLiteral("promptDialog"));
        QVERIFY(dialog);
        // The prompt starts from the whole stored text, even past the bound, not a cut copy.
        QCOMPARE(dialog->values(), QStringList { stored });
        VEYRA_CHILD(shownCounter, QLabel, dialog, QStringLiteral("promptCounter0"));
        const bool within = refusal.isEmpty();
        // The description counts only once it is over.
        QCOMPARE(shownCounter->isVisible(), announcement || !within);
        QCOMPARE(shownCounter->text(), counter);
        // Clears the page's load traffic so the count and firstRequest below see only what the
        // save sends.
        server().clearRequests();
        QTest::mouseClick(
            dialog->findChild<QPushButton *>(QStringLiteral("confirmButton")), Qt::LeftButton);
        // A refused save keeps the dialog open with its error, sends nothing and leaves the text
        // as stored.
        if (!within) {
            VEYRA_CHILD(error, QLabel, dialog, QStringLiteral("promptError"));
            QVERIFY(error->isVisible());
            QCOMPARE(error->text(), refusal);
            QVERIFY(settle());
            QCOMPARE(countOf(QStringLiteral("POST /api/chat/update-group-info")), 0);
            QCOMPARE(dialog->values(), QStringList { stored });
            return;
        }
        QVERIFY(waitUntil([&] {
            return noticeText()
                == (announcement ? QStringLiteral("群公告已更新") : QStringLiteral("群简介已更新"));
        }));
        const auto saved = firstRequest(QStringLiteral("POST /api/chat/update-group-info"));
        QVERIFY(saved);
        // The field sent back equals the stored text exactly, so nothing was trimmed, cut or
        // re-encoded on the way.
        QCOMPARE(json::toQString(Json::parse(saved->body.toStdString()).at(field.toStdString())),
            stored);
    }

    // The nickname is held to 16 characters and to the server's 100 units: its counter names the
    // bound its text has gone further towards, and the notice of a cut the bound that cut, each
    // in its own measure.
    void theNicknameNamesTheBoundThatHolds()
    {
        QVERIFY(openAs(QStringLiteral("dora")));
        QTest::mouseClick(row("aliasRow"), Qt::LeftButton);
        auto *dialog = waitForOverlay<PromptDialog>(QStringLiteral("promptDialog"));
        QVERIFY(dialog);
        VEYRA_CHILD(field, QLineEdit, dialog, QStringLiteral("promptField0"));
        VEYRA_CHILD(counter, QLabel, dialog, QStringLiteral("promptCounter0"));
        field->setFocus();
        field->selectAll();
        // Nine families take 99 units: the units cut after one more letter.
        QGuiApplication::clipboard()->setText(
            QStringLiteral("👨‍👩‍👧‍👦").repeated(9) + QStringLiteral("abcdefghij"));
        // 9 families × 11 = 99 units plus 10 letters make 109; the 100-unit cut keeps one letter
        // and drops 9. Drawn, that is only 10 characters, under 16, so the units bound is the one
        // named.
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        // size() counts UTF-16 units, the same units as the server's bound.
        QCOMPARE(field->text().size(), 100);
        QCOMPARE(counter->text(), QStringLiteral("100/100（一个表情计 2 字或以上）"));
        QCOMPARE(noticeText(),
            QStringLiteral("内容超过 100 字的上限（一个表情计 2 字或以上），已略去 9 字"));

        field->selectAll();
        // 17 plain characters, 17 units: the 16-character bound is reached first and cuts one, and
        // with no emoji the counter drops the emoji note.
        QGuiApplication::clipboard()->setText(QStringLiteral("周末去爬山的同学请在这里报名，谢谢"));
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(counter->text(), QStringLiteral("16/16"));
        QCOMPARE(noticeText(), QStringLiteral("内容超过 16 字的上限，已略去 1 字"));
    }

    // Run as Eli, the admin, so managing without being owner is enough to rename and announce.
    void renameAndAnnouncementGoToTheServerAndReload()
    {
        QVERIFY(openAs(QStringLiteral("eli")));
        // Blanks send nothing.
        QVERIFY(answerPrompt(row("nameRow"), QStringLiteral("   ")));
        QVERIFY(settle());
        QCOMPARE(countOf(QStringLiteral("POST /api/chat/update-group-info")), 0);

        // The spaces around the name are trimmed before sending, and the body carries only the
        // chat id and the changed field.
        QVERIFY(answerPrompt(row("nameRow"), QStringLiteral(" Team B ")));
        QVERIFY(waitUntil([this] { return noticeText() == QStringLiteral("群名称已更新"); }));
        // The notice alone is not enough; the page must also have reloaded the new name.
        QVERIFY(waitUntil([this] { return loadedName() == QStringLiteral("Team B"); }));
        const auto rename = firstRequest(QStringLiteral("POST /api/chat/update-group-info"));
        QVERIFY(Json::parse(rename->body.toStdString())
            == (Json { { "chat_id", "g1" }, { "name", "Team B" } }));

        server().clearRequests();
        QVERIFY(answerPrompt(row("announcementRow"), QStringLiteral("周五聚餐")));
        QVERIFY(waitUntil([this] { return noticeText() == QStringLiteral("群公告已更新"); }));
        QVERIFY(waitUntil([this] {
            return !m_page->isLoading()
                && m_page->info()->announcement == QStringLiteral("周五聚餐");
        }));
        const auto announce = firstRequest(QStringLiteral("POST /api/chat/update-group-info"));
        QVERIFY(Json::parse(announce->body.toStdString())
            == (Json { { "chat_id", "g1" }, { "announcement", "周五聚餐" } }));
    }

    // A member's rename, sent all the same, is refused with the server's own text.
    void forgedRenameGetsTheServersRefusal()
    {
        // Fay, a plain member, whose screen offers no rename; the call goes straight through the
        // API to reach the server's own check.
        QVERIFY(openAs(QStringLiteral("fay")));
        GroupInfoChanges changes;
        changes.name = QStringLiteral("Mine");
        const ApiResponse response
            = await(context().server->api->updateGroupInfo(QStringLiteral("g1"), changes));
        QCOMPARE(response.statusCode, 403);
        QCOMPARE(response.error, std::optional(QStringLiteral("只有群主或管理员可以操作")));
    }

    void resolvingAnIdentifier_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("searchAnswer"); // empty: the server's own
        QTest::addColumn<QString>("userId");
        QTest::addColumn<int>("choices");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("requests");
        const QString notFound = QStringLiteral("未找到该用户（或已在群中）");
        // A UUID is taken as the user id as it stands, with no lookup, even though Fay is a
        // member.
        QTest::newRow("uuid of a member")
            << kFayId << QByteArray() << kFayId << 0 << "" << QStringList {};
        QTest::newRow("five digits: general search only")
            << "12345" << QByteArray() << "u7" << 0 << ""
            << QStringList { "GET /api/users/search" };
        // Six digits are tried as a phone first and a hit ends the search; five digits go straight
        // to the general search.
        QTest::newRow("six digits: the phone first")
            << "123456" << QByteArray() << "u7" << 0 << ""
            << QStringList { "GET /api/users/search/phone" };
        // The phone finds Fay, a member, and the resolver reports not found instead of falling
        // back to the name search.
        QTest::newRow("phone of a member ends there")
            << "13800000003" << QByteArray() << "" << 0 << notFound
            << QStringList { "GET /api/users/search/phone" };
        QTest::newRow("hits that are all members") << "Eli" << QByteArray() << "" << 0 << notFound
                                                   << QStringList { "GET /api/users/search" };
        // Ivy matches both Ivy One and Ivy Two, so nothing resolves and both come back as choices.
        QTest::newRow("several hits")
            << "Ivy" << QByteArray() << "" << 2 << "" << QStringList { "GET /api/users/search" };
        // A null body counts as a failed search, while an empty list is simply no hits.
        QTest::newRow("a search answering null")
            << "Eli" << QByteArray("null") << "" << 0 << "搜索失败"
            << QStringList { "GET /api/users/search" };
        QTest::newRow("a search answering no hits")
            << "Eli" << QByteArray("[]") << "" << 0 << notFound
            << QStringList { "GET /api/users/search" };
    }
    void resolvingAnIdentifier()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, searchAnswer);
        QFETCH(QString, userId);
        QFETCH(int, choices);
        QFETCH(QString, error);
        QFETCH(QStringList, requests);
        QVERIFY(openAs(QStringLiteral("dora")));
        server().clearRequests();
        // Replaces the server's own answer on the search path with the row's body; rows with an
        // empty body keep the server's answers.
        if (!searchAnswer.isEmpty())
            server().answerNext(1, 200, searchAnswer, "application/json",
                QStringLiteral("/veyra/api/users/search"));
        // The resolver is given the member ids so it can leave members out of its result.
        const QSet<QString> members { QStringLiteral("u1"), QStringLiteral("u2"), kFayId };
        const UserResolution resolution
            = await(resolveUserId(*context().server->api, typed, members));
        QCOMPARE(resolution.userId.value_or(QString()), userId);
        QCOMPARE(int(resolution.choices.size()), choices);
        QCOMPARE(resolution.error.value_or(QString()), error);
        // Each recorded request is reduced to its method and path, dropping the query and the
        // /veyra prefix, to compare in order against the row's list.
        QStringList sent;
        for (const devserver::DevRequest &request : server().requests())
            sent << QString::fromLatin1(request.method) + QLatin1Char(' ')
                    + request.path.section(QLatin1Char('?'), 0, 0).remove(QStringLiteral("/veyra"));
        QCOMPARE(sent, requests);
    }

    void addingTwoFriendsOfWhichOneFailsCountsOne()
    {
        QVERIFY(openAs(QStringLiteral("dora")));
        VEYRA_CHILD(grid, MemberGrid, m_page, QStringLiteral("memberGrid"));
        // The add cell is the one right after the last member cell.
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(grid->cellCount()).center());
        auto *sheet = waitForOverlay<BottomSheet>(QStringLiteral("bottomSheet"));
        QVERIFY(sheet);
        VEYRA_CHILD(fromFriends, QWidget, sheet, QStringLiteral("addFromFriendsRow"));
        QTest::mouseClick(fromFriends, Qt::LeftButton);
        auto *picker = waitForOverlay<CheckListDialog>(QStringLiteral("checkListDialog"));
        QVERIFY(picker);
        VEYRA_CHILD(list, PaintedListView, picker, QStringLiteral("checkList"));
        // Members are not offered.
        QCOMPARE(list->model()->rowCount(), 2);
        // Hal is ticked before Gus, and the add requests follow that order, as the final
        // comparison expects.
        picker->setTicked(QStringLiteral("u5"), true);
        picker->setTicked(QStringLiteral("u4"), true);
        VEYRA_CHILD(confirm, QPushButton, picker, QStringLiteral("confirmButton"));
        QCOMPARE(confirm->text(), QStringLiteral("添加 (2)"));
        QTest::mouseClick(confirm, Qt::LeftButton);
        // Both requests go out, but only Gus joins because Hal's account is disabled, so the
        // notice counts one.
        QVERIFY(waitUntil([this] { return noticeText() == QStringLiteral("成功添加 1 名成员"); }));
        QVERIFY(
            waitUntil([this] { return !m_page->isLoading() && m_page->members().size() == 4; }));
        QStringList added;
        for (const devserver::DevRequest &request : server().requests()) {
            if (request.path.endsWith(QStringLiteral("/api/chat/add-member")))
                added << QString::fromStdString(
                    Json::parse(request.body.toStdString()).value("user_id", ""));
        }
        QCOMPARE(added, (QStringList { "u5", "u4" }));
    }

    void ownerRemovesAMember()
    {
        QVERIFY(openAs(QStringLiteral("dora")));
        // Fay's cell opens the action sheet for the owner.
        QVERIFY(chooseMemberAction(QStringLiteral("Fay"), "removeAction"));
        QVERIFY(confirmTop());
        QVERIFY(waitUntil([this] { return noticeText() == QStringLiteral("已移出群聊"); }));
        QVERIFY(
            waitUntil([this] { return !m_page->isLoading() && m_page->members().size() == 2; }));
    }

    void ownCellAndForbiddenTargetsOnlyTellWhy()
    {
        QVERIFY(openAs(QStringLiteral("eli")));
        QVERIFY(tapMember(QStringLiteral("Eli")));
        QVERIFY(waitUntil([this] { return noticeText() == QStringLiteral("这是你自己"); }));
        // An admin has no action on the owner, so the tap explains that instead of opening a
        // sheet.
        QVERIFY(tapMember(QStringLiteral("Dora")));
        QVERIFY(
            waitUntil([this] { return noticeText() == QStringLiteral("这里没有可执行的操作"); }));
        QVERIFY(!navigator()->findChild<BottomSheet *>());
    }

    void transferFromTheManagePageClosesItAndReloads()
    {
        QVERIFY(openAs(QStringLiteral("dora")));
        QTest::mouseClick(row("manageRow"), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return navigator()->findChild<GroupManageScreen *>(); }));
        auto *manage = navigator()->findChild<GroupManageScreen *>();
        // Two of the three members are listed, Dora being left out.
        QCOMPARE(manage->members().size(), 2);
        // Eli's transfer row, found by his user id in the object name.
        VEYRA_CHILD(transfer, SettingsRow, manage, QStringLiteral("transferRow_u2"));
        QTest::mouseClick(transfer, Qt::LeftButton);
        QVERIFY(confirmTop());
        QVERIFY(
            waitUntil([this] { return noticeText() == QStringLiteral("群主已转让给「Eli」"); }));
        // The manage page closes itself after the transfer, leaving the info page on top.
        QVERIFY(waitUntil([this] { return navigator()->currentPage() == m_page; }));
        QVERIFY(waitUntil([this] {
            // Dora is now a plain member, so the reloaded page loses the dissolve button and the
            // manage row.
            return !m_page->isLoading() && m_page->info()->myRole == QStringLiteral("member");
        }));
        VEYRA_CHILD(leave, QPushButton, m_page, QStringLiteral("leaveButton"));
        QCOMPARE(leave->text(), QStringLiteral("退出群聊"));
        QVERIFY(!m_page->findChild<SettingsRow *>(QStringLiteral("manageRow")));
    }

    // An admin sees the switches but cannot move them; a refused change leaves them as they were.
    void adminSwitchesOnlyReactForTheOwner()
    {
        QVERIFY(openAs(QStringLiteral("eli")));
        QTest::mouseClick(row("manageRow"), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return navigator()->findChild<GroupManageScreen *>(); }));
        auto *manage = navigator()->findChild<GroupManageScreen *>();
        // The admin gets the hint label, and the transfer section is absent.
        VEYRA_CHILD(hint, QLabel, manage, QStringLiteral("manageHint"));
        QVERIFY(!manage->findChild<QWidget *>(QStringLiteral("transferSection")));
        VEYRA_CHILD(adminRow, SettingsRow, manage, QStringLiteral("adminRow_u2"));
        // Eli is an admin, so his switch is on, yet disabled for an admin viewer.
        auto *toggle = adminRow->findChild<ToggleSwitch *>();
        QVERIFY(toggle->isChecked());
        QVERIFY(!toggle->isEnabled());
    }

    void leavingReturnsToTheFirstPage()
    {
        QVERIFY(openAs(QStringLiteral("fay")));
        VEYRA_CHILD(leave, QPushButton, m_page, QStringLiteral("leaveButton"));
        QTest::mouseClick(leave, Qt::LeftButton);
        QVERIFY(confirmTop());
        // Leaving takes the navigator back to a single page, not just off this one.
        QVERIFY(waitUntil([this] { return navigator()->pages().size() == 1; }));
        QVERIFY(countOf(QStringLiteral("POST /api/chat/leave-group")) == 1);
    }

    // An answer that cannot be read ends in the error view, not on the spinner; retry loads.
    void unreadableAnswerShowsTheErrorViewWithRetry()
    {
        // Not openAs: it waits for loaded info, which this test's first load never produces.
        QVERIFY(startSignedIn(teamState(), kDora));
        server().recordRequests(true);
        // A number where my_role is read as text makes the answer unreadable; since the retry at
        // the end loads, the override applies to the first load only.
        server().answerNext(1, 200, R"({"my_role": 5})", "application/json",
            QStringLiteral("/veyra/api/chat/info"));
        openPage();
        VEYRA_CHILD(text, QLabel, m_page, QStringLiteral("groupInfoErrorText"));
        QVERIFY(waitUntil([&] { return !m_page->isLoading() && text->isVisible(); }));
        QCOMPARE(text->text(), QStringLiteral("获取群信息失败"));
        VEYRA_CHILD(retry, QPushButton, m_page, QStringLiteral("groupInfoRetry"));
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(waitUntil([this] { return !m_page->isLoading() && m_page->info(); }));
    }

private:
    // Any login other than dora and eli signs in as Fay. An empty announcement or description
    // leaves the seeded one, which is none. Returns false if sign-in fails or the info never
    // loads.
    bool openAs(
        const QString &login, const QString &announcement = {}, const QString &description = {})
    {
        const SeedAccount account = login == QLatin1String("dora") ? kDora
            : login == QLatin1String("eli")                        ? kEli
                                                                   : kFay;
        devserver::DevState state = teamState();
        if (!announcement.isEmpty())
            state.chats().chatById(QStringLiteral("g1"))->announcement = announcement;
        if (!description.isEmpty())
            state.chats().chatById(QStringLiteral("g1"))->description = description;
        if (!startSignedIn(std::move(state), account))
            return false;
        server().recordRequests(true);
        openPage();
        // Loading must have ended and info be present; either alone is not taken as loaded.
        return waitUntil([this] { return !m_page->isLoading() && m_page->info(); });
    }
    void openPage()
    {
        m_page = new GroupInfoScreen(context(),
            { { QStringLiteral("chatId"), QStringLiteral("g1") },
                { QStringLiteral("name"), QStringLiteral("Team") } });
        // The push task is held in a local and never awaited; the test goes on while the page is
        // shown.
        const QCoro::Task<QVariant> unawaited = navigator()->push(m_page);
    }
    SettingsRow *row(const char *name) const
    {
        return m_page->findChild<SettingsRow *>(QLatin1String(name));
    }
    QString loadedName() const
    {
        // Empty while loading, before info arrives, or when info has no name.
        return !m_page->isLoading() && m_page->info() ? m_page->info()->name.value_or(QString())
                                                      : QString();
    }
    // Opens the prompt from the row, types the text and saves.
    bool answerPrompt(QWidget *from, const QString &text)
    {
        QTest::mouseClick(from, Qt::LeftButton);
        auto *dialog = waitForOverlay<PromptDialog>(QStringLiteral("promptDialog"));
        if (!dialog)
            return false;
        // The prompt's first field may be a line edit or a plain text edit; either is filled, and
        // anything else fails the call.
        if (auto *line = dialog->findChild<QLineEdit *>(QStringLiteral("promptField0")))
            line->setText(text);
        else if (auto *edit = dialog->findChild<QPlainTextEdit *>(QStringLiteral("promptField0")))
            edit->setPlainText(text);
        else
            return false;
        auto *save = dialog->findChild<QPushButton *>(QStringLiteral("confirmButton"));
        // Returns once save is clicked, not once saved; callers wait for the notice and the
        // reload.
        QTest::mouseClick(save, Qt::LeftButton);
        return true;
    }
    bool tapMember(const QString &name)
    {
        auto *grid = m_page->findChild<MemberGrid *>(QStringLiteral("memberGrid"));
        // The grid's cell i is taken to be members()[i], the same order the page keeps.
        for (int i = 0; i < m_page->members().size(); ++i) {
            if (m_page->members()[i].nickname == name) {
                QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(i).center());
                return true;
            }
        }
        return false;
    }
    bool chooseMemberAction(const QString &name, const char *action)
    {
        if (!tapMember(name))
            return false;
        auto *sheet = waitForOverlay<BottomSheet>(QStringLiteral("bottomSheet"));
        auto *chosen = sheet ? sheet->findChild<QWidget *>(QLatin1String(action)) : nullptr;
        if (!chosen)
            return false;
        QTest::mouseClick(chosen, Qt::LeftButton);
        return true;
    }
    bool confirmTop()
    {
        // Confirms the dialog on top; false if none appears or it has no confirm button.
        auto *dialog = waitForOverlay<ConfirmDialog>(QStringLiteral("confirmDialog"));
        auto *confirm
            = dialog ? dialog->findChild<QPushButton *>(QStringLiteral("confirmButton")) : nullptr;
        if (!confirm)
            return false;
        QTest::mouseClick(confirm, Qt::LeftButton);
        return true;
    }

    GroupInfoScreen *m_page = nullptr;
};

VEYRA_TEST_MAIN(GroupInfoTest)
#include "tst_group_info.moc"
