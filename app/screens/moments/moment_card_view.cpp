#include "screens/moments/moment_card_view.h"

#include "widgets/kit_look.h"
#include "widgets/media_picture_loader.h"

#include <QMouseEvent>
#include <QPainter>

namespace veyra {

MomentCardView::MomentCardView(MediaPictureLoader &pictures, QWidget *parent)
    : QWidget(parent)
    , m_pictures(pictures)
{
    setObjectName(QStringLiteral("momentCard"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Pictures arrive after the card is first painted.
    connect(&m_pictures, &MediaPictureLoader::pictureReady, this, qOverload<>(&QWidget::update));
}

void MomentCardView::setRow(const MomentRow &row)
{
    m_row = row;
    updateGeometry();
    update();
}

int MomentCardView::heightForWidth(int width) const
{
    return MomentCardDelegate::heightOf(m_row, width, this, &m_texts);
}

QSize MomentCardView::sizeHint() const
{
    const int width = std::max(this->width(), 320);
    return QSize(width, heightForWidth(width));
}

void MomentCardView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    MomentCardDelegate::paintCard(painter, rect(), m_row, this, false, m_pictures, &m_texts);
}

void MomentCardView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const QPoint point = event->position().toPoint();
    for (const RowPart &part : MomentCardDelegate::partsOf(m_row, width(), this, &m_texts)) {
        if (part.rect.contains(point)) {
            Q_EMIT partClicked(
                part.kind == RowPart::Kind::Avatar ? QStringLiteral("avatar") : part.id, part.rect);
            return;
        }
    }
    Q_EMIT partClicked(QString(), rect());
}

void MomentCardView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (isThemeChange(event)) {
        updateGeometry();
        update();
    }
}

} // namespace veyra
