#include "widgets/character_limit.h"

#include "l10n.h"
#include "utils/text_cut.h"
#include "widgets/notice_host.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>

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

namespace {

// What tellLeftOut counts at once; a longer text left out (a paste of megabytes) is counted a share
// a turn, so the paste holds the window no longer than what it kept costs.
constexpr qsizetype kLeftOutShare = 128 * 1024;

void showLeftOut(NoticeHost *notices, QWidget *field, qsizetype bound, qsizetype characters)
{
    NoticeOptions options;
    options.keepClear = field;
    notices->showNotice(leftOutText(bound, characters), options);
}

// Counts a long text left out a share a turn, then tells of it. Lives with the window's notices;
// a field gone meanwhile is kept clear of no more.
class LeftOutCount : public QObject
{
public:
    LeftOutCount(NoticeHost *notices, QWidget *field, qsizetype bound, QString leftOut)
        : QObject(notices)
        , m_notices(notices)
        , m_field(field)
        , m_bound(bound)
        , m_text(std::move(leftOut))
    {
        QTimer::singleShot(0, this, [this] { countShare(); });
    }

private:
    void countShare()
    {
        // A share starts where a character does, so the characters in it are those of the text;
        // where it ends, a boundary is only sure a little before the end of what was read, as the
        // next code point may join the character before it.
        const qsizetype end = std::min(m_text.size(), m_at + kLeftOutShare + kCharacterLimit);
        const qsizetype sure = end == m_text.size() ? end : end - kCharacterLimit;
        QTextBoundaryFinder finder(
            QTextBoundaryFinder::Grapheme, QStringView(m_text).sliced(m_at, end - m_at));
        qsizetype reached = m_at;
        for (qsizetype next = finder.toNextBoundary(); next > 0 && m_at + next <= sure;
             next = finder.toNextBoundary()) {
            reached = m_at + next;
            ++m_characters;
        }
        // One character longer than a share is none anybody writes; it counts whole.
        if (reached == m_at) {
            m_characters += characterCount(QStringView(m_text).sliced(m_at));
            reached = m_text.size();
        }
        m_at = reached;
        if (m_at < m_text.size()) {
            QTimer::singleShot(0, this, [this] { countShare(); });
            return;
        }
        showLeftOut(m_notices, m_field, m_bound, m_characters);
        deleteLater();
    }

    NoticeHost *m_notices;
    QPointer<QWidget> m_field;
    qsizetype m_bound;
    QString m_text;
    qsizetype m_at = 0;
    qsizetype m_characters = 0;
};

} // namespace

void tellLeftOut(QWidget *field, qsizetype bound, QStringView leftOut)
{
    NoticeHost *notices = NoticeHost::of(field);
    if (!notices)
        return;
    if (leftOut.size() <= kLeftOutShare)
        showLeftOut(notices, field, bound, characterCount(leftOut));
    else
        new LeftOutCount(notices, field, bound, leftOut.toString());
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
