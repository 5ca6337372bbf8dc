#include "utils/preference_store.h"

#include "utils/debug_log.h"
#include "utils/log_categories.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace veyra {

namespace {
const QString kFileName = QStringLiteral("shared_preferences.json");
}

PreferenceStore::PreferenceStore(QString filePath)
    : m_filePath(std::move(filePath))
{
    reload();
}

PreferenceStore &PreferenceStore::instance()
{
    static PreferenceStore store(QDir(supportFolder()).filePath(kFileName));
    return store;
}

QString PreferenceStore::supportFolder()
{
    // With the organisation "com.veyra" and the application "veyra" set by the host, this is
    // the roaming AppData folder followed by both names on Windows.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void PreferenceStore::reload()
{
    m_values = Json::object();
    m_lastError.clear();
    const QFileInfo info(m_filePath);
    if (!info.exists() && !info.isSymLink())
        return;
    // Opening a pipe or a device for reading can wait for ever; only a plain file is read.
    if (!info.isFile()) {
        setAside(QStringLiteral("the preference file is not a plain file"));
        return;
    }
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        setAside(QStringLiteral("cannot read the preference file: %1").arg(file.errorString()));
        return;
    }
    const auto parsed = json::parse(file.readAll());
    file.close();
    if (parsed && parsed->is_object()) {
        m_values = *parsed;
        return;
    }
    setAside(QStringLiteral("unreadable preference file"));
}

void PreferenceStore::setAside(const QString &reason)
{
    // Kept for inspection instead of being overwritten by the next write; the start goes on
    // without preferences.
    const QString aside
        = QStringLiteral("%1.corrupt-%2")
              .arg(m_filePath,
                  QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz")));
    if (QFile::rename(m_filePath, aside))
        m_lastError = QStringLiteral("%1 moved to %2").arg(reason, aside);
    else
        m_lastError = QStringLiteral("%1, and it could not be moved aside").arg(reason);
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
    const auto stored = value(key);
    return stored && stored->is_boolean() ? std::optional(stored->get<bool>()) : std::nullopt;
}

std::optional<qint64> PreferenceStore::getInt(const QString &key) const
{
    const auto stored = value(key);
    return stored && stored->is_number_integer() ? std::optional(stored->get<qint64>())
                                                 : std::nullopt;
}

std::optional<double> PreferenceStore::getDouble(const QString &key) const
{
    const auto stored = value(key);
    return stored && stored->is_number() ? std::optional(stored->get<double>()) : std::nullopt;
}

std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const
{
    const auto stored = value(key);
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
    if (!contains(key))
        return true;
    Json next = m_values;
    next.erase(key.toStdString());
    if (!write(next))
        return false;
    m_values = std::move(next);
    return true;
}

bool PreferenceStore::apply(const QList<Change> &changes)
{
    Json next = m_values;
    for (const auto &[key, value] : changes) {
        if (value)
            next[key.toStdString()] = *value;
        else
            next.erase(key.toStdString());
    }
    if (!write(next))
        return false;
    m_values = std::move(next);
    return true;
}

bool PreferenceStore::set(const QString &key, Json value)
{
    Json next = m_values;
    next[key.toStdString()] = std::move(value);
    if (!write(next))
        return false;
    m_values = std::move(next);
    return true;
}

bool PreferenceStore::write(const Json &values)
{
    const QFileInfo info(m_filePath);
    if (!QDir().mkpath(info.absolutePath())) {
        m_lastError = QStringLiteral("cannot create folder %1").arg(info.absolutePath());
        return false;
    }
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        m_lastError = file.errorString();
        return false;
    }
    const QByteArray bytes = json::dump(values);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        m_lastError = file.errorString();
        return false;
    }
    m_lastError.clear();
    return true;
}

} // namespace veyra
