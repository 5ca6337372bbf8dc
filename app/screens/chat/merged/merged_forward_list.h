#pragma once

#include "utils/json.h"
#include "utils/text_cut.h"
#include "utils/text_pieces.h"
#include "widgets/list/keyed_list_model.h"
#include "widgets/list/row_delegate.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QMetaType>
#include <QSize>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace veyra {

class LaidPiece;

// One message inside a merged-forward card, with the defaults of absent keys; anything but a map
// reads as an empty one. A card holds whatever its sender put in it: the texts shown on one line
// are cut to a bound as they are read; the content is kept whole, since the view is where it is
// read, and is laid out a piece at a time (TextPiece).
struct MergedForwardItem
{
    // Texts shown on one line: the sender, the time, the addresses.
    static constexpr qsizetype kLineLimit = kOneLineLimit;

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
// none for a picture that has an address. A message whose content is its text (a text message,
// an unknown kind) shows it whole; the others show a label, a length or a file name in two lines.
QString mergedForwardSender(const MergedForwardItem &item);
std::optional<QString> mergedForwardContentText(const MergedForwardItem &item);
bool showsWholeText(const MergedForwardItem &item);

// A row of the merged-forward list: the count line with its divider heads the list, then the rows
// of each message: one, or for a text shown whole, one per piece of it, the first with the
// sender, the last with the time, their bubble running on from one to the next.
struct MergedForwardRow
{
    QString key;
    bool isCount = false;
    QString countText {};
    MergedForwardItem item {};
    QString time {};
    TextPiece piece {}; // of the item's content, for a text shown whole
    int pieceIndex = 0;
    int pieceCount = 1;

    bool isFirstPiece() const { return pieceIndex == 0; }
    bool isLastPiece() const { return pieceIndex == pieceCount - 1; }
    bool operator==(const MergedForwardRow &) const = default;
};

// The rows of one message, keyed `key` and, for the pieces after the first, `key` and the piece.
QList<MergedForwardRow> mergedForwardRows(
    const QString &key, const MergedForwardItem &item, const QString &time);

class MergedForwardModel : public KeyedRowModel<MergedForwardRow>
{
    Q_OBJECT

public:
    using KeyedRowModel::KeyedRowModel;

    // The row's height was told before its text was laid out: the views measure it again.
    void remeasure(const QString &key);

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
// bubble, anywhere in a word too long for a line. The parts are a video's "打开" and a picture.
// A piece of a text is laid out when its row is measured or painted, within the frame's share of
// laying out (LayoutShare); a row it had no time for stands at a told height until the frames
// that follow have laid it out and the row is measured again (textLaidOut).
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

Q_SIGNALS:
    // The text of the row with this key is laid out now; its height was told before.
    void textLaidOut(const QString &key);

protected:
    RowGeometry layOut(const QModelIndex &index, int width, const QWidget *place) const override;
    std::optional<int> estimatedHeight(
        const QModelIndex &index, int width, const QWidget *place) const override;

private:
    // A row's piece of text that had no time to be laid out.
    struct Told
    {
        QString pieceKey;
        QString text;
        QFont font;
        double width = 0;
        double lineHeight = 0;
    };

    // The piece's key among the pieces kept (LaidPiece).
    QString pieceKey(const MergedForwardRow &row, double width, const QFont &font) const;
    // The row's piece of text laid out for a row of that width: kept, else laid out now when the
    // turn has time for it, else none and the row told.
    std::shared_ptr<const LaidPiece> laidPiece(
        const MergedForwardRow &row, double width, const QFont &font, double lineHeight) const;
    // In the next turn of the event loop: the told pieces laid out, as many as its share has time
    // for, their rows measured again, and the rows painted again.
    void followUpSoon() const;
    void followUp();

    PictureSource m_pictures;
    quint64 m_serial; // names this view's rows among the pieces kept
    mutable QHash<QString, Told> m_told; // by row key: rows whose height was told, not measured
    mutable bool m_followUpAsked = false;
};

} // namespace veyra

Q_DECLARE_METATYPE(veyra::MergedForwardRow)
