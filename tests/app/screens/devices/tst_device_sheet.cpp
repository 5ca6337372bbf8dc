/*
 * Drives DeviceManageSheet through its widgets, with FakeStore standing in for the device actions.
 * Each test builds a KitWindow and opens a sheet on its first page through open(). It then clicks
 * a named child and checks four things: the commands recorded, the three mute switches as read by
 * switches(), the error label, and what the sheet's answer task yields. The fake's failure is read
 * each time a command runs, so it only has to be set before the click. cleanup() flushes posted
 * and deferred-delete events, so a sheet one test left open finishes before the next test starts.
 */
#include "../../widgets/kit_window.h"
#include "screens/devices/device_manage_sheet.h"
#include "support/await.h"
#include "support/child.h"
#include "support/metatypes.h"
#include "support/suite.h"
#include "theme/text_label.h"
#include "widgets/confirm_dialog.h"
#include "widgets/settings_row.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace veyra;
using namespace veyra::test;

namespace {

// Wraps a ready value in a task, so each fake action can be awaited like a real one. An empty
// optional stands for success and a string for the failure text the sheet shows.
QCoro::Task<std::optional<QString>> answerWith(std::optional<QString> answer)
{
    co_return answer;
}

// Stands in for the store: records each command and answers the failure it is told.
struct FakeStore
{
    // One line per command in call order; tests compare the whole list, so an extra or repeated
    // command fails the comparison.
    QStringList calls;
    // Read when a command runs rather than when actions() builds the lambdas, because they capture
    // this.
    std::optional<QString> failure;
    // Counts openManagement calls, the one action that returns nothing to await.
    int managementOpened = 0;

    // Every lambda holds this, so the commands land in this store's calls and answer with its
    // current failure.
    DeviceSheetActions actions()
    {
        DeviceSheetActions actions;
        actions.setMute = [this](std::optional<QString> id, bool all, bool muted) {
            // A command for all devices has no id and records "-", e.g. turning the both row off
            // gives "mute - all=1 muted=0".
            calls << QStringLiteral("mute %1 all=%2 muted=%3")
                         .arg(id.value_or(QStringLiteral("-")))
                         .arg(int(all))
                         .arg(int(muted));
            return answerWith(failure);
        };
        actions.lockPeer = [this] {
            calls << QStringLiteral("lock");
            return answerWith(failure);
        };
        actions.unlockPeer = [this] {
            calls << QStringLiteral("unlock");
            return answerWith(failure);
        };
        actions.logoutPeer = [this] {
            calls << QStringLiteral("logout");
            return answerWith(failure);
        };
        actions.openManagement = [this] { ++managementOpened; };
        return actions;
    }
};

// Uses the id as device and display name too, so sheet texts quote it, e.g. "「peer」" in the logout
// dialog.
DeviceModel device(const QString &id, bool muted, bool locked = false)
{
    DeviceModel d;
    d.id = id;
    d.deviceType = QStringLiteral("desktop");
    d.deviceName = id;
    d.displayName = id;
    d.isMuted = muted;
    d.isLocked = locked;
    return d;
}

} // namespace

class DeviceSheetTest : public QObject
{
    Q_OBJECT

private:
    // Keeps the answer task beside the sheet so a test can later await what the sheet finished
    // with.
    struct Open
    {
        DeviceManageSheet *sheet;
        QCoro::Task<std::optional<QVariant>> answer;
    };

    // A self of nullopt opens the sheet with no row for this device.
    static Open open(KitWindow &window, FakeStore &store, const DeviceModel &peer,
        const std::optional<DeviceModel> &self)
    {
        auto *sheet = new DeviceManageSheet(peer, self, store.actions());
        QCoro::Task<std::optional<QVariant>> answer = sheet->open(window.firstPage);
        return Open { sheet, std::move(answer) };
    }

    // Reads the self, peer and both switches as three digits, 1 for checked, e.g. "910" when there
    // is no self row, the peer is muted and both is off. Only the self row may be missing; the
    // other two are dereferenced directly.
    static QString switches(const DeviceManageSheet *sheet)
    {
        const auto *self = sheet->findChild<SettingsRow *>(QStringLiteral("selfMuteRow"));
        const auto *peer = sheet->findChild<SettingsRow *>(QStringLiteral("peerMuteRow"));
        const auto *both = sheet->findChild<SettingsRow *>(QStringLiteral("bothMuteRow"));
        return QStringLiteral("%1%2%3")
            .arg(self ? int(self->isChecked()) : 9)
            .arg(int(peer->isChecked()))
            .arg(int(both->isChecked()));
    }

private Q_SLOTS:
    void initTestCase() { VeyTheme::prepareApplication(); }
    // A sheet left open by a test closes with its window; the code awaiting it resumes from the
    // event loop, so it is let run before the next test.
    void cleanup()
    {
        // Runs pending events first, then deferred deletions, then whatever those deletions posted
        // in turn.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents();
    }

