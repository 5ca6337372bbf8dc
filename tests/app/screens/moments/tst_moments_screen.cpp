/*
 * Drives the moments screens end to end against a dev server seeded by feedState: the feed's
 * paging, likes and delete, an author's own feed, the detail page's comments and long texts, and
 * the publish editor's visibility, uploads, pick limits, text bound and picture tiles, as well as
 * avatar colours. Each case signs in as Dora through PaneTestBase, shows a pane or pushes a page,
 * waits on screen state with waitUntil or settle, then checks the widgets together with the
 * server's state or its recorded requests. The server can be set to answer the next request to one
 * path with a chosen status and body, and refusals are tested that way. cleanup stops the run
 * after every case.
 */
#include "../groups/pane_run.h"
#include "fake_media_picker.h"
#include "screens/moments/moment_card.h"
#include "screens/moments/moment_detail_screen.h"
#include "screens/moments/moments_screen.h"
#include "screens/moments/publish_moment_screen.h"
#include "screens/routes.h"
#include "services/media_prepare.h"
#include "support/suite.h"
#include "support/whole_text.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "widgets/bottom_sheet.h"
#include "widgets/check_list_dialog.h"
#include "widgets/confirm_dialog.h"
#include "widgets/content_dialog.h"
#include "widgets/controls/checkbox_row.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/list/row_delegate.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

using namespace veyra;
using namespace veyra::test;

namespace {

// The third seeded account, matching the user u3 that feedState adds.
constexpr SeedAccount kFay { "u3", "fay", "fay-pass" };

// Builds one moment in the server's JSON form. Every post gets the same creation time.
Json post(const QString &id, const QString &userId, const QString &content,
    const QString &visibility = QStringLiteral("public"))
{
    return Json { { "id", id.toStdString() }, { "user_id", userId.toStdString() },
        { "content", content.toStdString() }, { "visibility", visibility.toStdString() },
        { "created_at", "2024-03-05T09:07:00Z" } };
}

// Dora, Eli and Fay, all friends; Eli has written 25 posts, Dora one, the newest unless another
// is given.
devserver::DevState feedState(const std::optional<Json> &newest = std::nullopt)
{
    // doraAndEli gives users u1 and u2. Fay is added as u3, and Dora is made a friend of both, so
    // her feed holds their posts.
    devserver::StateBuilder builder = doraAndEli();
    builder
        .user(QStringLiteral("u3"), QStringLiteral("fay"), QStringLiteral("fay-pass"),
            QStringLiteral("Fay"))
        .friends(QStringLiteral("u1"), QStringLiteral("u2"))
        .friends(QStringLiteral("u1"), QStringLiteral("u3"));
    // Eli's 25 posts, e1 to e25, go in first, then d1, then the optional extra. With no extra, the
    // feed cases expect d1 at index 0 and e25 at index 1.
    for (int i = 1; i <= 25; ++i)
        builder.moment(post(
            QStringLiteral("e%1").arg(i), QStringLiteral("u2"), QStringLiteral("Eli %1").arg(i)));
    builder.moment(post(QStringLiteral("d1"), QStringLiteral("u1"), QStringLiteral("Dora's")));
    // A given extra post goes in last and heads the feed, which is why the long-post cases read
    // index 0.
    if (newest)
        builder.moment(*newest);
    return builder.build();
}

} // namespace

class MomentsScreenTest : public PaneTestBase
{
    Q_OBJECT

private Q_SLOTS:
    // Stops the run after each case, so no screen or server outlives it.
    void cleanup() { stopRun(); }

    // The feed pages by ten: the first load shows 10 of the 26 posts, the second 20, and the third
    // the last 6, after which hasMore is false.
    void feedPagesAtTheScrollEnd()
    {
        QVERIFY(startSignedIn(feedState(), kDora));
        MomentsScreen *feed = showFeed();
        QVERIFY(waitUntil([&] { return !feed->isLoading(); }));
        QCOMPARE(feed->posts().size(), 10);
        QCOMPARE(feed->posts().first().id, QStringLiteral("d1"));
        QVERIFY(feed->hasMore());

        QScrollBar *bar = feed->list()->verticalScrollBar();
        // Waits until the list can scroll farther than the load-more reach; otherwise both
        // positions tried below would already count as near the end.
        QVERIFY(waitUntil([&] { return bar->maximum() > MomentsScreen::kLoadMoreReach + 1; }));
        QVERIFY(m_fixture->settle());
        // Recording starts only after the first page has settled, so that load is not counted
        // among the feed requests.
        m_fixture->server().recordRequests(true);
        m_fixture->server().clearRequests();
        // 201 px short of the end is not near enough; 200 is.
        bar->setValue(bar->maximum() - 201);
        // The value alone is not what these steps rely on: the emitted release is what makes the
        // screen weigh its distance from the end.
        Q_EMIT bar->sliderReleased();
        QVERIFY(m_fixture->settle());
        QCOMPARE(feedRequests(), 0);
        bar->setValue(bar->maximum() - 200);
        Q_EMIT bar->sliderReleased();
        QVERIFY(waitUntil([&] { return feed->posts().size() == 20; }));
        QCOMPARE(feed->page(), 2);

        bar->setValue(bar->maximum());
        Q_EMIT bar->sliderReleased();
        // The third page brings the last 6 posts (10 + 10 + 6 = 26), and loading more must have
        // finished too.
        QVERIFY(waitUntil([&] { return feed->posts().size() == 26 && !feed->isLoadingMore(); }));
        QVERIFY(!feed->hasMore());
        // Paging ended: a further scroll end asks for nothing.
        const int asked = feedRequests();
        Q_EMIT bar->sliderReleased();
        QVERIFY(m_fixture->settle());
        QCOMPARE(feedRequests(), asked);
    }

