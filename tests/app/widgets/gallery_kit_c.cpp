/*
 * Builds a gallery page that shows widget kit C in sample states: painted lists, tabs, a segmented
 * control, sliders, checkbox rows, chip scrollers, a picture pager, a date-range picker, an icon
 * grid and an app bar. Before any widget is made, it draws three gradient pictures into the
 * temporary folder. It also replaces the process-wide media services' cachedFile hook, so the
 * gallery's picture URLs resolve to those files. The list delegates and the picture pager load
 * through the process picture loader. The icon grid sits in a holder that renders it again
 * whenever the theme changes.
 */
#include "gallery_kit_c.h"

#include "widgets/app_bar.h"
#include "widgets/controls/checkbox_row.h"
#include "widgets/controls/chip_scroller.h"
#include "widgets/controls/date_range_picker.h"
#include "widgets/controls/picture_pager.h"
#include "widgets/controls/segmented_control.h"
#include "widgets/controls/tab_bar.h"
#include "widgets/controls/value_slider.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/list/list_row.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/media_image_services.h"

#include <QCalendarWidget>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace veyra::gallery {

namespace {

// Paints a diagonal gradient from `from` to `to` with a white ring a little above centre, saves it
// as veyra-gallery-<name>.png in the system temporary folder and returns that path. The pen is a
// 24th of the width and the radius a sixth, so a 96-pixel avatar gets a 4-pixel pen and a 16-pixel
// radius centred at (48, 38.4).
QString pictureFile(const QString &name, QColor from, QColor to, QSize size)
{
    const QString path = QDir::temp().filePath(QStringLiteral("veyra-gallery-%1.png").arg(name));
    // No clearing is needed first, because the gradient rectangle below covers every pixel.
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient fill(0, 0, size.width(), size.height());
    fill.setColorAt(0, from);
    fill.setColorAt(1, to);
    painter.fillRect(image.rect(), fill);
    painter.setPen(QPen(Qt::white, size.width() / 24.0));
    painter.drawEllipse(
        QPointF(size.width() / 2.0, size.height() * 0.4), size.width() / 6.0, size.width() / 6.0);
    // Painting is ended before saving, so the written file holds the finished drawing.
    painter.end();
    image.save(path);
    return path;
}

void servePictures()
{
    // A function-local static is built only on the first call, so the three files are written once
    // per process and later calls only reinstall the hook. The keys are the URLs given to the list
    // rows and the pager.
    static const QHash<QString, QString> files {
        { QStringLiteral("gallery/c-avatar-0.png"),
            pictureFile(QStringLiteral("c-avatar-0"), QColor(0xFF6B8F7E), QColor(0xFFC4956A),
                QSize(96, 96)) },
        { QStringLiteral("gallery/c-avatar-1.png"),
            pictureFile(QStringLiteral("c-avatar-1"), QColor(0xFF4A6FA5), QColor(0xFF9BC1BC),
                QSize(96, 96)) },
        { QStringLiteral("gallery/c-photo.png"),
            pictureFile(QStringLiteral("c-photo"), QColor(0xFF2E4057), QColor(0xFFE0A458),
                QSize(640, 420)) },
    };
    // Replaces cachedFile for the whole process. A URL found in the map resolves to its temporary
    // file, and any other URL, such as the pager's gallery/missing.png, resolves to nullopt. The
    // lambda needs no capture because it reads the static map directly, and that map lives as long
    // as the process.
    MediaImageServices::process().cachedFile
        = [](QString url) -> QCoro::Task<std::optional<QString>> {
        if (files.contains(url))
            co_return files.value(url);
        co_return std::nullopt;
    };
}

// Plain text format, so a caption is never taken for rich text.
QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Seven rows covering the row variants. Alice and group take avatars from served URLs, while bob
// and off give only an avatarName. Device, setting and more have leading icons. The badges are 3,
// 128 and a dot-form 1. Device carries one action, setting has a switch that is on, off is a
// disabled row with a switch, and more ends in a chevron.
QList<ListRow> feedRows()
{
    ListRow alice { .key = QStringLiteral("alice"),
        .avatarUrl = QStringLiteral("gallery/c-avatar-0.png"),
        .avatarName = QStringLiteral("Alice"),
        .title = QStringLiteral("Alice 王"),
        .subtitle = QStringLiteral("明天下午三点开会，别忘了带上周的报告和那份很长很长的附件"),
        .time = QStringLiteral("12:30"),
        .badge = 3 };
    ListRow bob { .key = QStringLiteral("bob"),
        .avatarName = QStringLiteral("鲍勃"),
        .title = QStringLiteral("鲍勃"),
        .subtitle = QStringLiteral("[图片]"),
        .time = QStringLiteral("昨天"),
        .badge = 128 };
    ListRow group { .key = QStringLiteral("group"),
        .avatarUrl = QStringLiteral("gallery/c-avatar-1.png"),
        .avatarName = QStringLiteral("G"),
        .title = QStringLiteral("产品讨论组 (12)"),
        .subtitle = QStringLiteral("Carol: 好的"),
        .time = QStringLiteral("周一"),
        .badge = 1,
        .badgeForm = CountBadge::Form::Dot };
    ListRow device { .key = QStringLiteral("device"),
        .leading = ListRow::Leading::Icon,
        .icon = KitIcon::Desktop,
        .title = QStringLiteral("Windows 桌面端"),
        .subtitle = QStringLiteral("上次在线 10 分钟前"),
        .actions = { { QStringLiteral("signOut"), KitIcon::SignOut } } };
    ListRow setting { .key = QStringLiteral("setting"),
        .leading = ListRow::Leading::Icon,
        .icon = KitIcon::Bell,
        .title = QStringLiteral("消息通知"),
        .trailing = ListRow::Trailing::Switch,
        .switchOn = true };
    ListRow more { .key = QStringLiteral("more"),
        .leading = ListRow::Leading::Icon,
        .icon = KitIcon::Globe,
        .title = QStringLiteral("语言"),
        .subtitle = QStringLiteral("简体中文"),
        .trailing = ListRow::Trailing::Chevron };
    ListRow off { .key = QStringLiteral("off"),
        .avatarName = QStringLiteral("zed"),
        .title = QStringLiteral("已停用的账号"),
        .trailing = ListRow::Trailing::Switch,
        .enabled = false };
    return { alice, bob, group, device, setting, more, off };
}

// Lays out every kit icon in a grid of 20 columns, each a 22-pixel pixmap in a fixed 26-pixel
// cell, with its index as the tooltip. For example, icon 45 lands in row 2, column 5. The pixmaps
// are rendered once for `place` in the Normal role, so they stay as they are until a new grid is
// built.
QWidget *iconGrid(const QWidget *place)
{
    auto *grid = new QWidget;
    auto *layout = new QGridLayout(grid);
    layout->setSpacing(6);
    const QList<KitIcon> icons = allKitIcons();
    for (qsizetype i = 0; i < icons.size(); ++i) {
        auto *cell = new QLabel;
        cell->setFixedSize(26, 26);
        cell->setPixmap(kitIcon(icons[i], IconRole::Normal, place).pixmap(QSize(22, 22)));
        cell->setToolTip(QString::number(i));
        layout->addWidget(cell, int(i / 20), int(i % 20));
    }
    return grid;
}

// Re-draws the icons of the grid and the list's look when the theme changes.
class IconGridHolder : public QWidget
{
public:
    // The first grid is rendered with the holder itself as its place. Zero margins keep the holder
    // from adding space around the grid.
    explicit IconGridHolder(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_grid = iconGrid(this);
        layout->addWidget(m_grid);
    }

protected:
    // On a theme change, the old grid is deleted and a new one is rendered for this widget and
    // added to the same layout, which then holds only the new grid. m_rebuilding keeps a theme
    // change event that reaches the holder during the rebuild from starting a second rebuild
    // inside the first.
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (!isThemeChange(event) || m_rebuilding)
            return;
        m_rebuilding = true;
        // Deleting the widget also takes it out of the layout, so the addWidget below leaves no
        // stale entry.
        delete m_grid;
        m_grid = iconGrid(this);
        layout()->addWidget(m_grid);
        m_rebuilding = false;
    }

private:
    // Always the grid currently in the layout; it is replaced on each theme change.
    QWidget *m_grid;
    bool m_rebuilding = false;
};

} // namespace

