#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace veyra {

// The debug output: diagnostic lines of the components ("[tray] ...", "[ERROR][n] ...") go here,
// one call per line. By default they go to the standard error stream.
void debugLog(const QString &line);

// Sends every debug line to the capture instead, for as long as it lives. Tests read the lines.
class DebugLogCapture
{
public:
    DebugLogCapture();
    ~DebugLogCapture();
    DebugLogCapture(const DebugLogCapture &) = delete;
    DebugLogCapture &operator=(const DebugLogCapture &) = delete;

    const QStringList &lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    friend void debugLog(const QString &line);

    QStringList m_lines;
    DebugLogCapture *m_previous;
};

} // namespace veyra
