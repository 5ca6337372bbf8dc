#pragma once

#include <QStringList>
#include <QWidget>

namespace veyra {

// The column of index letters along the right edge of the friend list. It takes every press
// inside it: a press and every move of a held press pick the letter under the pointer.
class LetterRail : public QWidget
{
    Q_OBJECT

public:
    explicit LetterRail(QWidget *parent = nullptr);

    void setLetters(const QStringList &letters);
    QStringList letters() const { return m_letters; }
    // The letter drawn in the accent colour; empty for none.
    void setHighlighted(const QString &letter);
    QString highlighted() const { return m_highlighted; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void picked(const QString &letter);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void pickAt(double dy);

    QStringList m_letters;
    QString m_highlighted;
};

} // namespace veyra
