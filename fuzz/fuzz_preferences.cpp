// The preference file loader: the bytes as the file's content, then every typed reader over
// every key, and one write and reload of what was read.

#include "utils/preference_store.h"

#include <QDir>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace veyra;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A damaged file is reported each time; millions of reports would only slow the run.
    QLoggingCategory::setFilterRules(QStringLiteral("veyra.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir folder;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = QDir(folder.path()).filePath(QStringLiteral("prefs.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 0;
    }
    PreferenceStore store(path);
    for (const QString &key : store.keys()) {
        (void)store.getString(key);
        (void)store.getBool(key);
        (void)store.getInt(key);
        (void)store.getDouble(key);
        (void)store.getStringList(key);
    }
    if (!store.keys().isEmpty()) {
        const QString first = store.keys().first();
        (void)store.remove(first);
        (void)store.setString(QStringLiteral("server_host"), first);
        store.reload();
    }
    // Whatever was set aside as damaged goes, so the folder stays small.
    for (const QString &name : QDir(folder.path()).entryList(QDir::Files))
        QFile::remove(QDir(folder.path()).filePath(name));
    return 0;
}
