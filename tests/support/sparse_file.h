#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <stdexcept>

namespace veyra::test {

// A file of the size in the folder, made sparse so that large sizes take no room on disk. Its
// bytes read as zeros.
inline QString sparseFile(const QTemporaryDir &dir, const QString &name, qint64 size)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        throw std::runtime_error("cannot make the sparse file " + name.toStdString());
    return path;
}

} // namespace veyra::test
