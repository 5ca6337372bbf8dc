#include "../shell_harness.h"
#include "center_state.h"
#include "providers/message_center_unread.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/open/open_chat.h"
#include "screens/main/main_screen.h"
#include "screens/message_center/message_center_model.h"
#include "screens/message_center/message_center_screen.h"
#include "screens/routes.h"
#include "screens/splash/splash_screen.h"
#include "support/child.h"
#include "support/fake_clock.h"
#include "support/suite.h"
#include "theme/kit_metrics.h"
#include "utils/debug_log.h"
#include "widgets/controls/tab_bar.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/notice_host.h"
#include "widgets/prompt_dialog.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/settings_row.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

using namespace veyra;
using namespace veyra::test;

namespace {

const QString kSendLine = QStringLiteral("POST /api/chat/send");

} // namespace

class MessageCenterScreenTest : public AppStateTestBase
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        // The marks sent without waiting are answered before the client goes.
        if (m_fixture)
            QVERIFY(m_fixture->settle());
        m_run.reset();
        stopFixture();
    }

    void operatorApprovesAndRejects()
    {
        open(kOperator);
        QCOMPARE(bannerText(), QStringLiteral("待处理 2 条权限开通申请（置顶提醒）"));
        QCOMPARE(card("grantList", "📥 权限开通申请 #1026").tag, QStringLiteral("已处理"));
        QCOMPARE(card("grantList", "📥 权限开通申请 #1025").tag, QStringLiteral("待处理"));

        press("grantList", "📥 权限开通申请 #1025", "approve");
        QVERIFY(waitUntil([&] {
            return NoticeHost::of(screen())->noticeText() == QStringLiteral("已发送：通过 1025");
        }));
        QVERIFY(waitUntil([&] { return bannerText().startsWith(QStringLiteral("待处理 1 条")); }));
        QCOMPARE(sentBodies(),
            QStringList({ R"({"chat_id":"ops","content_type":"text","content":"通过 1025"})" }));
        QCOMPARE(card("grantList", "📥 权限开通申请 #1025").tag, QStringLiteral("已处理"));

        // A blank reason sends nothing; the reason goes trimmed.
        for (const QString &reason : { QStringLiteral("   "), QStringLiteral(" 资料不全 ") }) {
            press("grantList", "📥 权限开通申请 #1024", "reject");
            PromptDialog *dialog = nullptr;
            QVERIFY(waitUntil([&] {
                dialog = m_run->app().findChild<PromptDialog *>(QStringLiteral("promptDialog"));
                return dialog && dialog->isVisible();
            }));
            VEYRA_CHILD(title, QLabel, dialog, QStringLiteral("dialogTitle"));
            QCOMPARE(title->text(), QStringLiteral("驳回申请 #1024"));
            typeInto(dialog, reason);
            VEYRA_CHILD(confirm, QPushButton, dialog, QStringLiteral("confirmButton"));
            QCOMPARE(confirm->text(), QStringLiteral("驳回"));
            QTest::mouseClick(confirm, Qt::LeftButton);
            QVERIFY(waitUntil([&] {
                return !m_run->app().findChild<PromptDialog *>(QStringLiteral("promptDialog"));
            }));
            QVERIFY(settle());
        }
        QVERIFY(
            waitUntil([&] { return bannerText() == QStringLiteral("没有待处理的权限开通申请"); }));
        QCOMPARE(sentBodies().size(), 2);
        QCOMPARE(sentBodies().last(),
            QStringLiteral(
                R"({"chat_id":"ops","content_type":"text","content":"驳回 1024 资料不全"})"));
    }

    void quickRepliesGoToTheNewestPendingConsultation()
    {
        open(kOperator);
        setTab(1);
        VEYRA_CHILD(target, QLabel, screen(), QStringLiteral("quickReplyTarget"));
        QCOMPARE(target->text(), QStringLiteral("快捷回复短语（发给 咨询助手）"));
        // The header's chips keep a gap to the next, beside it or on the line below.
        const int gap = int(VeyKitMetrics::standard().chipSpacing);
        for (int i = 1;; ++i) {
            const auto *before
                = screen()->findChild<QAbstractButton *>(QStringLiteral("phraseChip%1").arg(i - 1));
            const auto *next
                = screen()->findChild<QAbstractButton *>(QStringLiteral("phraseChip%1").arg(i));
            if (!next)
                break;
            const QRect a = before->geometry();
            const QRect b = next->geometry();
            if (b.top() == a.top())
                QVERIFY2(b.left() - a.right() - 1 >= gap, qPrintable(QString::number(i)));
            else
                QVERIFY2(b.top() - a.bottom() - 1 >= gap, qPrintable(QString::number(i)));
        }
        QCOMPARE(card("consultList", "💬 用户咨询：授权过期").buttons.first().text,
            QStringLiteral("好的，请稍等，我马上查一下").left(12) + QStringLiteral("…"));
        press("consultList", "💬 用户咨询：授权过期", "phrase0");
        QVERIFY(waitUntil([&] { return sentBodies().size() == 1; }));
        QVERIFY(
            sentBodies().first().contains(QStringLiteral("回 VX-7781 好的，请稍等，我马上查一下")));
        QVERIFY(waitUntil([&] {
            return card("consultList", "💬 用户咨询：授权过期").tag == QStringLiteral("已回复");
        }));
        // The header's chips answer the one without a code: the phrase alone.
        VEYRA_CHILD(chip, QAbstractButton, screen(), QStringLiteral("phraseChip4"));
        QTest::mouseClick(chip, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return sentBodies().size() == 2; }));
        QVERIFY(sentBodies().last().contains(
            QStringLiteral(R"("content":"已经帮您开通好了，请重启客户端试试")")));
        // Without a machine code nothing answers it: it stays the target until marked handled.
        QVERIFY(settle());
        QCOMPARE(target->text(), QStringLiteral("快捷回复短语（发给 咨询助手）"));
        press("consultList", "💬 用户咨询：无法登录", "handled");
        QCOMPARE(target->text(), QStringLiteral("快捷回复短语（暂无可回复的咨询）"));
        QVERIFY(!chip->isEnabled());
        VEYRA_CHILD(note, TonePill, screen(), QStringLiteral("consultNote"));
        QCOMPARE(note->text(), QStringLiteral("暂无可回复的咨询"));
    }

    void nonOperatorOnlyMarksAndOpens()
    {
        open(kPlainUser);
        const CenterCard grant = card("grantList", "📥 权限开通申请 #2001");
        QCOMPARE(
            grant.buttons.first().text, QStringLiteral("需运营者本人审批（非运营者调接口 403）"));
        QVERIFY(!grant.buttons.first().enabled);
        setTab(1);
        VEYRA_CHILD(chip, QAbstractButton, screen(), QStringLiteral("phraseChip0"));
        QVERIFY(!chip->isEnabled());
        VEYRA_CHILD(note, TonePill, screen(), QStringLiteral("consultNote"));
        QCOMPARE(note->text(), QStringLiteral("仅运营者本人可发送快捷回复"));
        QVERIFY(!card("consultList", "💬 用户咨询：共享盘").buttons.first().enabled);
        press("consultList", "💬 用户咨询：共享盘", "handled");
        QCOMPARE(card("consultList", "💬 用户咨询：共享盘").tag, QStringLiteral("已回复"));

        // Listed as privileged here (so acting, not only seeing), the server still refuses: its
        // text and the debug line show.
        QVERIFY(install().prefs().setStringList(
            QStringLiteral("privileged_login_ids"), { QStringLiteral("plain") }));
        press("consultList", "💬 用户咨询：共享盘", "handled");
        DebugLogCapture log;
        QTest::mouseClick(chip, Qt::LeftButton); // the redraw enabled it
        QVERIFY(waitUntil([&] {
            return NoticeHost::of(screen())->noticeText()
                == QStringLiteral("仅运营者可以审批或回复该消息");
        }));
        QVERIFY(log.lines().join('\n').contains(QStringLiteral(
            "快捷回复发送失败: chatId=plainops status=403 仅运营者可以审批或回复该消息")));
        QCOMPARE(card("consultList", "💬 用户咨询：共享盘").tag, QStringLiteral("未回复"));
    }

    void switchingTabsMarksTheirCategoryRead()
    {
        open(kOperator);
        MessageCenterUnread &unread = *m_run->app().screenContext().store->messageCenterUnread();
        TabBar *tabs = screen()->findChild<TabBar *>();
        QVERIFY(waitUntil([&] { return unread.total() == 6; }));
        QCOMPARE(tabs->tab(0)->badge(), 3);
        QCOMPARE(tabs->tab(1)->badge(), 2);
        QCOMPARE(unread.badgeText(), QStringLiteral("6"));
        setTab(1);
        QCOMPARE(tabs->tab(1)->badge(), 0);
        QCOMPARE(tabs->tab(0)->badge(), 3);
        QCOMPARE(unread.badgeText(), QStringLiteral("4"));
        setTab(0);
        QCOMPARE(tabs->tab(0)->badge(), 0);
        QCOMPARE(unread.badgeText(), QStringLiteral("1"));
        QCOMPARE(tabs->tab(2)->badgeForm(), CountBadge::Form::Uncapped);
    }

    void receiptsSwitchHidesAndShowsAtOnce()
    {
        open(kOperator);
        setTab(2);
        VEYRA_CHILD(toggle, SettingsRow, screen(), QStringLiteral("receiptsSwitch"));
        VEYRA_CHILD(empty, QLabel, screen(), QStringLiteral("receiptEmpty"));
        QCOMPARE(rows("receiptList").size(), 1);
        server().clearRequests();
        toggle->setChecked(false);
        QVERIFY(rows("receiptList").isEmpty());
        QCOMPARE(empty->text(), QStringLiteral("系统回执已静音（只走系统通知）"));
        QVERIFY(empty->isVisible());
        QCOMPARE(install().prefs().getBool(QStringLiteral("n52.receiptsInCenter:u1")), false);
        toggle->setChecked(true);
        QCOMPARE(rows("receiptList").size(), 1);
        QVERIFY(!empty->isVisible());
        QCOMPARE(countOf(QStringLiteral("GET /api/chat/history")), 0);
    }

    // The operator's badge counts the bot chats once; moving into and out of the message center
    // and a chat, as often as one likes, asks for their messages no more.
    void movesAskForTheBotChatsOnce()
    {
        startRun(kOperator, &m_clock);
        QVERIFY(waitUntil([&] { return historyAsks("ops") == 1 && historyAsks("help") == 1; }));
        QVERIFY(settle());
        const ScreenContext &context = m_run->app().screenContext();
        for (int round = 0; round < 3; ++round) {
            pushPage(context, Route::MessageCenter);
            QVERIFY(m_run->waitForPage<MessageCenterScreen>());
            QVERIFY(waitUntil([&] { return !screen()->model().loading(); }));
            QVERIFY(settle());
            QCOMPARE(rows("grantList").size(), 3);
            setTab(1);
            m_run->app().navigator()->pop();
            QVERIFY(m_run->waitForPage<MainScreen>());

            pushPage(context, Route::Chat,
                { { QStringLiteral("chatId"), QStringLiteral("p1") },
                    { QStringLiteral("title"), QStringLiteral("普通用户") } });
            QVERIFY(waitUntil([&] {
                auto *chat = m_run->currentAs<ChatScreen>();
                return chat && !chat->chat().isLoading();
            }));
            m_run->app().navigator()->pop();
            QVERIFY(m_run->waitForPage<MainScreen>());
            // The runs the moves set going, throttled, have their turn.
            m_clock.advance(MessageCenterUnread::kThrottle);
            QVERIFY(settle());
        }
        QCOMPARE(historyAsks("ops"), 1);
        QCOMPARE(historyAsks("help"), 1);
    }

    // One pull of the wheel, however many steps it takes and however soon the refresh it started
    // has finished, reads the bot chats once; a pull after the wheel rested reads them again.
    void aWheelPullReadsTheBotChatsOnce()
    {
        open(kOperator);
        VEYRA_CHILD(pull, PullToRefresh, screen(), QStringLiteral("grantPull"));
        QWidget *viewport = view("grantList")->viewport();
        const auto step = [&](quint64 at) {
            const QPointF inside(viewport->width() / 2.0, viewport->height() / 2.0);
            QWheelEvent wheel(inside, viewport->mapToGlobal(inside), {}, QPoint(0, 120),
                Qt::NoButton, {}, Qt::NoScrollPhase, false);
            wheel.setTimestamp(at);
            QApplication::sendEvent(viewport, &wheel);
            QCoreApplication::processEvents();
        };
        // 20 ms apart, as a wheel spun by hand; half of them after the refresh has finished.
        quint64 at = 1000;
        for (int notch = 0; notch < 25; ++notch)
            step(at += 20);
        QVERIFY(waitUntil([&] { return !pull->isRefreshing(); }));
        for (int notch = 0; notch < 25; ++notch)
            step(at += 20);
        QVERIFY(waitUntil([&] { return !pull->isRefreshing(); }));
        QVERIFY(settle());
        QCOMPARE(historyAsks("ops"), 1);
        QCOMPARE(historyAsks("help"), 1);

        at += VeyKitMetrics::standard().pullWheelRest.count();
        for (int notch = 0; notch < 3; ++notch)
            step(at += 20);
        QVERIFY(waitUntil([&] { return !pull->isRefreshing(); }));
        QVERIFY(settle());
        QCOMPARE(historyAsks("ops"), 2);
        QCOMPARE(historyAsks("help"), 2);
    }

