#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace veyra {

// The chat's bar while messages are being chosen: a close icon, "已选择" with the number chosen,
// and the two ways to forward them, enabled while at least one is chosen.
class ChatSelectionBar : public QWidget
{
    Q_OBJECT

public:
    explicit ChatSelectionBar(QWidget *parent = nullptr);

    void setCount(int count);

Q_SIGNALS:
    void closeRequested();
    void forwardRequested();
    void mergeForwardRequested();

private:
    void retranslate();
    void applyLook();

    int m_count = 0;
    QToolButton *m_close;
    QLabel *m_title;
    QPushButton *m_forward;
    QPushButton *m_mergeForward;
};

} // namespace veyra
