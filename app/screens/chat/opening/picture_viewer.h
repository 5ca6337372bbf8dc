#pragma once

#include "screens/page/media_page.h"

namespace veyra {

class MediaPictureLoader;
class PicturePager;

// One picture of a message on a full black page: fitted whole, zoomed with the wheel or a double
// click up to the kit's limit, panned by dragging. The address is the message's own; the picture
// loader resolves it.
class PictureViewer : public MediaPage
{
    Q_OBJECT

public:
    PictureViewer(MediaPictureLoader &pictures, const QString &url, QWidget *parent = nullptr);

    QString url() const { return m_url; }
    PicturePager *pager() const { return m_pager; }

private:
    QString m_url;
    PicturePager *m_pager;
};

} // namespace veyra
