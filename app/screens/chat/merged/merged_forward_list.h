#pragma once

#include "utils/json.h"
#include "utils/text_cut.h"
#include "widgets/list/keyed_list_model.h"
#include "widgets/list/row_delegate.h"

#include <QImage>
#include <QMetaType>
#include <QSize>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace veyra {

// One message inside a merged-forward card, with the defaults of absent keys; anything but a map
// reads as an empty one. A card holds whatever its sender put in it, so every text is cut to a
// bound as it is read, and what is shown never costs more than the bound.
struct MergedForwardItem
{
    // Texts shown on one line: the sender, the time, the addresses.
    static constexpr qsizetype kLineLimit = kOneLineLimit;
    // The content of a text message, which wraps; a longer one ends in an ellipsis.
    static constexpr qsizetype kContentLimit = 2000;

    QString senderName;
    QString contentType = QStringLiteral("text");
    QString content;
    QString mediaUrl;
    std::optional<QString> createdAt;
    qint64 duration = 0;

    static MergedForwardItem from(const Json &value);
    // A map of the same keys, as the page's route arguments carry it.
    static MergedForwardItem from(const QVariant &value);
    QVariantMap toVariant() const;

    bool operator==(const MergedForwardItem &) const = default;
};

// What a row shows of an item: the sender ("未知" when there is none) and its content as text, or
// none for a picture that has an address.
QString mergedForwardSender(const MergedForwardItem &item);
std::optional<QString> mergedForwardContentText(const MergedForwardItem &item);

// A row of the merged-forward list: the count line with its divider heads the list, then one row
// per message.
struct MergedForwardRow
{
    QString key;
    bool isCount = false;
    QString countText {};
    MergedForwardItem item {};
    QString time {};

    bool operator==(const MergedForwardRow &) const = default;
};

class MergedForwardModel : public KeyedRowModel<MergedForwardRow>
{
    Q_OBJECT

public:
    using KeyedRowModel::KeyedRowModel;

protected:
    QString textOf(const MergedForwardRow &row) const override;
};

// How a forwarded picture stands: nothing yet, decoded, or failed (a press on it tries again).
struct MergedForwardPicture
{
    enum class State
    {
        Loading,
        Shown,
        Failed,
    };
    State state = State::Loading;
    QImage image {};
};

// Paints MergedForwardRow records. A row is as tall as its text: a text message wraps inside its
// bubble. The parts are a video's "打开" and a picture.
class MergedForwardDelegate : public RowDelegate
{
    Q_OBJECT

public:
    static QString openVideoPart() { return QStringLiteral("openVideo"); }
    static QString picturePart() { return QStringLiteral("picture"); }

    // The picture of a media URL decoded for a box of device pixels; asked while painting.
    using PictureSource = std::function<MergedForwardPicture(const QString &url, QSize box)>;

    explicit MergedForwardDelegate(PictureSource pictures, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

protected:
    RowGeometry layOut(const QModelIndex &index, int width, const QWidget *place) const override;

private:
    PictureSource m_pictures;
};

} // namespace veyra

Q_DECLARE_METATYPE(veyra::MergedForwardRow)
