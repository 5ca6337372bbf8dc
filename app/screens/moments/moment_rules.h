#pragma once

#include "models/contact_model.h"
#include "models/moment_model.h"

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

namespace veyra {

// The time under a post's author: "刚刚", minutes, hours or days ago, else the date. A time that
// cannot be read is reported and shown as received.
QString momentTimeLabel(const std::optional<QString> &createdAt, const QDateTime &now);

// A comment's time as month/day hour:minute; empty for none and (reported) for an unreadable one.
QString commentTimeLabel(const std::optional<QString> &createdAt);

// The label of a visibility value; anything unknown reads as public.
QString momentVisibilityLabel(const QString &visibility);

// The nickname, else the login id.
QString momentAuthorName(const ContactModel &author);

// The post as it looks right after a tap on its like: flag inverted, count one up or down.
MomentModel withLikeToggled(MomentModel post);

// Where the pictures of a post lie: one alone in a fixed square, else a grid of square cells in a
// box of fixed height. Cells beyond the box are cut off by it, as the box does not scroll.
struct MomentImageGrid
{
    int columns = 0; // 0 for a single picture
    double height = 0; // the box
    double width = 0;
    QList<QRectF> cells; // from the box's top left, clipped to the box
};
MomentImageGrid momentImageGrid(int count, double availableWidth);

// The publish button's percentage for an upload's progress fraction, kept within 0 and 100.
QString uploadPercentLabel(double fraction);

// The body of a new post, keys left out as the server expects them. Friend ids go only with
// "partial" and "exclude".
struct MomentDraft
{
    std::optional<QString> content;
    std::optional<QStringList> images;
    std::optional<QString> videoUrl;
    QString visibility;
    std::optional<QStringList> visibleUserIds;
};
MomentDraft momentDraft(const QString &text, const QStringList &imageUrls,
    const std::optional<QString> &videoUrl, const QString &visibility,
    const QStringList &chosenFriends);

// The "media_url" of an upload's answer data; none when it is missing, empty or not a text, so
// such an upload counts as failed rather than leaving a hole in the post.
std::optional<QString> uploadedMediaUrl(const Json &data);

// Whether a visibility value names friends ("partial" and "exclude").
bool visibilityNamesFriends(const QString &visibility);

} // namespace veyra
