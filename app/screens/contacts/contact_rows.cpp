/*
 * Turns the friend list into the rows of the grouped contact list, and holds the small rules the
 * contacts screen uses: display names, rail picks, tags, and the checks and texts of friend
 * requests. buildGroupedRows sorts and groups friends through the caller's initialOf and the local
 * helpers. It gives keyed rows whose equality covers every compared friend field, so an unchanged
 * friend compares equal across reloads.
 */
#include "screens/contacts/contact_rows.h"

#include "l10n.h"
#include "screens/contacts/contacts_metrics.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace veyra {

namespace {

// Field by field, so a row differs as soon as any of these fields of its friend changes;
// ContactRow::operator== relies on it.
bool sameFriend(const FriendModel &a, const FriendModel &b)
{
    return a.id == b.id && a.loginId == b.loginId && a.nickname == b.nickname
        && a.avatarUrl == b.avatarUrl && a.friendId == b.friendId && a.createdAt == b.createdAt
        && a.groupName == b.groupName && a.remark == b.remark && a.tags == b.tags
        && a.isStarred == b.isStarred;
}

// The lower-cased name is computed once per friend, not on every comparison. The pointer aims into
// the list given to buildGroupedRows and is valid only during that call.
struct Named
{
    QString lowered;
    const FriendModel *friendModel;
};

void sortByName(QList<Named> &friends)
{
    // Stable, so friends with equal lower-cased names keep their input order.
    std::stable_sort(friends.begin(), friends.end(), [](const Named &a, const Named &b) {
        return QStringView(a.lowered).compare(QStringView(b.lowered), Qt::CaseSensitive) < 0;
    });
}

Named named(const FriendModel &friendModel)
{
    return { friendDisplayName(friendModel).toLower(), &friendModel };
}

ContactRow headerRow(const QString &label)
{
    ContactRow row;
    // Header keys start "h:" and friend keys "f:", so a header and a friend never share a key.
    row.key = QStringLiteral("h:") + label;
    row.isHeader = true;
    row.label = label;
    return row;
}

ContactRow friendRow(const FriendModel &friendModel, const QString &initial)
{
    ContactRow row;
    // The key holds only friendId and id, so the row keeps its key when other fields change.
    row.key = QStringLiteral("f:") + friendModel.friendId + QLatin1Char(':') + friendModel.id;
    row.friendModel = friendModel;
    row.initial = initial;
    return row;
}

} // namespace

bool ContactRow::operator==(const ContactRow &other) const
{
    return key == other.key && isHeader == other.isHeader && label == other.label
        && initial == other.initial && railLetter == other.railLetter
        && sameFriend(friendModel, other.friendModel);
}

QString starredSectionLabel()
{
    return QStringLiteral("★ 星标朋友");
}

QString friendDisplayName(const FriendModel &friendModel)
{
    if (friendModel.remark)
        return *friendModel.remark;
    if (friendModel.nickname)
        return *friendModel.nickname;
    return friendModel.loginId;
}

bool displayNameLess(const QString &a, const QString &b)
{
    return QStringView(a.toLower()).compare(QStringView(b.toLower()), Qt::CaseSensitive) < 0;
}

