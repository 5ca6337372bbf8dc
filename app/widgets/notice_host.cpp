/*
 * Shows short notices as a column of word-wrapped labels centred at the bottom of a window, moving
 * the column to the top when the bottom covers more of the widgets the notices ask to keep clear.
 * At most kMaxShown labels show at once. Newer notices wait in a queue of at most kMaxWaiting, and
 * each label that expires on its clock timer lets the longest-waiting ones in. The host filters
 * its window's resizes and new children, and the resizes and moves of each kept-clear widget, to
 * place itself again and stay above what the window gains.
 */
#include "widgets/notice_host.h"

#include "theme/readable_color.h"
#include "theme/theme.h"
#include "theme/theme_style_sheet.h"
#include "utils/clock.h"
#include "utils/text_cut.h"

#include <QEvent>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace veyra {

NoticeHost::NoticeHost(QWidget *window, Clock &clock)
    : QWidget(window)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("noticeHost"));
    // The window's resizes re-place the notices and its new children make the host raise itself
    // (eventFilter); the host stays hidden until a notice shows.
    window->installEventFilter(this);
    hide();
}

NoticeHost::~NoticeHost() = default;

NoticeHost *NoticeHost::of(const QWidget *place)
{
    // Looks for a host among the direct children of place, then of each ancestor in turn, so the
    // nearest one wins; with none it answers null.
    for (const QWidget *w = place; w; w = w->parentWidget()) {
        if (auto *host = w->findChild<NoticeHost *>(QString(), Qt::FindDirectChildrenOnly))
            return host;
    }
    return nullptr;
}

void NoticeHost::showNotice(const QString &text, const NoticeOptions &options)
{
    // expire() runs from its timer's own callback and parks that timer's handle in m_spent rather
    // than destroy it there; the handles are released here, on a later call.
    m_spent.clear();
    // While held, a notice is dropped, not queued.
    if (m_held)
        return;
    const QString line = oneLine(text);
    // A notice already waiting is not queued twice.
    if (std::any_of(m_waiting.begin(), m_waiting.end(),
            [&line](const Waiting &waiting) { return waiting.text == line; }))
        return;
    // One already shown is removed, which frees a place, so it is presented again at once below
    // the others with a fresh duration.
    const auto same = std::find_if(m_shown.begin(), m_shown.end(),
        [&line](const Shown &shown) { return shown.label->text() == line; });
    if (same != m_shown.end()) {
        delete same->label;
        m_shown.erase(same);
    }
    // With kMaxShown labels up the notice waits, and a full queue drops its front to make room.
    if (m_shown.size() >= size_t(kMaxShown)) {
        // What has waited longest is the oldest news.
        if (m_waiting.size() >= size_t(kMaxWaiting))
            m_waiting.pop_front();
        m_waiting.push_back({ line, options });
        return;
    }
    present(line, options);
}

