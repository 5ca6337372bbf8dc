/*
 * Drives the update prompt's two overlays in a KitWindow: the offer page, shown by
 * showUpdateDialog or checkAndPrompt, and the download dialog that its update button opens.
 * FakeEngine stands in for the update services. Its check is a Completion that a case completes by
 * hand, and its downloader factory keeps a QPointer to the fake it built, so a case can push
 * states into that fake and see when it is destroyed. openDownloadDialog shows the page and clicks
 * through to the dialog. overlayNamed looks only at the top overlay, so each lookup also proves
 * which overlay is in front, and cleanup requires settle to succeed after every case.
 */
#include "../widgets/kit_window.h"
#include "fake_update_downloader.h"
#include "screens/update/update_prompt.h"
#include "support/await.h"
#include "support/child.h"
#include "support/metatypes.h"
#include "support/settle.h"
#include "support/suite.h"
#include "support/whole_text.h"
#include "utils/debug_log.h"
#include "widgets/completion.h"
#include "widgets/overlay_layer.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

using namespace veyra;
using namespace veyra::test;

namespace {

using Offer = std::optional<UpdateOffer>;

// Suspends until the case completes the gate, so the startup check stays pending while the test
// inspects the window.
QCoro::Task<Offer> answerWhen(Completion<Offer> gate)
{
    co_return co_await gate;
}

// The co_return is never reached; it only makes the body a coroutine, so the exception is stored
// in the task and comes out where the task is awaited, not out of the call itself.
QCoro::Task<Offer> failingCheck()
{
    throw std::runtime_error("version document unreadable");
    co_return std::nullopt;
}

// The changelog defaults to a non-empty text; the changelog cases pass std::nullopt or an empty
// string instead.
UpdateOffer offer(std::optional<QString> changelog = QStringLiteral("修复若干问题"))
{
    return UpdateOffer { .version = QStringLiteral("2.4.0"),
        .changelog = changelog,
        .packageUrl = QUrl(QStringLiteral("https://chat.example.com/files/Veyra-Setup.exe")) };
}

// The engine of one test: hands out one fake downloader and records the opened addresses.
struct FakeEngine
{
    // Answer to checkForUpdate; it stays pending until a case calls complete on it.
    Completion<Offer> check;
    // A QPointer, so it turns null once whoever holds the returned unique_ptr destroys the fake;
    // the cancel case waits for exactly that.
    QPointer<FakeUpdateDownloader> downloader;
    // Addresses given to the browser callback, in call order.
    QList<QUrl> opened;

    // Both lambdas reach this engine (makeDownloader through this), so the engine must outlive any
    // dialog built from these services. Each makeDownloader call points downloader at the newest
    // fake.
    UpdateServices services()
    {
        return UpdateServices {
            .checkForUpdate = [gate = check] { return answerWhen(gate); },
            .makeDownloader =
                [this](const UpdateOffer &) {
                    auto made = std::make_unique<FakeUpdateDownloader>();
                    downloader = made.get();
                    return std::unique_ptr<UpdateDownloader>(std::move(made));
                },
        };
    }
    // Records the address and reports success without opening anything.
    OpenInBrowser browser()
    {
        return [this](const QUrl &url) {
            opened.append(url);
            return true;
        };
    }
};

// Gives null when the top overlay has another name, so a page covered by another overlay also
// counts as absent.
QWidget *overlayNamed(const KitWindow &window, const QString &name)
{
    QWidget *top = window.navigator->overlay()->topOverlay();
    return top && top->objectName() == name ? top : nullptr;
}

// Returns null if the offer page did not come up, or if clicking its update button did not bring
// the download dialog to the top.
QWidget *openDownloadDialog(KitWindow &window, FakeEngine &engine, const UpdateOffer &info)
{
    UpdatePrompt::showUpdateDialog(window.firstPage, info, engine.services(), engine.browser());
    QWidget *page = overlayNamed(window, QStringLiteral("updateDialogPage"));
    if (!page)
        return nullptr;
    QTest::mouseClick(
        page->findChild<QPushButton *>(QStringLiteral("updateButton")), Qt::LeftButton);
    return overlayNamed(window, QStringLiteral("downloadProgressDialog"));
}

// isVisibleTo(dialog) judges visibility within the dialog whether or not the window is on screen;
// a missing child counts as hidden.
bool shown(QWidget *dialog, const char *name)
{
    auto *child = dialog->findChild<QWidget *>(QLatin1String(name));
    return child && child->isVisibleTo(dialog);
}

} // namespace

class TestUpdateDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { VeyTheme::prepareApplication(); }
    void cleanup() { QVERIFY(test::settle()); }

    // Each row sets done and failed on the fake and lists the title and parts the dialog must
    // show. In the last row both flags are set: the title follows done, while the done mark, the
    // failure mark, and the manual and retry buttons all show together.
    void downloadDialogShowsItsFourStates_data()
    {
        QTest::addColumn<bool>("done");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("bar");
        QTest::addColumn<bool>("check");
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("manualAndRetry");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("close");
        QTest::newRow("running") << false << false << "正在更新" << true << false << false << false
                                 << true << false;
        QTest::newRow("done") << true << false << "下载完成" << false << true << false << false
                              << false << true;
        QTest::newRow("failed") << false << true << "下载失败" << false << false << true << true
                                << false << true;
        QTest::newRow("installer failed after verification")
            << true << true << "下载完成" << false << true << true << true << false << true;
    }
    void downloadDialogShowsItsFourStates()
    {
        QFETCH(bool, done);
        QFETCH(bool, failed);
        QFETCH(QString, title);
        QFETCH(bool, bar);
        QFETCH(bool, check);
        QFETCH(bool, error);
        QFETCH(bool, manualAndRetry);
        QFETCH(bool, cancel);
        QFETCH(bool, close);
        KitWindow window;
        FakeEngine engine;
        QWidget *dialog = openDownloadDialog(window, engine, offer());
        QVERIFY(dialog);
        // The update click must have started the download exactly once.
        QCOMPARE(engine.downloader->starts, 1);

        // Progress 0.4 and the status text are the same in every row, so only the two flags vary.
        engine.downloader->set(done, failed, 0.4, QStringLiteral("状态"));
        VEYRA_CHILD(dialogTitle, QLabel, dialog, QStringLiteral("dialogTitle"));
        QCOMPARE(dialogTitle->text(), title);
        QCOMPARE(shown(dialog, "downloadProgress"), bar);
        QCOMPARE(shown(dialog, "doneMark"), check);
        QCOMPARE(shown(dialog, "failedMark"), error);
        QCOMPARE(shown(dialog, "manualButton"), manualAndRetry);
        QCOMPARE(shown(dialog, "retryButton"), manualAndRetry);
        QCOMPARE(shown(dialog, "cancelButton"), cancel);
        QCOMPARE(shown(dialog, "closeButton"), close);
        // The status label repeats the downloader's text in every state.
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("downloadStatus"))->text(),
            QStringLiteral("状态"));
    }

    void progressBarRunsIndeterminateUntilBytesArrive()
    {
        KitWindow window;
        FakeEngine engine;
        QWidget *dialog = openDownloadDialog(window, engine, offer());
        auto *bar = dialog->findChild<QProgressBar *>(QStringLiteral("downloadProgress"));
        // A maximum of 0 is QProgressBar's busy mode, shown before any progress arrives.
        QCOMPARE(bar->maximum(), 0);
        engine.downloader->set(false, false, 0.25, QStringLiteral("下载中 25%"));
        QVERIFY(bar->maximum() > 0);
        // Whatever range the bar takes, value over maximum must equal the reported 0.25; QCOMPARE
        // compares doubles fuzzily.
        QCOMPARE(double(bar->value()) / bar->maximum(), 0.25);
    }

    // A click beside it or Escape would lose a long download by accident: only the cancel
    // button leaves a running one, and the download goes with the dialog.
    void aRunningDownloadIsLeftByItsCancelButtonOnly()
    {
        KitWindow window;
        FakeEngine engine;
        QWidget *dialog = openDownloadDialog(window, engine, offer());
        // A click at (2, 2) near the dialog's corner and an Escape press must both leave the
        // running dialog on top.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QCOMPARE(overlayNamed(window, QStringLiteral("downloadProgressDialog")), dialog);
        engine.downloader->set(false, false, 0.3, QStringLiteral("下载中 30%"));
        QTest::mouseClick(
            dialog->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QVERIFY(window.navigator->overlay()->isEmpty());
        // The overlay is gone at once, but the downloader's destruction is polled for with QTRY
        // rather than checked immediately.
        QTRY_VERIFY(!engine.downloader);
    }

    void failedDownloadOffersManualDownloadAndRetry()
    {
        KitWindow window;
        FakeEngine engine;
        QWidget *dialog = openDownloadDialog(window, engine, offer());
        // A failed state with progress 0 and a timeout message.
        engine.downloader->set(false, true, 0, QStringLiteral("下载失败: timeout"));

        QTest::mouseClick(
            dialog->findChild<QPushButton *>(QStringLiteral("manualButton")), Qt::LeftButton);
        // The manual button opens the offer's package address and keeps the dialog up.
        QCOMPARE(engine.opened, QList<QUrl> { *offer().packageUrl });
        QCOMPARE(overlayNamed(window, QStringLiteral("downloadProgressDialog")), dialog);

        QTest::mouseClick(
            dialog->findChild<QPushButton *>(QStringLiteral("retryButton")), Qt::LeftButton);
        // retries reaching 1 on the same pointer shows that retry reuses this downloader rather
        // than building a new one. The dialog must then go back to the running look, with the bar
        // and without the close button.
        QCOMPARE(engine.downloader->retries, 1);
        QVERIFY(shown(dialog, "downloadProgress"));
        QVERIFY(!shown(dialog, "closeButton"));
    }

    void manualDownloadWithoutAnAddressDoesNothing()
    {
        KitWindow window;
        FakeEngine engine;
        UpdateOffer noPackage = offer();
        // With no packageUrl the manual button must open nothing, yet the close button still
        // dismisses the dialog.
        noPackage.packageUrl.reset();
        QWidget *dialog = openDownloadDialog(window, engine, noPackage);
        engine.downloader->set(false, true, 0, QStringLiteral("暂无可用更新包"));
        QTest::mouseClick(
            dialog->findChild<QPushButton *>(QStringLiteral("manualButton")), Qt::LeftButton);
        QVERIFY(engine.opened.isEmpty());
        QTest::mouseClick(
            dialog->findChild<QPushButton *>(QStringLiteral("closeButton")), Qt::LeftButton);
        QVERIFY(window.navigator->overlay()->isEmpty());
    }

    void updatePageShowsTheChangelogOnlyWhenThereIsOne_data()
    {
        QTest::addColumn<std::optional<QString>>("changelog");
        QTest::addColumn<bool>("box");
        // A missing changelog and an empty one both hide the heading and the scroll box; only a
        // non-empty text shows them.
        QTest::newRow("none") << std::optional<QString>() << false;
        QTest::newRow("empty") << std::optional<QString>(QString()) << false;
        QTest::newRow("given") << std::optional<QString>(QStringLiteral("新增：夜间模式")) << true;
    }
    void updatePageShowsTheChangelogOnlyWhenThereIsOne()
    {
        QFETCH(std::optional<QString>, changelog);
        QFETCH(bool, box);
        KitWindow window;
        FakeEngine engine;
        UpdatePrompt::showUpdateDialog(
            window.firstPage, offer(changelog), engine.services(), engine.browser());
        QWidget *page = overlayNamed(window, QStringLiteral("updateDialogPage"));
        QVERIFY(page);
        VEYRA_CHILD(version, QLabel, page, QStringLiteral("updateVersion"));
        QCOMPARE(version->text(), QStringLiteral("最新版本：v2.4.0"));
        // Presence is checked with findChild rather than visibility, so without a changelog these
        // widgets must not exist at all.
        QCOMPARE(bool(page->findChild<QWidget *>(QStringLiteral("changelogHeading"))), box);
        QCOMPARE(bool(page->findChild<QWidget *>(QStringLiteral("changelogScroll"))), box);
        // Only its buttons close it.
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(overlayNamed(window, QStringLiteral("updateDialogPage")), page);
    }

    // However long the change log, the box keeps its height and scrolls down to its last line.
    void longChangelogScrollsInsideItsBox()
    {
        KitWindow window;
        FakeEngine engine;
        QStringList lines;
        // 400 short lines, then one very long line repeating a phrase 8000 times, then an end
        // marker, so the text is far taller than any box.
        for (int i = 0; i < 400; ++i)
            lines << QStringLiteral("第 %1 项改进").arg(i);
        lines << QStringLiteral("细节说明，").repeated(8000) << QStringLiteral("最后一项 END");
        const QString changelog = lines.join(QLatin1Char('\n'));
        UpdatePrompt::showUpdateDialog(
            window.firstPage, offer(changelog), engine.services(), engine.browser());
        QWidget *page = overlayNamed(window, QStringLiteral("updateDialogPage"));
        auto *scroll = page->findChild<QWidget *>(QStringLiteral("changelogScroll"));
        // The scroll area stays between 100 and 160 pixels high while the box inside it grows past
        // 160, which is what makes it scroll.
        QVERIFY(scroll->height() <= 160);
        QVERIFY(scroll->height() > 100);
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("changelogBox"))->height() > 160);
        VEYRA_CHILD(text, WholeTextLabel, page, QStringLiteral("changelogText"));
        QCOMPARE(text->text(), changelog);
        QVERIFY(showsItsEnd(text, QStringLiteral("最后一项 END")));
        // Checked again after showsItsEnd, so reaching the last line must not resize the area.
        QVERIFY(scroll->height() <= 160);
    }

    void startupPromptWaitsForThePageAndTheDownload_data()
    {
        QTest::addColumn<bool>("update");
        QTest::newRow("later") << false;
        QTest::newRow("update now, then close") << true;
    }
    void startupPromptWaitsForThePageAndTheDownload()
    {
        QFETCH(bool, update);
        KitWindow window;
        FakeEngine engine;
        // The returned task stays unfinished for as long as the prompt lasts; nothing shows while
        // the check is pending.
        QCoro::Task<> prompt
            = UpdatePrompt::checkAndPrompt(window.firstPage, engine.services(), engine.browser());
        QVERIFY(window.navigator->overlay()->isEmpty());
        // An offer puts the page on top straight away, yet the task keeps waiting.
        engine.check.complete(offer());
        QWidget *page = overlayNamed(window, QStringLiteral("updateDialogPage"));
        QVERIFY(page);
        QVERIFY(!prompt.isReady());

        if (!update) {
            QTest::mouseClick(
                page->findChild<QPushButton *>(QStringLiteral("laterButton")), Qt::LeftButton);
        } else {
            QTest::mouseClick(
                page->findChild<QPushButton *>(QStringLiteral("updateButton")), Qt::LeftButton);
            QWidget *dialog = overlayNamed(window, QStringLiteral("downloadProgressDialog"));
            QVERIFY(dialog);
            // The task must outlast both the page giving way to the download dialog and a finished
            // download; in that row, only the close click ends it.
            QVERIFY(!prompt.isReady());
            engine.downloader->set(
                true, false, 1, QStringLiteral("下载完成，SHA-256 校验通过，正在安装..."));
            QVERIFY(!prompt.isReady());
            QTest::mouseClick(
                dialog->findChild<QPushButton *>(QStringLiteral("closeButton")), Qt::LeftButton);
        }
        // await runs events until the task finishes; in both rows every overlay is gone by then.
        await(std::move(prompt));
        QVERIFY(window.navigator->overlay()->isEmpty());
    }

    void startupPromptOffersNothingWithoutANewerVersion()
    {
        KitWindow window;
        FakeEngine engine;
        QCoro::Task<> prompt
            = UpdatePrompt::checkAndPrompt(window.firstPage, engine.services(), engine.browser());
        // With no newer version the task ends without showing any overlay.
        engine.check.complete(std::nullopt);
        await(std::move(prompt));
        QVERIFY(window.navigator->overlay()->isEmpty());
    }

    void startupPromptShowsNoPageWhenItsScreenWentMeanwhile()
    {
        KitWindow window;
        FakeEngine engine;
        auto *splash = new QWidget;
        // The push's result task is kept but never awaited.
        const QCoro::Task<QVariant> unawaited = window.navigator->push(splash);
        QCoro::Task<> prompt
            = UpdatePrompt::checkAndPrompt(splash, engine.services(), engine.browser());
        // The prompt is tied to splash, which this replacement removes; once settle has deleted
        // it, an arriving offer must show no page.
        window.navigator->pushReplacement(new QWidget);
        QVERIFY(test::settle()); // the replaced page is deleted
        engine.check.complete(offer());
        await(std::move(prompt));
        QVERIFY(window.navigator->overlay()->isEmpty());
    }

    void startupPromptLogsAFailedCheck()
    {
        KitWindow window;
        DebugLogCapture log;
        // Only checkForUpdate is set. Its failure must end the prompt with exactly one log line
        // carrying the exception's message, and no overlay.
        UpdateServices services { .checkForUpdate = failingCheck };
        await(UpdatePrompt::checkAndPrompt(window.firstPage, services, {}));
        QCOMPARE(log.lines(),
            QStringList {
                QStringLiteral("[VersionCheck] 检查更新失败: version document unreadable") });
        QVERIFY(window.navigator->overlay()->isEmpty());
    }
};

VEYRA_TEST_MAIN(TestUpdateDialogs)
#include "tst_update_dialogs.moc"
