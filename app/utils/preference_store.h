#pragma once

#include "utils/json.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace veyra {

// The key-value preference store: one JSON file, rewritten atomically on every change. A failed
// write leaves both the file and the values in memory as they were and reports false.
class PreferenceStore
{
public:
    explicit PreferenceStore(QString filePath);

    // The process's store, in the per-user application-support folder, loaded at first use.
    static PreferenceStore &instance();
    // The roaming application-data folder, then the company name, then the product name.
    static QString supportFolder();

    const QString &filePath() const { return m_filePath; }
    // Why the file could not be read at start, or why the last write failed; empty otherwise.
    const QString &lastError() const { return m_lastError; }

    bool contains(const QString &key) const;
    QStringList keys() const;
    std::optional<Json> value(const QString &key) const;

    // A value stored with another type reads as absent.
    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const; // whole numbers too
    std::optional<QStringList> getStringList(const QString &key) const;

    [[nodiscard]] bool setString(const QString &key, const QString &value);
    [[nodiscard]] bool setBool(const QString &key, bool value);
    [[nodiscard]] bool setInt(const QString &key, qint64 value);
    [[nodiscard]] bool setDouble(const QString &key, double value);
    [[nodiscard]] bool setStringList(const QString &key, const QStringList &value);
    [[nodiscard]] bool remove(const QString &key);

    // Several changes in one write: all of them land, or none (a value of none removes the key).
    using Change = QPair<QString, std::optional<Json>>;
    [[nodiscard]] bool apply(const QList<Change> &changes);

    // Reads the file again, as at start.
    void reload();

private:
    void setAside(const QString &reason);
    bool set(const QString &key, Json value);
    bool write(const Json &values);

    QString m_filePath;
    Json m_values = Json::object();
    QString m_lastError;
};

} // namespace veyra
