/*
 * Shows, above the composer, whom a message replies to and a one-line preview of it, beside an
 * accent edge, with a close button that emits closeRequested. setTarget computes both texts and
 * shows the bar, or hides it when there is no target. The bar stays hidden from construction until
 * the first target. resizeEvent keeps the close button at the right edge. paintEvent reads the
 * button's position to know how much width the texts may take, eliding both to it.
 */
#include "screens/chat/composer/reply_bar.h"

#include "screens/chat/bubbles/chat_colors.h"
#include "theme/readable_color.h"
#include "utils/text_cut.h"
#include "widgets/kit_icons.h"

#include <QPainter>
#include <QToolButton>

namespace veyra {

namespace {

constexpr int kEdgeLeft = 12;
constexpr int kEdgeWidth = 3;
constexpr int kEdgeHeight = 32;
// The text starts 12 + 3 + 8 = 23 px from the left, just past the accent edge.
constexpr int kTextLeft = kEdgeLeft + kEdgeWidth + 8;
constexpr int kTextSize = 12;
constexpr int kCloseSize = 28;
constexpr int kCloseIcon = 18;
constexpr int kVerticalPadding = 6;
constexpr int kReplyLineGap = 2;

// Both sizeHint and paintEvent build their fonts here, so the measured height matches what is
// drawn.
QFont textFont(const QWidget *place, bool bold)
{
    QFont font = place->font();
    font.setPixelSize(kTextSize);
    font.setBold(bold);
    return font;
}

} // namespace

ReplyBar::ReplyBar(QWidget *parent)
    : QWidget(parent)
    , m_close(new QToolButton(this))
    , m_panel(Qt::white)
    , m_muted(0xB8, 0xAF, 0xA3)
{
    setObjectName(QStringLiteral("replyBar"));
    m_close->setObjectName(QStringLiteral("replyBarClose"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFixedSize(kCloseSize, kCloseSize);
    m_close->setIconSize(QSize(kCloseIcon, kCloseIcon));
    // m_muted is already set when the body runs, so the icon gets the muted colour until setColors
    // replaces it.
    m_close->setIcon(kitIcon(KitIcon::Close, m_muted));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_close, &QToolButton::clicked, this, &ReplyBar::closeRequested);
    hide();
}

QColor ReplyBar::titleColor(const QColor &panel)
{
    return readableOn(kChatAccent, panel);
}

QString ReplyBar::titleFor(const MessageModel &target)
{
    const QString name = target.senderNickname.value_or(QString());
    return QStringLiteral("正在回复 ") + (name.isEmpty() ? QStringLiteral("用户") : name);
}

QString ReplyBar::previewFor(const MessageModel &target)
{
    return cutPreview(target.displayText(), kPreviewLength, QStringLiteral("..."));
}

QSize ReplyBar::sizeHint() const
{
    // Two text lines with a 2 px gap, at least the close button's height, plus 6 px above and
    // below.
    const int lines = QFontMetrics(textFont(this, true)).height()
        + QFontMetrics(textFont(this, false)).height() + kReplyLineGap;
    return { kTextLeft + kCloseSize, std::max(lines, kCloseSize) + 2 * kVerticalPadding };
}

void ReplyBar::setTarget(const std::optional<MessageModel> &target)
{
    // Hiding keeps the previous texts, so titleText and previewText still report the last target.
    if (!target) {
        hide();
        return;
    }
    m_titleText = oneLine(titleFor(*target));
    m_previewText = previewFor(*target);
    // The preview is cut before line breaks are turned into spaces, so it paints on the single
    // line it is given.
    m_previewText.replace(QLatin1Char('\n'), QLatin1Char(' '));
    updateGeometry();
    update();
    show();
}

void ReplyBar::setColors(const QColor &panel, const QColor &muted)
{
    m_panel = panel;
    m_muted = muted;
    m_close->setIcon(kitIcon(KitIcon::Close, muted));
    update();
}

void ReplyBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The button sits 8 px from the right edge and is centred vertically.
    m_close->move(width() - 8 - kCloseSize, (height() - kCloseSize) / 2);
}

void ReplyBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), m_panel);
    const QRectF edge(kEdgeLeft, (height() - kEdgeHeight) / 2.0, kEdgeWidth, kEdgeHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kChatAccent);
    painter.drawRoundedRect(edge, 1.5, 1.5);

    const int closeLeft = m_close->x();
    // The text spans from x = 23 to 8 px short of the close button: at 400 px wide the button sits
    // at 364, leaving 333. On a narrow bar the width floors at 0.
    const int textWidth = std::max(0, closeLeft - 8 - kTextLeft);
    const QFont title = textFont(this, true);
    const QFont preview = textFont(this, false);
    const QFontMetrics titleMetrics(title);
    const QFontMetrics previewMetrics(preview);
    // Centres the title and preview, with the gap between them, as one block in the bar's height.
    const int top
        = (height() - titleMetrics.height() - kReplyLineGap - previewMetrics.height()) / 2;
    painter.setFont(title);
    painter.setPen(titleColor(m_panel));
    painter.drawText(QRect(kTextLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft,
        titleMetrics.elidedText(m_titleText, Qt::ElideRight, textWidth));
    painter.setFont(preview);
    painter.setPen(m_muted);
    painter.drawText(QRect(kTextLeft, top + titleMetrics.height() + kReplyLineGap, textWidth,
                         previewMetrics.height()),
        Qt::AlignLeft, previewMetrics.elidedText(m_previewText, Qt::ElideRight, textWidth));
}

} // namespace veyra