    // Each switch moves at once; on failure the ones it moved go back and the text shows.
    void muteSwitchesMoveAndRevert_data()
    {
        // "after" is the switches() string expected once the command has answered.
        QTest::addColumn<bool>("selfMuted");
        QTest::addColumn<bool>("peerMuted");
        QTest::addColumn<QString>("row");
        QTest::addColumn<std::optional<QString>>("failure");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("after"); // this device, the peer, both

        // An empty optional makes every fake command succeed.
        const std::optional<QString> ok;
        const std::optional<QString> failed(QStringLiteral("设置失败"));
        // Self off, peer off: clicking the self row turns only it on, giving "100".
        QTest::newRow("this device on")
            << false << false << "selfMuteRow" << ok << "mute self all=0 muted=1"
            << "100";
        // Same click, but the command fails, so the switch that moved goes back to "000".
        QTest::newRow("this device on, failed")
            << false << false << "selfMuteRow" << failed << "mute self all=0 muted=1"
            << "000";
        // Self already muted, so turning the peer on also checks the both row: "111".
        QTest::newRow("peer on completes both")
            << true << false << "peerMuteRow" << ok << "mute peer all=0 muted=1"
            << "111";
        // From both muted, unmuting self leaves only the peer on and clears the both row: "010".
        QTest::newRow("one off turns both off")
            << true << true << "selfMuteRow" << ok << "mute self all=0 muted=0"
            << "010";
        QTest::newRow("both off") << true << true << "bothMuteRow" << ok << "mute - all=1 muted=0"
                                  << "000";
        // Both on fails from "100", so only the switches the click moved go back.
        QTest::newRow("both on, failed")
            << true << false << "bothMuteRow" << failed << "mute - all=1 muted=1"
            << "100";
    }
    void muteSwitchesMoveAndRevert()
    {
        QFETCH(bool, selfMuted);
        QFETCH(bool, peerMuted);
        QFETCH(QString, row);
        QFETCH(std::optional<QString>, failure);
        QFETCH(QString, call);
        QFETCH(QString, after);

        KitWindow window;
        FakeStore store;
        store.failure = failure;
        Open opened = open(window, store, device(QStringLiteral("peer"), peerMuted),
            device(QStringLiteral("self"), selfMuted));
        VEYRA_CHILD(toggle, SettingsRow, opened.sheet, row);
        QTest::mouseClick(toggle, Qt::LeftButton);
        // Polled because the command's answer is awaited through the event loop, not inside the
        // click.
        QTRY_COMPARE(store.calls, QStringList { call });
        QTRY_COMPARE(switches(opened.sheet), after);
        VEYRA_CHILD(error, QLabel, opened.sheet, QStringLiteral("sheetError"));
        // The error label shows only on failure, and holds an empty text on success.
        QCOMPARE(error->isVisible(), failure.has_value());
        QCOMPARE(error->text(), failure.value_or(QString()));
        // Idle again, and still open: a mute never closes the sheet.
        QVERIFY(toggle->isEnabled());
        QVERIFY(!opened.sheet->isFinished());
    }

    // No self device: switches() reports 9 for the missing self row, then peer muted and both off.
    void withoutThisDeviceOnlyThePeerSwitchShows()
    {
        KitWindow window;
        FakeStore store;
        Open opened = open(window, store, device(QStringLiteral("peer"), true), std::nullopt);
        QCOMPARE(switches(opened.sheet), QStringLiteral("910"));
    }

    // Both devices are desktops: no switch speaks of a phone, each names what it mutes.
    void eachSwitchNamesTheDeviceItMutes()
    {
        KitWindow window;
        FakeStore store;
        DeviceModel peer = device(QStringLiteral("peer"), false);
        peer.platform = QStringLiteral("windows");
        Open opened = open(window, store, peer, device(QStringLiteral("self"), false));
        // Joins a row's title label and subtitle as "title / subtitle" so one comparison checks
        // both.
        const auto texts = [&](const char *row) {
            const auto *found = opened.sheet->findChild<SettingsRow *>(QLatin1String(row));
            return child<QLabel>(found, QStringLiteral("settingsRowTitle"))->text()
                + QStringLiteral(" / ") + found->subtitle();
        };
        QCOMPARE(texts("selfMuteRow"),
            QStringLiteral("本机静音 / 这台电脑不响提示音、不弹通知，消息照收"));
        QCOMPARE(texts("peerMuteRow"),
            QStringLiteral("Windows端Veyra静音 / Windows端Veyra不响提示音、不弹通知，消息照收"));
        QCOMPARE(texts("bothMuteRow"),
            QStringLiteral("两边同时静音 / 本机与Windows端Veyra都不响不弹，消息照收"));
    }

