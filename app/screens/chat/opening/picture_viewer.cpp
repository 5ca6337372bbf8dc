/*
 * Builds the single-picture page: a pager over the shared picture loader holds only this one
 * address, fills the page's content area and takes its keyboard focus.
 */
#include "screens/chat/opening/picture_viewer.h"

#include "widgets/controls/picture_pager.h"

namespace veyra {

PictureViewer::PictureViewer(MediaPictureLoader &pictures, const QString &url, QWidget *parent)
    : MediaPage(parent)
    , m_url(url)
    , m_pager(new PicturePager(pictures))
{
    setObjectName(QStringLiteral("pictureViewer"));
    setContent(m_pager);
    m_pager->setUrls({ url });
    setFocusProxy(m_pager);
}

} // namespace veyra
