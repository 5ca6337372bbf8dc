/*
 * Shows one picture at a time from a list of URLs, fitted with its aspect ratio kept, with zoom
 * and pan applied on top. goTo resets zoom and pan and calls load, which drops any earlier request
 * and asks the MediaPictureLoader for the current URL; the callback stores the image or a failure
 * flag and repaints. fittedRect turns the picture size, m_zoom and m_pan into the rectangle that
 * is drawn, and clampPan keeps the pan within the picture's overflow. The wheel, a double click
 * and a drag change zoom and pan. An unzoomed sideways drag and the arrow keys turn the page.
 */
#include "widgets/controls/picture_pager.h"

#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace veyra {

PicturePager::PicturePager(MediaPictureLoader &pictures, QWidget *parent)
    : QWidget(parent)
    , m_pictures(pictures)
{
    setObjectName(QStringLiteral("picturePager"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
}

void PicturePager::setUrls(const QStringList &urls, int current)
{
    m_urls = urls;
    // Reset so that goTo does not skip the load when the new index equals the old one, for example
    // when a new list also opens at 0.
    m_current = -1;
    // An out-of-range start is clamped: current 9 with three URLs opens index 2. An empty list
    // goes to -1 and shows nothing.
    goTo(urls.isEmpty() ? -1 : std::clamp(current, 0, int(urls.size()) - 1));
}

void PicturePager::goTo(int index)
{
    // -1 is accepted as no picture. Indexes past either end, and the index already shown, are
    // ignored, so turning past the last page does nothing.
    if (index < -1 || index >= count() || index == m_current)
        return;
    m_current = index;
    m_zoom = 1.0;
    m_pan = {};
    load();
    Q_EMIT currentChanged(index);
}

void PicturePager::load()
{
    // Destroys the ticket of any earlier request and clears the picture and the failure flag, so
    // the view is blank until the new picture arrives.
    m_ticket.reset();
    m_picture = QImage();
    m_failed = false;
    update();
    if (m_current < 0)
        return;
    // Decoded for the zoomed-in size, so zooming stays sharp.
    const QSize box = size() * devicePixelRatioF() * KitLook::at(this).metrics.pagerMaxZoom / 2;
    m_ticket = m_pictures.load(
        m_urls[m_current], box, false, [this](std::optional<MediaPicture> picture, MediaLoadError) {
            // A missing picture sets the failure flag, and paintEvent then shows the
            // broken-picture icon.
            m_picture = picture ? picture->image : QImage();
            m_failed = !picture;
            update();
        });
}

QRectF PicturePager::fittedRect() const
{
    if (m_picture.isNull())
        return {};
    // Example: a 2000×1000 picture in a 400×400 view fits as 400×200; at zoom 2 it becomes
    // 800×400, centred on the view's centre plus the pan.
    const QSizeF shown
        = QSizeF(m_picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * m_zoom;
    const QPointF centre = QRectF(rect()).center() + m_pan;
    return QRectF(centre.x() - shown.width() / 2, centre.y() - shown.height() / 2, shown.width(),
        shown.height());
}

void PicturePager::clampPan()
{
    // The picture never leaves a gap at an edge it could cover.
    const QSizeF shown
        = QSizeF(m_picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * m_zoom;
    // The spare room is half the overflow on each axis: 800 shown in a 400-wide view lets the pan
    // run from -200 to 200. A picture narrower than the view forces the pan on that axis to 0.
    const double spareX = std::max(0.0, (shown.width() - width()) / 2);
    const double spareY = std::max(0.0, (shown.height() - height()) / 2);
    m_pan = QPointF(std::clamp(m_pan.x(), -spareX, spareX), std::clamp(m_pan.y(), -spareY, spareY));
}

void PicturePager::zoomAbout(double factor, QPointF point)
{
    const double maximum = KitLook::at(this).metrics.pagerMaxZoom;
    const double zoom = std::clamp(m_zoom * factor, 1.0, maximum);
    // Nothing changes when the zoom is already at its limit or there is no picture.
    if (zoom == m_zoom || m_picture.isNull())
        return;
    // The point under the pointer stays under it.
    const QPointF centre = QRectF(rect()).center();
    // The point lies at (point - centre - pan) from the picture's centre. Scaling that offset by
    // the zoom ratio and solving for the new pan keeps the same picture point under the pointer.
    m_pan = point - centre - (point - centre - m_pan) * (zoom / m_zoom);
    m_zoom = zoom;
    clampPan();
    update();
}

void PicturePager::paintEvent(QPaintEvent *)
{
    const KitLook look = KitLook::at(this);
    QPainter painter(this);
    painter.fillRect(rect(), look.palette().shadow);
    if (m_picture.isNull()) {
        // Without a picture only the background is shown, plus a centred broken-picture icon after
        // a failed load.
        const double side = look.metrics.mediaErrorIconSize;
        if (m_failed)
            paintKitIcon(painter, KitIcon::BrokenPicture,
                QRectF(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side),
                QColor::fromRgba(look.metrics.mediaErrorIcon));
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fittedRect(), m_picture);
}

void PicturePager::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A smaller or larger view changes the overflow, so the pan is clamped again.
    clampPan();
}

void PicturePager::wheelEvent(QWheelEvent *event)
{
    // angleDelta counts eighths of a degree and one notch is 120, so two notches up zoom by the
    // per-notch factor squared and one notch down by its inverse.
    const double notches = event->angleDelta().y() / double(QWheelEvent::DefaultDeltasPerStep);
    zoomAbout(std::pow(KitLook::at(this).metrics.pagerZoomPerNotch, notches), event->position());
    event->accept();
}

void PicturePager::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_dragStart = m_lastPoint = event->position();
}

void PicturePager::mouseMoveEvent(QMouseEvent *event)
{
    // Pans only while zoomed in; at zoom 1 the drag is only measured on release for a page turn.
    if (!m_dragging || m_zoom <= 1.0)
        return;
    m_pan += event->position() - m_lastPoint;
    m_lastPoint = event->position();
    clampPan();
    update();
}

void PicturePager::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    const QPointF moved = event->position() - m_dragStart;
    // An unzoomed picture dragged sideways far enough turns the page.
    if (m_zoom <= 1.0 && std::abs(moved.x()) > width() / 4.0
        && std::abs(moved.x()) > 2 * std::abs(moved.y()))
        goTo(m_current + (moved.x() < 0 ? 1 : -1));
}

void PicturePager::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_zoom > 1.0) {
        m_zoom = 1.0;
        m_pan = {};
        update();
    } else {
        // From zoom 1 this zooms to half the maximum factor about the double-clicked point.
        zoomAbout(KitLook::at(this).metrics.pagerMaxZoom / 2, event->position());
    }
}

void PicturePager::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        goTo(m_current - 1);
        break;
    case Qt::Key_Right:
        goTo(m_current + 1);
        break;
    default:
        // Other keys go to the base class and are not accepted here.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

} // namespace veyra