    // "locked" picks the starting state and so whether the row sends lock or unlock; an empty
    // notice goes with a failure.
    void lockClosesWithItsNoticeOrStaysOnFailure_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<std::optional<QString>>("failure");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("notice");
        QTest::newRow("lock") << false << std::optional<QString>() << "lock"
                              << "已锁定，Windows端Veyra 现在看不到聊天内容";
        QTest::newRow("unlock") << true << std::optional<QString>() << "unlock"
                                << "已解锁，Windows端Veyra 可以继续使用";
        QTest::newRow("lock fails") << false << std::optional(QStringLiteral("锁定失败")) << "lock"
                                    << "";
    }
    void lockClosesWithItsNoticeOrStaysOnFailure()
    {
        QFETCH(bool, locked);
        QFETCH(std::optional<QString>, failure);
        QFETCH(QString, call);
        QFETCH(QString, notice);
        KitWindow window;
        FakeStore store;
        store.failure = failure;
        Open opened = open(window, store, device(QStringLiteral("peer"), false, locked),
            device(QStringLiteral("self"), false));
        // Looked up as a plain QWidget since the test only clicks it.
        VEYRA_CHILD(row, QWidget, opened.sheet, QStringLiteral("lockRow"));
        QTest::mouseClick(row, Qt::LeftButton);
        // No question first.
        QTRY_COMPARE(store.calls, QStringList { call });
        // On failure the sheet stays open, shows the error text and enables the row again.
        if (failure) {
            VEYRA_CHILD(error, QLabel, opened.sheet, QStringLiteral("sheetError"));
            QTRY_COMPARE(error->text(), *failure);
            QVERIFY(row->isEnabled());
            QVERIFY(!opened.sheet->isFinished());
            return;
        }
        // On success the sheet finishes, and its answer is the notice text wrapped in a QVariant.
        QCOMPARE(await(std::move(opened.answer)), std::optional<QVariant>(notice));
    }

    void logoutAsksFirst()
    {
        KitWindow window;
        FakeStore store;
        Open opened = open(window, store, device(QStringLiteral("peer"), false),
            device(QStringLiteral("self"), false));
        VEYRA_CHILD(row, QWidget, opened.sheet, QStringLiteral("logoutRow"));
        QTest::mouseClick(row, Qt::LeftButton);
        ConfirmDialog *dialog = nullptr;
        // Polled, as the confirm dialog appears only after the click is handled; it is a child of
        // the window, not of the sheet.
        QTRY_VERIFY((dialog = window.findChild<ConfirmDialog *>()));
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("退出Windows端Veyra登录"));
        VEYRA_CHILD(text, VeyTextLabel, dialog, QStringLiteral("dialogText"));
        QVERIFY(text->text().startsWith(QStringLiteral("「peer」会立刻退出登录")));
        // Nothing is sent until the dialog is confirmed.
        QVERIFY(store.calls.isEmpty());
        VEYRA_CHILD(confirm, QPushButton, dialog, QStringLiteral("confirmButton"));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QCOMPARE(await(std::move(opened.answer)),
            std::optional<QVariant>(QStringLiteral("已退出Windows端Veyra")));
        // Confirming sends exactly one logout, after which the sheet answers with its notice.
        QCOMPARE(store.calls, QStringList { "logout" });
    }

    void managementRowClosesWithoutAnswer()
    {
        KitWindow window;
        FakeStore store;
        Open opened = open(window, store, device(QStringLiteral("peer"), false),
            device(QStringLiteral("self"), false));
        VEYRA_CHILD(row, SettingsRow, opened.sheet, QStringLiteral("manageRow"));
        QTest::mouseClick(row, Qt::LeftButton);
        // The management row finishes the sheet with an empty optional and calls openManagement
        // exactly once.
        QCOMPARE(await(std::move(opened.answer)), std::optional<QVariant>());
        QCOMPARE(store.managementOpened, 1);
    }
};

VEYRA_TEST_MAIN(DeviceSheetTest)
#include "tst_device_sheet.moc"
