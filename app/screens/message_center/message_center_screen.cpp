/*
 * Builds the message center page: an app bar over a stacked body that shows, on each redraw, a
 * spinner, three tab pages of painted card lists, or a failure view with a retry button, chosen
 * from the model's loading and error state. The model holds the items and marks; the screen turns
 * them into CenterCard rows for each tab and routes clicks on card parts back to the model or to
 * sends. Redraw runs on each model or unread-store change, on a tab switch, a look change and a
 * filter toggle, and rebuilds all three tabs from scratch. A send checks the operator, goes
 * through the outbox and, on success, marks the message read, forgets its chat and reloads.
 */
#include "screens/message_center/message_center_screen.h"

#include "providers/message_center_unread.h"
#include "screens/message_center/message_center_model.h"
#include "screens/page/server_step.h"
#include "screens/root/program_services.h"
#include "screens/root/store_access.h"
#include "screens/routes.h"
#include "services/message_outbox.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "utils/debug_log.h"
#include "utils/err.h"
#include "utils/log_categories.h"
#include "utils/text_cut.h"
#include "widgets/app_bar.h"
#include "widgets/character_limit.h"
#include "widgets/chip_row.h"
#include "widgets/controls/tab_bar.h"
#include "widgets/count_badge.h"
#include "widgets/empty_state.h"
#include "widgets/flow_layout.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/list/row_painting.h"
#include "widgets/look_follower.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"
#include "widgets/prompt_dialog.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/section_card.h"
#include "widgets/settings_row.h"
#include "widgets/spinner.h"
#include "widgets/still_shown.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>

