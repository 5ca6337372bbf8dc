/*
 * GUI tests that run the signed-in app against a dev server and drive the device management screen
 * the way a user would. Each test opens the page through openPage, works each device's menu with
 * choose or menuOf, and then checks three things: the notice text, the device record in
 * server().state(), and the refreshed tiles. Qt calls init before each test slot and cleanup after
 * it, so every test gets its own signed-in run. The last test adds a desktop peer mid-test to show
 * that the status strip switches from opening the page to opening a sheet.
 */
#include "device_run.h"
#include "screens/devices/device_manage_screen.h"
#include "screens/devices/device_status_bar.h"
#include "screens/routes.h"
#include "support/child.h"
#include "support/suite.h"
#include "widgets/confirm_dialog.h"
#include "widgets/notice_host.h"
#include "widgets/prompt_dialog.h"
#include "widgets/settings_row.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace veyra;
using namespace veyra::test;

class DeviceManageTest : public DeviceTestBase
{
    Q_OBJECT

private:
    // Returns null if the page never appears or never finishes loading, so every caller starts
    // with QVERIFY(page) and stops there.
    DeviceManageScreen *openPage()
    {
        pushPage(m_run->app().screenContext(), Route::DeviceManage);
        if (!m_run->waitForPage<DeviceManageScreen>())
            return nullptr;
        auto *page = m_run->currentAs<DeviceManageScreen>();
        // Waiting until isLoading is false ensures the device tiles exist before tileOf looks them
        // up.
        return waitUntil([page] { return !page->isLoading(); }) ? page : nullptr;
    }
    QWidget *tileOf(QWidget *page, const QString &deviceId)
    {
        // Tiles are named "deviceTile_" plus the device id, so a null result means the device is
        // not listed; the logout test relies on this to prove removal.
        return page->findChild<QWidget *>(QStringLiteral("deviceTile_") + deviceId);
    }
    // The menu on show; closed ones linger until the loop deletes them.
    static QMenu *shownMenu(QWidget *page)
    {
        for (QMenu *menu : page->findChildren<QMenu *>()) {
            if (menu->isVisible())
                return menu;
        }
        return nullptr;
    }
    // Opens the device's menu and picks the entry.
    bool choose(QWidget *page, const QString &deviceId, const QString &value)
    {
        QWidget *tile = tileOf(page, deviceId);
        auto *button
            = tile ? tile->findChild<QToolButton *>(QStringLiteral("deviceMenuButton")) : nullptr;
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        QMenu *menu = nullptr;
        if (!waitUntil([&] { return (menu = shownMenu(page)) != nullptr; }))
            return false;
        // Actions are found by object name, e.g. value "logout" looks for "menu_logout", not by
        // their visible text.
        QAction *action = menu->findChild<QAction *>(QStringLiteral("menu_") + value);
        if (!action)
            return false;
        action->trigger();
        // trigger() fires the action without closing the popup, so the menu is hidden by hand;
        // otherwise a later shownMenu call could return this stale menu.
        menu->hide();
        return true;
    }
    // Unlike choose, this assumes the tile and button exist; a menu that never shows yields an
    // empty list, which fails the caller's comparison.
    QStringList menuOf(QWidget *page, const QString &deviceId)
    {
        QWidget *tile = tileOf(page, deviceId);
        QTest::mouseClick(
            tile->findChild<QToolButton *>(QStringLiteral("deviceMenuButton")), Qt::LeftButton);
        QMenu *menu = nullptr;
        if (!waitUntil([&] { return (menu = shownMenu(page)) != nullptr; }))
            return {};
        QStringList texts;
        // Texts keep the menu's action order, which the comparisons depend on.
        for (QAction *action : menu->actions())
            texts << action->text();
        menu->hide();
        return texts;
    }
    // Notices appear after asynchronous server calls, so callers poll this with QTRY_COMPARE.
    QString notice() { return m_run->app().findChild<NoticeHost *>()->noticeText(); }
    devserver::DevDevice *serverDevice(const QString &id)
    {
        return server().state().deviceById(id);
    }

private Q_SLOTS:
    void initTestCase() { VeyTheme::prepareApplication(); }
    void init() { startSignedIn(); }
    void cleanup() { stopRun(); }