    // Likes show on the card before the server answers, and a refused like is taken back.
    void likeAndUnlikeAndARefusedLike()
    {
        QVERIFY(startSignedIn(feedState(), kDora));
        MomentsScreen *feed = showFeed();
        QVERIFY(waitUntil([&] { return !feed->isLoading(); }));
        // Row 1 is e25, Eli's newest post, since d1 holds row 0.
        pressPart(feed, 1, QStringLiteral("like"));
        // Shown at once, before the answer.
        QVERIFY(feed->posts().at(1).liked);
        QCOMPARE(feed->posts().at(1).likeCount, 1);
        QVERIFY(m_fixture->settle());
        // The server now holds a like from u1, Dora.
        QVERIFY(m_fixture->server().state().moments().byId(QStringLiteral("e25"))->likedBy("u1"));

        pressPart(feed, 1, QStringLiteral("like"));
        QVERIFY(!feed->posts().at(1).liked);
        QCOMPARE(feed->posts().at(1).likeCount, 0);
        QVERIFY(m_fixture->settle());
        QVERIFY(!m_fixture->server().state().moments().byId(QStringLiteral("e25"))->likedBy("u1"));

        // The server refuses: nothing changed there, and the card goes back.
        m_fixture->server().answerNext(1, 500, R"({"detail":"忙"})", "application/json",
            QStringLiteral("/veyra/api/moments/e25/like"));
        // The next like request for e25 gets a 500. The card still turns liked at once, then back
        // to unliked when the refusal arrives, with the count at 0.
        pressPart(feed, 1, QStringLiteral("like"));
        QVERIFY(feed->posts().at(1).liked);
        QVERIFY(waitUntil([&] { return !feed->posts().at(1).liked; }));
        QCOMPARE(feed->posts().at(1).likeCount, 0);
    }

    // The first pass cancels and the second confirms, so d1 is deleted only once and only after
    // being confirmed.
    void deleteAsksFirst()
    {
        QVERIFY(startSignedIn(feedState(), kDora));
        MomentsScreen *feed = showFeed();
        QVERIFY(waitUntil([&] { return !feed->isLoading(); }));
        for (const bool confirm : { false, true }) {
            // The delete runs as a detached coroutine, so the test can answer its dialog while the
            // coroutine waits.
            startDetached(feed->_deleteMoment(0), QStringLiteral("test"));
            auto *dialog = waitForOverlay<ConfirmDialog>(QStringLiteral("confirmDialog"));
            QVERIFY(dialog);
            const QString name
                = confirm ? QStringLiteral("confirmButton") : QStringLiteral("cancelButton");
            VEYRA_CHILD(button, QPushButton, dialog, name);
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY(m_fixture->settle());
        }
        // With d1 gone, e25 heads the list.
        QVERIFY(waitUntil([&] { return feed->posts().first().id != QStringLiteral("d1"); }));
        QVERIFY(!m_fixture->server().state().moments().byId(QStringLiteral("d1")));
        QCOMPARE(noticeText(), QStringLiteral("已删除"));
    }

    // The Moments route with a userId opens that author's own feed, titled with the name passed.
    void perAuthorFeed()
    {
        QVERIFY(startSignedIn(feedState(), kDora));
        pushPage(context(), Route::Moments,
            { { QStringLiteral("userId"), QStringLiteral("u1") },
                { QStringLiteral("title"), QStringLiteral("Dora") } });
        QVERIFY(m_run->waitForPage<MomentsScreen>());
        auto *feed = m_run->currentAs<MomentsScreen>();
        testModel(feed);
        QVERIFY(waitUntil([&] { return !feed->isLoading(); }));
        QCOMPARE(feed->posts().size(), 1);
        QCOMPARE(feed->posts().first().id, QStringLiteral("d1"));
        // An author's own feed has no publish button.
        QVERIFY(!feed->findChild<QToolButton *>(QStringLiteral("publishButton")));
        // Its own author's avatar opens nothing.
        const QModelIndex first = feed->list()->model()->index(0, 0);
        QVERIFY(!first.data(KeyedListModel::RowRole).value<MomentRow>().authorAction);
    }

