/*
 * Keeps the preferences as one JSON object in memory, filled by reload and saved whole by write.
 * The constructor deletes leftovers of interrupted saves, then loads. Every setter and remove goes
 * through apply, which edits a copy and adopts it only once write has replaced the file.
 * m_readFailure links the two paths: reload sets it when an existing file cannot be read or moved
 * aside, and apply refuses while a fresh reload still sets it.
 */
#include "utils/preference_store.h"

#include "utils/debug_log.h"
#include "utils/file_write.h"
#include "utils/log_categories.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace veyra {

namespace {

const QString kFileName = QStringLiteral("shared_preferences.json");

// This is the path shared by instance and peekBool.
QString processFilePath()
{
    return QDir(PreferenceStore::supportFolder()).filePath(kFileName);
}

// A missing value and anything but a JSON boolean both give none; a stored 0 or 1 does not read as
// a bool.
std::optional<bool> boolOf(const std::optional<Json> &stored)
{
    return stored && stored->is_boolean() ? std::optional(stored->get<bool>()) : std::nullopt;
}

} // namespace

PreferenceStore::PreferenceStore(QString filePath, FileReader reader)
    : m_filePath(std::move(filePath))
    , m_reader(std::move(reader))
{
    removeInterruptedWrites();
    reload();
}

PreferenceStore::FileRead PreferenceStore::readFile(const QString &path)
{
    QFile file(path);
    // A missing file is not an error: reload starts empty with readFailure unset, so the first
    // write creates the file.
    if (!file.exists())
        return { FileRead::Outcome::Missing, {}, {} };
    // Opening a pipe or a device for reading can wait for ever; only a plain file is read.
    if (!QFileInfo(path).isFile())
        return { FileRead::Outcome::Failed, {}, QStringLiteral("not a plain file") };
    if (!file.open(QIODevice::ReadOnly))
        return { FileRead::Outcome::Failed, {}, file.errorString() };
    QByteArray bytes = file.readAll();
    // readAll returns what it got even when reading breaks off, so the device error is checked to
    // keep a truncated file from counting as whole.
    if (file.error() != QFileDevice::NoError)
        return { FileRead::Outcome::Failed, {}, file.errorString() };
    return { FileRead::Outcome::Read, std::move(bytes), {} };
}

