#pragma once

#include "utils/json.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace veyra {

// The key-value preference store: one JSON file, rewritten atomically on every change. A failed
// write leaves both the file and the values in memory as they were and reports false.
//
// A file that exists but cannot be opened (locked by backup or antivirus software, refused by its
// permissions) is never written over: the store reads as empty, `readFailure` says why, and every
// write first tries to read the file again and refuses while that fails. A damaged file is set
// aside and the store starts empty.
class PreferenceStore
{
public:
    // What reading the file found.
    struct FileRead
    {
        enum class Outcome
        {
            Missing,
            Read,
            Failed
        };
        Outcome outcome = Outcome::Missing;
        QByteArray bytes;
        QString error;
    };
    using FileReader = std::function<FileRead(const QString &path)>;

    // At start, the temporary file of a write that was interrupted is removed.
    explicit PreferenceStore(QString filePath, FileReader reader = readFile);

    // The process's store, in the per-user application-support folder, loaded at first use.
    static PreferenceStore &instance();
    // The roaming application-data folder, then the company name, then the product name.
    static QString supportFolder();
    // A value of the process's file as it stands now, read by a start that does not own the
    // profile (another process runs on it): nothing in the folder is removed, moved aside or
    // written, and a file that cannot be read or parsed holds none.
    static std::optional<bool> peekBool(const QString &key);

    const QString &filePath() const { return m_filePath; }
    // Why the file could not be read at start, or why the last write failed; empty otherwise.
    const QString &lastError() const { return m_lastError; }
    // Why an existing file could not be read; none once it has been read (or was absent).
    const std::optional<QString> &readFailure() const { return m_readFailure; }

    static FileRead readFile(const QString &path);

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
    void removeInterruptedWrites() const;

    QString m_filePath;
    FileReader m_reader;
    Json m_values = Json::object();
    QString m_lastError;
    std::optional<QString> m_readFailure;
};

} // namespace veyra
