#pragma once

#include "engine/engine_export.h"

#include <QLibrary>
#include <QString>

namespace veyra::engine {

// A library of the program's own that brings a heavy dependency along (a browser engine, a media
// stack, a keyring client), loaded the first time one of its functions is needed so that the
// dependency stays out of the start. Never unloaded: objects it made may live as long as the
// program. A load that failed is tried again at the next use.
class VEYRA_ENGINE_EXPORT LazyLibrary
{
public:
    // The file in the data folder beside the program, by its absolute path.
    static QString inDataFolder(const QString &fileName);

    explicit LazyLibrary(const QString &path);

    // Loads the library on first use and finds the function. Null when the library cannot be
    // loaded or lacks it; errorString() then says why.
    QFunctionPointer resolve(const char *symbol);
    template<typename Function> Function resolveAs(const char *symbol)
    {
        return reinterpret_cast<Function>(resolve(symbol));
    }

    QString fileName() const { return m_library.fileName(); }
    QString errorString() const { return m_errorString; }

private:
    QLibrary m_library;
    QString m_errorString;
};

} // namespace veyra::engine