void PreferenceStore::removeInterruptedWrites() const
{
    // QSaveFile writes beside the file under its name and six random characters, then renames;
    // a write cut short by a crash or power loss leaves that file behind.
    const QFileInfo info(m_filePath);
    // This matches only the file's name, a dot and exactly six letters or digits. The .corrupt-
    // copies made by setAside have a longer suffix and are kept.
    const QRegularExpression leftover(
        QStringLiteral("^%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(info.fileName())));
    QDir folder = info.absoluteDir();
    const QStringList names = folder.entryList(
        { info.fileName() + QStringLiteral(".??????") }, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        if (leftover.match(name).hasMatch() && !folder.remove(name))
            qCWarning(lcPrefs) << "cannot remove the interrupted write" << folder.filePath(name);
    }
}

PreferenceStore &PreferenceStore::instance()
{
    // This function-local static is built on the first call with the default reader, and its
    // initialisation is thread-safe.
    static PreferenceStore store(processFilePath());
    return store;
}

QString PreferenceStore::supportFolder()
{
    // With the organisation "com.veyra" and the application "veyra" set by the host, this is
    // the roaming AppData folder followed by both names on Windows.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// peekBool calls readFile directly instead of instance(), so no constructor runs and nothing is
// removed, reloaded or set aside.
std::optional<bool> PreferenceStore::peekBool(const QString &key)
{
    const FileRead read = readFile(processFilePath());
    if (read.outcome != FileRead::Outcome::Read)
        return std::nullopt;
    const auto parsed = json::parse(read.bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const auto found = parsed->find(key.toStdString());
    if (found == parsed->end())
        return std::nullopt;
    return boolOf(*found);
}

void PreferenceStore::reload()
{
    // Everything is cleared first, so each early return below leaves an empty store carrying only
    // that return's reason.
    m_values = Json::object();
    m_lastError.clear();
    m_readFailure.reset();
    // Something other than a file (a pipe, a folder) never becomes one: it goes aside, so the
    // start goes on without preferences and later writes make a file again.
    const QFileInfo info(m_filePath);
    if (info.exists() && !info.isFile()) {
        setAside(QStringLiteral("the preference file is not a plain file"));
        return;
    }
    const FileRead read = m_reader(m_filePath);
    if (read.outcome == FileRead::Outcome::Missing)
        return;
    if (read.outcome == FileRead::Outcome::Failed) {
        m_lastError = QStringLiteral("cannot read %1: %2").arg(m_filePath, read.error);
        // An unreadable file is neither moved nor replaced. Recording the reason here makes apply
        // refuse every write until a later read succeeds.
        m_readFailure = m_lastError;
        debugLog(lcPrefs(), QStringLiteral("[prefs] %1").arg(m_lastError));
        return;
    }
    const auto parsed = json::parse(read.bytes);
    if (parsed && parsed->is_object()) {
        m_values = *parsed;
        return;
    }
    // This is reached when parsing fails or yields something other than an object, such as a list
    // or a number.
    setAside(QStringLiteral("unreadable preference file"));
}

void PreferenceStore::setAside(const QString &reason)
{
    // Kept for inspection instead of being overwritten by the next write.
    const QString aside
        = QStringLiteral("%1.corrupt-%2")
              .arg(m_filePath,
                  QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz")));
    // The UTC time to the millisecond gives each set-aside copy its own name.
    m_lastError = QStringLiteral("%1 moved to %2").arg(reason, aside);
    // After a successful rename, m_readFailure and m_values both stay empty, so the next write
    // makes a fresh file at the old name.
    if (!QFile::rename(m_filePath, aside)) {
        // Left where it is, so it must not be written over either.
        m_lastError = QStringLiteral("%1, and it could not be moved aside").arg(reason);
        m_readFailure = m_lastError;
    }
    debugLog(lcPrefs(), QStringLiteral("[prefs] %1").arg(m_lastError));
}

bool PreferenceStore::contains(const QString &key) const
{
    return m_values.contains(key.toStdString());
}

QStringList PreferenceStore::keys() const
{
    QStringList result;
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        result.append(QString::fromStdString(it.key()));
    return result;
}

std::optional<Json> PreferenceStore::value(const QString &key) const
{
    const auto it = m_values.find(key.toStdString());
    if (it == m_values.end())
        return std::nullopt;
    return *it;
}

std::optional<QString> PreferenceStore::getString(const QString &key) const
{
    const auto stored = value(key);
    return stored && stored->is_string() ? std::optional(json::toQString(*stored)) : std::nullopt;
}

std::optional<bool> PreferenceStore::getBool(const QString &key) const
{
    return boolOf(value(key));
}

std::optional<qint64> PreferenceStore::getInt(const QString &key) const
{
    const auto stored = value(key);
    return stored ? json::lenientIntValue(*stored) : std::nullopt;
}

std::optional<double> PreferenceStore::getDouble(const QString &key) const
{
    const auto stored = value(key);
    return stored && stored->is_number() ? std::optional(stored->get<double>()) : std::nullopt;
}

std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const
{
    const auto stored = value(key);
    // One element of another type makes the whole list absent rather than returning the strings
    // around it.
    if (!stored || !stored->is_array())
        return std::nullopt;
    QStringList list;
    for (const Json &item : *stored) {
        if (!item.is_string())
            return std::nullopt;
        list.append(json::toQString(item));
    }
    return list;
}

bool PreferenceStore::setString(const QString &key, const QString &value)
{
    return set(key, json::fromQString(value));
}

bool PreferenceStore::setBool(const QString &key, bool value)
{
    return set(key, Json(value));
}

bool PreferenceStore::setInt(const QString &key, qint64 value)
{
    return set(key, Json(value));
}

bool PreferenceStore::setDouble(const QString &key, double value)
{
    return set(key, Json(value));
}

bool PreferenceStore::setStringList(const QString &key, const QStringList &value)
{
    return set(key, json::fromStringList(value));
}

bool PreferenceStore::remove(const QString &key)
{
    // A change without a value erases the key; removing a key that is not there writes nothing and
    // returns true.
    return apply({ { key, std::nullopt } });
}

bool PreferenceStore::apply(const QList<Change> &changes)
{
    // A file that could not be read is read again first: what it holds must not be lost.
    if (m_readFailure)
        reload();
    // This is checked again after reload because the retry may succeed. The changes then apply
    // over the values just read.
    if (m_readFailure) {
        m_lastError = QStringLiteral("%1; the file is not written over").arg(*m_readFailure);
        return false;
    }
    // The changes go to a copy, so a failed write leaves m_values as it was.
    Json next = m_values;
    bool changed = false;
    for (const auto &[key, value] : changes) {
        if (value) {
            next[key.toStdString()] = *value;
            changed = true;
        } else {
            // erase comes first so that it runs even when changed is already true; the other way
            // round, the || would skip it.
            changed = next.erase(key.toStdString()) > 0 || changed;
        }
    }
    // Nothing changed, for instance only absent keys were removed, so the file is not rewritten.
    if (!changed)
        return true;
    if (!write(next))
        return false;
    m_values = std::move(next);
    return true;
}

bool PreferenceStore::set(const QString &key, Json value)
{
    return apply({ { key, std::move(value) } });
}

bool PreferenceStore::write(const Json &values)
{
    const QFileInfo info(m_filePath);
    if (!makePrivateFolder(info.absolutePath())) {
        m_lastError = QStringLiteral("cannot create folder %1").arg(info.absolutePath());
        return false;
    }
    // Drafts and the sign-in live here: the owner's alone.
    if (const std::optional<WriteFailure> failure
        = FileWrites::replace(m_filePath, json::dump(values), FileAccess::Private)) {
        m_lastError = failure->error;
        return false;
    }
    // A success also clears an error left from loading, such as a set-aside notice.
    m_lastError.clear();
    return true;
}

} // namespace veyra