    void commentsCountAndRefusedComment()
    {
        QVERIFY(startSignedIn(feedState(), kDora));
        MomentsScreen *feed = showFeed();
        QVERIFY(waitUntil([&] { return !feed->isLoading(); }));
        // A click on row 1 opens e25's detail page.
        Q_EMIT feed->list()->rowClicked(feed->list()->model()->index(1, 0));
        QVERIFY(m_run->waitForPage<MomentDetailScreen>());
        auto *detail = m_run->currentAs<MomentDetailScreen>();
        QVERIFY(waitUntil([&] { return !detail->isLoading(); }));
        QLineEdit *input = detail->input();

        // Blanks send nothing and stay.
        input->setText(QStringLiteral("   "));
        // Recording starts after the detail page has loaded, so only what the blank send asks for
        // is counted.
        m_fixture->server().recordRequests(true);
        m_fixture->server().clearRequests();
        QTest::keyClick(input, Qt::Key_Return);
        QVERIFY(m_fixture->settle());
        QCOMPARE(input->text(), QStringLiteral("   "));
        QCOMPARE(commentRequests(), 0);

        // The input is cleared at once, before the server answers, and the comment then joins the
        // list.
        input->setText(QStringLiteral(" 好看 "));
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(input->text(), QString());
        QVERIFY(waitUntil([&] { return detail->comments().size() == 1; }));
        // The post's comment count rises along with the list.
        QCOMPARE(detail->moment().commentCount, 1);
        QCOMPARE(detail->findChildren<QWidget *>(QStringLiteral("commentTile")).size(), 1);

        // A refused comment comes back into the input, with the server's text.
        m_fixture->server().answerNext(1, 422, R"({"detail":"评论太快了"})", "application/json",
            QStringLiteral("/veyra/api/moments/e25/comment"));
        input->setText(QStringLiteral("再来"));
        // The send button is used here instead of Return.
        VEYRA_CHILD(send, QToolButton, detail, QStringLiteral("sendComment"));
        QTest::mouseClick(send, Qt::LeftButton);
        // The text comes back to the input and the notice shows the server's detail, while the
        // list and the count stay as they were.
        QVERIFY(waitUntil([&] { return input->text() == QStringLiteral("再来"); }));
        QCOMPARE(noticeText(), QStringLiteral("评论太快了"));
        QCOMPARE(detail->comments().size(), 1);
        QCOMPARE(detail->moment().commentCount, 1);

        // An accepted comment whose answer cannot be read is told and comes back too.
        m_fixture->server().answerNext(1, 200, R"({"user":5})", "application/json",
            QStringLiteral("/veyra/api/moments/e25/comment"));
        // The 200 answer's body has a number as its user, so the client shows its own failure
        // notice, not any server text, and adds nothing.
        input->setText(QStringLiteral("第三条"));
        QTest::mouseClick(send, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return input->text() == QStringLiteral("第三条"); }));
        QCOMPARE(noticeText(), QStringLiteral("评论失败，请检查网络后重试"));
        QCOMPARE(detail->comments().size(), 1);
    }

    // A post's lines stay lines in its feed card, as on its detail page.
    void feedCardDrawsAPostsLines()
    {
        // The extra post, with two line breaks, is the newest and lands in row 0.
        QVERIFY(startSignedIn(feedState(post(QStringLiteral("day"), QStringLiteral("u2"),
                                  QStringLiteral("早上爬山\n下午烧烤\n晚上唱歌"))),
            kDora));
        MomentsScreen *feed = showFeed();
        QVERIFY(waitUntil([&] { return !feed->isLoading(); }));
        PaintedListView *list = feed->list();
        const QModelIndex first = list->model()->index(0, 0);
        const auto row = first.data(KeyedListModel::RowRole).value<MomentRow>();
        QCOMPARE(row.post.id, QStringLiteral("day"));
        // Three separate bands of ink mean three painted lines.
        QCOMPARE(inkedBands(list, first), 3);
    }

    // The feed's card keeps a long post cut; its detail page shows the post and a comment whole,
    // each down to its last line.
    void detailShowsALongPostAndCommentToTheirEnd()
    {
        // An opening line, 320 numbered lines, a paragraph of 12000 repeats, then a last line,
        // which puts the end far past any card cut.
        QString text = QStringLiteral("正文开头\n");
        for (int i = 1; i <= 320; ++i)
            text += QStringLiteral("第 %1 段：今天的安排\n").arg(i);
        text += QStringLiteral("很长的段落。").repeated(12000) + QStringLiteral("\n正文结束 END");
        const QString comment
            = QStringLiteral("评论，").repeated(9000) + QStringLiteral("\n评论结束 END");
        Json entry = post(QStringLiteral("long"), QStringLiteral("u2"), text);
        entry["comments"] = Json::array({ Json { { "id", "c1" }, { "user_id", "u3" },
            { "content", comment.toStdString() }, { "created_at", "2024-03-05T10:00:00Z" } } });
        QVERIFY(startSignedIn(feedState(entry), kDora));
        MomentsScreen *feed = showFeed();
        QVERIFY(waitUntil([&] { return !feed->isLoading(); }));
        const auto card
            = feed->list()->model()->index(0, 0).data(KeyedListModel::RowRole).value<MomentRow>();
        QCOMPARE(card.post.id, QStringLiteral("long"));
        // The card's text is shorter than the post and ends with an ellipsis.
        QVERIFY(card.content.size() < text.size() && card.content.endsWith(u'…'));

        Q_EMIT feed->list()->rowClicked(feed->list()->model()->index(0, 0));
        QVERIFY(m_run->waitForPage<MomentDetailScreen>());
        auto *detail = m_run->currentAs<MomentDetailScreen>();
        QVERIFY(waitUntil([&] { return !detail->isLoading() && detail->comments().size() == 1; }));
        VEYRA_CHILD(postText, WholeTextLabel, detail, QStringLiteral("momentText"));
        // The detail label holds the post's whole text, uncut.
        QCOMPARE(postText->text(), text);
        // The detail page must show the post's start first.
        QVERIFY(waitUntil([&] { return postText->textInSight().startsWith(u"正文开头"); }));
        QVERIFY(showsItsEnd(postText, QStringLiteral("正文结束 END")));
        VEYRA_CHILD(commentText, WholeTextLabel, detail, QStringLiteral("commentContent"));
        QCOMPARE(commentText->text(), comment);
        QVERIFY(showsItsEnd(commentText, QStringLiteral("评论结束 END")));
    }

    // Scrolled to its end, the detail page of a comment far longer than the page ends at the
    // comment's last line, not in a blank stretch after it, also in a window wider than a
    // reading line.
    void detailPageEndsWhereALongCommentEnds()
    {
        const QString last = QStringLiteral("评论结束 END");
        const QString comment
            = QStringLiteral("很长的评论，今天的安排都在这里。").repeated(20000) + u'\n' + last;
        Json entry = post(QStringLiteral("talk"), QStringLiteral("u2"), QStringLiteral("看评论"));
        entry["comments"] = Json::array({ Json { { "id", "c1" }, { "user_id", "u3" },
            { "content", comment.toStdString() }, { "created_at", "2024-03-05T10:00:00Z" } } });
        QVERIFY(startSignedIn(feedState(entry), kDora));
        MomentsScreen *feed = showFeed();
        QVERIFY(waitUntil([&] { return !feed->isLoading(); }));
        Q_EMIT feed->list()->rowClicked(feed->list()->model()->index(0, 0));
        QVERIFY(m_run->waitForPage<MomentDetailScreen>());
        auto *detail = m_run->currentAs<MomentDetailScreen>();
        QVERIFY(waitUntil([&] { return !detail->isLoading() && detail->comments().size() == 1; }));
        VEYRA_CHILD(text, WholeTextLabel, detail, QStringLiteral("commentContent"));
        QWidget *window = detail->window();
        // The window is widened by the comment label's preferred width, so the label becomes wider
        // than its preferred reading width.
        window->resize(window->width() + text->sizeHint().width(), window->height());
        QVERIFY(waitUntil([text] { return text->width() > text->sizeHint().width(); }));

        QVERIFY(showsItsEnd(text, last));
        QVERIFY(settle());
        VEYRA_CHILD(scroll, QScrollArea, detail, QStringLiteral("detailScroll"));
        QScrollBar *bar = scroll->verticalScrollBar();
        // At the end of the scroll, the text in sight must end with the last line. On failure the
        // message gives the page's height and where the comment ends on it.
        bar->setValue(bar->maximum());
        QVERIFY2(text->textInSight().endsWith(last),
            qPrintable(QStringLiteral("the page runs %1 px, the comment ends at %2")
                           .arg(scroll->widget()->height())
                           .arg(text->mapTo(scroll->widget(), QPoint(0, text->height())).y())));
    }

    void partialPostReachesOnlyTheChosenFriend()
    {
        QVERIFY(startSignedIn(feedState(), kDora));
        auto *editor = new PublishMomentScreen(context());
        // The task is kept but not awaited, so the editor stays pushed while the test drives it.
        const QCoro::Task<QVariant> unawaited = navigator()->push(editor);
        // The editor loads Dora's two friends, Eli and Fay.
        QVERIFY(waitUntil([&] { return editor->friends().size() == 2; }));
        editor->editor()->setPlainText(QStringLiteral("只给 Eli 看"));

        // The visibility choice runs as a detached coroutine, so the test can answer its sheet and
        // its dialog.
        startDetached(editor->_pickVisibility(), QStringLiteral("test"));
        auto *sheet = waitForOverlay<BottomSheet>(QStringLiteral("bottomSheet"));
        QVERIFY(sheet);
        VEYRA_CHILD(partial, QWidget, sheet, QStringLiteral("visibility_partial"));
        QTest::mouseClick(partial, Qt::LeftButton);
        auto *dialog = waitForOverlay<CheckListDialog>(QStringLiteral("checkListDialog"));
        QVERIFY(dialog);
        // Saving with nothing ticked does nothing.
        VEYRA_CHILD(save, QPushButton, dialog, QStringLiteral("confirmButton"));
        QCOMPARE(save->text(), QStringLiteral("保存"));
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(settle());
        QVERIFY(dialog->isVisible());
        // Ticks Eli, u2.
        dialog->setTicked(QStringLiteral("u2"), true);
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return editor->visibility() == QStringLiteral("partial"); }));
        QCOMPARE(editor->chosenFriends(), QStringList { QStringLiteral("u2") });

        m_fixture->server().recordRequests(true);
        QTest::mouseClick(editor->publishButton(), Qt::LeftButton);
        // A successful publish pops the editor.
        QVERIFY(waitUntil([&] { return !m_run->currentAs<PublishMomentScreen>(); }));
        // The body holds exactly the content, the visibility and the chosen ids, and no image key,
        // since no picture was picked.
        QCOMPARE(lastBody(QStringLiteral("/veyra/api/moments/create")),
            QByteArray(
                R"({"content":"只给 Eli 看","visibility":"partial","visible_user_ids":["u2"]})"));
        // The first moment in the server's list is taken as the one just created.
        const devserver::DevMoment *created = m_fixture->server().state().moments().all().first();
        QCOMPARE(created->content, std::optional(QStringLiteral("只给 Eli 看")));
        // Only u2 may see the post; Fay, also a friend, may not.
        QVERIFY(created->visibleTo(QStringLiteral("u2")));
        QVERIFY(!created->visibleTo(QStringLiteral("u3")));
    }

    void failedThirdUploadKeepsEverything()
    {
        QTemporaryDir files;
        QTemporaryDir prepared;
        // Prepared copies go to a temporary folder, so the test can check afterwards that the
        // folder has been emptied.
        MediaPrepare::setTemporaryFolder(prepared.path());
        FakeMediaPicker picker;
        for (int i = 0; i < 3; ++i) {
            // Two small pictures, then one whose upload is larger than the server takes.
            const int side = i < 2 ? 16 : 900;
            QImage image(side, side, QImage::Format_RGB32);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    image.setPixel(x, y, i < 2 ? 0xff3366 : QRandomGenerator::global()->generate());
            const QString path = files.filePath(QStringLiteral("p%1.png").arg(i));
            QVERIFY(image.save(path));
            picker.images.append(path);
        }
        QVERIFY(startSignedIn(feedState(), kDora));
        // Bodies over 200 KiB are refused, which the 900×900 random picture exceeds.
        m_fixture->server().setBodyLimit(200 * 1024);
        auto *editor = new PublishMomentScreen(pickingFrom(picker));
        const QCoro::Task<QVariant> unawaited = navigator()->push(editor);
        startDetached(editor->_pickImages(), QStringLiteral("test"));
        QVERIFY(waitUntil([&] { return editor->pictures().size() == 3; }));
        // An editor with no pictures asks the picker for up to 9.
        QCOMPARE(picker.lastLimit, 9);
        const qsizetype before = m_fixture->server().state().moments().all().size();

        QTest::mouseClick(editor->publishButton(), Qt::LeftButton);
        // Three uploads and the refusal may take a while, so up to 30 s are allowed.
        QVERIFY(waitUntil([&] { return !noticeText().isEmpty(); }, std::chrono::seconds(30)));
        QVERIFY(waitUntil([&] { return !editor->isPublishing(); }));
        // After the failure, the pictures are as picked, the button reads as before, no moment was
        // created and no prepared file is left.
        QCOMPARE(editor->pictures(), picker.images);
        QCOMPARE(editor->publishButton()->text(), QStringLiteral("发布"));
        QCOMPARE(m_fixture->server().state().moments().all().size(), before);
        QVERIFY(QDir(prepared.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
        // Puts back the default folder for later cases.
        MediaPrepare::setTemporaryFolder(std::nullopt);
    }

    void pickLimitAndExclusiveMedia()
    {
        FakeMediaPicker picker;
        // The paths need not exist: picking only lists them here.
        for (int i = 0; i < 5; ++i)
            picker.images.append(QStringLiteral("/nowhere/%1.jpg").arg(i));
        QVERIFY(startSignedIn(feedState(), kDora));
        auto *editor = new PublishMomentScreen(pickingFrom(picker));
        const QCoro::Task<QVariant> unawaited = navigator()->push(editor);
        startDetached(editor->_pickImages(), QStringLiteral("test"));
        QVERIFY(waitUntil([&] { return editor->pictures().size() == 5; }));
        startDetached(editor->_pickImages(), QStringLiteral("test"));
        // Four more fit; the picker was asked for four and answered five.
        QVERIFY(waitUntil([&] { return editor->pictures().size() == 9; }));
        // 9 − 5 = 4 places were left, and the fake answered five regardless; only four were kept.
        QCOMPARE(picker.lastLimit, 4);
        // With 9 pictures the add tile is gone.
        QVERIFY(!editor->findChild<QToolButton *>(QStringLiteral("addPictureTile")));
        // Reset to −1 and pick again: still −1 afterwards means the picker was not asked at all
        // once the editor was full.
        picker.lastLimit = -1;
        startDetached(editor->_pickImages(), QStringLiteral("test"));
        QVERIFY(settle());
        QCOMPARE(picker.lastLimit, -1);

        // With pictures in place, picking a video is refused with a notice and no video is added.
        picker.video = QStringLiteral("/nowhere/v.mp4");
        startDetached(editor->_pickVideos(), QStringLiteral("test"));
        QVERIFY(waitUntil([&] { return !noticeText().isEmpty(); }));
        QVERIFY(editor->videos().isEmpty());
        QVERIFY(m_fixture->settle());
    }

    void publishingFromTheFeedReloadsIt()
    {
        QVERIFY(startSignedIn(feedState(), kDora));
        // The main screen's own pane, as the user reaches it.
        auto *main = m_run->currentAs<MainScreen>();
        QVERIFY(main);
        // Goes to the Moments tab, as the user would, and takes the pane the main screen holds for
        // it.
        main->_switchTab(MainScreen::Moments);
        auto *feed = qobject_cast<MomentsScreen *>(main->pane(MainScreen::Moments));
        QVERIFY(feed);
        QVERIFY(waitUntil([&] { return !feed->isLoading() && feed->list()->isVisible(); }));
        VEYRA_CHILD(add, QToolButton, feed, QStringLiteral("publishButton"));
        QTest::mouseClick(add, Qt::LeftButton);
        QVERIFY(m_run->waitForPage<PublishMomentScreen>());
        auto *editor = m_run->currentAs<PublishMomentScreen>();
        editor->editor()->setPlainText(QStringLiteral("刚写的"));
        QTest::mouseClick(editor->publishButton(), Qt::LeftButton);
        // Publishing pops the editor and brings the feed back.
        QVERIFY(waitUntil([&] { return !m_run->currentAs<PublishMomentScreen>(); }));
        // The new post heads the list the feed shows, without switching away and back.
        QVERIFY(waitUntil([&] {
            const QModelIndex first = feed->list()->model()->index(0, 0);
            return !feed->isLoading()
                && first.data(KeyedListModel::RowRole).value<MomentRow>().post.content
                == std::optional(QStringLiteral("刚写的"));
        }));
        QVERIFY(feed->list()->isVisible());
        // In view: a reload shows the feed from its top, not the former first post.
        QCOMPARE(feed->list()->verticalScrollBar()->value(), 0);
        QCOMPARE(feed->list()->visualRect(feed->list()->model()->index(0, 0)).top(), 0);
    }

    // The editor bounds in UTF-16 units, as the server does, cuts no character in half, and
    // counts in those units beside its bound, saying that an emoji counts two or more: a counter
    // full is a field that takes no more, and a key refused there, a tab among them, is told.
    void editorBoundsAndCountsUnits()
    {
        QVERIFY(startSignedIn(feedState(), kDora));
        auto *editor = new PublishMomentScreen(context());
        const QCoro::Task<QVariant> unawaited = navigator()->push(editor);
        VEYRA_CHILD(counter, QLabel, editor, QStringLiteral("textCounter"));
        // 1998 ideographs, one UTF-16 unit each, leave 2 of the 2000 units.
        const QString full = QString(1998, u'字');
        // As the user pastes it.
        const auto paste = [editor](const QString &text) {
            editor->editor()->selectAll();
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(editor->editor(), Qt::Key_V, Qt::ControlModifier);
        };
        // 😀 is two units and fits exactly; 👍🏽 is four units and is dropped whole rather than
        // split. The counter is full and carries the emoji note.
        paste(full + QStringLiteral("😀👍🏽"));
        QCOMPARE(editor->editor()->text(), full + QStringLiteral("😀"));
        QCOMPARE(counter->text(), QStringLiteral("2000/2000（一个表情计 2 字或以上）"));
        // "a" takes one unit, leaving one, too few for 👍🏽's four, so it goes whole. The counter
        // shows 1999 with no note, since no emoji is kept.
        paste(full + QStringLiteral("a👍🏽"));
        QCOMPARE(editor->editor()->text(), full + QStringLiteral("a"));
        QCOMPARE(counter->text(), QStringLiteral("1999/2000"));
        // The notice says 4 units were dropped.
        QVERIFY(waitUntil([this] { return noticeText().contains(u"已略去 4 字"); }));

        editor->editor()->setFocus();
        editor->editor()->moveCursor(QTextCursor::End);
        // Tab is typed into the text rather than moving focus, and it fills the last unit.
        QTest::keyClick(editor->editor(), Qt::Key_Tab);
        QCOMPARE(editor->editor()->text(), full + QStringLiteral("a\t"));
        QCOMPARE(counter->text(), QStringLiteral("2000/2000"));
        // A second tab does not fit: the text stays, and the notice says 1 unit was dropped.
        QTest::keyClick(editor->editor(), Qt::Key_Tab);
        QCOMPARE(editor->editor()->text(), full + QStringLiteral("a\t"));
        QCOMPARE(noticeText(), QStringLiteral("内容超过 2000 字的上限，已略去 1 字"));

        // Three people joined by two zero-width joiners: 3 × 2 + 2 = 8 units.
        editor->editor()->setPlainText(QStringLiteral("👨‍👩‍👧"));
        QCOMPARE(counter->text(), QStringLiteral("8/2000（一个表情计 2 字或以上）"));
    }

    // A close button removes its own tile: the tile goes once the click is over.
    void aPictureGoesByItsCloseButton()
    {
        FakeMediaPicker picker;
        picker.images = { QStringLiteral("/nowhere/a.jpg"), QStringLiteral("/nowhere/b.jpg") };
        QVERIFY(startSignedIn(feedState(), kDora));
        auto *editor = new PublishMomentScreen(pickingFrom(picker));
        const QCoro::Task<QVariant> unawaited = navigator()->push(editor);
        startDetached(editor->_pickImages(), QStringLiteral("test"));
        QVERIFY(waitUntil([&] { return editor->pictures().size() == 2; }));
        VEYRA_CHILD(tile, QWidget, editor, QStringLiteral("pictureTile0"));
        VEYRA_CHILD(close, QToolButton, tile, QStringLiteral("removeTile"));
        QTest::mouseClick(close, Qt::LeftButton);
        // The picture list drops the first path as soon as the click is done.
        QCOMPARE(editor->pictures(), QStringList { QStringLiteral("/nowhere/b.jpg") });
        QVERIFY(settle());
        // Once events have run, exactly one widget is named pictureTile0, so the removed tile does
        // not linger beside the one that now shows b.jpg.
        QVERIFY(waitUntil([&] {
            return editor->findChildren<QWidget *>(QStringLiteral("pictureTile0")).size() == 1;
        }));
    }

    // An upload whose answer names no usable picture address is a failed upload: nothing is
    // published, and everything stays for another try.
    void uploadWithoutAUsableAddressFails_data()
    {
        // Each answer has a 200 status: an address of the wrong type, an address under another
        // key, and an empty address.
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("address not a text") << QByteArray(R"({"media_url":5})");
        QTest::newRow("no address") << QByteArray(R"({"url":"/uploads/a.jpg"})");
        QTest::newRow("empty address") << QByteArray(R"({"media_url":""})");
    }
    void uploadWithoutAUsableAddressFails()
    {
        QFETCH(QByteArray, answer);
        QTemporaryDir files;
        QTemporaryDir prepared;
        MediaPrepare::setTemporaryFolder(prepared.path());
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(0xff3366);
        const QString path = files.filePath(QStringLiteral("p.png"));
        QVERIFY(image.save(path));
        FakeMediaPicker picker;
        picker.images = { path };
        QVERIFY(startSignedIn(feedState(), kDora));
        auto *editor = new PublishMomentScreen(pickingFrom(picker));
        const QCoro::Task<QVariant> unawaited = navigator()->push(editor);
        startDetached(editor->_pickImages(), QStringLiteral("test"));
        QVERIFY(waitUntil([&] { return editor->pictures().size() == 1; }));
        const qsizetype before = m_fixture->server().state().moments().all().size();
        // Only the next image upload gets the row's body.
        m_fixture->server().answerNext(
            1, 200, answer, "application/json", QStringLiteral("/veyra/api/upload/image"));
        QTest::mouseClick(editor->publishButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !noticeText().isEmpty(); }));
        // Every row ends with the same upload failure notice.
        QCOMPARE(noticeText(), QStringLiteral("图片上传失败"));
        QVERIFY(waitUntil([&] { return !editor->isPublishing(); }));
        QCOMPARE(editor->pictures(), QStringList { path });
        QCOMPARE(m_fixture->server().state().moments().all().size(), before);
        MediaPrepare::setTemporaryFolder(std::nullopt);
    }

    // Without a picture, the author's letter is white on the green-grey disc, in both themes.
    void letterAvatarsAreWhiteOnGreenGrey()
    {
        QVERIFY(startSignedIn(feedState(), kDora));
        MomentsScreen *feed = showFeed();
        QVERIFY(waitUntil([&] { return !feed->isLoading(); }));
        PaintedListView *list = feed->list();
        const QModelIndex first = list->model()->index(0, 0);
        const QRect row = list->visualRect(first);
        // The first row's avatar rectangle comes from the delegate's geometry and is moved into
        // viewport coordinates.
        const RowGeometry &geometry = list->delegate()->geometry(first, row.width(), list);
        QRect avatar;
        for (const RowPart &part : geometry.parts) {
            if (part.kind == RowPart::Kind::Avatar)
                avatar = part.rect.translated(row.topLeft());
        }
        QVERIFY(avatar.isValid());
        for (const Brightness mode : { Brightness::Light, Brightness::Dark }) {
            context().store->display->setThemeMode(mode);
            QVERIFY(settle());
            // Left of the letter, inside the disc.
            const QPoint disc(avatar.left() + avatar.width() / 6, avatar.center().y());
            // The disc keeps the light palette's primary colour even in dark mode. QTRY retries
            // until the repaint after the theme switch is done.
            QTRY_COMPARE(QColor(list->viewport()->grab().toImage().pixel(disc)),
                VeyTheme::lightPalette().primary);
            const QImage shot = list->viewport()->grab().toImage();
            bool white = false;
            // Scans the whole avatar for at least one paper-coloured pixel, the letter.
            for (int x = avatar.left(); x <= avatar.right() && !white; ++x) {
                for (int y = avatar.top(); y <= avatar.bottom() && !white; ++y)
                    white = QColor(shot.pixel(x, y)) == VeyTheme::paper();
            }
            QVERIFY(white);
        }
        // Puts back light mode for later cases.
        context().store->display->setThemeMode(Brightness::Light);
    }

