/*
 * Loads the tab-separated text table, compiled in as a resource, once on first use into entries
 * plus a key-to-position index, and answers lookups in the current language, falling back to
 * Chinese and then to the key itself. Each table line is a key followed by one column per
 * language, in the order of AppLangExt::values. Setting the language also swaps in Qt's own
 * translations for the toolkit's texts, but only once an application object exists.
 */
#include "l10n.h"

#include "utils/err.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace veyra {

namespace {

// Compiled in as a resource: reading it never touches the disk.
const QString kTablePath = QStringLiteral(":/l10n/texts.tsv");

// Read by tr on every call, so a change applies to the next lookup.
AppLang s_currentLang = AppLang::zh;

struct Table
{
    // Kept in file order; dict hands these out as they are.
    std::vector<L10nEntry> entries;
    // Maps a key to its position in entries.
    QHash<QString, qsizetype> index;
};

QString unescape(const QString &field)
{
    QString text;
    text.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QChar c = field.at(i);
        if (c == u'\\' && i + 1 < field.size()) {
            const QChar next = field.at(i + 1);
            if (next == u'n') {
                text += u'\n';
                ++i;
                continue;
            }
            if (next == u'\\') {
                text += u'\\';
                ++i;
                continue;
            }
        }
        text += c;
    }
    return text;
}

Table loadTable()
{
    Table table;
    QFile file(kTablePath);
    if (!file.open(QIODevice::ReadOnly)) {
        reportError(QStringLiteral("L10n._dict"), QStringLiteral("text table missing"));
        return table;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines.at(n);
        // A checkout with Windows line ends must not put a carriage return into the last column.
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // A split always yields at least one field, so first() is safe even for a line without
        // tabs.
        const QStringList fields = line.split(u'\t');
        const QString &key = fields.first();
        // Beyond the language columns, or a repeated key: the line is skipped and its 1-based
        // number reported, so the first line with a key wins. Fewer columns are accepted, and
        // those languages are simply absent.
        if (fields.size() > 1 + qsizetype(AppLangExt::values.size()) || table.index.contains(key)) {
            reportError(QStringLiteral("L10n._dict"),
                QStringLiteral("line %1 of the text table skipped").arg(n + 1));
            continue;
        }
        L10nEntry entry { key, {} };
        // Column n holds the text for values[n - 1]; an empty cell stores nothing, so tr falls
        // through to Chinese or the key.
        for (qsizetype column = 1; column < fields.size(); ++column) {
            if (!fields.at(column).isEmpty())
                entry.texts.insert(AppLangExt::values[column - 1], unescape(fields.at(column)));
        }
        table.index.insert(key, qsizetype(table.entries.size()));
        table.entries.push_back(std::move(entry));
    }
    return table;
}

const Table &table()
{
    // A table that failed to load stays empty for the life of the process, and tr then answers
    // every key with itself.
    static const Table built = loadTable();
    return built;
}

// Qt's own texts for the current language; owned by the application, so it goes with it.
QPointer<QTranslator> s_toolkitTranslator;
std::optional<AppLang> s_toolkitLang;

void followWithToolkitTexts(AppLang lang)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Nothing to do without an application, or when this language's translator is already
    // installed.
    if (!app || (s_toolkitTranslator && s_toolkitLang == lang))
        return;
    delete s_toolkitTranslator; // also uninstalls it
    // Cleared first, so a failed load leaves no language recorded and the next call for it tries
    // again.
    s_toolkitLang.reset();

    auto *translator = new QTranslator(app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(
            AppLangExt::locale(lang), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        delete translator;
        reportError(QStringLiteral("L10n.setCurrentLang"),
            QStringLiteral("no toolkit translations for %1 in %2")
                .arg(AppLangExt::code(lang), folder));
        return;
    }
    QCoreApplication::installTranslator(translator);
    s_toolkitTranslator = translator;
    s_toolkitLang = lang;
}

} // namespace

QString AppLangExt::code(AppLang lang)
{
    switch (lang) {
    case AppLang::zh:
        return QStringLiteral("zh");
    case AppLang::en:
        return QStringLiteral("en");
    case AppLang::ja:
        return QStringLiteral("ja");
    case AppLang::ko:
        return QStringLiteral("ko");
    case AppLang::de:
        return QStringLiteral("de");
    case AppLang::fr:
        return QStringLiteral("fr");
    case AppLang::ru:
        return QStringLiteral("ru");
    }
    // Reached only for a value outside the enumerators; it falls back to Chinese.
    return QStringLiteral("zh");
}

QString AppLangExt::label(AppLang lang)
{
    switch (lang) {
    case AppLang::zh:
        return QStringLiteral("中文");
    case AppLang::en:
        return QStringLiteral("English");
    case AppLang::ja:
        return QStringLiteral("日本語");
    case AppLang::ko:
        return QStringLiteral("한국어");
    case AppLang::de:
        return QStringLiteral("Deutsch");
    case AppLang::fr:
        return QStringLiteral("Français");
    case AppLang::ru:
        return QStringLiteral("Русский");
    }
    return QStringLiteral("中文");
}

QLocale AppLangExt::locale(AppLang lang)
{
    return QLocale(code(lang));
}

AppLang AppLangExt::fromCode(const std::optional<QString> &code)
{
    // An absent or unknown code gives Chinese.
    if (!code)
        return AppLang::zh;
    for (AppLang lang : values) {
        if (*code == AppLangExt::code(lang))
            return lang;
    }
    return AppLang::zh;
}

AppLang L10n::currentLang()
{
    return s_currentLang;
}

void L10n::setCurrentLang(AppLang lang)
{
    s_currentLang = lang;
    followWithToolkitTexts(lang);
}

QString L10n::tr(const QString &key)
{
    const Table &t = table();
    const auto found = t.index.constFind(key);
    if (found == t.index.cend())
        return key;
    const QMap<AppLang, QString> &texts = t.entries[std::size_t(*found)].texts;
    // For example, with English current and only a Chinese text for the key, the Chinese text is
    // returned; with neither, the key.
    if (const auto text = texts.constFind(s_currentLang); text != texts.cend())
        return *text;
    return texts.value(AppLang::zh, key);
}

const std::vector<L10nEntry> &L10n::dict()
{
    return table().entries;
}

} // namespace veyra
