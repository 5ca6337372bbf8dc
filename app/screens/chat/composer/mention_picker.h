#pragma once

#include "utils/json.h"
#include "widgets/bottom_sheet.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace veyra {

// The input after a mention was put in, with the caret after what was inserted.
struct MentionEdit
{
    QString text;
    int caret = 0;

    bool operator==(const MentionEdit &) const = default;
};

// What was chosen in the mention sheet: everyone, or one member record.
struct MentionChoice
{
    bool everyone = false;
    Json member = Json::object();
};

// The sheet of group members to mention, and the rules that put a mention into the input.
class MentionPicker
{
public:
    MentionPicker() = delete;

    // The first of "alias", "nickname" and "login_id" holding more than white space, trimmed;
    // "用户" without one. A record that is no object has none.
    static QString memberName(const Json &member);
    // The member's "user_id" when it is a non-empty text.
    static std::optional<QString> memberId(const Json &member);
    // "@所有人 " in place of the text's last "@", or in front when there is none.
    static MentionEdit mentionEveryone(const QString &text);
    // "@", the name and a space in place of the text's last "@"; none when the text has no "@".
    static std::optional<MentionEdit> mentionMember(const QString &text, const QString &name);

    // Opens the sheet over the window of `context`: the everyone row when offered, then one row
    // per member in the given order. None when it was closed without a choice.
    static QCoro::Task<std::optional<MentionChoice>> choose(
        QWidget *context, QList<Json> members, bool offerEveryone);

    // The sheet's rows: everyone when offered, on an amber disc deep enough for its white
    // loudspeaker; then each member with the letter avatar of the theme in force at `place`.
    static QList<SheetRow> sheetRows(
        const QList<Json> &members, bool offerEveryone, const QWidget *place);
    static QColor everyoneDisc();
};

} // namespace veyra
