/*
 * Shows one post card as a widget by handing every measure, paint and hit test to the static
 * functions of MomentCardDelegate, so it matches a feed row. The post's whole text sits in a child
 * WholeTextLabel laid over the card's text box. textSlot measures that label at a width and passes
 * its height to the delegate, which leaves the box free instead of painting the cut text. setRow,
 * resizes, theme changes and the label's own layout requests all rerun the same steps:
 * updateGeometry, placeText and update. Clicks are matched against the delegate's parts and come
 * out as partClicked.
 */
#include "screens/moments/moment_card_view.h"

#include "theme/theme.h"
#include "widgets/kit_look.h"
#include "widgets/media_picture_loader.h"
#include "widgets/whole_text_label.h"

#include <QMouseEvent>
#include <QPainter>

namespace veyra {

MomentCardView::MomentCardView(MediaPictureLoader &pictures, QWidget *parent)
    : QWidget(parent)
    , m_pictures(pictures)
    , m_text(new WholeTextLabel(QString(), this))
{
    setObjectName(QStringLiteral("momentCard"));
    // The vertical policy is fixed with height-for-width, so the layout asks heightForWidth, since
    // the card's height follows its wrapped text at each width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_text->setObjectName(QStringLiteral("momentText"));
    VeyTheme::setRole(m_text, VeyRole::Body);
    // Hidden until setRow gives a post with shown text; textSlot and placeText use the label only
    // while the row's cut content is non-empty.
    m_text->hide();
    // Pictures arrive after the card is first painted.
    connect(&m_pictures, &MediaPictureLoader::pictureReady, this, qOverload<>(&QWidget::update));
}

void MomentCardView::setRow(const MomentRow &row)
{
    m_row = row;
    // The label gets the post's whole text, while its visibility goes by the row's cut content,
    // the same test textSlot and placeText make.
    m_text->setText(row.post.content.value_or(QString()));
    m_text->setVisible(!row.content.isEmpty());
    updateGeometry();
    placeText();
    update();
}

MomentCardDelegate::TextSlot MomentCardView::textSlot(int width) const
{
    if (m_row.content.isEmpty())
        return {};
    // A height of 0 is enough here: only the box's width is read, to measure the label at it.
    const int textWidth = MomentCardDelegate::textBoxOf(m_row, width, this, 0).width();
    // No layout cache is given (kept is null): the label paints the text, and the delegate keeps a
    // box as high as the label needs at that width.
    return { nullptr, m_text->heightForWidth(textWidth) };
}

void MomentCardView::placeText()
{
    if (m_row.content.isEmpty())
        return;
    // The label is put exactly where the delegate leaves the text box, so painting and hit testing
    // skip the same area.
    m_text->setGeometry(MomentCardDelegate::textBoxOf(
        m_row, width(), this, textSlot(width()).boxHeight.value_or(0)));
}

int MomentCardView::heightForWidth(int width) const
{
    return MomentCardDelegate::heightOf(m_row, width, this, textSlot(width));
}

QSize MomentCardView::sizeHint() const
{
    // Before the first resize the width can be tiny or zero; the floor of 320 keeps the hint's
    // height from being measured at a useless width.
    const int width = std::max(this->width(), 320);
    return QSize(width, heightForWidth(width));
}

bool MomentCardView::event(QEvent *event)
{
    // The text's height changed as its pieces came into sight: the card grows or shrinks with it.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeText();
        update();
    }
    return QWidget::event(event);
}

void MomentCardView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    MomentCardDelegate::paintCard(
        painter, rect(), m_row, this, false, m_pictures, textSlot(width()));
}

void MomentCardView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeText();
}

void MomentCardView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const QPoint point = event->position().toPoint();
    // Parts are recomputed at the current width with the same text slot as paintEvent, so the hit
    // boxes match what was painted; the first part containing the point wins.
    for (const RowPart &part :
        MomentCardDelegate::partsOf(m_row, width(), this, textSlot(width()))) {
        if (part.rect.contains(point)) {
            Q_EMIT partClicked(
                part.kind == RowPart::Kind::Avatar ? QStringLiteral("avatar") : part.id, part.rect);
            return;
        }
    }
    // A release outside every part reports an empty id and the whole card's rect.
    Q_EMIT partClicked(QString(), rect());
}

void MomentCardView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new theme can change fonts and metrics, and so the card's height, not only its colours.
    if (isThemeChange(event)) {
        updateGeometry();
        update();
    }
}

} // namespace veyra
