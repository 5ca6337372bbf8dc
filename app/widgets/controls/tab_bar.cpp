/*
 * Provides tab strips and tabbed pages. TabButton paints a checkable label with an optional count
 * badge, and an underline when checked. TabBar keeps its buttons in an exclusive QButtonGroup
 * inside a horizontally scrolling strip. Its setCurrentIndex is where m_current changes, the
 * button is checked and scrolled into view, and currentChanged is emitted. TabPages pairs a TabBar
 * with a QStackedWidget and switches the stack on currentChanged. It also filters mouse presses
 * and releases on its pages, so that a wide sideways swipe moves to the neighbouring tab.
 */
#include "widgets/controls/tab_bar.h"

#include "widgets/kit_look.h"
#include "widgets/list/row_painting.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtMath>

namespace veyra {

namespace {

QFont tabFont(const KitLook &look, bool current)
{
    // The current tab is bold (700) and the others medium (500).
    return look.font(look.theme->textTheme.titleSmall, current ? 700 : 500);
}

} // namespace

TabButton::TabButton(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void TabButton::setBadge(int count, CountBadge::Form form)
{
    m_badge = count;
    m_badgeForm = form;
    updateGeometry();
    update();
}

QSize TabButton::sizeHint() const
{
    const KitLook look = KitLook::at(this);
    // Measured with the bold current font, so a tab's width does not change when it becomes
    // current.
    const double text = QFontMetricsF(tabFont(look, true)).horizontalAdvance(this->text());
    const QSizeF badge = RowPainting::countBadgeSize(m_badge, m_badgeForm, look);
    // The half-spacing gap between the text and the badge counts only when a badge is shown.
    const double gap = badge.isEmpty() ? 0 : look.metrics.chipSpacing / 2;
    return QSize(qCeil(text + gap + badge.width() + 2 * look.metrics.chipPadding),
        look.scaled(look.metrics.tabHeight));
}

void TabButton::paintEvent(QPaintEvent *)
{
    const KitLook look = KitLook::at(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool current = isChecked();
    const QFont font = tabFont(look, current);
    painter.setFont(font);
    painter.setPen(current ? look.palette().primary : look.palette().secondaryText);
    const QSizeF badge = RowPainting::countBadgeSize(m_badge, m_badgeForm, look);
    const double gap = badge.isEmpty() ? 0 : look.metrics.chipSpacing / 2;
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
    // Text and badge are centred as one group: in a 100-wide tab with 40 of text, a 4 gap and a 16
    // badge, the group starts at 20.
    const double left = (width() - textWidth - gap - badge.width()) / 2;
    painter.drawText(QRectF(left, 0, textWidth + 1, height()), Qt::AlignVCenter, text());
    if (!badge.isEmpty())
        RowPainting::paintCountBadge(painter,
            QRectF(QPointF(left + textWidth + gap, (height() - badge.height()) / 2), badge),
            m_badge, m_badgeForm, look);
    if (current) {
        const double line = look.metrics.tabIndicator;
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.palette().primary);
        // The underline runs under the text, gap and badge at the bottom edge, with rounded ends.
        painter.drawRoundedRect(
            QRectF(left, height() - line, textWidth + gap + badge.width(), line), line / 2,
            line / 2);
    }
    if (hasFocus()) {
        QPen focus(look.palette().primary, 1, Qt::DotLine);
        painter.setPen(focus);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void TabButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (isThemeChange(event)) {
        updateGeometry();
        update();
    }
}

TabBar::TabBar(QWidget *parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea)
    , m_row(new QHBoxLayout)
    , m_group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("tabBar"));
    auto *strip = new QWidget;
    strip->setLayout(m_row);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    // The stretch keeps the tabs packed at the left; addTab inserts each tab before it by index.
    m_row->addStretch();
    m_scroll->setWidget(strip);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_scroll->viewport()->setAutoFillBackground(false);
    strip->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    m_group->setExclusive(true);
    // A click on a button calls setCurrentIndex with the button's id, which is its index.
    connect(m_group, &QButtonGroup::idClicked, this, &TabBar::setCurrentIndex);
}

int TabBar::addTab(const QString &text)
{
    auto *tab = new TabButton(text);
    const int index = int(m_tabs.size());
    tab->setObjectName(QStringLiteral("tab%1").arg(index));
    m_tabs.append(tab);
    // The id given to the group is the tab's index, which idClicked reports back.
    m_group->addButton(tab, index);
    m_row->insertWidget(index, tab);
    // The strip's height follows the height hint of the tab added last.
    m_scroll->setFixedHeight(tab->sizeHint().height());
    // The first tab added becomes current and emits currentChanged.
    if (m_current < 0)
        setCurrentIndex(0);
    return index;
}

void TabBar::setTabText(int index, const QString &text)
{
    if (TabButton *button = tab(index)) {
        button->setText(text);
        button->updateGeometry();
    }
}

void TabBar::setBadge(int index, int count, CountBadge::Form form)
{
    if (TabButton *button = tab(index))
        button->setBadge(count, form);
}

void TabBar::setCurrentIndex(int index)
{
    // Repeated or out-of-range indexes emit nothing, so clicking the current tab is silent.
    if (index < 0 || index >= count() || index == m_current)
        return;
    m_current = index;
    m_tabs[index]->setChecked(true);
    // Zero margins scroll just far enough to bring the whole tab into view.
    m_scroll->ensureWidgetVisible(m_tabs[index], 0, 0);
    Q_EMIT currentChanged(index);
}

void TabBar::paintEvent(QPaintEvent *)
{
    const KitLook look = KitLook::at(this);
    QPainter painter(this);
    painter.setPen(QPen(look.palette().line, 0));
    // A pen width of 0 draws a one-pixel line, and the half-pixel offset centres it on the bottom
    // pixel row.
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

TabPages::TabPages(QWidget *parent)
    : QWidget(parent)
    , m_bar(new TabBar)
    , m_stack(new QStackedWidget)
{
    setObjectName(QStringLiteral("tabPages"));
    m_stack->setObjectName(QStringLiteral("tabPagesStack"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_stack, 1);
    connect(m_bar, &TabBar::currentChanged, this, [this](int index) {
        // Pages and tabs are added in the same order, so a tab's index is also its page's index in
        // the stack.
        m_stack->setCurrentIndex(index);
        Q_EMIT currentChanged(index);
    });
}

int TabPages::addPage(QWidget *page, const QString &title)
{
    m_stack->addWidget(page);
    // Drags that start on any part of a page count.
    page->installEventFilter(this);
    // Only children that exist now are filtered; widgets added to the page later are not.
    for (QWidget *child : page->findChildren<QWidget *>())
        child->installEventFilter(this);
    return m_bar->addTab(title);
}

QWidget *TabPages::page(int index) const
{
    return m_stack->widget(index);
}

bool TabPages::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_dragging = true;
            m_dragStart = mouse->globalPosition();
        }
        // Presses are only noted and never consumed, so the page still receives them.
        return false;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_dragging)
            return false;
        m_dragging = false;
        // Global coordinates give the same distance whichever child received the press and the
        // release.
        const QPointF moved = static_cast<QMouseEvent *>(event)->globalPosition() - m_dragStart;
        // Mostly sideways, and far enough: a swipe, not a tap or a scroll.
        if (std::abs(moved.x()) > m_stack->width() / 3.0
            && std::abs(moved.x()) > 2 * std::abs(moved.y())) {
            // Example: with a 600-wide stack, a release 250 left of and 50 below the press moves
            // to the next tab, and setCurrentIndex ignores a step past either end. The release is
            // then consumed, so the child does not also treat it as a click.
            setCurrentIndex(currentIndex() + (moved.x() < 0 ? 1 : -1));
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace veyra
