// Shows every piece of the widget kit in both themes and saves a screenshot of each, for a person
// to look at:
//   xvfb-run -a -s "-screen 0 1600x1000x24" kit_gallery <output folder>
// (QT_QPA_PLATFORM=offscreen works too.) The dark round restyles the open window, so it also
// shows that the pieces follow a theme change.
#include "../screens/fake_update_downloader.h"
#include "gallery_kit_b.h"
#include "gallery_kit_c.h"
#include "screens/update/update_prompt.h"
#include "theme/font_files.h"
#include "theme/theme.h"
#include "utils/clock.h"
#include "widgets/bottom_sheet.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_overlay.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"
#include "widgets/overlay_layer.h"
#include "widgets/prompt_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <optional>

using namespace veyra;

namespace {

// A 40-pixel disc of `color`, antialiased and centred in a transparent 48-pixel square, used as
// the icons of the sheet rows.
QIcon swatch(const QColor &color)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(4, 4, 40, 40));
    return QIcon(pixmap);
}

// A settings-like page built only from plain Qt widgets styled through VeyTheme roles. It is the
// page under every dialog step. Auto-fill makes it paint its own background in the current
// palette.
QWidget *samplePage()
{
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QFrame;
    VeyTheme::setRole(bar, VeyRole::AppBar);
    auto *barLayout = new QHBoxLayout(bar);
    auto *title = new QLabel(QStringLiteral("设置"));
    VeyTheme::setRole(title, VeyRole::AppBarTitle);
    barLayout->addWidget(title);
    layout->addWidget(bar);
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(24, 16, 24, 16);
    auto *card = new QFrame;
    VeyTheme::setRole(card, VeyRole::SectionCard);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->addWidget(new QLabel(QStringLiteral("新消息通知")));
    cardLayout->addWidget(new QCheckBox(QStringLiteral("声音")));
    cardLayout->addWidget(new QLineEdit(QStringLiteral("我的昵称")));
    contentLayout->addWidget(card);
    contentLayout->addWidget(new QPushButton(QStringLiteral("退出登录")));
    contentLayout->addStretch();
    layout->addWidget(content, 1);
    return page;
}

// State shared by every step. The navigator fills the window, the notice host is attached to the
// window, and out and themeName name the screenshot files. downloader points at the fake
// downloader most recently made through services() and is null until the first download step.
struct Gallery
{
    QWidget window;
    Navigator *navigator = nullptr;
    NoticeHost *notices = nullptr;
    QDir out;
    QString themeName;
    test::FakeUpdateDownloader *downloader = nullptr;

    // The navigator's current page, used as the parent of every dialog; during the step rounds
    // this is the sample page.
    QWidget *page() const { return navigator->currentPage(); }

    // Dismisses the top ModalOverlay until the top overlay is null or of another type, then hides
    // any notice. The loop ends only if dismiss takes the overlay off the top at once.
    void closeOverlays()
    {
        while (auto *overlay = qobject_cast<ModalOverlay *>(navigator->overlay()->topOverlay()))
            overlay->dismiss();
        notices->hideNotice();
    }

    // makeDownloader records a raw pointer before handing ownership to the caller, so downloader
    // stays valid only while that owner keeps it. It captures this, so the Gallery must outlive
    // any prompt given these services; main keeps it until after exec.
    UpdateServices services()
    {
        return UpdateServices {
            .makeDownloader =
                [this](const UpdateOffer &) {
                    auto made = std::make_unique<test::FakeUpdateDownloader>();
                    downloader = made.get();
                    return std::unique_ptr<UpdateDownloader>(std::move(made));
                },
        };
    }

    // Opens the update dialog for an offer with no changelog or package URL and clicks its update
    // button. The download steps then call set on downloader, so they rely on that click having
    // made a downloader through makeDownloader. findChild gives null if the top overlay is not
    // this dialog.
    void openDownload()
    {
        const UpdateOffer offer { .version = QStringLiteral("2.4.0"),
            .changelog = std::nullopt,
            .packageUrl = std::nullopt };
        UpdatePrompt::showUpdateDialog(page(), offer, services(), {});
        navigator->overlay()
            ->topOverlay()
            ->findChild<QPushButton *>(QStringLiteral("updateButton"))
            ->click();
    }
};

