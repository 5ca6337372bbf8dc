#pragma once

#include "widgets/kit_look.h"

#include <QString>
#include <QWidget>

class QPainter;

namespace veyra {

// What a tag, a border or a button says by its colour.
enum class PillTone
{
    Neutral,
    Alert, // pending, refused, needs someone to act
    Calm, // done
    Highlight, // waiting for an answer
};

QColor pillToneColor(PillTone tone, const KitLook &look);

// A pill's ground, a faint tint of its tone's colour, and its text in that colour deepened or
// lightened to read on the tint.
KitLook::Tinted tonePillColors(PillTone tone, const KitLook &look);

// A small coloured tag: the text in the tone's colour on a faint tint of it. Painted alike by the
// widget below and by painted rows.
QSizeF tonePillSize(const QString &text, const KitLook &look);
void paintTonePill(
    QPainter &painter, const QRectF &box, const QString &text, PillTone tone, const KitLook &look);

class TonePill : public QWidget
{
    Q_OBJECT

public:
    explicit TonePill(QWidget *parent = nullptr);

    void setPill(const QString &text, PillTone tone);
    QString text() const { return m_text; }
    PillTone tone() const { return m_tone; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_text;
    PillTone m_tone = PillTone::Neutral;
};

} // namespace veyra
