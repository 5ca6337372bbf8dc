#include "utils/received_file_rules.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace veyra {

namespace {

// Longest name, in the limits' units. Below the 255 both systems allow, so that a name still fits
// where a copy adds " (2)" or the like.
constexpr qsizetype kNameLimit = 200;
// Room for the suffix a file carries while it downloads.
constexpr qsizetype kPartSuffix = 5; // ".part"
// However long the folder, a name keeps at least this much; the path is then refused on writing.
constexpr qsizetype kShortestBudget = 16;

qsizetype pathLimit(FileNameLimits limits)
{
    return limits == FileNameLimits::Windows ? 259 : 4095;
}

qsizetype utf8Length(char32_t codePoint)
{
    if (codePoint < 0x80)
        return 1;
    if (codePoint < 0x800)
        return 2;
    return codePoint < 0x10000 ? 3 : 4;
}

qsizetype encodedSize(QStringView text, FileNameLimits limits)
{
    return limits == FileNameLimits::Windows ? text.size() : text.toUtf8().size();
}

// Calls `visit(codePoint, units)` for each code point, an unpaired surrogate on its own.
template<typename Visit> void forEachCodePoint(QStringView text, Visit visit)
{
    for (qsizetype i = 0; i < text.size();) {
        const bool pair
            = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t codePoint
            = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : char32_t(text[i].unicode());
        const qsizetype units = pair ? 2 : 1;
        if (!visit(codePoint, text.mid(i, units)))
            return;
        i += units;
    }
}

QString cleanCharacters(QStringView name)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    QString clean;
    clean.reserve(name.size());
    forEachCodePoint(name, [&](char32_t codePoint, QStringView units) {
        const QChar::Category category = QChar::category(codePoint);
        // Format characters reorder or hide what is shown (an override makes "x.exe" look like a
        // document); controls and unpaired surrogates have no place in a name on either system.
        if (category == QChar::Other_Format || category == QChar::Other_Control
            || category == QChar::Other_Surrogate)
            return true;
        if (units.size() == 1 && forbidden.contains(units.front()))
            clean.append(QLatin1Char('_'));
        else
            clean.append(units);
        return true;
    });
    return clean;
}

bool isBlankOrDot(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char(' ');
}

void trimEnd(QString &name)
{
    while (!name.isEmpty() && isBlankOrDot(name.back()))
        name.chop(1);
}

// Windows opens the device instead of a file for these, whatever follows the first dot.
bool isDeviceName(const QString &name)
{
    QString base = name.section(QLatin1Char('.'), 0, 0);
    while (base.endsWith(QLatin1Char(' ')))
        base.chop(1);
    base = base.toUpper();
    static const QStringList devices { QStringLiteral("CON"), QStringLiteral("PRN"),
        QStringLiteral("AUX"), QStringLiteral("NUL"), QStringLiteral("CONIN$"),
        QStringLiteral("CONOUT$") };
    if (devices.contains(base))
        return true;
    if (base.size() != 4
        || !(base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT"))))
        return false;
    const QChar digit = base.back();
    return (digit >= QLatin1Char('0') && digit <= QLatin1Char('9')) || digit == QChar(0x00B9)
        || digit == QChar(0x00B2) || digit == QChar(0x00B3);
}

// The longest start of `text` within `budget` units, ending on a whole code point.
QString cutTo(QStringView text, qsizetype budget, FileNameLimits limits)
{
    qsizetype used = 0;
    qsizetype end = 0;
    forEachCodePoint(text, [&](char32_t codePoint, QStringView units) {
        const qsizetype size
            = limits == FileNameLimits::Windows ? units.size() : utf8Length(codePoint);
        if (used + size > budget)
            return false;
        used += size;
        end += units.size();
        return true;
    });
    return text.left(end).toString();
}

QString cutToBudget(QString name, qsizetype budget, FileNameLimits limits)
{
    if (encodedSize(name, limits) <= budget)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QStringView extension = dot > 0 ? QStringView(name).mid(dot) : QStringView();
    const qsizetype extensionSize = encodedSize(extension, limits);
    // Text after a dot that is this long is no extension a program would know.
    if (!extension.isEmpty() && extensionSize <= budget / 2)
        return cutTo(QStringView(name).left(dot), budget - extensionSize, limits)
            + extension.toString();
    QString cut = cutTo(name, budget, limits);
    trimEnd(cut);
    return cut;
}

QString safeName(const QString &name, qsizetype budget, FileNameLimits limits)
{
    QString clean = cleanCharacters(name);
    qsizetype start = 0;
    while (start < clean.size() && isBlankOrDot(clean[start]))
        ++start;
    clean.remove(0, start);
    trimEnd(clean);
    if (clean.isEmpty())
        return clean;
    if (isDeviceName(clean))
        clean.prepend(QLatin1Char('_'));
    return cutToBudget(clean, budget, limits);
}

} // namespace

FileNameLimits nativeFileNameLimits()
{
#ifdef Q_OS_WIN
    return FileNameLimits::Windows;
#else
    return FileNameLimits::Posix;
#endif
}

bool opensDirectly(const QString &fileName)
{
    // Documents, pictures, audio, video and archives: types whose programs show content and run
    // none of it. Macro-enabled office files, web pages and pictures with scripts (svg) and disk
    // images (which hide their files from the system's marks) are left out on purpose.
    static const QSet<QString> allowed = [] {
        const QStringList groups {
            QStringLiteral("pdf txt md rtf csv log doc docx xls xlsx ppt pptx odt ods odp wps et "
                           "dps epub"),
            QStringLiteral("jpg jpeg png gif webp bmp heic heif avif tif tiff"),
            QStringLiteral("m4a aac mp3 wav ogg opus amr flac wma"),
            QStringLiteral("mp4 mov m4v webm avi mkv 3gp wmv flv"),
            QStringLiteral("zip rar 7z tar gz tgz bz2 xz"),
        };
        QSet<QString> extensions;
        for (const QString &group : groups) {
            for (const QString &extension : group.split(QLatin1Char(' ')))
                extensions.insert(extension);
        }
        return extensions;
    }();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    return allowed.contains(fileName.mid(dot + 1).toLower());
}

QString safeReceivedFileName(
    const QString &name, const QString &fallback, const QString &folder, FileNameLimits limits)
{
    const qsizetype room
        = pathLimit(limits) - encodedSize(folder, limits) - 1 /* separator */ - kPartSuffix;
    const qsizetype budget = std::max(kShortestBudget, std::min(kNameLimit, room));
    QString safe = safeName(name, budget, limits);
    if (safe.isEmpty())
        safe = safeName(fallback, budget, limits);
    return safe.isEmpty() ? QStringLiteral("file") : safe;
}

} // namespace veyra
