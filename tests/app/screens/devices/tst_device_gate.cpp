#include "device_run.h"
#include "screens/auth/login_screen.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/export/export_file_dialog.h"
#include "screens/chat/open/chat_history_model.h"
#include "screens/chat/open/open_chat.h"
#include "screens/devices/device_lock_overlay.h"
#include "screens/devices/device_unlock_request_screen.h"
#include "screens/devices/full_screen_dialog.h"
#include "screens/moments/moments_screen.h"
#include "screens/root/device_lock_gate.h"
#include "screens/routes.h"
#include "services/network_access.h"
#include "support/child.h"
#include "support/suite.h"
#include "theme/text_label.h"
#include "widgets/confirm_dialog.h"
#include "widgets/content_dialog.h"
#include "widgets/controls/popup_menu.h"
#include "widgets/notice_host.h"
#include "widgets/overlay_layer.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace veyra;
using namespace veyra::test;

class DeviceGateTest : public DeviceTestBase
{
    Q_OBJECT

private:
    DeviceLockOverlay *lockOverlay()
    {
        return m_run->app().findChild<DeviceLockOverlay *>(QStringLiteral("deviceLockOverlay"));
    }
    bool lockedByPhone()
    {
        return await(phone().api.lockDevice(selfId())).isSuccess()
            && waitUntil([this] { return lockOverlay() && lockOverlay()->isVisible(); });
    }
    QString overlayText(const char *name)
    {
        auto *label = lockOverlay()->findChild<VeyTextLabel *>(QLatin1String(name));
        return label && label->isVisible() ? label->text() : QString();
    }
    static QFileDialog *findOpenFileDialog()
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QFileDialog *>(window); dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }
    // Locks this device from the phone, then opens the chat: the chat shows its load error.
    ChatScreen *chatOpenedWhileLocked(const QString &chatId, const QString &title)
    {
        if (!lockedByPhone())
            return nullptr;
        pushPage(m_run->app().screenContext(), Route::Chat,
            { { QStringLiteral("chatId"), chatId }, { QStringLiteral("title"), title } });
        ChatScreen *chat = nullptr;
        const bool refused = waitUntil([&] {
            chat = m_run->app().findChild<ChatScreen *>();
            QWidget *failed
                = chat ? chat->findChild<QWidget *>(QStringLiteral("chatLoadError")) : nullptr;
            return failed && failed->isVisible();
        });
        return refused ? chat : nullptr;
    }
    // Opens the chat with Bob on this computer; it shows once its first page is in.
    ChatScreen *openedChatWithBob()
    {
        pushPage(m_run->app().screenContext(), Route::Chat,
            { { QStringLiteral("chatId"), QStringLiteral("p1") },
                { QStringLiteral("title"), QStringLiteral("Bob") } });
        ChatScreen *chat = nullptr;
        const bool shown = waitUntil([&] {
            chat = m_run->app().findChild<ChatScreen *>();
            return chat && chat->chat().messages().size() == 1;
        });
        return shown ? chat : nullptr;
    }
    static bool signedInAsBob(ApiService &bob)
    {
        const ApiResponse signIn = await(bob.login(QStringLiteral("bob"),
            QStringLiteral("bob-pass"), false, Json { { "install_id", "bob-1" } }));
        if (!signIn.isSuccess() || !signIn.data)
            return false;
        bob.setAccessToken(json::lenientString(*signIn.data, "access_token"));
        return true;
    }
    // A message in the chat of Bob and Alice sent by whoever `sender` is signed in as, as the
    // server took it; its id.
    static QString sentToP1(ApiService &sender, const QString &text)
    {
        const ApiResponse sent = await(
            sender.sendMessage(QStringLiteral("p1"), QStringLiteral("text"), { .content = text }));
        return sent.isSuccess() && sent.data
            ? json::lenientString(*sent.data, "id").value_or(QString())
            : QString();
    }
    // Every request of the program has had its answer, but those the server holds back.
    bool answeredButHeld()
    {
        return waitUntil([this] {
            const auto replies = networkAccess().findChildren<QNetworkReply *>();
            return std::count_if(replies.cbegin(), replies.cend(), [](const QNetworkReply *reply) {
                return reply->isRunning();
            }) == server().heldAnswers();
        });
    }
    void askForUnlock(const QString &note)
    {
        auto *field = lockOverlay()->findChild<QLineEdit *>(QStringLiteral("lockOverlayNote"));
        QVERIFY(field);
        field->setText(note);
        QTest::mouseClick(
            lockOverlay()->findChild<QPushButton *>(QStringLiteral("lockOverlayRequest")),
            Qt::LeftButton);
        QTRY_COMPARE(overlayText("lockOverlayStatus"), QStringLiteral("已发送给手机端，等待批准…"));
    }

