#pragma once

#include <QWidget>

namespace veyra {

// The square that flashes the letter just picked on the rail, over the middle of the list.
// Presses pass through it to the list.
class LetterBubble : public QWidget
{
    Q_OBJECT

public:
    explicit LetterBubble(QWidget *parent = nullptr);

    void setLetter(const QString &letter);
    QString letter() const { return m_letter; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_letter;
};

} // namespace veyra