namespace veyra {

namespace {

// These values are the stacked widget's page indices, so the constructor must insert the pages in
// this order.
enum BodyPage
{
    kLoadingPage,
    kTabsPage,
    kFailurePage,
};

// Entry i is tab i, matching the order the tabs are added and the order of m_lists; redraw and
// _onTabChanged index it by tab.
constexpr std::array kTabCategories { VeyMessageCategory::grant, VeyMessageCategory::consult,
    VeyMessageCategory::receipt };

// The grant tab's banner: the count of pending requests in bold on a faint tint of the alert
// colour, with an error icon and a red dot, or a neutral line with a verified icon. What it says
// is also its accessible name.
class GrantBanner : public QWidget
{
public:
    GrantBanner()
    {
        setObjectName(QStringLiteral("grantBanner"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    void setPending(qsizetype pending)
    {
        m_pending = pending;
        // The painted text is drawn from the accessible name, so setting it also changes what is
        // shown.
        setAccessibleName(pending > 0
                ? QStringLiteral("待处理 %1 条权限开通申请（置顶提醒）").arg(pending)
                : QStringLiteral("没有待处理的权限开通申请"));
        // The font turns bold when requests are pending, so the height can change; updateGeometry
        // makes the layout ask again.
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        const KitLook look = KitLook::at(this);
        const double line = QFontMetricsF(font(look)).height();
        // The larger of one text line and the icon, plus a compact gap above and below.
        const double height = std::max(line, look.metrics.listIcon) + 2 * look.metrics.compactGap;
        return QSize(int(look.metrics.formColumnMinWidth), qCeil(height));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KitLook look = KitLook::at(this);
        const VeyKitMetrics &m = look.metrics;
        const bool alert = m_pending > 0;
        // Neutral fill: the secondary text colour at 8% opacity.
        QColor fill = look.palette().secondaryText;
        fill.setAlphaF(0.08);
        QColor ink = look.palette().secondaryText;
        if (alert) {
            const KitLook::Tinted colors = MessageCenterScreen::pendingBannerColors(look);
            fill = colors.tint;
            ink = colors.ink;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        const double radius = look.theme->card.radius;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);

        const double middle = height() / 2.0;
        double left = m.compactGap;
        // Laid out left to right: icon, then a dot only when alerting, then the text in the width
        // left over.
        paintKitIcon(painter, alert ? KitIcon::Error : KitIcon::Verified,
            QRectF(left, middle - m.listIcon / 2, m.listIcon, m.listIcon), ink);
        left += m.listIcon + m.chipSpacing;
        if (alert) {
            const QSizeF dot = RowPainting::countBadgeSize(1, CountBadge::Form::Dot, look);
            RowPainting::paintCountBadge(painter,
                QRectF(QPointF(left, middle - dot.height() / 2), dot), 1, CountBadge::Form::Dot,
                look);
            left += dot.width() + m.chipSpacing;
        }
        painter.setFont(font(look));
        painter.setPen(alert ? ink : look.palette().text);
        // Elided to the width after the icon and dot, so a narrow banner ends in an ellipsis
        // instead of clipping.
        painter.drawText(QRectF(left, 0, width() - left - m.compactGap, height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(font(look))
                .elidedText(accessibleName(), Qt::ElideRight, width() - left - m.compactGap));
    }

    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        // Fonts and metrics follow the theme, so both size and paint are refreshed.
        if (isThemeChange(event)) {
            updateGeometry();
            update();
        }
    }

private:
    QFont font(const KitLook &look) const
    {
        return look.font(look.theme->textTheme.bodyMedium, m_pending > 0 ? QFont::Bold : 0);
    }

    qsizetype m_pending = 0;
};

QString cutPhrase(const QString &phrase)
{
    // Shortens a phrase to kChipChars with an ellipsis so it fits a card button.
    return cutPreview(phrase, MessageCenterScreen::kChipChars, QStringLiteral("…"));
}

} // namespace

// Order matters: cards offer the first three as phrase0 to phrase2, and onPart maps those ids back
// here by number.
const QStringList MessageCenterScreen::kPhrases {
    QStringLiteral("好的，请稍等，我马上查一下"),
    QStringLiteral("请把机器码发我，我帮您核对"),
    QStringLiteral("已收到，处理结果稍后回复您"),
    QStringLiteral("您好，请问具体是哪台设备？"),
    QStringLiteral("已经帮您开通好了，请重启客户端试试"),
};

KitLook::Tinted MessageCenterScreen::pendingBannerColors(const KitLook &look)
{
    return look.tinted(look.palette().error, 0.12);
}

MessageCenterScreen::MessageCenterScreen(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_unread(context.store->messageCenterUnread ? context.store->messageCenterUnread() : nullptr)
    , m_model(new MessageCenterModel(
          context, [this] { return StillShown::isStillPlaced(this); }, this))
    , m_body(new QStackedWidget)
    , m_tab(new TabPages)
{
    setObjectName(QStringLiteral("messageCenterScreen"));
    VeyTheme::setRole(this, VeyRole::Page);
    auto *bar = new AppBar(QStringLiteral("消息中心"), AppBar::Leading::Back);
    bar->setObjectName(QStringLiteral("messageCenterBar"));
    connect(bar, &AppBar::backRequested, this, [this] {
        if (m_context.program->navigator)
            m_context.program->navigator->pop();
    });

    auto *loading = centredSpinnerPage(QStringLiteral("loadingSpinner"));

    m_tab->setObjectName(QStringLiteral("messageCenterTabs"));
    // Tabs 0 to 2 must line up with kTabCategories and m_lists.
    m_tab->addPage(buildTabPage(0, _grantHeader()), QStringLiteral("权限开通"));
    m_tab->addPage(buildTabPage(1, _consultHeader()), QStringLiteral("用户咨询"));
    m_tab->addPage(buildTabPage(2, _receiptHeader()), QStringLiteral("系统回执"));

    // Inserted in ascending order so each page lands at its enum index.
    m_body->insertWidget(kLoadingPage, loading);
    m_body->insertWidget(kTabsPage, m_tab);
    m_body->insertWidget(kFailurePage, _loadFailure());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_body, 1);

    connect(m_tab, &TabPages::currentChanged, this, &MessageCenterScreen::_onTabChanged);
    connect(m_model, &MessageCenterModel::changed, this, &MessageCenterScreen::redraw);
    if (m_unread)
        connect(m_unread, &MessageCenterUnread::changed, this, &MessageCenterScreen::redraw);
    followLook(this, &MessageCenterScreen::applyLook);

    // Restored marks stand in until the load adopts the store's, and stay if that refresh fails.
    m_model->_restorePrefs();
    redraw();
    // The first load keeps held data; only pulls and retries ask for everything.
    startDetached(m_model->_load(), QStringLiteral("MessageCenterScreen._load"));
}

QWidget *MessageCenterScreen::buildTabPage(int index, QWidget *header)
{
    // index is 0, 1 or 2, as the constructor passes it.
    static const char *const kNames[] = { "grant", "consult", "receipt" };
    const QString name = QString::fromLatin1(kNames[index]);
    TabList &list = m_lists[std::size_t(index)];
    list = makeList(name);
    auto *pull = new PullToRefresh(list.view);
    pull->setObjectName(name + QStringLiteral("Pull"));
    // Holds the model by QPointer; once the model is gone it returns an already finished task, so
    // the pull still ends.
    pull->setRefresher([model = QPointer(m_model)]() -> QCoro::Task<> {
        if (model)
            return model->_load(BotChatHistories::Renewal::AskAll);
        return []() -> QCoro::Task<> { co_return; }();
    });
    auto *page = new QWidget;
    page->setObjectName(name + QStringLiteral("Tab"));
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *headerBox = new QVBoxLayout;
    headerBox->setContentsMargins(
        int(metrics.listPadding), int(metrics.compactGap), int(metrics.listPadding), 0);
    headerBox->addWidget(header);
    layout->addLayout(headerBox);
    layout->addWidget(pull, 1);
    return page;
}

MessageCenterScreen::TabList MessageCenterScreen::makeList(const QString &name)
{
    TabList list;
    list.view = new PaintedListView;
    list.view->setObjectName(name + QStringLiteral("List"));
    // The rows and the delegate are parented to the view, which owns them.
    list.rows = new CenterCardModel(list.view);
    auto *delegate = new CenterCardDelegate(list.view);
    delegate->watch(list.rows);
    list.view->setModel(list.rows);
    list.view->setDelegate(delegate);
    // Over the list, so a pull on an empty list still refreshes it.
    list.empty = new QLabel(list.view->viewport());
    list.empty->setObjectName(name + QStringLiteral("Empty"));
    list.empty->setTextFormat(Qt::PlainText);
    list.empty->setAlignment(Qt::AlignCenter);
    // Lets presses and pulls pass through the label to the list under it.
    list.empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    VeyTheme::setRole(list.empty, VeyRole::Secondary);
    // The screen filters each viewport to resize its empty label and to show the receipt tooltip.
    list.view->viewport()->installEventFilter(this);
    connect(list.view, &PaintedListView::partClicked, this,
        [this, rows = list.rows](const QModelIndex &index, const RowPart &part) {
            if (const std::optional<CenterItem> item = itemOf(rows->keyAt(index.row())))
                onPart(*item, part.id);
        });
    return list;
}

QWidget *MessageCenterScreen::_grantHeader()
{
    // _grantTab casts m_banner back to GrantBanner, so it must be the widget made here.
    m_banner = new GrantBanner;
    return m_banner;
}

QWidget *MessageCenterScreen::_consultHeader()
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("consultHeader"));
    m_unrepliedPill = new TonePill;
    m_unrepliedPill->setObjectName(QStringLiteral("unrepliedPill"));
    m_filter = new QPushButton;
    m_filter->setObjectName(QStringLiteral("unrepliedFilter"));
    VeyTheme::setRole(m_filter, VeyRole::TextButton);
    connect(m_filter, &QPushButton::clicked, this, [this] {
        // The filter lives only on this screen; it is not saved.
        m_onlyUnreplied = !m_onlyUnreplied;
        redraw();
    });
    auto *top = new QHBoxLayout;
    top->addWidget(m_unrepliedPill);
    top->addStretch(1);
    top->addWidget(m_filter);

