#include "widgets/notice_host.h"

#include "theme/theme.h"
#include "theme/theme_style_sheet.h"
#include "utils/clock.h"
#include "utils/text_cut.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include <cmath>

namespace veyra {

NoticeHost::NoticeHost(QWidget *window, Clock &clock)
    : QWidget(window)
    , m_clock(clock)
    , m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("noticeHost"));
    m_label->setObjectName(QStringLiteral("notice"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    VeyTheme::setRole(m_label, VeyRole::Notice);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
    window->installEventFilter(this);
    hide();
}

NoticeHost::~NoticeHost() = default;

NoticeHost *NoticeHost::of(const QWidget *place)
{
    for (const QWidget *w = place; w; w = w->parentWidget()) {
        if (auto *host = w->findChild<NoticeHost *>(QString(), Qt::FindDirectChildrenOnly))
            return host;
    }
    return nullptr;
}

void NoticeHost::showNotice(const QString &text, const NoticeOptions &options)
{
    if (m_held)
        return;
    m_label->setText(oneLine(text));
    m_label->setStyleSheet(options.background
            ? QStringLiteral("background-color: %1;")
                  .arg(VeyThemeStyleSheet::color(*options.background))
            : QString());
    // The callback only hides: it runs inside the timer it would otherwise delete.
    m_expiry = m_clock.singleShot(options.duration, [this] { hide(); });
    show();
    place();
    raise();
}

void NoticeHost::hideNotice()
{
    m_expiry.reset();
    hide();
}

void NoticeHost::setHeld(bool held)
{
    m_held = held;
    if (held)
        hideNotice();
}

bool NoticeHost::isShowingNotice() const
{
    return !isHidden();
}

QString NoticeHost::noticeText() const
{
    return isShowingNotice() ? m_label->text() : QString();
}

void NoticeHost::place()
{
    const QWidget *window = parentWidget();
    if (!window)
        return;
    const VeyOverlayTheme &o = VeyTheme::of(this)->overlay;
    const int margin = int(std::lround(o.noticeMargin));
    const int width
        = std::max(0, std::min(int(std::lround(o.noticeMaxWidth)), window->width() - 2 * margin));
    const int height = m_label->heightForWidth(width);
    setGeometry((window->width() - width) / 2, window->height() - margin - height, width, height);
}

bool NoticeHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            place();
        // A page or overlay added later must not cover the notice.
        else if (event->type() == QEvent::ChildAdded && isVisible())
            raise();
    }
    return QWidget::eventFilter(watched, event);
}

void NoticeHost::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange && isVisible())
        place();
}

void showPageNotice(QWidget *page, const QString &text, bool error)
{
    NoticeHost *host = NoticeHost::of(page);
    if (!host)
        return;
    NoticeOptions options;
    if (error)
        options.background = QColor::fromRgba(NoticeHost::kErrorBackground);
    host->showNotice(text, options);
}

} // namespace veyra