    void listsThisDeviceFirstWithItsTag()
    {
        DeviceManageScreen *page = openPage();
        QVERIFY(page);
        QWidget *self = tileOf(page, selfId());
        QWidget *other = tileOf(page, phone().id);
        QVERIFY(self && other);
        // Both tiles are mapped into page coordinates so their y positions can be compared; a
        // smaller y means listed higher.
        QVERIFY(self->mapTo(page, QPoint()).y() < other->mapTo(page, QPoint()).y());
        QVERIFY(self->findChild<QLabel *>(QStringLiteral("currentTag")));
        QVERIFY(!other->findChild<QLabel *>(QStringLiteral("currentTag")));
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("muteAllSection")));
        // This computer cannot lock or sign out itself from here.
        QCOMPARE(menuOf(page, selfId()), (QStringList { "重命名", "静音这台设备" }));
        QCOMPARE(menuOf(page, phone().id),
            (QStringList { "重命名", "静音这台设备", "锁定", "退出该设备" }));
    }

    void renameStartsFromTheStoredName()
    {
        DeviceManageScreen *page = openPage();
        QVERIFY(page);
        QVERIFY(choose(page, phone().id, QStringLiteral("rename")));
        PromptDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = m_run->app().findChild<PromptDialog *>()));
        auto *field = dialog->findChild<QLineEdit *>();
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("Alice 的手机"));
        // Twenty characters as the user counts them.
        field->selectAll();
        // Each emoji is two UTF-16 units, so 21 of them is 42 units; a limit on raw QString length
        // would keep only 10 of them, not the expected 20.
        QGuiApplication::clipboard()->setText(QStringLiteral("😀").repeated(21));
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(), QStringLiteral("😀").repeated(20));
        // The surrounding spaces must be trimmed before sending, as both the notice and the stored
        // server name show.
        field->setText(QStringLiteral("  备用机 "));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(notice(), QStringLiteral("已重命名为「备用机」"));
        QCOMPARE(serverDevice(phone().id)->deviceName, QStringLiteral("备用机"));
        // The tile title updates only after the list reloads, hence the polling check.
        QTRY_VERIFY(
            tileOf(page, phone().id)->findChild<QLabel *>(QStringLiteral("deviceTitle"))->text()
            == QStringLiteral("备用机"));
    }

    void muteAndSignOutTheOtherDevice()
    {
        DeviceManageScreen *page = openPage();
        QVERIFY(page);
        QVERIFY(choose(page, phone().id, QStringLiteral("mute")));
        QTRY_COMPARE(notice(), QStringLiteral("Alice 的手机 已静音（消息照收，只是不响不弹）"));
        QVERIFY(serverDevice(phone().id)->isMuted);
        // Entry 1 is the mute toggle; once the device is muted its text changes to the unmute
        // label.
        QTRY_COMPARE(menuOf(page, phone().id).value(1), QStringLiteral("取消静音"));

        QVERIFY(choose(page, phone().id, QStringLiteral("logout")));
        ConfirmDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = m_run->app().findChild<ConfirmDialog *>()));
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("退出该设备"));
        VEYRA_CHILD(confirm, QPushButton, dialog, QStringLiteral("confirmButton"));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_COMPARE(notice(), QStringLiteral("已退出 Alice 的手机"));
        // A signed-out device is gone from the server state, so the lookup returns null.
        QVERIFY(!serverDevice(phone().id));
        QTRY_VERIFY(!tileOf(page, phone().id));
        // Alone now: no "mute both sides".
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("muteAllSection")));
    }

    void muteAllFollowsTheStore()
    {
        DeviceManageScreen *page = openPage();
        QVERIFY(page);
        VEYRA_CHILD(row, SettingsRow, page, QStringLiteral("muteAllRow"));
        QVERIFY(!row->isChecked());
        QTest::mouseClick(row, Qt::LeftButton);
        QTRY_COMPARE(notice(), QStringLiteral("两边已同时静音"));
        // The row is found again by name rather than reusing row, so the check still holds if the
        // page replaces the widget on refresh.
        QTRY_VERIFY(page->findChild<SettingsRow *>(QStringLiteral("muteAllRow"))->isChecked());
        QVERIFY(serverDevice(phone().id)->isMuted && serverDevice(selfId())->isMuted);
    }

    // Without another desktop the strip opens the management page; with one, the sheet.
    void statusStripOpensSheetOrPage()
    {
        // The strip is parented to the current page, so Qt deletes it together with that page.
        auto *strip = new DeviceStatusBar(m_run->app().screenContext(), m_run->currentPage());
        strip->setGeometry(0, 0, 600, strip->sizeHint().height());
        strip->show();
        QTRY_VERIFY(strip->findChild<QLabel *>(QStringLiteral("deviceStatusText"))
                        ->text()
                        .startsWith(QStringLiteral("Windows端Veyra已登录")));
        QTest::mouseClick(strip, Qt::LeftButton);
        QVERIFY(m_run->waitForPage<DeviceManageScreen>());
        // Popping returns to the strip's page, so the second click acts on the same strip.
        m_run->app().navigator()->pop();

        OtherDevice office(
            QStringLiteral("office-1"), QStringLiteral("desktop"), QStringLiteral("Office"));
        // The device store is reloaded and checked for a desktop peer, because the second click
        // should open the sheet only once such a peer is known.
        await(state().devices().loadDevices());
        QVERIFY(state().devices().desktopPeer());
        QTest::mouseClick(strip, Qt::LeftButton);
        QWidget *sheet = nullptr;
        QTRY_VERIFY(
            (sheet = m_run->app().findChild<QWidget *>(QStringLiteral("deviceManageSheet"))));
        VEYRA_CHILD(lockRow, QWidget, sheet, QStringLiteral("lockRow"));
        QTest::mouseClick(lockRow, Qt::LeftButton);
        QTRY_COMPARE(notice(), QStringLiteral("已锁定，Windows端Veyra 现在看不到聊天内容"));
        // The lock applies to the office device on the server, not to this computer.
        QVERIFY(serverDevice(office.id)->isLocked);
    }
};

VEYRA_TEST_MAIN(DeviceManageTest)
#include "tst_device_manage.moc"
