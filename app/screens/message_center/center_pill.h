#pragma once

#include <QString>
#include <QWidget>

class QPainter;

namespace veyra {

struct KitLook;

// What a tag, a border or a button of the message center says by its colour.
enum class CenterTone
{
    Neutral,
    Alert, // pending, refused, needs the operator
    Calm, // done
    Highlight, // a consultation waiting for an answer
};

QColor centerToneColor(CenterTone tone, const KitLook &look);

// A small coloured tag: the text in the tone's colour on a faint tint of it. Painted alike by the
// widget below and by the painted cards.
QSizeF centerPillSize(const QString &text, const KitLook &look);
void paintCenterPill(QPainter &painter, const QRectF &box, const QString &text, CenterTone tone,
    const KitLook &look);

class CenterPill : public QWidget
{
    Q_OBJECT

public:
    explicit CenterPill(QWidget *parent = nullptr);

    void setPill(const QString &text, CenterTone tone);
    QString text() const { return m_text; }
    CenterTone tone() const { return m_tone; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_text;
    CenterTone m_tone = CenterTone::Neutral;
};

} // namespace veyra
