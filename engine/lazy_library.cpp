#include "engine/lazy_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace veyra::engine {

QString LazyLibrary::inDataFolder(const QString &fileName)
{
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral("data/") + fileName);
}

LazyLibrary::LazyLibrary(const QString &path)
{
    m_library.setFileName(path);
}

QFunctionPointer LazyLibrary::resolve(const char *symbol)
{
    // Only a file named by its absolute path: a bare name would let the loader search the
    // library path and the working folder.
    if (!QFileInfo(m_library.fileName()).isAbsolute()) {
        m_errorString = QStringLiteral("the library is not named by an absolute path: %1")
                            .arg(m_library.fileName());
        return nullptr;
    }
    if (!m_library.isLoaded() && !m_library.load()) {
        m_errorString = m_library.errorString();
        return nullptr;
    }
    const QFunctionPointer function = m_library.resolve(symbol);
    if (!function) {
        m_errorString
            = QStringLiteral("%1 has no %2").arg(m_library.fileName(), QLatin1String(symbol));
        return nullptr;
    }
    m_errorString.clear();
    return function;
}

} // namespace veyra::engine
