#pragma once

#include "chat_appearance/chat_appearance.h"
#include "screens/chat/bubbles/bubble_rules.h"
#include "screens/chat/bubbles/media_bubble_loader.h"
#include "screens/chat/voice/voice_play_state.h"
#include "widgets/list/row_delegate.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>
#include <QTextLayout>

namespace veyra {

class Clock;
class KitLook;
class LocalMediaCache;
struct OutgoingMedia;

// What the rows of a chat need besides their own message.
struct ChatRowContext
{
    AvatarSources avatars;
    bool isGroup = false;
    bool selecting = false;
    QSet<QString> selectedIds;
    // Progress reports the user unfolded.
    QSet<QString> expandedIds;
    VoicePlayState voice;

    bool operator==(const ChatRowContext &) const = default;
};

// Where the bubbles' pictures come from: the picture loader and media services the rows share,
// and the local files of what this device uploaded. All of them outlive the delegate.
struct BubbleMedia
{
    MediaPictureLoader &pictures;
    const MediaImageServices &services;
    const LocalMediaCache &sentFiles;
};

// Draws the rows of a chat's history as message bubbles, with no widget per row: the time
// divider, the system line, the avatar or selection marker, the sender and bot labels, the
// recall chip, the reply quote, the body of each content type with its caption, the read tick,
// the source label, the folding progress reports and the pictures still on their way out.
//
// Laying out and painting walk one and the same code, so a press always lands on what was drawn
// there. Row geometry is kept per row and width by the base; text layouts are kept for the rows
// painted lately, so a long history keeps few of them.
class MessageBubbleDelegate : public RowDelegate
{
    Q_OBJECT

public:
    // The ids of the parts a press can reach besides links and avatars.
    static inline const QString kMedia = QStringLiteral("media");
    static inline const QString kFile = QStringLiteral("file");
    static inline const QString kCard = QStringLiteral("card");
    static inline const QString kRetry = QStringLiteral("retry");
    static inline const QString kProgress = QStringLiteral("progress");
    static inline const QString kMention = QStringLiteral("mention");
    // The failure view of a picture or video, which loads it again.
    static inline const QString kMediaRetry = QStringLiteral("mediaRetry");

    MessageBubbleDelegate(const Clock &clock, BubbleMedia media, QObject *parent = nullptr);

    void setContext(ChatRowContext context);
    const ChatRowContext &context() const { return m_context; }
    void setColors(const ChatSurfaceColors &colors);
    // The pictures of the picture and video bubbles; their changes are the rows' to redraw.
    MediaBubbleLoader &media() const { return *m_media; }
    // How many laid-out texts are kept.
    int keptLayouts() const { return int(m_layouts.count()); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

protected:
    RowGeometry layOut(const QModelIndex &index, int width, const QWidget *place) const override;
    // Rows of long texts, out of sight, are not laid out.
    std::optional<int> estimatedHeight(
        const QModelIndex &index, int width, const QWidget *place) const override;
    void rowLeaving(const QModelIndex &index) override;

private:
    class Pass;
    friend class Pass;

    // A laid-out text of a row's part, kept for the rows painted lately while they are in the
    // model.
    QTextLayout *textLayout(const QString &rowKey, const QString &part, const QString &text,
        const QFont &font, const QList<QTextLayout::FormatRange> &formats, qreal maxWidth,
        qreal lineHeight, Qt::Alignment align) const;
    QImage localPicture(const QString &path, QSize box) const;

    const Clock &m_clock;
    MediaPictureLoader &m_pictures;
    const LocalMediaCache &m_sentFiles;
    ChatRowContext m_context;
    ChatSurfaceColors m_colors = ChatSurfaceColors::lightSet();
    mutable QCache<QString, QTextLayout> m_layouts;
    // The keys of each row's layouts, by the row's key, so that they go with the row.
    mutable QHash<QString, QList<QString>> m_rowLayouts;
    mutable QCache<QString, QImage> m_localPictures;
    MediaBubbleLoader *m_media;
};

} // namespace veyra
