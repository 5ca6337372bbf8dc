#pragma once

#include <QWidget>

namespace veyra {

// The strip under a private chat's title while the other user is not yet a friend. A press opens
// the user's profile when the chat knows the user's id; without one the strip does not react.
class ChatFriendBanner : public QWidget
{
    Q_OBJECT

public:
    explicit ChatFriendBanner(QWidget *parent = nullptr);

    void setReacts(bool reacts);
    void setColors(const QColor &ground, const QColor &muted);
    QSize sizeHint() const override;

Q_SIGNALS:
    void pressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_reacts = false;
    QColor m_ground;
    QColor m_muted;
};

} // namespace veyra
