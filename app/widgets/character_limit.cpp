#include "widgets/character_limit.h"

#include "l10n.h"
#include "utils/emoji_rule.h"
#include "utils/text_cut.h"
#include "widgets/notice_host.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>
#include <functional>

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

qsizetype TextBound::lengthOf(QStringView text) const
{
    return measure == BoundMeasure::Units ? text.size() : characterCount(text);
}

QString typedText(const QKeyEvent *event, TypedInto into)
{
    const QString text = event->text();
    if (text.isEmpty())
        return {};
    const QChar first = text.front();
    // A joiner or a direction mark types whatever is held: some keyboards give it with
    // Ctrl+Shift.
    if (first.category() == QChar::Other_Format)
        return text;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return {};
    const bool types = first.isPrint() || first.category() == QChar::Other_PrivateUse
        || (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        || (into == TypedInto::Lines && first == u'\t');
    return types ? text : QString();
}

namespace {

constexpr char16_t kEmojiJoiner = 0x200D;

// Whether an emoji starting within [from, to) of the text counts more than one unit; what it
// takes after `to` is read too.
bool wideEmojiStartsWithin(QStringView text, qsizetype from, qsizetype to)
{
    for (qsizetype at = nextEmoji(text, from, to); at < to; at = nextEmoji(text, at, to)) {
        const qsizetype units = emojiAt(text, at);
        if (units > 1 || (at + units < text.size() && text.at(at + units) == kEmojiJoiner))
            return true;
        at += units;
    }
    return false;
}

} // namespace

bool holdsWideEmoji(QStringView text)
{
    return wideEmojiStartsWithin(text, 0, text.size());
}

namespace {

QString leftOutText(TextBound bound, qsizetype leftOut, bool emojiCounted)
{
    const bool emoji = emojiCounted && bound.measure == BoundMeasure::Units;
    return L10n::tr(emoji ? QStringLiteral("text_left_out_emoji") : QStringLiteral("text_left_out"))
        .arg(bound.most)
        .arg(leftOut);
}

// What tellLeftOut reads at once; a longer text left out (a paste of megabytes) is read a share
// a turn, so the paste holds the window no longer than what it kept costs: the first reading of
// ten megabytes alone can take tens of milliseconds.
constexpr qsizetype kLeftOutShare = 128 * 1024;

qsizetype crLfPairs(QStringView text)
{
    qsizetype pairs = 0;
    for (qsizetype at = text.indexOf(u'\r'); at >= 0 && at + 1 < text.size();
         at = text.indexOf(u'\r', at + 1)) {
        if (text.at(at + 1) == u'\n')
            ++pairs;
    }
    return pairs;
}

// What was left out, in the bound's measure, and whether the notice says how emoji count.
struct LeftOutCount
{
    qsizetype count = 0;
    bool emoji = false;
};

void showLeftOut(NoticeHost *notices, QWidget *field, TextBound bound, LeftOutCount leftOut)
{
    NoticeOptions options;
    options.keepClear = field;
    notices->showNotice(leftOutText(bound, leftOut.count, leftOut.emoji), options);
}

// Reads a long text left out a share a turn, then tells of it: in a bound of characters, it
// counts them; in one of units, it counts the CR LF the field would hold as one break and looks
// for an emoji counting more than one. Lives with the window's notices (or, with none, its field);
// a field gone meanwhile is kept clear of no more.
class LeftOutReading : public QObject
{
public:
    LeftOutReading(NoticeHost *notices, QWidget *field, TextBound bound, const LeftOut &leftOut,
        bool heldEmoji, std::function<void(qsizetype)> counted)
        : QObject(notices ? static_cast<QObject *>(notices) : field)
        , m_notices(notices)
        , m_field(field)
        , m_bound(bound)
        , m_leftOut(leftOut)
        , m_at(leftOut.from)
        , m_emoji(heldEmoji)
        , m_counted(std::move(counted))
    {
        QTimer::singleShot(0, this, [this] { readShare(); });
    }

private:
    void readShare()
    {
        m_at = m_bound.measure == BoundMeasure::Units ? lookShare() : countShare();
        if (m_at < text().size()) {
            QTimer::singleShot(0, this, [this] { readShare(); });
            return;
        }
        const LeftOutCount leftOut { m_bound.measure == BoundMeasure::Units
                ? text().size() - m_leftOut.from - m_breaks
                : m_characters,
            m_emoji };
        if (m_counted)
            m_counted(leftOut.count);
        if (m_notices)
            showLeftOut(m_notices, m_field, m_bound, leftOut);
        deleteLater();
    }

    const QString &text() const { return m_leftOut.added; }

    // Where the look got to: the end once nothing more is to be found.
    qsizetype lookShare()
    {
        qsizetype end = std::min(text().size(), m_at + kLeftOutShare);
        // Neither a pair of surrogates nor a CR LF is split between two shares.
        if (end < text().size()
            && (text().at(end).isLowSurrogate()
                || (text().at(end) == u'\n' && text().at(end - 1) == u'\r')))
            ++end;
        if (m_leftOut.crLfOneBreak)
            m_breaks += crLfPairs(QStringView(text()).sliced(m_at, end - m_at));
        if (!m_emoji)
            m_emoji = wideEmojiStartsWithin(text(), m_at, end);
        return m_emoji && !m_leftOut.crLfOneBreak ? text().size() : end;
    }

    // Where the count got to.
    qsizetype countShare()
    {
        // A share starts where a character does, so the characters in it are those of the text;
        // where it ends, a boundary is only sure a little before the end of what was read, as the
        // next code point may join the character before it.
        const qsizetype end = std::min(text().size(), m_at + kLeftOutShare + kCharacterLimit);
        const qsizetype sure = end == text().size() ? end : end - kCharacterLimit;
        QTextBoundaryFinder finder(
            QTextBoundaryFinder::Grapheme, QStringView(text()).sliced(m_at, end - m_at));
        qsizetype reached = m_at;
        for (qsizetype next = finder.toNextBoundary(); next > 0 && m_at + next <= sure;
             next = finder.toNextBoundary()) {
            reached = m_at + next;
            ++m_characters;
        }
        // One character longer than a share is none anybody writes; it counts whole.
        if (reached == m_at) {
            m_characters += characterCount(QStringView(text()).sliced(m_at));
            reached = text().size();
        }
        return reached;
    }

    QPointer<NoticeHost> m_notices;
    QPointer<QWidget> m_field;
    TextBound m_bound;
    LeftOut m_leftOut;
    qsizetype m_at;
    qsizetype m_breaks = 0;
    qsizetype m_characters = 0;
    bool m_emoji;
    std::function<void(qsizetype)> m_counted;
};

} // namespace

void tellLeftOut(QWidget *field, TextBound bound, const LeftOut &leftOut, bool heldEmoji,
    std::function<void(qsizetype)> counted)
{
    NoticeHost *notices = NoticeHost::of(field);
    // Nobody to tell: what was left out is not read for nothing.
    if (!notices && !counted)
        return;
    const QStringView text = QStringView(leftOut.added).sliced(leftOut.from);
    if (text.size() > kLeftOutShare) {
        new LeftOutReading(notices, field, bound, leftOut, heldEmoji, std::move(counted));
        return;
    }
    LeftOutCount told;
    if (bound.measure == BoundMeasure::Units) {
        told.count = text.size() - (leftOut.crLfOneBreak ? crLfPairs(text) : 0);
        told.emoji = heldEmoji || holdsWideEmoji(text);
    } else {
        told.count = characterCount(text);
    }
    if (counted)
        counted(told.count);
    if (notices)
        showLeftOut(notices, field, bound, told);
}

QString counterText(QStringView text, TextBound bound)
{
    const qsizetype length = bound.lengthOf(text);
    if (bound.measure == BoundMeasure::Units && holdsWideEmoji(text))
        return L10n::tr(QStringLiteral("text_count_emoji")).arg(length).arg(bound.most);
    return QStringLiteral("%1/%2").arg(length).arg(bound.most);
}

QString overBoundRefusal(QStringView text, TextBound bound)
{
    const qsizetype length = bound.lengthOf(text);
    if (length <= bound.most)
        return {};
    const bool emoji = bound.measure == BoundMeasure::Units && holdsWideEmoji(text);
    return L10n::tr(
        emoji ? QStringLiteral("text_over_bound_emoji") : QStringLiteral("text_over_bound"))
        .arg(length)
        .arg(bound.most);
}

} // namespace veyra
