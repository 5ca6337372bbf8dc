#pragma once

#include "screens/screen_context.h"

#include <QStringList>
#include <QWidget>

namespace veyra {

class PicturePager;

// The pictures of a post one at a time on black, from the given one: fitted whole, zoomed and
// panned, a large broken picture on black for one that fails.
class MomentImageViewer : public QWidget
{
    Q_OBJECT

public:
    MomentImageViewer(const ScreenContext &context, const QStringList &urls, int index,
        QWidget *parent = nullptr);

    PicturePager *pager() const { return m_pager; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ScreenContext m_context;
    PicturePager *m_pager;
};

} // namespace veyra