    m_targetLine = new QLabel;
    m_targetLine->setObjectName(QStringLiteral("quickReplyTarget"));
    m_targetLine->setTextFormat(Qt::PlainText);
    VeyTheme::setRole(m_targetLine, VeyRole::Secondary);

    auto *chips = new QWidget;
    auto *flow = new FlowLayout(chips);
    flow->setSpacing(int(metrics.chipSpacing));
    for (qsizetype i = 0; i < kPhrases.size(); ++i) {
        // A press sends at once: an action, not a choice that stays ticked.
        auto *chip = new Chip(kPhrases[i], false);
        chip->setCheckable(false);
        chip->setObjectName(QStringLiteral("phraseChip%1").arg(i));
        connect(chip, &Chip::clicked, this, [this, phrase = kPhrases[i]] {
            // The target is looked up when the chip is pressed, not when it is built, so a press
            // goes to the newest pending consultation at that moment, and does nothing when there
            // is none.
            if (const std::optional<CenterItem> target = m_model->_quickReplyTarget())
                startDetached(_sendQuickReply(*target, phrase),
                    QStringLiteral("MessageCenterScreen._sendQuickReply"));
        });
        flow->addWidget(chip);
        m_phraseChips.append(chip);
    }
    m_consultNote = new TonePill;
    m_consultNote->setObjectName(QStringLiteral("consultNote"));