private:
    // Every feed's list model is checked against the model rules through each change.
    static void testModel(MomentsScreen *feed)
    {
        // The tester is parented to the feed, so it checks the model for as long as the screen
        // lives.
        new QAbstractItemModelTester(
            feed->list()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest, feed);
    }
    MomentsScreen *showFeed()
    {
        MomentsScreen *feed = showPane<MomentsScreen>();
        testModel(feed);
        return feed;
    }
    // The run's context with the test's picker in place of the system's dialogs.
    ScreenContext pickingFrom(MomentMediaPicker &picker)
    {
        // A changed copy of the run's context, where the picker can be swapped.
        TestContext &picking = changedContext();
        // The case owns the picker.
        picking.system.momentMedia
            = std::shared_ptr<MomentMediaPicker>(std::shared_ptr<void>(), &picker);
        return picking.context();
    }

    int requestsTo(const QString &prefix) const
    {
        int count = 0;
        for (const devserver::DevRequest &request : m_fixture->server().requests())
            count += request.path.startsWith(prefix);
        return count;
    }
    int feedRequests() const { return requestsTo(QStringLiteral("/veyra/api/moments/feed")); }
    int commentRequests() const
    {
        return requestsTo(QStringLiteral("/veyra/api/moments/e25/comment"));
    }
    // Returns the last matching request's body, or an empty one if there is none.
    QByteArray lastBody(const QString &path) const
    {
        QByteArray body;
        for (const devserver::DevRequest &request : m_fixture->server().requests()) {
            if (request.path == path)
                body = request.body;
        }
        return body;
    }

    // How many bands of ink, one above the other, the card's text slot holds as painted: its
    // lines. The slot runs from the text's top to the action row.
    static int inkedBands(PaintedListView *list, const QModelIndex &index)
    {
        const QRect card = list->visualRect(index);
        const auto row = index.data(KeyedListModel::RowRole).value<MomentRow>();
        const QRect text
            = MomentCardDelegate::textBoxOf(row, card.width(), list, 0).translated(card.topLeft());
        int bottom = card.bottom();
        // The like part's top ends the slot; if there is no like part, the card's bottom does.
        for (const RowPart &part : list->delegate()->geometry(index, card.width(), list).parts) {
            if (part.id == QLatin1String("like"))
                bottom = part.rect.translated(card.topLeft()).top();
        }
        const QImage shot = list->viewport()->grab().toImage();
        int bands = 0;
        bool inked = false;
        for (int y = text.top(); y < bottom; ++y) {
            // Left of the text, the card's own background.
            const QRgb paper = shot.pixel(card.left() + 1, y);
            bool ink = false;
            for (int x = text.left(); x <= text.right() && !ink; ++x)
                ink = shot.pixel(x, y) != paper;
            // A band is counted each time a row with ink follows a row without, so a gap between
            // lines separates two bands.
            bands += ink && !inked;
            inked = ink;
        }
        return bands;
    }

    void pressPart(MomentsScreen *feed, int row, const QString &part)
    {
        // Emits a click as if on the card's Action part with the given id, with an empty
        // rectangle.
        Q_EMIT feed->list()->partClicked(
            feed->list()->model()->index(row, 0), RowPart { RowPart::Kind::Action, {}, part });
    }
};

// Unlike the rules suite, this one shows widgets and so needs the GUI main.
VEYRA_TEST_MAIN(MomentsScreenTest)
#include "tst_moments_screen.moc"