using Step = std::pair<QString, std::function<void(Gallery &)>>;

// Each step names a screenshot and puts the window into the state to shoot. runRound takes the
// shot and closes overlays after each one. "page" does nothing, which gives the bare sample page.
QList<Step> steps()
{
    return {
        { QStringLiteral("page"), [](Gallery &) {} },
        { QStringLiteral("confirm"),
            [](Gallery &g) {
                // The returned task is never awaited; the shot is taken of the dialog left open.
                const auto unawaited = ConfirmDialog::ask(g.page(),
                    ConfirmOptions { .title = QStringLiteral("删除好友"),
                        .text = QStringLiteral("确定要删除好友「小王」吗？聊天记录将一并清除。"),
                        .cancelText = {},
                        .confirmText = QStringLiteral("删除"),
                        .destructive = true });
            } },
        { QStringLiteral("prompt"),
            [](Gallery &g) {
                const auto unawaited = PromptDialog::ask(g.page(),
                    PromptOptions { .title = QStringLiteral("修改密码"),
                        .text = QStringLiteral("新密码至少 8 位。"),
                        .fields = { PromptField { .hint = QStringLiteral("新密码"),
                                        .prefill = QStringLiteral("secret12"),
                                        .obscured = true },
                            PromptField { .hint = QStringLiteral("再次输入"),
                                .prefill = QStringLiteral("secret13"),
                                .obscured = true } },
                        .extraText = QStringLiteral("忘记密码"),
                        .validate = [](const QStringList &v) {
                            // validate returns an empty string when the two entries match and the
                            // mismatch message otherwise. The prefills differ in their last digit,
                            // so they fail it, and the confirm click below puts that case on
                            // screen.
                            return v[0] == v[1] ? QString()
                                                : QStringLiteral("两次输入的密码不一致");
                        } });
                g.navigator->overlay()
                    ->topOverlay()
                    ->findChild<QPushButton *>(QStringLiteral("confirmButton"))
                    ->click();
            } },
        { QStringLiteral("prompt_multiline"),
            [](Gallery &g) {
                // A single multi-line field bounded at 200, prefilled with two lines.
                const auto unawaited = PromptDialog::ask(g.page(),
                    PromptOptions { .title = QStringLiteral("群公告"),
                        .fields = { PromptField { .hint = QStringLiteral("输入群公告"),
                            .prefill
                            = QStringLiteral("周五下午三点在三楼会议室开会。\n请准时参加。"),
                            .bound = 200,
                            .multiLine = true } },
                        .extraText = QStringLiteral("清除公告") });
            } },
        { QStringLiteral("sheet"),
            [](Gallery &g) {
                // The checkbox is the third row's trailing widget. current is 1, the value of the
                // first row.
                auto *toggle = new QCheckBox;
                toggle->setChecked(true);
                const auto unawaited = BottomSheet::choose(g.page(),
                    SheetOptions { .title = QStringLiteral("消息提示音"),
                        .rows = { SheetRow { .value = 1,
                                      .title = QStringLiteral("清脆"),
                                      .subtitle = QStringLiteral("默认"),
                                      .icon = swatch(QColor(0x6B8F7E)) },
                            SheetRow { .value = 2,
                                .title = QStringLiteral("柔和"),
                                .icon = swatch(QColor(0xC4956A)) },
                            SheetRow { .value = 3,
                                .title = QStringLiteral("仅振动"),
                                .subtitle = QStringLiteral("不播放声音"),
                                .trailing = toggle },
                            SheetRow { .value = 4,
                                .title = QStringLiteral("删除自定义铃声"),
                                .danger = true } },
                        .current = 1 });
            } },
        { QStringLiteral("sheet_tall"),
            [](Gallery &g) {
                // A tall sheet with a custom content widget above a single row.
                auto *content = new QLabel(QStringLiteral("选择联系人……\n\n张三\n李四\n王五"));
                content->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
                const auto unawaited = BottomSheet::choose(g.page(),
                    SheetOptions { .title = QStringLiteral("转发给"),
                        .rows
                        = { SheetRow { .value = 1, .title = QStringLiteral("文件传输助手") } },
                        .tall = true,
                        .content = content });
            } },
        { QStringLiteral("notice"),
            [](Gallery &g) { g.notices->showNotice(QStringLiteral("已复制到剪贴板")); } },
        { QStringLiteral("notice_coloured"),
            [](Gallery &g) {
                // The background is the error colour of the theme applied to the page when the
                // step runs, so it differs between the light and dark rounds.
                g.notices->showNotice(QStringLiteral("网络错误：无法连接服务器"),
                    NoticeOptions { .background = VeyTheme::of(g.page())->palette.error });
            } },
        { QStringLiteral("update_page"),
            [](Gallery &g) {
                // Fourteen numbered changelog lines joined by newlines, giving the dialog a long
                // changelog.
                QStringList lines;
                for (int i = 1; i <= 14; ++i)
                    lines << QStringLiteral("%1. 优化了消息加载速度与稳定性").arg(i);
                UpdatePrompt::showUpdateDialog(g.page(),
                    UpdateOffer { .version = QStringLiteral("2.4.0"),
                        .changelog = lines.join(QLatin1Char('\n')),
                        .packageUrl = std::nullopt },
                    g.services(), {});
            } },
        { QStringLiteral("download_running"),
            [](Gallery &g) {
                // Each download step opens a fresh dialog and download, then sets the fake's
                // state. Across the four steps the two flags take all four combinations: running
                // is (false, false), done (true, false), failed (false, true) and install_failed
                // (true, true).
                g.openDownload();
                g.downloader->set(
                    false, false, 0.42, QStringLiteral("下载中 42% · 1.25 MB/s · 剩余 38s"));
            } },
        { QStringLiteral("download_done"),
            [](Gallery &g) {
                g.openDownload();
                g.downloader->set(true, false, 1,
                    QStringLiteral("正在静默安装新版本。\n若弹出「用户账户控制」请点「是」；"
                                   "安装完成后会自动启动新版本，本窗口随之关闭。"));
            } },
        { QStringLiteral("download_failed"),
            [](Gallery &g) {
                g.openDownload();
                g.downloader->set(false, true, 0,
                    QStringLiteral("安装包校验失败，已阻止安装\nSHA-256 "
                                   "不一致，安装包可能已被篡改或下载损坏"));
            } },
        { QStringLiteral("download_install_failed"),
            [](Gallery &g) {
                g.openDownload();
                g.downloader->set(true, true, 1, QStringLiteral("安装失败: 安装程序启动失败"));
            } },
    };
}