void NoticeHost::present(const QString &text, const NoticeOptions &options)
{
    auto *label = new QLabel(this);
    label->setObjectName(QStringLiteral("notice"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    VeyTheme::setRole(label, VeyRole::Notice);
    // A background of its own (the error red is the same in both themes) takes the theme's light
    // notice ink only where that reads on it; on the red it does not, so the ink darkens until it
    // does.
    if (options.background) {
        const QColor ink
            = readableOn(VeyTheme::of(this)->notice.contentStyle.color, *options.background);
        label->setStyleSheet(QStringLiteral("background-color: %1; color: %2;")
                                 .arg(VeyThemeStyleSheet::color(*options.background),
                                     VeyThemeStyleSheet::color(ink)));
    }
    label->setText(text);
    label->show();
    m_shown.push_back(
        { label, m_clock.singleShot(options.duration, [this, label] { expire(label); }),
            options.keepClear });
    // The place it keeps clear of may move or grow (a field taking a paste) while it is shown.
    if (options.keepClear)
        options.keepClear->installEventFilter(this);
    // The host is shown, placed for the new column, then raised above pages and overlays added
    // since.
    show();
    place();
    raise();
}

void NoticeHost::expire(QLabel *label)
{
    const auto ended = std::find_if(m_shown.begin(), m_shown.end(),
        [label](const Shown &shown) { return shown.label == label; });
    // A label no longer among the shown ones is ignored.
    if (ended == m_shown.end())
        return;
    m_spent.push_back(std::move(ended->expiry));
    delete ended->label;
    m_shown.erase(ended);
    // Each expiry frees one place, so waiting notices come in front first until the column is full
    // again or the queue is empty.
    while (m_shown.size() < size_t(kMaxShown) && !m_waiting.empty()) {
        const Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        present(next.text, next.options);
    }
    if (m_shown.empty())
        hide();
    else
        place();
}

void NoticeHost::hideNotice()
{
    // Drops the shown and the waiting notices alike, and the parked timer handles.
    m_spent.clear();
    m_waiting.clear();
    for (Shown &shown : m_shown)
        delete shown.label;
    m_shown.clear();
    hide();
}

void NoticeHost::setHeld(bool held)
{
    m_held = held;
    // Releasing the hold only lets new notices in; nothing dropped while held comes back.
    if (held)
        hideNotice();
}

bool NoticeHost::isShowingNotice() const
{
    return !m_shown.empty();
}

QString NoticeHost::noticeText() const
{
    // The newest notice, the lowest label.
    return m_shown.empty() ? QString() : m_shown.back().label->text();
}

QStringList NoticeHost::noticeTexts() const
{
    QStringList texts;
    for (const Shown &shown : m_shown)
        texts << shown.label->text();
    return texts;
}

void NoticeHost::place()
{
    const QWidget *window = parentWidget();
    if (!window || m_shown.empty())
        return;
    const VeyOverlayTheme &o = VeyTheme::of(this)->overlay;
    const int margin = int(std::lround(o.noticeMargin));
    const int spacing = int(std::lround(o.noticeSpacing));
    // The column is noticeMaxWidth wide unless the window minus its margins is narrower, and never
    // negative: a window 300 wide with a margin of 16 allows at most 268.
    const int width
        = std::max(0, std::min(int(std::lround(o.noticeMaxWidth)), window->width() - 2 * margin));
    // Starting at -spacing puts spacing only between labels: labels 40 and 60 high with a spacing
    // of 8 stack to 108, at y 0 and 48 inside the host.
    int height = -spacing;
    for (const Shown &shown : m_shown) {
        height += spacing;
        const int labelHeight = shown.label->heightForWidth(width);
        shown.label->setGeometry(0, height, width, labelHeight);
        height += labelHeight;
    }
    const QRect bottom(
        (window->width() - width) / 2, window->height() - margin - height, width, height);
    const qint64 coveredAtBottom = covered(bottom);
    // The same rectangle moved so its top edge lies margin below the window's top.
    const QRect top = bottom.translated(0, margin - bottom.top());
    // The top is taken only when the bottom covers part of a kept-clear widget and the top covers
    // less; on a tie, or with nothing covered, the notices stay at the bottom.
    setGeometry(coveredAtBottom > 0 && covered(top) < coveredAtBottom ? top : bottom);
}

qint64 NoticeHost::covered(const QRect &place) const
{
    const QWidget *window = parentWidget();
    qint64 area = 0;
    for (const Shown &shown : m_shown) {
        const QWidget *kept = shown.keepClear;
        // Only a kept-clear widget that is visible and inside this window counts; its rectangle is
        // mapped into window coordinates to meet place.
        if (!kept || !kept->isVisible() || !window->isAncestorOf(kept))
            continue;
        const QRect common
            = place.intersected(QRect(kept->mapTo(window, QPoint(0, 0)), kept->size()));
        if (!common.isEmpty())
            area += qint64(common.width()) * common.height();
    }
    return area;
}

bool NoticeHost::eventFilter(QObject *watched, QEvent *event)
{
    // The window is filtered for the host's whole life, a kept-clear widget only while a shown
    // notice names it.
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            place();
        // A page or overlay added later must not cover the notice.
        else if (event->type() == QEvent::ChildAdded && isVisible())
            raise();
    } else if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
        if (std::any_of(m_shown.begin(), m_shown.end(),
                [watched](const Shown &shown) { return shown.keepClear == watched; }))
            place();
        else
            watched->removeEventFilter(this);
    }
    // Events are only watched here, never consumed.
    return QWidget::eventFilter(watched, event);
}

void NoticeHost::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A style change can bring other notice margins, spacing or width, so a visible column is
    // placed again.
    if (event->type() == QEvent::StyleChange && isVisible())
        place();
}

void showPageNotice(QWidget *page, const QString &text, bool error)
{
    NoticeHost *host = NoticeHost::of(page);
    // A page with no host near it shows nothing.
    if (!host)
        return;
    NoticeOptions options;
    // Only an error gets a background of its own; other notices keep the theme's.
    if (error)
        options.background = QColor::fromRgba(NoticeHost::kErrorBackground);
    host->showNotice(text, options);
}

} // namespace veyra
