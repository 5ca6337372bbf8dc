#pragma once

#include "widgets/media_picture_loader.h"

#include <QPointF>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace veyra {

// Server pictures one at a time ("picturePager"), each fitted into the view: the wheel or a
// double click zooms about the pointer, a drag pans the zoomed picture, and a sideways drag of
// an unzoomed picture, the arrow keys or goTo() turn the page. Pictures come through the
// picture loader at the view's size.
class PicturePager : public QWidget
{
    Q_OBJECT

public:
    // Pictures come through `pictures`, which outlives the pager.
    explicit PicturePager(MediaPictureLoader &pictures, QWidget *parent = nullptr);

    void setUrls(const QStringList &urls, int current = 0);
    int count() const { return int(m_urls.size()); }
    int currentIndex() const { return m_current; }
    void goTo(int index);
    double zoom() const { return m_zoom; }
    QPointF pan() const { return m_pan; }
    // Zooms by the factor about a point of the view, within 1 and the kit's maximum.
    void zoomAbout(double factor, QPointF point);
    bool hasPicture() const { return !m_picture.isNull(); }

Q_SIGNALS:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void load();
    QRectF fittedRect() const;
    void clampPan();

    MediaPictureLoader &m_pictures;
    QStringList m_urls;
    int m_current = -1;
    QImage m_picture;
    bool m_failed = false;
    std::unique_ptr<MediaPictureLoader::Ticket> m_ticket;
    double m_zoom = 1.0;
    QPointF m_pan;
    bool m_dragging = false;
    QPointF m_dragStart;
    QPointF m_lastPoint;
};

} // namespace veyra