private:
    int historyAsks(const char *chatId) const
    {
        int asks = 0;
        for (const auto &request : m_fixture->server().requests()) {
            asks += request.path.endsWith(QLatin1String("/api/chat/history"))
                && request.queryValue(QStringLiteral("chat_id")) == QLatin1String(chatId);
        }
        return asks;
    }

    void startRun(const SeedAccount &account, Clock *clock = nullptr)
    {
        m_fixture = std::make_unique<DevServerFixture>(centerState().build());
        m_install = std::make_unique<Install>();
        install().storeSignIn(account);
        m_run = std::make_unique<ShellRun>(install());
        m_run->clock = clock;
        m_run->start();
        // On the test's clock the splash's pause passes as the test lets it.
        QVERIFY(waitUntil([&] {
            if (clock == &m_clock)
                m_clock.advance(SplashScreen::kUpdateCheckPause);
            return m_run->currentAs<MainScreen>() != nullptr;
        }));
    }

    void open(const SeedAccount &account)
    {
        startRun(account);
        pushPage(m_run->app().screenContext(), Route::MessageCenter);
        QVERIFY(m_run->waitForPage<MessageCenterScreen>());
        // Each tab's list is checked against the model rules through each change.
        for (PaintedListView *view : screen()->findChildren<PaintedListView *>()) {
            new QAbstractItemModelTester(
                view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest, screen());
        }
        QVERIFY(waitUntil([&] { return !screen()->model().loading(); }));
        QVERIFY(settle());
        server().clearRequests();
    }

    MessageCenterScreen *screen() const { return m_run->currentAs<MessageCenterScreen>(); }

    QString bannerText() const
    {
        const QWidget *banner = screen()->findChild<QWidget *>(QStringLiteral("grantBanner"));
        return banner ? banner->accessibleName() : QString();
    }

    PaintedListView *view(const char *name) const
    {
        return screen()->findChild<PaintedListView *>(QLatin1String(name));
    }

    QList<CenterCard> rows(const char *name) const
    {
        PaintedListView *list = view(name);
        auto *model = list ? dynamic_cast<CenterCardModel *>(list->model()) : nullptr;
        return model ? model->rows() : QList<CenterCard>();
    }

    CenterCard card(const char *list, const QString &summary) const
    {
        for (const CenterCard &row : rows(list)) {
            if (row.summary == summary)
                return row;
        }
        return {};
    }

    void press(const char *list, const QString &summary, const QString &partId)
    {
        PaintedListView *listView = view(list);
        QVERIFY(listView);
        const QString key = card(list, summary).key;
        QVERIFY(!key.isEmpty());
        auto *model = dynamic_cast<CenterCardModel *>(listView->model());
        const QModelIndex index = model->index(model->rowOf(key));
        const QRect row = listView->visualRect(index);
        const RowGeometry &geometry = listView->delegate()->geometry(index, row.width(), listView);
        for (const RowPart &part : geometry.parts) {
            if (part.id == partId) {
                QTest::mouseClick(
                    listView->viewport(), Qt::LeftButton, {}, row.topLeft() + part.rect.center());
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no part %1 on the card").arg(partId)));
    }

    void setTab(int index)
    {
        TabBar *tabs = screen()->findChild<TabBar *>();
        QVERIFY(tabs);
        QTest::mouseClick(tabs->tab(index), Qt::LeftButton);
        QCOMPARE(tabs->currentIndex(), index);
    }

    void typeInto(PromptDialog *dialog, const QString &text)
    {
        QWidget *field = dialog->findChild<QWidget *>(QStringLiteral("promptField0"));
        if (auto *edit = qobject_cast<QPlainTextEdit *>(field))
            edit->setPlainText(text);
        else if (auto *line = qobject_cast<QLineEdit *>(field))
            line->setText(text);
        else
            QFAIL("no reason field");
    }

    QStringList sentBodies() const
    {
        QStringList bodies;
        for (const auto &request : m_fixture->server().requests()) {
            if (QString::fromLatin1(request.method) + QLatin1Char(' ')
                    + request.path.mid(QStringLiteral("/veyra").size())
                == kSendLine)
                bodies << QString::fromUtf8(request.body);
        }
        return bodies;
    }

    FakeClock m_clock;
    std::unique_ptr<ShellRun> m_run;
};

VEYRA_TEST_MAIN(MessageCenterScreenTest)
#include "tst_message_center_screen.moc"
