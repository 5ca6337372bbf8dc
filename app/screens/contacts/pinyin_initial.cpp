#include "screens/contacts/pinyin_initial.h"

#include "utils/err.h"

#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <mutex>
#include <unicode/translit.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>

namespace veyra {

namespace {

// Enough characters for the converter to read a phrase at the start of a name, which decides
// the reading of a first character with several.
constexpr int kPhraseLength = 4;

struct Converter
{
    std::unique_ptr<icu::Transliterator> transliterator;
    QString failure;
};

Converter &converter()
{
    static Converter instance;
    static std::once_flag built;
    std::call_once(built, [] {
        UErrorCode status = U_ZERO_ERROR;
        // The names variant reads a first character as a surname where it has such a reading.
        instance.transliterator.reset(icu::Transliterator::createInstance(
            icu::UnicodeString("Han-Latin/Names"), UTRANS_FORWARD, status));
        if (U_FAILURE(status) || !instance.transliterator) {
            instance.transliterator.reset();
            instance.failure = QStringLiteral("pinyin converter unavailable: %1")
                                   .arg(QString::fromLatin1(u_errorName(status)));
        }
    });
    return instance;
}

bool isHan(char32_t codePoint)
{
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(UChar32(codePoint), &status) == USCRIPT_HAN && U_SUCCESS(status);
}

QString letterOf(char32_t first)
{
    const QString upper = QString::fromUcs4(&first, 1).toUpper();
    if (upper.size() == 1 && upper.at(0) >= u'A' && upper.at(0) <= u'Z')
        return upper;
    return QStringLiteral("#");
}

} // namespace

QString pinyinInitialOf(const QString &name)
{
    const QList<uint> codePoints = name.left(2 * kPhraseLength).toUcs4();
    if (codePoints.isEmpty())
        return QStringLiteral("#");
    if (!isHan(codePoints.first())) {
        // Other characters pass through the conversion as themselves.
        return letterOf(codePoints.first());
    }
    Converter &conversion = converter();
    if (!conversion.transliterator) {
        reportError(QStringLiteral("ContactsTab._initialOf"), conversion.failure);
        return QStringLiteral("#");
    }
    QList<uint> phrase;
    for (const uint codePoint : codePoints) {
        if (!isHan(codePoint) || phrase.size() == kPhraseLength)
            break;
        phrase.append(codePoint);
    }
    icu::UnicodeString text = icu::UnicodeString::fromUTF32(
        reinterpret_cast<const UChar32 *>(phrase.constData()), int32_t(phrase.size()));
    conversion.transliterator->transliterate(text);
    const UChar32 first = text.char32At(0);
    if (isHan(char32_t(first))) {
        reportError(QStringLiteral("ContactsTab._initialOf"),
            QStringLiteral("no reading for U+%1").arg(uint(first), 4, 16, QLatin1Char('0')));
        return QStringLiteral("#");
    }
    // A syllable may start with a toned vowel (ā); its base letter is the initial.
    const QString firstLetter = QString::fromUcs4(reinterpret_cast<const char32_t *>(&first), 1)
                                    .normalized(QString::NormalizationForm_D);
    return letterOf(firstLetter.isEmpty() ? U'#' : char32_t(firstLetter.at(0).unicode()));
}

void preparePinyinConverter()
{
    static std::once_flag started;
    std::call_once(started, [] { (void)QtConcurrent::run([] { converter(); }); });
}

} // namespace veyra
