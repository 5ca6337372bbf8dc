#pragma once

#include <QWidget>

class QLabel;

namespace veyra {

class CountBadge;

// The card that leads to the incoming friend requests: a round icon, "新的朋友", and at its end
// the number of pending requests (uncapped) before a chevron.
class NewRequestsEntry : public QWidget
{
    Q_OBJECT

public:
    explicit NewRequestsEntry(QWidget *parent = nullptr);

    void setCount(int count);
    CountBadge *badge() const { return m_badge; }

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyLook();
    void retranslate();

    QLabel *m_icon;
    QLabel *m_title;
    CountBadge *m_badge;
    QLabel *m_chevron;
};

} // namespace veyra
