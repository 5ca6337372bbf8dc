/*
 * Builds a demonstration page that lays out a set of kit widgets in two columns at a 3:2 stretch.
 * The left column holds app bars, avatars, count badges, spinner buttons, chip rows and swipe
 * rows; the right holds a settings card, an empty state and a list with pull-to-refresh.
 * serveGalleryPictures runs first: it draws a picture into the temp folder and replaces the
 * process-wide cachedFile lookup, so avatars given "gallery/avatar.png" resolve to that file and
 * every other URL resolves to nothing. Timers then drag one swipe row open and start a refresh on
 * the list after construction, so both show their moving state once the page is shown.
 */
#include "gallery_kit_b.h"

#include "theme/theme.h"
#include "utils/clock.h"
#include "widgets/app_bar.h"
#include "widgets/avatar.h"
#include "widgets/chip_row.h"
#include "widgets/count_badge.h"
#include "widgets/empty_state.h"
#include "widgets/media_image.h"
#include "widgets/media_image_services.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/search_field.h"
#include "widgets/section_card.h"
#include "widgets/section_header.h"
#include "widgets/settings_row.h"
#include "widgets/spinner.h"
#include "widgets/spinner_button.h"
#include "widgets/swipe_action_row.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace veyra::gallery {

namespace {

// A picture file standing in for a downloaded avatar.
QString avatarFile()
{
    // The fixed name means each run writes over the same file in the temp folder.
    const QString path = QDir::temp().filePath(QStringLiteral("veyra-gallery-avatar.png"));
    // The pixels start uninitialised, but the gradient fill below covers the whole image.
    QImage image(96, 96, QImage::Format_ARGB32);
    QPainter painter(&image);
    // The gradient runs diagonally from the top-left corner to the bottom-right.
    QLinearGradient fill(0, 0, 96, 96);
    fill.setColorAt(0, QColor(0xFF6B8F7E));
    fill.setColorAt(1, QColor(0xFFC4956A));
    painter.fillRect(image.rect(), fill);
    // A 6-pixel white pen draws a head circle centred at (48, 38) and, below it, the upper half of
    // an ellipse as shoulders.
    painter.setPen(QPen(Qt::white, 6));
    painter.drawEllipse(QPointF(48, 38), 16, 16);
    // Arc angles are in sixteenths of a degree, so 0 to 180 × 16 is the upper half.
    painter.drawArc(QRectF(18, 60, 60, 50), 0, 180 * 16);
    // Painting must end before save, so that the image holds every stroke.
    painter.end();
    image.save(path);
    return path;
}

void serveGalleryPictures()
{
    // The function-local static writes the file once per process, however many times the page is
    // built. A lambda with no captures can still use it.
    static const QString file = avatarFile();
    // Each call replaces the whole lookup, so any earlier handler is gone.
    MediaImageServices::process().cachedFile
        = [](QString url) -> QCoro::Task<std::optional<QString>> {
        // Only this exact URL is served; every other URL gets std::nullopt.
        if (url == QLatin1String("gallery/avatar.png"))
            co_return file;
        co_return std::nullopt;
    };
}

// row() puts widgets side by side, each vertically centred, with the same 16-pixel side margins
// used throughout the left column.
QWidget *row(std::initializer_list<QWidget *> widgets)
{
    auto *line = new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(16, 4, 16, 4);
    layout->setSpacing(12);
    for (QWidget *widget : widgets)
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    // The trailing stretch keeps the widgets packed at the left instead of spreading across the
    // width.
    layout->addStretch();
    return line;
}

Avatar *avatar(const QString &name, double diameter)
{
    // Every avatar shares the process-wide MediaPictureLoader, so image URLs go through the lookup
    // installed above.
    auto *avatar = new Avatar(MediaPictureLoader::process());
    avatar->setName(name);
    avatar->setDiameter(diameter);
    return avatar;
}

// Badges default to the capped form unless a form is given.
CountBadge *badge(int count, CountBadge::Form form = CountBadge::Form::Capped)
{
    auto *badge = new CountBadge;
    badge->setForm(form);
    badge->setCount(count);
    return badge;
}

// Drags the row open as a hand would, once it is laid out.
void openByDrag(SwipeActionRow *swipe)
{
    // The 200 ms delay lets the layout give the row its size first; tying the timer to swipe drops
    // the drag if the row is destroyed before it fires.
    QTimer::singleShot(200, swipe, [swipe] {
        // The press starts 40 pixels in from the right edge, halfway down.
        const QPointF start(swipe->width() - 40, swipe->height() / 2.0);
        auto send = [swipe](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            // The button that caused the event is left for press and release and none for moves,
            // while buttons carries what is held.
            QMouseEvent event(type, at, swipe->mapToGlobal(at),
                type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(swipe, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        // Twelve moves of 10 pixels each drag leftward to 120 pixels from the start.
        for (int x = 10; x <= 120; x += 10)
            send(QEvent::MouseMove, start - QPointF(x, 0), Qt::LeftButton);
        // The release comes where the last move ended, with no buttons held.
        send(QEvent::MouseButtonRelease, start - QPointF(120, 0), Qt::NoButton);
    });
}

QWidget *conversationContent(const QString &title, const QString &preview, int unread)
{
    auto *content = new QWidget;
    auto *layout = new QHBoxLayout(content);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->addWidget(avatar(title, 40));
    auto *texts = new QVBoxLayout;
    texts->addWidget(new QLabel(title));
    auto *second = new QLabel(preview);
    texts->addWidget(second);
    // The text column takes stretch 1, so the badge sits at the right edge.
    layout->addLayout(texts, 1);
    layout->addWidget(badge(unread));
    return content;
}

} // namespace

QWidget *buildKitBPage()
{
    // The lookup must be in place before any avatar below is given an image URL.
    serveGalleryPictures();
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("kitBPage"));
    page->setAutoFillBackground(true);
    auto *columns = new QHBoxLayout(page);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    // Left: the bar, avatars, badges, buttons, chips and list rows.
    auto *left = new QVBoxLayout;
    auto *bar = new AppBar(QStringLiteral("联系人"), AppBar::Leading::Back);
    bar->addAction(KitIcon::Search, QStringLiteral("搜索"), QStringLiteral("searchAction"));
    bar->addAction(KitIcon::Plus, QStringLiteral("添加好友"), QStringLiteral("addAction"));
    auto *barSearch = new SearchField(QStringLiteral("搜索联系人"));
    barSearch->setTrailingButton(QStringLiteral("取消"));
    auto *strip = row({ barSearch });
    // The search field, wrapped in row() for its margins, becomes the bar's bottom strip.
    bar->setBottom(strip);
    left->addWidget(bar);
    auto *logoBar = new AppBar(QStringLiteral("Veyra"), AppBar::Leading::Logo);
    logoBar->addAction(
        KitIcon::MoreHorizontal, QStringLiteral("更多"), QStringLiteral("moreAction"));
    left->addWidget(logoBar);

    auto *pinned = avatar(QStringLiteral("bob"), 48);
    auto *pin = badge(1, CountBadge::Form::Dot);
    // A dot-form badge sits on the avatar's corner, beside a counted one on the next avatar.
    pinned->setCornerBadge(pin);
    auto *counted = avatar(QStringLiteral("群聊"), 48);
    counted->setCornerBadge(badge(12));
    auto *busy = avatar(QStringLiteral("alice"), 56);
    busy->setImageUrl(QStringLiteral("gallery/avatar.png"));
    // This avatar is busy while it also has a picture, with a label passed alongside.
    busy->setBusy(true, QStringLiteral("上传中"));
    auto *picture = avatar(QStringLiteral("carol"), 48);
    picture->setImageUrl(QStringLiteral("gallery/avatar.png"));
    // The MediaImage is given an empty source, unlike the avatars above.
    auto *broken = new MediaImage(MediaPictureLoader::process(), QString());
    broken->setFixedSize(48, 48);
    broken->setBorderRadius(8);
    left->addWidget(row({ avatar(QStringLiteral("alice"), 48), avatar(QStringLiteral("😀 派对"), 48),
        avatar(QString(), 48), pinned, counted, picture, busy, broken }));
    // The badges show several counts in capped form, one larger count uncapped and one as a dot,
    // followed by a spinner.
    left->addWidget(row({ badge(1), badge(99), badge(100), badge(150, CountBadge::Form::Uncapped),
        badge(5, CountBadge::Form::Dot), new Spinner }));

    auto *busyButton = new SpinnerButton(QStringLiteral("登录"));
    // A busy copy of the same button sits beside the idle one for comparison.
    busyButton->setBusy(true);
    left->addWidget(row({ new SpinnerButton(QStringLiteral("登录")), busyButton,
        new SpinnerButton(QStringLiteral("取消"), SpinnerButton::Form::Outlined),
        new SpinnerButton(QStringLiteral("忘记密码"), SpinnerButton::Form::Text) }));

    auto *choice = new ChipRow(ChipRow::Mode::SingleChoice);
    choice->setChips({ QStringLiteral("全部"), QStringLiteral("未读"), QStringLiteral("群聊"),
        QStringLiteral("机器人") });
    choice->setChecked(1, true);
    auto *tags = new ChipRow(ChipRow::Mode::Tags);
    tags->setChips({ QStringLiteral("产品"), QStringLiteral("设计"), QStringLiteral("研发"),
        QStringLiteral("测试"), QStringLiteral("运营"), QStringLiteral("市场"),
        QStringLiteral("客服"), QStringLiteral("财务") });
    // Each chip row is wrapped in a holder with the same side margins as row(), so the columns
    // line up.
    for (ChipRow *chips : { choice, tags }) {
        auto *holder = new QWidget;
        auto *holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(16, 4, 16, 4);
        holderLayout->addWidget(chips);
        left->addWidget(holder);
    }

    auto *open = new SwipeActionRow(
        conversationContent(QStringLiteral("产品群"), QStringLiteral("明天十点开会"), 3));
    open->addAction(
        QStringLiteral("标为已读"), KitIcon::Check, QColor(0xFF9E9E9E), QStringLiteral("read"));
    open->addAction(
        QStringLiteral("不显示"), KitIcon::Close, QColor(0xFFD4756B), QStringLiteral("hide"));
    // Both swipe rows get a minimum height of 64, which gives the drag's midpoint room.
    open->setMinimumHeight(64);
    // This row is dragged open after layout, while the second row stays closed.
    openByDrag(open);
    auto *closed = new SwipeActionRow(
        conversationContent(QStringLiteral("alice"), QStringLiteral("好的，收到"), 120));
    closed->addAction(
        QStringLiteral("标为已读"), KitIcon::Check, QColor(0xFF9E9E9E), QStringLiteral("read"));
    closed->setMinimumHeight(64);
    left->addWidget(open);
    left->addWidget(closed);
    left->addStretch();

    // Right: a settings section, the empty state and a list being refreshed.
    auto *right = new QVBoxLayout;
    right->setContentsMargins(16, 0, 16, 16);
    right->addWidget(new SectionHeader(QStringLiteral("通知设置")));
    auto *card = new SectionCard;
    auto *notify = new SettingsRow(QStringLiteral("消息通知"), SettingsRow::Trailing::Switch);
    notify->setSubtitle(QStringLiteral("接收新消息的系统通知"));
    notify->setChecked(true);
    auto *sound = new SettingsRow(QStringLiteral("通知声音"), SettingsRow::Trailing::Chevron);
    sound->setSubtitle(QStringLiteral("加载中..."));
    auto *blocked = new SettingsRow(QStringLiteral("已拉黑用户"), SettingsRow::Trailing::Chevron);
    blocked->setIcon(KitIcon::Close);
    auto *disabled = new SettingsRow(QStringLiteral("多设备同步"), SettingsRow::Trailing::Switch);
    disabled->setSubtitle(QStringLiteral("关闭后消息仅在一端显示"));
    disabled->setEnabled(false);
    for (SettingsRow *settings : { notify, sound, blocked, disabled })
        card->addRow(settings);
    right->addWidget(card);

    auto *empty = new EmptyState(KitIcon::ChatBubble, QStringLiteral("暂无消息"));
    empty->setAction(QStringLiteral("发起聊天"));
    // The empty state and the list share the right column's spare height, each with stretch 1.
    right->addWidget(empty, 1);

    auto *list = new QListWidget;
    for (int i = 1; i <= 6; ++i)
        list->addItem(QStringLiteral("会话 %1").arg(i));
    auto *pull = new PullToRefresh(list);
    pull->setMinimumHeight(200);
    // Still refreshing in the first pictures taken of the page.
    pull->setRefresher(
        []() -> QCoro::Task<> { co_await Clock::system().sleep(std::chrono::seconds(1)); });
    right->addWidget(pull, 1);
    // A zero-delay timer starts the refresh once control returns to the event loop; tied to pull,
    // it is dropped if pull is destroyed first.
    QTimer::singleShot(0, pull, [pull] { pull->refresh(); });

    // The left column gets three parts of the width to the right column's two.
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);
    return page;
}

} // namespace veyra::gallery
