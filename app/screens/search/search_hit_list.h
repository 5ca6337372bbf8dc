#pragma once

#include "models/message_model.h"
#include "utils/json.h"
#include "widgets/list/keyed_list_model.h"
#include "widgets/list/row_delegate.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

namespace veyra {

class MediaPictureLoader;
class PaintedListView;

// One row of the search results: a section header, a message hit or a user hit.
struct SearchHitRow
{
    enum class Kind
    {
        Header,
        Message,
        User,
    };

    QString key;
    Kind kind = Kind::Message;
    QString title {}; // the header's text, the message preview or the user's name
    QString subtitle {};
    QString time {};
    QString avatarUrl {}; // users only; empty shows the name's letter
    int hit = -1; // the index into its section's hits

    // With its texts cut to what the list shows: a message's preview to its two lines, every
    // other text to one. The results come from the server, and a row is laid out again at every
    // paint.
    SearchHitRow shown() const;

    bool operator==(const SearchHitRow &) const = default;
};

class SearchHitModel : public KeyedRowModel<SearchHitRow>
{
    Q_OBJECT

public:
    using KeyedRowModel::KeyedRowModel;

protected:
    QString textOf(const SearchHitRow &row) const override;
};

// Paints the results: headers as small captions, message hits with a bubble icon, a preview of at
// most two lines, the chat under it and the time at the right end, user hits with their avatar.
// The avatars come from the picture loader it is given, which outlives it.
class SearchHitDelegate : public RowDelegate
{
    Q_OBJECT

public:
    explicit SearchHitDelegate(MediaPictureLoader &pictures, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    // The lines the row's title is drawn on at the width, in the look in force at `place`.
    QStringList titleLines(const QModelIndex &index, int width, const QWidget *place) const;

protected:
    RowGeometry layOut(const QModelIndex &index, int width, const QWidget *place) const override;

private:
    MediaPictureLoader &m_pictures;
};

// The message of a message hit. One the client cannot read is an empty one rather than a dropped
// hit.
MessageModel messageOfHit(const Json &hit);

// A list that paints the model's hits, the avatars from the picture loader, which outlives it.
PaintedListView *searchHitView(
    SearchHitModel *model, MediaPictureLoader &pictures, const QString &objectName);

} // namespace veyra

Q_DECLARE_METATYPE(veyra::SearchHitRow)