private Q_SLOTS:
    void initTestCase() { VeyTheme::prepareApplication(); }
    void init() { startSignedIn(); }
    void cleanup() { stopRun(); }

    // The phone locks this computer: the overlay covers the page and a dialog the page had open,
    // keeps the keyboard, and goes when the phone approves the request sent from it.
    void lockCoversEverythingUntilApproved()
    {
        QWidget *page = m_run->currentPage();
        ConfirmOptions question;
        question.title = QStringLiteral("页面的对话框");
        QCoro::Task<std::optional<bool>> pageDialog = ConfirmDialog::ask(page, question);
        VEYRA_CHILD(dialogButton, QPushButton, overlays(), QStringLiteral("confirmButton"));
        QVERIFY(lockedByPhone());

        QCOMPARE(topOverlay(), lockOverlay());
        QCOMPARE(lockOverlay()->geometry(), overlays()->rect());
        // What lies under the dialog's button is the overlay, and the keyboard stays with it.
        const QPoint buttonCentre
            = dialogButton->mapTo(&m_run->app(), dialogButton->rect().center());
        QWidget *under = m_run->app().childAt(buttonCentre);
        QVERIFY(under && (under == lockOverlay() || lockOverlay()->isAncestorOf(under)));
        QTRY_VERIFY(lockOverlay()->isAncestorOf(QApplication::focusWidget()));
        dialogButton->setFocus();
        QTRY_VERIFY(lockOverlay()->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(lockOverlay());
        QCOMPARE(overlayText("lockOverlayReason"), QStringLiteral("手机端锁定"));

        askForUnlock(QStringLiteral("  开会要用  "));
        const QString requestId = phone().firstUnlockRequest();
        QVERIFY(!requestId.isEmpty());
        QVERIFY(await(phone().api.resolveUnlockRequest(requestId, true, std::nullopt)).isSuccess());
        QTRY_VERIFY(!lockOverlay());
        // The page's own dialog is still there, waiting for its answer.
        QCOMPARE(topOverlay()->objectName(), QStringLiteral("confirmDialog"));
        QTest::mouseClick(dialogButton, Qt::LeftButton);
        QCOMPARE(await(std::move(pageDialog)), std::optional(true));
    }

    void rejectionShowsItsReason()
    {
        QVERIFY(lockedByPhone());
        askForUnlock(QString());
        const QString requestId = phone().firstUnlockRequest();
        QVERIFY(await(phone().api.resolveUnlockRequest(requestId, false, QStringLiteral("先别用")))
                    .isSuccess());
        QTRY_COMPARE(
            overlayText("lockOverlayRejectText"), QStringLiteral("上次申请被拒绝：先别用"));
        // The box stands in for the status line.
        QCOMPARE(overlayText("lockOverlayStatus"), QString());
        QVERIFY(lockOverlay());
    }

    // The note's hint shows whole, wrapped within the column; the note counts what the user
    // sees, so an emoji takes one of its 100 characters and is never cut in half.
    void noteHintShowsWholeAndTheNoteCountsCharacters()
    {
        QVERIFY(lockedByPhone());
        auto *hint
            = lockOverlay()->findChild<VeyTextLabel *>(QStringLiteral("lockOverlayNoteHint"));
        QVERIFY(hint && hint->isVisible());
        QCOMPARE(
            hint->text(), QStringLiteral("给运营者留句话（可不填），例如：我在开会需要继续用"));
        QVERIFY(hint->height() >= hint->heightForWidth(hint->width()));
        VEYRA_CHILD(note, QLineEdit, lockOverlay(), QStringLiteral("lockOverlayNote"));
        VEYRA_CHILD(counter, QLabel, lockOverlay(), QStringLiteral("lockOverlayCounter"));
        QGuiApplication::clipboard()->setText(
            QString(60, u'字') + QStringLiteral("😀").repeated(50));
        note->setFocus();
        QTest::keyClick(note, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(note->text(), QString(60, u'字') + QStringLiteral("😀").repeated(40));
        QCOMPARE(counter->text(), QStringLiteral("100/100"));
    }

    // Signed out from the phone while locked: the dialog comes above the overlay, and its button
    // leads to the sign-in page with the lock gone.
    void remoteSignOutWhileLockedReachesSignIn()
    {
        QVERIFY(lockedByPhone());
        QVERIFY(await(phone().api.remoteLogoutDevice(selfId())).isSuccess());
        ContentDialog *dialog = nullptr;
        QTRY_VERIFY(
            (dialog = m_run->app().findChild<ContentDialog *>(QStringLiteral("revokedDialog"))));
        QTRY_COMPARE(topOverlay(), dialog);
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("已退出登录"));
        VEYRA_CHILD(ok, QPushButton, dialog, QStringLiteral("revokedOkButton"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(m_run->waitForPage<LoginScreen>());
        QCOMPARE(m_run->app().navigator()->pages().size(), 1);
        QTRY_VERIFY(!lockOverlay());
        QVERIFY(!state().devices().revokedMessage());
    }

    // The phone, locked from here, asks to be unlocked: the request page opens over everything,
    // and approving it frees the phone.
    void unlockRequestOfAnotherDeviceIsAnswered()
    {
        QVERIFY(await(state().devices().lockDevice(phone().id)) == std::nullopt);
        QVERIFY(await(phone().api.requestDeviceUnlock(phone().id, QStringLiteral("要回消息")))
                    .isSuccess());
        DeviceUnlockRequestScreen *page = nullptr;
        QTRY_VERIFY((page = m_run->app().findChild<DeviceUnlockRequestScreen *>()));
        QCOMPARE(topOverlay(), FullScreenDialog::of(page));
        VEYRA_CHILD(note, VeyTextLabel, page, QStringLiteral("unlockRequestNote"));
        QCOMPARE(note->text(), QStringLiteral("电脑端的说明：要回消息"));
        VEYRA_CHILD(approve, QPushButton, page, QStringLiteral("approveButton"));
        QTest::mouseClick(approve, Qt::LeftButton);
        QTRY_VERIFY(!m_run->app().findChild<DeviceUnlockRequestScreen *>());
        QTRY_VERIFY(!state().devices().otherDevices().isEmpty()
            && !state().devices().otherDevices().first().isLocked);
    }

    // Going back from the request page dismisses the prompt; the request stays listed.
    void backFromTheRequestPageDismissesThePrompt()
    {
        QVERIFY(await(state().devices().lockDevice(phone().id)) == std::nullopt);
        QVERIFY(await(phone().api.requestDeviceUnlock(phone().id, std::nullopt)).isSuccess());
        DeviceUnlockRequestScreen *page = nullptr;
        QTRY_VERIFY((page = m_run->app().findChild<DeviceUnlockRequestScreen *>()));
        QTest::keyClick(FullScreenDialog::of(page), Qt::Key_Escape);
        QTRY_VERIFY(!m_run->app().findChild<DeviceUnlockRequestScreen *>());
        QVERIFY(!state().devices().pendingUnlockPrompt());
        QCOMPARE(state().devices().unlockRequests().size(), 1);
    }

    // A file dialog open when the lock comes is cancelled, its awaiting code told so, and
    // neither a file dialog nor a popup menu opens while locked.
    void lockClosesFileDialogs()
    {
        QWidget *page = m_run->currentPage();
        ExportFileDialog exportDialog;
        QCoro::Task<std::optional<QString>> saving
            = exportDialog.chooseSavePath(page, QStringLiteral("Bob.txt"), QStringLiteral("txt"));
        QVERIFY(findOpenFileDialog());

        QVERIFY(lockedByPhone());
        QCOMPARE(await(std::move(saving)), std::nullopt);
        QVERIFY(!findOpenFileDialog());

        QVERIFY(!await(PopupMenu::choose(
            page, QPoint(10, 10), { PopupMenuItem { .value = 1, .text = QStringLiteral("一") } })));
        QCOMPARE(await(exportDialog.chooseSavePath(
                     page, QStringLiteral("Bob.txt"), QStringLiteral("txt"))),
            std::nullopt);
        // A file dialog of another kind is closed as it shows.
        auto *open = new QFileDialog(page->window());
        QSignalSpy laterCancelled(open, &QDialog::rejected);
        open->open();
        QTRY_COMPARE(laterCancelled.count(), 1);
        QVERIFY(!findOpenFileDialog());
        delete open;
    }

    // A popup menu open when the lock comes answers no choice, and the pages' notices do not
    // show over the lock; once free, they show again.
    void lockClosesMenusAndHoldsNotices()
    {
        QWidget *page = m_run->currentPage();
        QCoro::Task<std::optional<QVariant>> menu = PopupMenu::choose(
            page, QPoint(10, 10), { PopupMenuItem { .value = 1, .text = QStringLiteral("一") } });
        QTRY_VERIFY(page->findChild<QMenu *>() && page->findChild<QMenu *>()->isVisible());
        NoticeHost *notices = NoticeHost::of(page);
        QVERIFY(notices);
        notices->showNotice(QStringLiteral("锁之前"));

        QVERIFY(lockedByPhone());
        QVERIFY(!await(std::move(menu)));
        QVERIFY(!notices->isShowingNotice());
        notices->showNotice(QStringLiteral("锁着的时候"));
        QVERIFY(!notices->isShowingNotice());

        askForUnlock(QString());
        QVERIFY(await(phone().api.resolveUnlockRequest(phone().firstUnlockRequest(), true, {}))
                    .isSuccess());
        QTRY_VERIFY(!lockOverlay());
        notices->showNotice(QStringLiteral("解锁之后"));
        QCOMPARE(notices->noticeText(), QStringLiteral("解锁之后"));
    }

    // The phone, locked from here, asks to be freed while the reason of a rejection is being
    // typed; then another device locks this one. The prompt and the page stay above the lock,
    // the page offers no decision any more, and the prompt's answer sends nothing.
    void requestPageAndItsPromptStayAboveALaterLock()
    {
        OtherDevice other(
            QStringLiteral("pc-2"), QStringLiteral("desktop"), QStringLiteral("另一台电脑"));
        QVERIFY(await(state().devices().lockDevice(phone().id)) == std::nullopt);
        QVERIFY(await(phone().api.requestDeviceUnlock(phone().id, std::nullopt)).isSuccess());
        DeviceUnlockRequestScreen *page = nullptr;
        QTRY_VERIFY((page = m_run->app().findChild<DeviceUnlockRequestScreen *>()));
        VEYRA_CHILD(reject, QPushButton, page, QStringLiteral("rejectButton"));
        VEYRA_CHILD(approve, QPushButton, page, QStringLiteral("approveButton"));
        QTest::mouseClick(reject, Qt::LeftButton);
        QWidget *prompt = nullptr;
        QTRY_VERIFY((prompt = topOverlay())
            && prompt->objectName() == QStringLiteral("rejectReasonDialog"));

        QVERIFY(await(other.api.lockDevice(selfId())).isSuccess());
        QTRY_VERIFY(lockOverlay() && lockOverlay()->isVisible());
        const QList<QWidget *> stack = overlays()->overlays();
        QCOMPARE(stack.constLast(), prompt);
        QVERIFY(stack.indexOf(FullScreenDialog::of(page)) > stack.indexOf(lockOverlay()));
        QVERIFY(prompt->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(!approve->isVisible() && !reject->isVisible());
        VEYRA_CHILD(note, QLabel, page, QStringLiteral("unlockRequestLockedNote"));
        QVERIFY(note->isVisible());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(topOverlay(), FullScreenDialog::of(page));
        QVERIFY(m_fixture->settle());
        QVERIFY(m_fixture->server().state().deviceById(phone().id)->isLocked);
        QCOMPARE(m_fixture->server()
                     .state()
                     .unlockRequests()
                     .openFor(QString::fromUtf8(kOwner.id), QString())
                     .size(),
            1);
    }

    // A chat opened while locked is refused its history; once free, it shows the history without
    // a press on its retry.
    void chatOpenedWhileLockedLoadsOnceFree()
    {
        ChatScreen *chat = chatOpenedWhileLocked(QStringLiteral("p1"), QStringLiteral("Bob"));
        QVERIFY(chat);
        VEYRA_CHILD(failed, QWidget, chat, QStringLiteral("chatLoadError"));

        askForUnlock(QString());
        QVERIFY(await(phone().api.resolveUnlockRequest(phone().firstUnlockRequest(), true, {}))
                    .isSuccess());
        QTRY_COMPARE(chat->chat().messages().size(), 1);
        QCOMPARE(chat->chat().messages().first().content, std::optional(QStringLiteral("在吗")));
        QVERIFY(!failed->isVisible());
    }

    // A chat stays open while the phone locks this computer; Bob writes twice, the phone unlocks
    // it, and Bob writes once more: before the chat has heard of the unlock, while it catches up
    // on what the lock held back, or after. The chat shows all three after what it had, in order
    // and each once; no read mark goes out while the two of the lock are not shown (a mark covers
    // the whole chat), and one does once they are.
    void messagesOfTheLockReachTheOpenChat_data()
    {
        QTest::addColumn<QString>("heldPath");
        QTest::addColumn<int>("held");
        QTest::newRow("before the unlock is known")
            << QStringLiteral("/veyra/api/devices/self") << 2;
        QTest::newRow("while catching up") << QStringLiteral("/veyra/api/chat/history") << 1;
        QTest::newRow("after catching up") << QString() << 0;
    }
    void messagesOfTheLockReachTheOpenChat()
    {
        QFETCH(QString, heldPath);
        QFETCH(int, held);
        ChatScreen *chat = openedChatWithBob();
        QVERIFY(chat);
        const QString before = chat->chat().messages().first().id;
        ApiService bob;
        QVERIFY(signedInAsBob(bob));

        QVERIFY(lockedByPhone());
        const QString first = sentToP1(bob, QStringLiteral("A"));
        const QString second = sentToP1(bob, QStringLiteral("B"));
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        // What the lock started is over before an answer is held back.
        QVERIFY(m_fixture->settle());
        if (held > 0)
            server().holdNext(held, heldPath);
        QVERIFY(await(phone().api.unlockDevice(selfId())).isSuccess());
        if (held > 0)
            QTRY_COMPARE_WITH_TIMEOUT(server().heldAnswers(), qsizetype(held), kWaitLimitMs);
        else
            QTRY_COMPARE_WITH_TIMEOUT(chat->chat().messages().size(), 3, kWaitLimitMs);
        server().clearRequests();

        const QString last = sentToP1(bob, QStringLiteral("C"));
        QTRY_VERIFY_WITH_TIMEOUT(chat->chat().history().contains(last), kWaitLimitMs);
        if (held > 0) {
            QVERIFY(answeredButHeld());
            QVERIFY(!chat->chat().history().contains(first));
            QVERIFY(!chat->chat().history().contains(second));
            QCOMPARE(countOf(QStringLiteral("POST /api/chat/read")), 0);
            server().releaseHeld();
        }
        QTRY_COMPARE_WITH_TIMEOUT(chat->chat().messages().size(), 4, kWaitLimitMs);
        QStringList shown;
        for (const MessageModel &message : chat->chat().messages())
            shown << message.id;
        QCOMPARE(shown, (QStringList { last, second, first, before }));
        QTRY_VERIFY_WITH_TIMEOUT(countOf(QStringLiteral("POST /api/chat/read")) > 0, kWaitLimitMs);
    }

    // While this computer is locked, Bob recalls what he wrote and reads what Alice wrote from her
    // phone; the open chat hears of neither (a locked device is pushed no messages). Once free,
    // the chat shows what the server says: Bob's message recalled, Alice's read.
    void aRecallAndAReadDuringTheLockShowOnceFree()
    {
        ChatScreen *chat = openedChatWithBob();
        QVERIFY(chat);
        ApiService bob;
        QVERIFY(signedInAsBob(bob));
        const QString bobs = sentToP1(bob, QStringLiteral("我写错了"));
        const QString alices = sentToP1(phone().api, QStringLiteral("到了"));
        QVERIFY(!bobs.isEmpty() && !alices.isEmpty());
        const ChatHistoryModel &history = chat->chat().history();
        // Whether the chat shows Bob's message recalled and Alice's read; none while it shows
        // either not at all.
        const auto recalledAndRead = [&]() -> std::optional<std::pair<bool, bool>> {
            const MessageModel *recalled = history.find(bobs);
            const MessageModel *read = history.find(alices);
            if (!recalled || !read)
                return std::nullopt;
            return std::pair(recalled->isRecalled, read->isRead);
        };
        QTRY_VERIFY_WITH_TIMEOUT(recalledAndRead(), kWaitLimitMs);
        QCOMPARE(recalledAndRead(), std::optional(std::pair(false, false)));

        QVERIFY(lockedByPhone());
        QVERIFY(await(bob.recallMessage(bobs)).isSuccess());
        QVERIFY(await(bob.markRead(QStringLiteral("p1"))).isSuccess());
        QVERIFY(m_fixture->settle());
        QCOMPARE(recalledAndRead(), std::optional(std::pair(false, false)));

        QVERIFY(await(phone().api.unlockDevice(selfId())).isSuccess());
        QTRY_COMPARE_WITH_TIMEOUT(
            recalledAndRead(), std::optional(std::pair(true, true)), kWaitLimitMs);
        QCOMPARE(chat->chat().messages().size(), 3);
    }

    // A group chat opened while locked is refused its information too, and the store the friend
    // request that came meanwhile (a locked device hears no such event): once free, the chat
    // shows its announcement and its members' names, and the request is pending.
    void groupAndFriendRequestsRefusedWhileLockedLoadOnceFree()
    {
        ChatScreen *chat = chatOpenedWhileLocked(QStringLiteral("g1"), QStringLiteral("Team"));
        QVERIFY(chat);
        QVERIFY(!chat->chat().announcement());
        QVERIFY(chat->chat().memberNames().isEmpty());

        ApiService carl;
        const ApiResponse signIn
            = await(carl.login(QString::fromUtf8(kCarl.loginId), QString::fromUtf8(kCarl.password),
                false, Json { { "install_id", "carl-1" }, { "device_type", "mobile" } }));
        QVERIFY(signIn.isSuccess() && signIn.data);
        carl.setAccessToken(json::lenientString(*signIn.data, "access_token"));
        QVERIFY(await(carl.requestFriend(QString::fromUtf8(kOwner.id))).isSuccess());
        QVERIFY(state().conversations().pendingFriendRequests().isEmpty());

        askForUnlock(QString());
        QVERIFY(await(phone().api.resolveUnlockRequest(phone().firstUnlockRequest(), true, {}))
                    .isSuccess());
        QTRY_COMPARE(chat->chat().messages().size(), 1);
        QTRY_COMPARE(chat->chat().announcement(), std::optional(QStringLiteral("周五聚餐")));
        QTRY_COMPARE(chat->chat().memberNames().value(QStringLiteral("u2")), QStringLiteral("Bob"));
        QTRY_COMPARE(state().conversations().pendingFriendRequests().size(), 1);
    }

    // A list page opened while locked shows its failure; once free, it shows its rows.
    void feedOpenedWhileLockedLoadsOnceFree()
    {
        QVERIFY(lockedByPhone());
        pushPage(m_run->app().screenContext(), Route::Moments,
            { { QStringLiteral("userId"), QString::fromUtf8(kOwner.id) },
                { QStringLiteral("title"), QStringLiteral("Alice") } });
        MomentsScreen *feed = nullptr;
        QTRY_VERIFY((feed = m_run->app().findChild<MomentsScreen *>()));
        QTRY_VERIFY(feed->errorText().has_value());
        QVERIFY(feed->errorText()->contains(QStringLiteral("设备已锁定")));

        askForUnlock(QString());
        QVERIFY(await(phone().api.resolveUnlockRequest(phone().firstUnlockRequest(), true, {}))
                    .isSuccess());
        QTRY_COMPARE(feed->posts().size(), 1);
        QCOMPARE(feed->posts().first().content, std::optional(QStringLiteral("樱花开了")));
        QVERIFY(!feed->errorText());
    }

    void muteFromThePhoneShowsTheHint()
    {
        auto *gate = m_run->app().findChild<DeviceLockGate *>();
        QVERIFY(gate);
        QVERIFY(await(phone().api.setDeviceMute(false, selfId(), true)).isSuccess());
        QTRY_COMPARE(gate->hintText(),
            std::optional(
                QStringLiteral("手机端把这台电脑设成了静音：消息照收，但不响提示音、不弹通知")));
        VEYRA_CHILD(banner, QLabel, gate, QStringLiteral("deviceGateHintBanner"));
        QVERIFY(banner->isVisible());
    }
};

VEYRA_TEST_MAIN(DeviceGateTest)
#include "tst_device_gate.moc"
