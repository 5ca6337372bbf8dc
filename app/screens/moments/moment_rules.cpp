/*
 * Pure helpers behind the moments screens: they turn server times, visibility values and upload
 * answers into labels and values, lay out a post's picture grid, flip a like before the server
 * confirms it, and build the body of a new post. None of them holds state, so the screens call
 * them freely each time they redraw.
 */
#include "screens/moments/moment_rules.h"

#include "l10n.h"
#include "utils/err.h"
#include "utils/iso_time.h"

#include <algorithm>
#include <cmath>

namespace veyra {

namespace {

constexpr double kSinglePicture = 200;
constexpr double kGridSpacing = 4;
constexpr double kGridRow = 120;

// The hour is not padded and the minute is padded to two digits, so 7 March at 9:05 reads "3/7
// 9:05".
QString monthDayTime(const QDateTime &time)
{
    return QStringLiteral("%1/%2 %3:%4")
        .arg(time.date().month())
        .arg(time.date().day())
        .arg(time.time().hour())
        .arg(time.time().minute(), 2, 10, QLatin1Char('0'));
}

} // namespace

QString momentTimeLabel(const std::optional<QString> &createdAt, const QDateTime &now)
{
    if (!createdAt || createdAt->isEmpty())
        return {};
    // Any non-empty text reaches the parser; the empty case has already returned an empty label.
    const std::optional<QDateTime> time = parseIsoLocal(createdAt);
    if (!time) {
        reportError(QStringLiteral("_MomentCard._formatTime"),
            QStringLiteral("unreadable time: ") + *createdAt);
        return *createdAt;
    }
    // A time later than now gives a negative count, which is under one minute and so takes the
    // first label.
    const qint64 seconds = time->secsTo(now);
    // Each unit is a truncated division of the same second count, so 3 h 59 min gives hours 3. The
    // checks run from the smallest unit up: 90 s reads as 1 minute, and 7 full days or more falls
    // through to the date.
    const qint64 minutes = seconds / 60;
    const qint64 hours = seconds / 3600;
    const qint64 days = seconds / 86400;
    if (minutes < 1)
        return QStringLiteral("刚刚");
    if (hours < 1)
        return QString::number(minutes) + QStringLiteral("分钟前");
    if (days < 1)
        return QString::number(hours) + QStringLiteral("小时前");
    if (days < 7)
        return QString::number(days) + QStringLiteral("天前");
    return monthDayTime(*time);
}

QString commentTimeLabel(const std::optional<QString> &createdAt)
{
    if (!createdAt || createdAt->isEmpty())
        return {};
    const std::optional<QDateTime> time = parseIsoLocal(createdAt);
    if (!time) {
        reportError(
            QStringLiteral("_CommentTile._fmt"), QStringLiteral("unreadable time: ") + *createdAt);
        // Unlike the post time, an unreadable comment time shows nothing instead of the raw text.
        return {};
    }
    return monthDayTime(*time);
}

QString momentVisibilityLabel(const QString &visibility)
{
    if (visibility == QLatin1String("private"))
        return L10n::tr(QStringLiteral("vis_private"));
    if (visibility == QLatin1String("partial"))
        return L10n::tr(QStringLiteral("vis_partial"));
    if (visibility == QLatin1String("exclude"))
        return L10n::tr(QStringLiteral("vis_exclude"));
    return L10n::tr(QStringLiteral("vis_public"));
}

QString momentAuthorName(const ContactModel &author)
{
    return author.nickname.value_or(author.loginId);
}

MomentModel withLikeToggled(MomentModel post)
{
    // The count moves before the flag flips, so its direction comes from the old state: liked with
    // 5 gives 4 and not liked.
    post.likeCount += post.liked ? -1 : 1;
    post.liked = !post.liked;
    return post;
}

MomentImageGrid momentImageGrid(int count, double availableWidth)
{
    MomentImageGrid grid;
    if (count <= 0)
        return grid;
    if (count == 1) {
        grid.width = kSinglePicture;
        grid.height = kSinglePicture;
        grid.cells.append(QRectF(0, 0, kSinglePicture, kSinglePicture));
        return grid;
    }
    // Two and four pictures sit two to a row and every other count three to a row. The box is one,
    // two or three rows of 120 high whatever the width, so 10 or more still get a 360-high box.
    grid.columns = count == 2 || count == 4 ? 2 : 3;
    grid.height = count <= 3 ? kGridRow : count <= 6 ? 2 * kGridRow : 3 * kGridRow;
    grid.width = std::max(0.0, availableWidth);
    // Cells are square and shared out across the width: at 300 wide with 3 columns, side = (300 −
    // 2·4) / 3 ≈ 97.3.
    const double side
        = std::max(0.0, (grid.width - (grid.columns - 1) * kGridSpacing) / grid.columns);
    for (int i = 0; i < count; ++i) {
        const int row = i / grid.columns;
        const int column = i % grid.columns;
        const QRectF cell(column * (side + kGridSpacing), row * (side + kGridSpacing), side, side);
        // The cell height comes from the width and not from the 120 row, so cells can run past the
        // box. At 300 wide with 4 pictures the side is 148, and the second row starts at y 152 and
        // is cut from 148 to 88 high. A cell wholly past the box comes out empty.
        const QRectF shown = cell.intersected(QRectF(0, 0, grid.width, grid.height));
        grid.cells.append(shown);
    }
    return grid;
}

QString uploadPercentLabel(double fraction)
{
    // Out-of-range fractions are pinned before rounding: 0.456 gives "46%" and 1.2 gives "100%".
    const double percent = std::clamp(fraction * 100, 0.0, 100.0);
    return QString::number(std::lround(percent)) + QLatin1Char('%');
}

std::optional<QString> uploadedMediaUrl(const Json &data)
{
    if (!data.is_object())
        return std::nullopt;
    const auto url = data.find("media_url");
    // A present but empty text counts as missing, the same as a non-string value.
    if (url == data.end() || !url->is_string() || url->get<std::string>().empty())
        return std::nullopt;
    return QString::fromStdString(url->get<std::string>());
}

bool visibilityNamesFriends(const QString &visibility)
{
    return visibility == QLatin1String("partial") || visibility == QLatin1String("exclude");
}

MomentDraft momentDraft(const QString &text, const QStringList &imageUrls,
    const std::optional<QString> &videoUrl, const QString &visibility,
    const QStringList &chosenFriends)
{
    MomentDraft draft;
    // Text that is only white space leaves content unset rather than sending an empty string.
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty())
        draft.content = trimmed;
    if (!imageUrls.isEmpty())
        draft.images = imageUrls;
    draft.videoUrl = videoUrl;
    draft.visibility = visibility;
    // Chosen friends are dropped for "public" and "private" even when some are passed in.
    if (visibilityNamesFriends(visibility))
        draft.visibleUserIds = chosenFriends;
    return draft;
}

} // namespace veyra
