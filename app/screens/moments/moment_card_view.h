#pragma once

#include "screens/moments/moment_card.h"

#include <QWidget>

namespace veyra {

class WholeTextLabel;

// One post card as a widget, painted and hit-tested exactly like a row of the feed, for the top
// of the detail page, where the post is read: its text is shown whole, however long, by a label
// in the card's text slot. The pictures come from the loader it is given, which outlives it.
class MomentCardView : public QWidget
{
    Q_OBJECT

public:
    explicit MomentCardView(MediaPictureLoader &pictures, QWidget *parent = nullptr);

    void setRow(const MomentRow &row);
    const MomentRow &row() const { return m_row; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    // The part's id ("like", "more", "image:2", …), or "avatar"; empty for the card itself.
    void partClicked(const QString &part, const QRect &where);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The room the text takes in a card of that width.
    MomentCardDelegate::TextSlot textSlot(int width) const;
    void placeText();

    MediaPictureLoader &m_pictures;
    MomentRow m_row;
    WholeTextLabel *m_text;
};

} // namespace veyra