    auto *layout = new QVBoxLayout(header);
    layout->setContentsMargins(int(metrics.listPadding), int(metrics.compactGap),
        int(metrics.listPadding), int(metrics.chipSpacing));
    layout->setSpacing(int(metrics.chipSpacing));
    layout->addLayout(top);
    layout->addWidget(m_targetLine);
    layout->addWidget(chips);
    layout->addWidget(m_consultNote, 0, Qt::AlignLeft);
    return header;
}

QWidget *MessageCenterScreen::_receiptHeader()
{
    m_receiptsSwitch
        = new SettingsRow(QStringLiteral("在消息中心显示系统回执"), SettingsRow::Trailing::Switch);
    m_receiptsSwitch->setObjectName(QStringLiteral("receiptsSwitch"));
    connect(m_receiptsSwitch, &SettingsRow::toggled, this, [this](bool on) {
        // A toggled signal that matches the model's state is not written back, so only a real
        // change is saved.
        if (on != m_model->receiptsInCenter())
            m_model->setReceiptsInCenter(on);
    });
    auto *card = new SectionCard;
    card->addRow(m_receiptsSwitch);
    return card;
}

void MessageCenterScreen::reloadFailed()
{
    // Reloads only after an error and when no load is in flight.
    if (m_model->error() && !m_model->loading())
        startDetached(m_model->_load(BotChatHistories::Renewal::AskAll),
            QStringLiteral("MessageCenterScreen._load"));
}

QWidget *MessageCenterScreen::_loadFailure()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("loadFailure"));
    m_failure = new EmptyState(KitIcon::CloudOff, QString());
    m_failure->setObjectName(QStringLiteral("loadError"));
    m_retry = new QPushButton(QStringLiteral("重试"));
    m_retry->setObjectName(QStringLiteral("retryButton"));
    VeyTheme::setRole(m_retry, VeyRole::OutlinedButton);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        // Retry always asks for everything.
        startDetached(m_model->_load(BotChatHistories::Renewal::AskAll),
            QStringLiteral("MessageCenterScreen._load"));
    });
    auto *layout = new QVBoxLayout(view);
    layout->addStretch(1);
    layout->addWidget(m_failure);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return view;
}

void MessageCenterScreen::applyLook()
{
    m_retry->setIcon(kitIcon(KitIcon::Refresh, IconRole::Accent, this));
    redraw();
}

void MessageCenterScreen::redraw()
{
    // Badges are set before the page is chosen, so they show even while loading or after a
    // failure; without the unread store every count is 0.
    for (int i = 0; i < 3; ++i) {
        const int count = m_unread ? m_unread->countOf(kTabCategories[std::size_t(i)]) : 0;
        m_tab->tabBar()->setBadge(i, count, CountBadge::Form::Uncapped);
    }
    // Loading takes precedence over an error.
    if (m_model->loading()) {
        m_body->setCurrentIndex(kLoadingPage);
        return;
    }
    if (const std::optional<QString> &error = m_model->error()) {
        m_failure->setText(*error);
        m_body->setCurrentIndex(kFailurePage);
        return;
    }
    m_body->setCurrentIndex(kTabsPage);
    // All three tabs are rebuilt on every redraw.
    _grantTab();
    _consultTab();
    _receiptTab();
}