// Runs step `index`, waits 150 ms, saves the window as kit-<theme>-<name>.png, closes overlays and
// moves on to the next step. done is called once past the end. For example, "confirm" in the dark
// round is saved as kit-dark-confirm.png. all and done are copied into the timer lambda so it does
// not depend on the caller's frame, but g is held by reference and must outlive the round.
void runRound(Gallery &g, const QList<Step> &all, qsizetype index, std::function<void()> done)
{
    if (index >= all.size()) {
        done();
        return;
    }
    all[index].second(g);
    QTimer::singleShot(150, &g.window, [&g, all, index, done] {
        g.window.grab().save(
            g.out.filePath(QStringLiteral("kit-%1-%2.png").arg(g.themeName, all[index].first)));
        g.closeOverlays();
        runRound(g, all, index + 1, done);
    });
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    VeyTheme::prepareApplication();
    VeyFontFiles::setDirectory(QStringLiteral(VEYRA_DATA_DIR "/fonts"));
    // The Gallery is on the heap so it can be destroyed on purpose after exec, before the posted
    // events are sent.
    auto gallery = std::make_unique<Gallery>();
    Gallery &g = *gallery;
    // The output folder is the first argument, or the temporary folder if none is given; mkpath
    // creates it if needed.
    g.out = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath());
    QDir().mkpath(g.out.path());

    auto *layout = new QVBoxLayout(&g.window);
    layout->setContentsMargins(0, 0, 0, 0);
    g.navigator = new Navigator(&g.window);
    layout->addWidget(g.navigator);
    g.notices = new NoticeHost(&g.window, Clock::system());
    // The push task is kept in a local until main returns and is never awaited.
    const auto unawaited = g.navigator->push(samplePage());
    g.window.resize(900, 640);
    g.window.move(0, 0);

    // Sets the themeName used in file names and applies a theme whose line height and text scale
    // both come from `level`, which defaults to 1.
    const auto applyTheme = [&g](Brightness brightness, int level = 1) {
        g.themeName
            = brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        VeyTheme::apply(&g.window,
            brightness == Brightness::Dark
                ? VeyTheme::_buildDarkTheme(QString(), VeyTheme::lineHeightOf(level))
                : VeyTheme::_buildLightTheme(QString(), VeyTheme::lineHeightOf(level)),
            VeyTheme::textScaleOf(level));
    };
    applyTheme(Brightness::Light);
    g.window.show();

    // Last, the building blocks of lists and settings on a page of their own, never rebuilt: in
    // both themes, then at the largest text size in both.
    const int largest = int(VeyTheme::fontSizeLevels().size()) - 1;
    // Kit B is shot in this order: dark, light, light-largest, dark-largest, each saved as
    // kit-b-<name>.png. Each entry only re-applies the theme.
    const QList<std::pair<QString, std::function<void()>>> kitB {
        { QStringLiteral("dark"), [&] { applyTheme(Brightness::Dark); } },
        { QStringLiteral("light"), [&] { applyTheme(Brightness::Light); } },
        { QStringLiteral("light-largest"), [&] { applyTheme(Brightness::Light, largest); } },
        { QStringLiteral("dark-largest"), [&] { applyTheme(Brightness::Dark, largest); } },
    };
    // Then kit C on its page, in both themes.
    std::optional<QCoro::Task<QVariant>> kitCPage;
    const QList<std::pair<QString, std::function<void()>>> kitC {
        { QStringLiteral("light"), [&] { applyTheme(Brightness::Light); } },
        { QStringLiteral("dark"), [&] { applyTheme(Brightness::Dark); } },
    };
    // Applies each kit C theme, waits 400 ms, saves kit-c-<name>.png and quits the application
    // after the last one. Its "light" entry also returns the text size from the largest level to
    // level 1.
    std::function<void(qsizetype)> shootKitC = [&](qsizetype index) {
        if (index >= kitC.size()) {
            app.quit();
            return;
        }
        kitC[index].second();
        QTimer::singleShot(400, &g.window, [&, index] {
            g.window.grab().save(
                g.out.filePath(QStringLiteral("kit-c-%1.png").arg(kitC[index].first)));
            shootKitC(index + 1);
        });
    };
    // Same pattern for kit B. After the last shot it pushes the kit C page over the kit B page,
    // keeps that push's task in kitCPage, and starts the kit C shots.
    std::function<void(qsizetype)> shootKitB = [&](qsizetype index) {
        if (index >= kitB.size()) {
            kitCPage.emplace(g.navigator->push(gallery::buildKitCPage()));
            shootKitC(0);
            return;
        }
        kitB[index].second();
        QTimer::singleShot(400, &g.window, [&, index] {
            g.window.grab().save(
                g.out.filePath(QStringLiteral("kit-b-%1.png").arg(kitB[index].first)));
            shootKitB(index + 1);
        });
    };

    std::optional<QCoro::Task<QVariant>> kitBPage; // awaited by nobody, kept as long as the page

    const QList<Step> all = steps();
    // After 300 ms for the window to show, the steps run in a light round and then a dark round.
    // The window is then enlarged to 1200 by 900 for the kit B and kit C pages.
    QTimer::singleShot(300, &app, [&] {
        runRound(g, all, 0, [&] {
            applyTheme(Brightness::Dark);
            runRound(g, all, 0, [&] {
                g.window.resize(1200, 900);
                kitBPage.emplace(g.navigator->push(gallery::buildKitBPage()));
                shootKitB(0);
            });
        });
    });
    // exec returns once shootKitC calls quit after the last kit C shot.
    const int code = app.exec();
    // The navigator hands its pages' awaiting coroutines their end through the event loop.
    gallery.reset();
    // Delivers the posted events now, while the application and the tasks held in kitBPage,
    // kitCPage and unawaited still exist; they are destroyed at return, the application last.
    QCoreApplication::sendPostedEvents();
    return code;
}
