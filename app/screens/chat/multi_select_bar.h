#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace veyra {

// The bar that takes the composer's place while messages are being chosen: a close button, how
// many are chosen, and the two ways of forwarding them. The forward buttons work only while
// something is chosen.
class MultiSelectBar : public QWidget
{
    Q_OBJECT

public:
    explicit MultiSelectBar(QWidget *parent = nullptr);

    void setCount(int count);
    int count() const { return m_count; }

Q_SIGNALS:
    void closeRequested();
    void forwardRequested();
    void mergeForwardRequested();

private:
    void applyLook();
    void retranslate();

    int m_count = 0;
    QToolButton *m_close;
    QLabel *m_title;
    QPushButton *m_forward;
    QPushButton *m_merge;
};

} // namespace veyra