QList<ContactRow> buildGroupedRows(
    const QList<FriendModel> &friends, const std::function<QString(const QString &)> &initialOf)
{
    QList<Named> starred;
    // "#" sorts after every letter: its key is given a code unit above "Z".
    QMap<QChar, QList<Named>> groups;
    QHash<const FriendModel *, QString> initials;
    for (const FriendModel &friendModel : friends) {
        if (friendModel.isStarred) {
            starred.append(named(friendModel));
            continue;
        }
        const QString initial = initialOf(friendDisplayName(friendModel));
        initials.insert(&friendModel, initial);
        // initialOf must return a non-empty string. QMap orders keys by code unit, so groups run A
        // to Z with the 0xFFFF key of "#" last; e.g. initials "C", "#", "A" give sections A, C, #.
        const QChar order = initial == QLatin1String("#") ? QChar(0xFFFF) : initial.at(0);
        groups[order].append(named(friendModel));
    }

    QList<ContactRow> rows;
    rows.reserve(friends.size() + groups.size() + 1);
    if (!starred.isEmpty()) {
        sortByName(starred);
        rows.append(headerRow(starredSectionLabel()));
        // Starred friends get no initial and no rail letter, so the rail never points into the
        // starred section.
        for (const Named &entry : std::as_const(starred))
            rows.append(friendRow(*entry.friendModel, QString()));
    }
    for (auto group = groups.begin(); group != groups.end(); ++group) {
        sortByName(group.value());
        // The header shows the initial of the first friend after sorting, found by that friend's
        // address.
        const QString letter = initials.value(group.value().constFirst().friendModel);
        rows.append(headerRow(letter));
        bool first = true;
        for (const Named &entry : std::as_const(group.value())) {
            ContactRow row = friendRow(*entry.friendModel, letter);
            // Only a group's first friend row carries the rail letter; railLetters and the tab's
            // letter-to-key map read it there.
            if (first)
                row.railLetter = letter;
            first = false;
            rows.append(row);
        }
    }
    return rows;
}

QStringList railLetters(const QList<ContactRow> &rows)
{
    QStringList letters;
    for (const ContactRow &row : rows) {
        if (!row.railLetter.isEmpty())
            letters.append(row.railLetter);
    }
    return letters;
}

int railPick(int count, double dy)
{
    const ContactsMetrics &m = ContactsMetrics::standard();
    // With the standard gap 8 and cell 16: dy 40 gives floor(32 / 16) = 2. dy 3 gives -1, clamped
    // to 0. count 0 is treated as 1, so the result is 0.
    const double index = std::floor((dy - m.railGapVertical) / m.railCellHeight);
    return int(std::clamp(index, 0.0, double(std::max(count, 1) - 1)));
}

QStringList splitTags(const QString &typed)
{
    // Built once, as a character class, so each separator splits alone; e.g. "a, b，，c" becomes
    // "a", "b", "c".
    static const QRegularExpression separators(QStringLiteral("[%1]").arg(kTagSeparators));
    QStringList tags;
    for (const QString &piece : typed.split(separators)) {
        const QString tag = piece.trimmed();
        if (!tag.isEmpty())
            tags.append(tag);
    }
    return tags;
}

QString joinTags(const QStringList &tags)
{
    // splitTags on the joined text gives the list back when no tag holds a separator or outer
    // spaces.
    return tags.join(kTagSeparators.back());
}

bool looksUpByPhone(const QString &query)
{
    return !query.isEmpty() && std::all_of(query.cbegin(), query.cend(), [](QChar c) {
        return c >= u'0' && c <= u'9';
    });
}

QString lookupMissNotice(const QString &serverReason)
{
    return serverReason.isEmpty() ? QStringLiteral("未找到该用户，请检查手机号或登录 ID")
                                  : serverReason;
}

std::optional<QString> friendRequestRefusal(
    const QString &userId, const std::optional<UserModel> &me, const QList<FriendModel> &friends)
{
    // The self check runs only when someone is signed in.
    if (me && me->id == userId)
        return L10n::tr(QStringLiteral("cannot_add_self"));
    const bool known = std::any_of(friends.cbegin(), friends.cend(),
        [&userId](const FriendModel &friendModel) { return friendModel.id == userId; });
    if (known)
        return QStringLiteral("你们已经是好友了，无需重复添加");
    return std::nullopt;
}

std::optional<QString> friendRequestMessage(const QString &typed)
{
    const QString message = typed.trimmed();
    if (message.isEmpty())
        return std::nullopt;
    return message;
}

QString friendRequestGreeting(const std::optional<UserModel> &me)
{
    // The nickname first, then the login id; the default name only when no user is signed in.
    QString name = QStringLiteral("我");
    if (me && me->nickname)
        name = *me->nickname;
    else if (me)
        name = me->loginId;
    return QStringLiteral("我是") + name;
}

} // namespace veyra