void MessageCenterScreen::_onTabChanged()
{
    redraw();
    // Every call redraws, but a category is marked read only when the index actually changes.
    const int index = m_tab->currentIndex();
    if (index == m_lastTabIndex)
        return;
    m_lastTabIndex = index;
    if (m_unread)
        m_unread->markCategoryRead(kTabCategories[std::size_t(std::clamp(index, 0, 2))]);
}

bool MessageCenterScreen::eventFilter(QObject *watched, QEvent *event)
{
    PaintedListView *receipts = m_lists[2].view;
    // Only the receipts viewport gets tooltips: over the "open" part it shows one, anywhere else
    // it hides it, and the event is consumed either way.
    if (event->type() == QEvent::ToolTip && receipts && watched == receipts->viewport()) {
        const QPoint point = static_cast<QHelpEvent *>(event)->pos();
        const QModelIndex index = receipts->indexAt(point);
        const QRect row = receipts->visualRect(index);
        // Empty space gives an invalid index and skips the hit test; the point is made relative to
        // the row's top-left.
        const std::optional<RowPart> part = index.isValid()
            ? receipts->delegate()->hitTest(index, row.width(), receipts, point - row.topLeft())
            : std::nullopt;
        if (part && part->id == QLatin1String("open"))
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(),
                QStringLiteral("跳转原文"), receipts->viewport());
        else
            QToolTip::hideText();
        return true;
    }
    // Not consumed: the empty label is resized to its viewport, and the event still goes on.
    if (event->type() == QEvent::Resize) {
        for (TabList &list : m_lists) {
            if (list.view && watched == list.view->viewport())
                list.empty->setGeometry(list.view->viewport()->rect());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MessageCenterScreen::showRows(
    TabList &list, const QList<CenterCard> &cards, const QString &emptyText)
{
    list.rows->setRows(cards);
    list.empty->setText(emptyText);
    // Shown only when there are no cards and an empty text is given.
    list.empty->setVisible(cards.isEmpty() && !emptyText.isEmpty());
    // Sized here too, so the label covers the viewport even before a resize event reaches the
    // filter.
    list.empty->setGeometry(list.view->viewport()->rect());
}

void MessageCenterScreen::_grantTab()
{
    const QList<CenterItem> items = m_model->_of(VeyMessageCategory::grant);
    QList<CenterCard> cards;
    qsizetype pending = 0;
    for (const CenterItem &item : items) {
        pending += m_model->_isTodo(item);
        cards.append(_grantCard(item));
    }
    static_cast<GrantBanner *>(m_banner)->setPending(pending);
    showRows(m_lists[0], cards, QStringLiteral("暂无待开通申请"));
}

void MessageCenterScreen::_consultTab()
{
    const QList<CenterItem> items = m_model->_of(VeyMessageCategory::consult);
    QList<CenterCard> cards;
    qsizetype pending = 0;
    for (const CenterItem &item : items) {
        const bool todo = m_model->_isTodo(item);
        pending += todo;
        // The filter hides cards, not the count: with 5 consultations of which 2 are pending, the
        // pill says 2 either way and the filtered list shows those 2.
        if (!m_onlyUnreplied || todo)
            cards.append(_consultCard(item));
    }
    m_unrepliedPill->setPill(
        QStringLiteral("未回复 %1").arg(pending), pending > 0 ? PillTone::Alert : PillTone::Calm);
    const auto look = KitLook::at(this);
    m_filter->setText(m_onlyUnreplied ? QStringLiteral("只看未回复") : QStringLiteral("全部咨询"));
    m_filter->setIcon(kitIcon(
        KitIcon::Filter, m_onlyUnreplied ? look.palette().primary : look.palette().secondaryText));

    const std::optional<CenterItem> target = m_model->_quickReplyTarget();
    m_targetLine->setText(target ? QStringLiteral("快捷回复短语（发给 ")
                + oneLine(target->chatTitle) + QStringLiteral("）")
                                 : QStringLiteral("快捷回复短语（暂无可回复的咨询）"));
    const bool isOperator = m_model->_isOperator();
    for (Chip *chip : std::as_const(m_phraseChips))
        chip->setEnabled(isOperator && target);
    // Not being the operator takes precedence in the note; when both conditions hold, the note is
    // hidden and keeps its last text.
    if (!isOperator)
        m_consultNote->setPill(QStringLiteral("仅运营者本人可发送快捷回复"), PillTone::Alert);
    else if (!target)
        m_consultNote->setPill(QStringLiteral("暂无可回复的咨询"), PillTone::Alert);
    m_consultNote->setVisible(!isOperator || !target);
    showRows(m_lists[1], cards,
        m_onlyUnreplied ? QStringLiteral("没有未回复的咨询 🎉") : QStringLiteral("暂无用户咨询"));
}

void MessageCenterScreen::_receiptTab()
{
    const bool on = m_model->receiptsInCenter();
    m_receiptsSwitch->setChecked(on);
    m_receiptsSwitch->setSubtitle(on
            ? QStringLiteral(
                "任务完成回执 / 执行结果 / 系统通知都归到本区，不再混进「权限开通」「用户咨询」")
            : QStringLiteral("已切换为纯通知：回执只在系统通知栏提醒，不再进入消息中心列表"));
    QList<CenterCard> cards;
    // With receipts off, the items are still fetched, but none are listed.
    if (on) {
        for (const CenterItem &item : m_model->_of(VeyMessageCategory::receipt))
            cards.append(_receiptCard(item));
    }
    showRows(m_lists[2], cards,
        on ? QStringLiteral("暂无系统回执") : QStringLiteral("系统回执已静音（只走系统通知）"));
}

CenterCard MessageCenterScreen::_grantCard(const CenterItem &item) const
{
    // Approve and reject are enabled only while the item is pending; a non-operator instead gets
    // one disabled button in their place.
    const bool todo = m_model->_isTodo(item);
    CenterCard card;
    card.key = item.message.id;
    card.kind = CenterCard::Kind::Grant;
    card.summary = item.summary();
    card.time = oneLine(centerTimeLabel(item.message.createdAt));
    card.tag = todo ? QStringLiteral("待处理") : QStringLiteral("已处理");
    card.tagTone = todo ? PillTone::Alert : PillTone::Calm;
    card.border = todo ? PillTone::Alert : PillTone::Neutral;
    if (m_model->_isOperator()) {
        card.buttons.append({ QStringLiteral("approve"), QStringLiteral("通过"), todo });
        card.buttons.append(
            { QStringLiteral("reject"), QStringLiteral("驳回"), todo, PillTone::Alert });
    } else {
        card.buttons.append({ QStringLiteral("operatorOnly"),
            QStringLiteral("需运营者本人审批（非运营者调接口 403）"), false, PillTone::Alert,
            true });
    }
    card.buttons.append({ QStringLiteral("open"), QStringLiteral("跳转原申请") });
    // The label follows the handled mark, not the pending state: an item that was answered but
    // never marked still offers to mark it.
    card.buttons.append({ QStringLiteral("handled"),
        m_model->handled().contains(item.message.id) ? QStringLiteral("取消标记")
                                                     : QStringLiteral("标记已处理") });
    return card;
}

CenterCard MessageCenterScreen::_consultCard(const CenterItem &item) const
{
    const QString &id = item.message.id;
    const bool inProgress = m_model->inProgress().contains(id);
    const bool todo = m_model->_isTodo(item);
    CenterCard card;
    card.key = id;
    card.kind = CenterCard::Kind::Consult;
    card.summary = item.summary();
    card.time = oneLine(centerTimeLabel(item.message.createdAt));
    // Tag precedence is in progress, then pending, then replied; the border follows only the
    // pending state, so an in-progress unanswered card keeps the highlight border.
    if (inProgress) {
        card.tag = QStringLiteral("处理中");
        card.tagTone = PillTone::Highlight;
    } else if (todo) {
        card.tag = QStringLiteral("未回复");
        card.tagTone = PillTone::Alert;
    } else {
        card.tag = QStringLiteral("已回复");
        card.tagTone = PillTone::Calm;
    }
    card.border = todo ? PillTone::Highlight : PillTone::Neutral;
    const QString code = item.machineCode();
    // The detail line appears only when a machine code is found.
    if (!code.isEmpty())
        card.detail = QStringLiteral("机器码 ") + oneLine(code);
    const bool isOperator = m_model->_isOperator();
    // Only the first three phrases become card buttons, cut short, with ids phrase0 to phrase2,
    // and are enabled for operators only.
    for (int i = 0; i < 3; ++i)
        card.buttons.append(
            { QStringLiteral("phrase%1").arg(i), cutPhrase(kPhrases[i]), isOperator });
    card.buttons.append({ QStringLiteral("inprogress"),
        inProgress ? QStringLiteral("取消处理中") : QStringLiteral("标记处理中") });
    // The label is fixed, yet a click toggles the mark through the model.
    card.buttons.append({ QStringLiteral("handled"), QStringLiteral("标记已处理") });
    card.buttons.append({ QStringLiteral("open"), QStringLiteral("跳转原文") });
    return card;
}

CenterCard MessageCenterScreen::_receiptCard(const CenterItem &item) const
{
    CenterCard card;
    card.key = item.message.id;
    card.kind = CenterCard::Kind::Receipt;
    card.summary = item.summary();
    card.time = oneLine(centerTimeLabel(item.message.createdAt));
    // A receipt card has only an icon button, with the id "open", which the tooltip filter
    // describes.
    card.iconButtonId = QStringLiteral("open");
    return card;
}

std::optional<CenterItem> MessageCenterScreen::itemOf(const QString &messageId) const
{
    // A linear search by message id; nullopt once the item is no longer loaded.
    for (const CenterItem &item : m_model->items()) {
        if (item.message.id == messageId)
            return item;
    }
    return std::nullopt;
}

void MessageCenterScreen::onPart(const CenterItem &item, const QString &part)
{
    if (part == QLatin1String("approve")) {
        // Approval is a plain message to the item's chat naming the application number.
        startDetached(_send(item.chatId, QStringLiteral("通过 ") + item.applyNo(), item.message.id),
            QStringLiteral("MessageCenterScreen._send"));
    } else if (part == QLatin1String("reject")) {
        startDetached(_reject(item), QStringLiteral("MessageCenterScreen._reject"));
    } else if (part == QLatin1String("open")) {
        _openChat(item);
    } else if (part == QLatin1String("handled")) {
        m_model->_toggleHandled(item);
    } else if (part == QLatin1String("inprogress")) {
        m_model->_toggleInProgress(item);
    } else if (part.startsWith(QLatin1String("phrase"))) {
        // mid(6) skips "phrase": "phrase2" gives 2 and the third phrase. A non-numeric tail gives
        // 0, and an index outside kPhrases makes value() return an empty string.
        const qsizetype index = part.mid(6).toInt();
        startDetached(_sendQuickReply(item, kPhrases.value(index)),
            QStringLiteral("MessageCenterScreen._sendQuickReply"));
    }
}

QCoro::Task<> MessageCenterScreen::_reject(CenterItem item)
{
    // Guards the steps after the dialog, which may close after the screen has left.
    const StillShown shown(this);
    // The reason goes out as the end of a message, which the server holds to a written text's
    // bound.
    const QString lead = QStringLiteral("驳回 ") + item.applyNo() + u' ';
    // The reason may use what the lead leaves, floored at 0: with a limit of 200 and a
    // 12-character lead, 188 characters remain.
    const PromptField field { .hint = QStringLiteral("请填写驳回原因（必填）"),
        .bound = std::max<qsizetype>(0, kWrittenTextLimit - lead.size()),
        .multiLine = true,
        .lines = 2 };
    // A blank reason closes the dialog like any other; it is dropped below.
    QCoro::Task<std::optional<QString>> asking
        = PromptDialog::askText(this, QStringLiteral("驳回申请 #") + oneLine(item.applyNo()), field,
            QStringLiteral("取消"), QStringLiteral("驳回"));
    const std::optional<QString> typed = co_await std::move(asking);
    // Cancelling gives nullopt; that, or the screen being gone, ends the rejection.
    if (!shown || !typed)
        co_return;
    const QString reason = *typed;
    // The reason is not trimmed; only an exactly empty reason is dropped.
    if (reason.isEmpty())
        co_return;
    co_await _send(item.chatId, lead + reason, item.message.id);
}

QCoro::Task<> MessageCenterScreen::_sendQuickReply(CenterItem item, QString phrase)
{
    // The sent text is built from the phrase and the item's machine code.
    co_await _send(item.chatId, buildQuickReplyText(phrase, item.machineCode()), item.message.id);
}

QCoro::Task<> MessageCenterScreen::_send(QString chatId, QString text, QString messageId)
{
    // Checked at send time because sends come from chips, card buttons and the reject dialog
    // alike.
    if (!m_model->_isOperator()) {
        showNotice(QStringLiteral("仅运营者本人可发送快捷回复"));
        co_return;
    }
    MessageOutbox *sender = m_context.store->outbox ? m_context.store->outbox() : nullptr;
    // Without an outbox, nothing is sent and no notice is shown.
    if (!sender)
        co_return;
    // Held as QPointers because the send is awaited, and the store or the model may be gone by the
    // time it finishes.
    const QPointer<MessageCenterUnread> unread = m_unread;
    const QPointer<MessageCenterModel> model = m_model;
    OutgoingMessage reply;
    reply.chatId = chatId;
    reply.contentType = QStringLiteral("text");
    reply.fields.content = text;
    ServerStep step { .failure = QStringLiteral("发送失败，请稍后重试"),
        .success = QStringLiteral("已发送：") + text,
        .unreached = QStringLiteral("发送失败，请检查网络后重试") };
    // A 403 gets its own message; every other status gets the generic failure.
    step.failureOf = [](int status) {
        return status == 403 ? QStringLiteral("无权发送：仅运营者可以回复该咨询")
                             : QStringLiteral("发送失败，请稍后重试");
    };
    step.log = [chatId](const std::optional<ApiResponse> &refusal, const QString &text) {
        // A server refusal is logged with its status; without a response, only the chat and the
        // text are logged.
        if (refusal)
            debugLog(lcUi(),
                QStringLiteral("快捷回复发送失败: chatId=%1 status=%2 %3")
                    .arg(chatId, QString::number(refusal->statusCode), text));
        else
            debugLog(lcUi(), QStringLiteral("快捷回复发送异常: chatId=") + chatId + u' ' + text);
    };
    QCoro::Task<bool> sending
        = serverStep(this, StillShown(this), sender->send(std::move(reply)), std::move(step));
    // After a failed send, nothing is marked read or reloaded.
    if (!co_await std::move(sending))
        co_return;
    if (unread) {
        // The message the reply answered is marked read.
        unread->markRead(messageId);
        // The reply is the chat's newest message: the load below asks for the chat again.
        unread->botChats().forget(chatId);
    }
    if (model)
        startDetached(model->_load(), QStringLiteral("MessageCenterScreen._load"));
}

void MessageCenterScreen::_openChat(const CenterItem &item)
{
    // Marked read before navigating, so the count has dropped by the time the page returns.
    if (m_unread)
        m_unread->markRead(item.message.id);
    pushPage(m_context, Route::Chat,
        { { QStringLiteral("chatId"), item.chatId }, { QStringLiteral("title"), item.chatTitle } });
}

void MessageCenterScreen::showNotice(const QString &text)
{
    // A notice is dropped once the screen is no longer placed.
    if (!StillShown::isStillPlaced(this))
        return;
    if (NoticeHost *host = NoticeHost::of(this))
        host->showNotice(text);
}

} // namespace veyra