QWidget *buildKitCPage()
{
    // The picture hook is installed before any delegate or pager exists, so their loads can
    // already resolve the gallery URLs.
    servePictures();
    // The page is returned without a parent. The models and delegates are parented to it and go
    // when it is deleted.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("kitCPage"));
    auto *columns = new QHBoxLayout(page);
    columns->setContentsMargins(0, 0, 0, 0);

    // Left: the app bar, the feed with its loader row, the reversed history.
    auto *left = new QVBoxLayout;
    auto *bar = new AppBar(QStringLiteral("已选择 2 项"));
    bar->addAction(
        KitIcon::BellOff, QStringLiteral("已静音"), QStringLiteral("muted"), QColor(0xFFF59E0B));
    bar->addAction(KitIcon::Search, QStringLiteral("搜索"), QStringLiteral("search"));
    bar->addTextAction(QStringLiteral("全选"), QStringLiteral("selectAll"));
    bar->addTextAction(QStringLiteral("删除"), QStringLiteral("deleteSelected"));
    left->addWidget(bar);

    auto *feedModel = new ListRowModel(page);
    feedModel->setRows(feedRows());
    auto *feedDelegate = new ListRowDelegate(MediaPictureLoader::process(), page);
    auto *feed = new PaintedListView;
    feed->setObjectName(QStringLiteral("galleryFeed"));
    feed->setDelegate(feedDelegate);
    feed->setModel(feedModel);
    // Selection is set on the view's state by row key; "bob" is the key of the second row.
    feed->viewState()->setSelected(QStringLiteral("bob"), true);
    feed->setHasMore(true);
    // Stretch 3 against the history's 2 gives the feed three fifths of the left column's spare
    // height.
    left->addWidget(feed, 3);

    left->addWidget(caption(QStringLiteral("倒序列表（顶部为加载行）")));
    auto *historyModel = new ListRowModel(page);
    QList<ListRow> history;
    // Six history rows keyed "0" to "5", titled from 1 and timed 09:10 to 09:15, with no leading
    // element. For example, i = 2 gives key "2", title number 3 and time 09:12.
    for (int i = 0; i < 6; ++i)
        history.append(ListRow { .key = QString::number(i),
            .leading = ListRow::Leading::None,
            .title = QStringLiteral("消息 %1").arg(i + 1),
            .time = QStringLiteral("09:%1").arg(10 + i) });
    historyModel->setRows(history);
    auto *historyView = new PaintedListView;
    historyView->setObjectName(QStringLiteral("galleryHistory"));
    // With BottomUp flow and more rows announced, the loader row sits at the top, as the caption
    // above says.
    historyView->setFlow(PaintedListView::Flow::BottomUp);
    historyView->setDelegate(new ListRowDelegate(MediaPictureLoader::process(), page));
    historyView->setModel(historyModel);
    historyView->setHasMore(true);
    left->addWidget(historyView, 2);
    // Both columns stretch 1, so they split the page width equally.
    columns->addLayout(left, 1);

    // Right: the controls.
    auto *right = new QVBoxLayout;
    auto *tabs = new TabPages;
    tabs->addPage(caption(QStringLiteral("权限开通的内容")), QStringLiteral("权限开通"));
    tabs->addPage(caption(QStringLiteral("用户咨询的内容")), QStringLiteral("用户咨询"));
    tabs->addPage(caption(QStringLiteral("系统回执的内容")), QStringLiteral("系统回执"));
    // Badges are set by tab index: the first tab gets 4, the second 120 and the third none.
    // setCurrentIndex(1) then opens the second page.
    tabs->tabBar()->setBadge(0, 4);
    tabs->tabBar()->setBadge(1, 120);
    tabs->setCurrentIndex(1);
    // A fixed height keeps the tab pages from taking the right column's spare height.
    tabs->setFixedHeight(90);
    right->addWidget(tabs);

    auto *segments = new SegmentedControl(
        { QStringLiteral("Halvo"), QStringLiteral("Kestrin"), QStringLiteral("Dravin") });
    segments->setCurrentIndex(1);
    right->addWidget(segments, 0, Qt::AlignHCenter);

    // Two sliders share the row's width equally after the caption; the second is disabled to show
    // that state.
    auto *sliderRow = new QHBoxLayout;
    sliderRow->addWidget(caption(QStringLiteral("提示音音量")));
    auto *slider = new ValueSlider;
    slider->setRealValue(0.6);
    sliderRow->addWidget(slider, 1);
    auto *disabled = new ValueSlider;
    disabled->setRealValue(0.3);
    disabled->setEnabled(false);
    sliderRow->addWidget(disabled, 1);
    right->addLayout(sliderRow);

    auto *all = new CheckboxRow(QStringLiteral("全选"));
    all->setChecked(true);
    right->addWidget(all);
    auto *one = new CheckboxRow(QStringLiteral("Alice 王"));
    one->setSubtitle(QStringLiteral("同事"));
    right->addWidget(one);

    // The filter chips allow one choice, with chip 1 checked. The tag chips below allow several
    // and can be removed, with chips 0 and 2 checked.
    auto *filters = new ChipScroller(ChipScroller::Mode::SingleChoice);
    filters->setChips({ QStringLiteral("全部"), QStringLiteral("图片与视频"),
        QStringLiteral("文件"), QStringLiteral("链接"), QStringLiteral("3月5日 - 3月9日"),
        QStringLiteral("更多分类") });
    filters->setChecked(1, true);
    right->addWidget(filters);
    auto *tags = new ChipScroller(ChipScroller::Mode::MultipleChoice);
    tags->setRemovable(true);
    tags->setChips({ QStringLiteral("家人"), QStringLiteral("同事"), QStringLiteral("大学同学"),
        QStringLiteral("篮球") });
    tags->setChecked(0, true);
    tags->setChecked(2, true);
    right->addWidget(tags);

    auto *media = new QHBoxLayout;
    auto *pager = new PicturePager(MediaPictureLoader::process());
    // Only the first URL is in the served map, so the pager gets one picture that resolves and one
    // that does not.
    pager->setUrls(
        { QStringLiteral("gallery/c-photo.png"), QStringLiteral("gallery/missing.png") });
    pager->setMinimumSize(260, 180);
    media->addWidget(pager, 1);
    auto *picker = new DateRangePicker(
        QDate(2026, 1, 1), QDate(2026, 3, 31), DateRange { QDate(2026, 3, 5), QDate(2026, 3, 9) });
    // Opens the calendar on the month of the preselected range rather than the first month
    // allowed.
    picker->calendar()->setCurrentPage(2026, 3);
    media->addWidget(picker, 1);
    // The media row is the only item in the right column with a stretch, so it takes that column's
    // spare height.
    right->addLayout(media, 2);

    // The holder is made without a parent; adding it to the layout puts it on the page.
    right->addWidget(new IconGridHolder);
    columns->addLayout(right, 1);
    return page;
}

} // namespace veyra::gallery
