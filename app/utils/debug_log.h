#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <functional>

namespace veyra {

// The debug output: diagnostic lines of the components ("[tray] ...", "[ERROR][n] ...") go here,
// one call per line, at info level of their area's category (utils/log_categories.h). A line of an
// area switched off is dropped; otherwise it goes to the standard error stream exactly as given.
void debugLog(const QLoggingCategory &category, const QString &line);

// Sends every enabled debug line to the capture instead, for as long as it lives. Tests read the
// lines.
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
    friend void debugLog(const QLoggingCategory &category, const QString &line);

    QStringList m_lines;
    DebugLogCapture *m_previous;
};

} // namespace veyra
