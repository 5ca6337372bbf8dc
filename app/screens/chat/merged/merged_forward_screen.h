#pragma once

#include "screens/chat/merged/merged_forward_list.h"
#include "screens/screen_context.h"
#include "utils/card_items.h"
#include "widgets/media_picture_loader.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>

namespace veyra {

class PaintedListView;

// The messages inside a merged-forward card, read-only: the title, their number, and the rows of
// each message with its sender, its content and its time; a text message reads whole, however
// long. A nested merged card cannot be opened. The rows are painted from a model and come a page
// of messages at a time as the list is scrolled, a text laid out only a piece at a time as it
// comes into sight, and at most kMaxItems messages are taken from a card, so opening any card
// costs a bounded time whatever its sender put in it.
class MergedForwardScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr qsizetype kMaxItems = qsizetype(json::kCardItemsKept);
    static constexpr int kPageItems = 50;

    // Opened by name: the arguments title (a text or none), items (a list of maps, as
    // MergedForwardItem::toVariant makes them) and count (how many the card holds, when only
    // the first of them came).
    MergedForwardScreen(const ScreenContext &context, const QVariantMap &arguments);
    MergedForwardScreen(const ScreenContext &context, std::optional<QString> title,
        QList<MergedForwardItem> items, qsizetype count);

    // A video row's "打开": only an address on the configured host, downloaded into the private
    // media cache first, so that the local file, never an address carrying the media token,
    // leaves the program.
    QCoro::Task<> openVideo(QString mediaUrl);

    const MergedForwardModel *model() const { return m_model; }

private:
    void showMoreRows();
    void onPartClicked(const QModelIndex &index, const RowPart &part);
    MergedForwardPicture pictureOf(const QString &url, QSize box);

    struct PictureSlot
    {
        MergedForwardPicture view;
        std::unique_ptr<MediaPictureLoader::Ticket> ticket;
    };

    ScreenContext m_context;
    QList<MergedForwardItem> m_items;
    qsizetype m_itemsShown = 0; // the first of them have their rows in the model
    MergedForwardModel *m_model = nullptr;
    MergedForwardDelegate *m_delegate = nullptr;
    PaintedListView *m_list = nullptr;
    std::map<QString, PictureSlot> m_pictures;
};

} // namespace veyra
