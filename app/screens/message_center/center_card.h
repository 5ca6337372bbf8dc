#pragma once

#include "widgets/list/keyed_list_model.h"
#include "widgets/list/row_delegate.h"
#include "widgets/tone_pill.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace veyra {

struct KitLook;

// A button of a card; a press on an enabled one reports its id. A disabled one is drawn faint and
// is no part of the row; a tag stands in the buttons' row as a pill and is no button at all.
struct CenterCardButton
{
    QString id;
    QString text;
    bool enabled = true;
    PillTone tone = PillTone::Neutral;
    bool tag = false;
    bool operator==(const CenterCardButton &) const = default;
};

// One item of the message center as its card shows it. The key is the message id.
struct CenterCard
{
    enum class Kind
    {
        Grant,
        Consult,
        Receipt,
    };

    QString key;
    Kind kind = Kind::Receipt;
    QString summary;
    QString time;
    QString detail; // a line above the time; empty: none
    QString tag; // at the top right; empty: none
    PillTone tagTone = PillTone::Neutral;
    PillTone border = PillTone::Neutral;
    QList<CenterCardButton> buttons;
    // A receipt opens its chat from an icon button at the right instead.
    QString iconButtonId;

    bool operator==(const CenterCard &) const = default;
};

class CenterCardModel : public KeyedRowModel<CenterCard>
{
    Q_OBJECT

public:
    using KeyedRowModel::KeyedRowModel;

protected:
    QString textOf(const CenterCard &card) const override;
};

// Paints the cards: the mark, the summary in at most two lines, the tag, the time and the buttons,
// which wrap onto further lines when the width runs out. A card's summary is broken into its lines
// and its detail fitted to its width once and kept by the card's key while the text, the width and
// the font stay the same: a summary is hundreds of characters, and every frame of a scroll or a
// tab's switch paints the cards again.
class CenterCardDelegate : public RowDelegate
{
    Q_OBJECT

public:
    explicit CenterCardDelegate(QObject *parent = nullptr);
    ~CenterCardDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

protected:
    RowGeometry layOut(const QModelIndex &index, int width, const QWidget *place) const override;
    void rowLeaving(const QModelIndex &index) override;

private:
    struct Slots;
    struct Fitted;

    Slots slotsOf(const CenterCard &card, int width, const KitLook &look) const;
    // The card's summary lines and its detail as they fit, from what is kept when it still holds.
    const Fitted &fitted(const CenterCard &card, const QFont &summaryFont, double summaryWidth,
        const QFont &detailFont, double detailWidth) const;

    mutable QHash<QString, Fitted> m_fitted;
};

} // namespace veyra

Q_DECLARE_METATYPE(veyra::CenterCard)
