#include "widgets/character_limit.h"

#include "l10n.h"
#include "utils/text_cut.h"
#include "widgets/notice_host.h"

#include <QKeyEvent>

namespace veyra {

RoomCut cutToRoom(QStringView added, qsizetype room, const EntryList *list)
{
    if (added.size() <= room)
        return { added.size(), 0 };
    qsizetype kept = 0;
    if (room > 0) {
        // The emoji bound is no bound here: an emoji takes at least one unit.
        const TextCut cut = cutWithin(added, room, room);
        // A cut keeps a first character longer than the room; nothing fits then.
        kept = cut.kept.size() <= room ? cut.kept.size() : 0;
    }
    // Inside an entry unless it ends right there: back to the end of the last whole one.
    if (list && kept > 0 && !list->separators.contains(added[kept])) {
        qsizetype end = kept;
        while (end > 0 && !list->separators.contains(added[end - 1]))
            --end;
        kept = end;
    }
    return { kept, added.size() - kept };
}

QString typedText(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool command = modifiers.testFlag(Qt::MetaModifier)
        || (modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::AltModifier));
    const QString text = event->text();
    return !command && !text.isEmpty() && text.front().isPrint() ? text : QString();
}

QString leftOutText(qsizetype bound, qsizetype leftOut)
{
    return L10n::tr(QStringLiteral("text_left_out")).arg(bound).arg(leftOut);
}

void tellLeftOut(QWidget *field, qsizetype bound, QStringView leftOut)
{
    NoticeHost *notices = NoticeHost::of(field);
    if (!notices)
        return;
    NoticeOptions options;
    options.keepClear = field;
    notices->showNotice(leftOutText(bound, characterCount(leftOut)), options);
}

QString counterText(QStringView text, qsizetype bound)
{
    return QStringLiteral("%1/%2").arg(characterCount(text)).arg(bound);
}

QString overBoundText(qsizetype length, qsizetype bound)
{
    return L10n::tr(QStringLiteral("text_over_bound")).arg(length).arg(bound);
}

QString overBoundRefusal(const QString &text, qsizetype units, int characters)
{
    if (text.size() > units)
        return overBoundText(characterCount(text), units);
    if (characters <= 0)
        return {};
    const int count = characterCount(text);
    return count > characters ? overBoundText(count, characters) : QString();
}

} // namespace veyra
