/*
 * Turns member records into rows of the mention bottom sheet, runs the sheet as a coroutine and
 * maps the chosen row back to a member or to everyone. It also holds the text rules that put a
 * mention in place of the input's last "@". In sheetRows the everyone row carries -1 and each
 * member row carries its index in the list, and choose relies on exactly that numbering.
 */
#include "screens/chat/composer/mention_picker.h"

#include "l10n.h"
#include "theme/readable_color.h"
#include "widgets/bottom_sheet.h"
#include "widgets/kit_icons.h"
#include "widgets/list/row_painting.h"

#include <QPainter>

namespace veyra {

namespace {

// Ends with a space, so the caret that mentionEveryone places after it sits past a separator.
const QString kEveryone = QStringLiteral("@所有人 ");
// Past this many rows the sheet opens tall and scrolls.
constexpr int kShortSheetRows = 6;

// Drawn at the size it is shown at, solid: the strokes of an outline, or of a larger picture
// scaled down, thin out into the disc at a sheet's icon size.
QIcon everyoneIcon()
{
    // save and restore return the caller's painter to its state once the disc and loudspeaker are
    // drawn.
    return paintedIcon([](QPainter &painter, const QRectF &box) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(MentionPicker::everyoneDisc());
        painter.drawEllipse(box);
        // A 22% inset on every side: a 40 px box gets an inset of 8.8 and a loudspeaker 22.4 px
        // wide.
        const double inset = box.width() * 0.22;
        paintKitIcon(painter, KitIcon::LoudspeakerFilled,
            box.adjusted(inset, inset, -inset, -inset), Qt::white);
        painter.restore();
    });
}

} // namespace

// Keys are tried in order. A blank or non-string value falls through to the next key.
QString MentionPicker::memberName(const Json &member)
{
    if (member.is_object()) {
        for (const char *key : { "alias", "nickname", "login_id" }) {
            const auto found = member.find(key);
            if (found == member.end() || !found->is_string())
                continue;
            const QString name = QString::fromStdString(found->get<std::string>()).trimmed();
            if (!name.isEmpty())
                return name;
        }
    }
    return QStringLiteral("用户");
}

// A user_id that is not a string, such as a number, gives none.
std::optional<QString> MentionPicker::memberId(const Json &member)
{
    if (!member.is_object())
        return std::nullopt;
    const auto found = member.find("user_id");
    if (found == member.end() || !found->is_string())
        return std::nullopt;
    QString id = QString::fromStdString(found->get<std::string>());
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

// Keeps whatever follows the "@". For "hi @ab", at is 3, so the result is "hi @所有人 ab" with the
// caret at 3 + 5 = 8. Without an "@", kEveryone goes in front and the caret sits at 5.
MentionEdit MentionPicker::mentionEveryone(const QString &text)
{
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return { kEveryone + text, int(kEveryone.size()) };
    return { text.left(at) + kEveryone + text.mid(at + 1), int(at + kEveryone.size()) };
}

// For "hi @" and "Ann", the result is "hi @Ann " with the caret at 3 + 5 = 8, right after the
// space.
std::optional<MentionEdit> MentionPicker::mentionMember(const QString &text, const QString &name)
{
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return std::nullopt;
    const QString inserted = QLatin1Char('@') + name + QLatin1Char(' ');
    return MentionEdit { text.left(at) + inserted + text.mid(at + 1), int(at + inserted.size()) };
}

QColor MentionPicker::everyoneDisc()
{
    return readableOn(QColor(0xC4, 0x95, 0x6A), Qt::white, 3.0);
}

// The per-row object names, such as "mentionMember2", follow the same index that choose reads
// back.
QList<SheetRow> MentionPicker::sheetRows(
    const QList<Json> &members, bool offerEveryone, const QWidget *place)
{
    QList<SheetRow> rows;
    if (offerEveryone) {
        rows.append(SheetRow { -1, L10n::tr(QStringLiteral("mention_all")),
            L10n::tr(QStringLiteral("mention_all_desc")), everyoneIcon(), nullptr, false,
            QStringLiteral("mentionEveryone") });
    }
    for (int i = 0; i < members.size(); ++i) {
        const QString name = memberName(members.at(i));
        rows.append(SheetRow { i, name, {}, RowPainting::letterAvatarIcon(name, place), nullptr,
            false, QStringLiteral("mentionMember%1").arg(i) });
    }
    return rows;
}

// members is taken by value so the list stays in the coroutine frame across the co_await below.
QCoro::Task<std::optional<MentionChoice>> MentionPicker::choose(
    QWidget *context, QList<Json> members, bool offerEveryone)
{
    SheetOptions options;
    options.title = L10n::tr(QStringLiteral("mention_title"));
    options.rows = sheetRows(members, offerEveryone, context);
    // The everyone row counts too, so six members plus everyone already make the sheet tall.
    options.tall = options.rows.size() > kShortSheetRows;
    const std::optional<QVariant> chosen = co_await BottomSheet::choose(context, options);
    if (!chosen)
        co_return std::nullopt;
    const int index = chosen->toInt();
    MentionChoice choice;
    // A negative value means the everyone row. An index past the member list gives none rather
    // than reading out of range.
    if (index < 0) {
        choice.everyone = true;
    } else if (index < members.size()) {
        choice.member = members.at(index);
    } else {
        co_return std::nullopt;
    }
    co_return choice;
}

} // namespace veyra
