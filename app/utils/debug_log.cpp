/*
 * Sends each enabled line to the newest live DebugLogCapture, or else to stderr, flushed line by
 * line.
 */
#include "utils/debug_log.h"

#include <cstdio>

namespace veyra {

namespace {
DebugLogCapture *s_capture = nullptr;
}

void debugLog(const QLoggingCategory &category, const QString &line)
{
    if (!category.isInfoEnabled())
        return;
    if (s_capture) {
        s_capture->m_lines.append(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

DebugLogCapture::DebugLogCapture()
    : m_previous(s_capture)
{
    s_capture = this;
}

DebugLogCapture::~DebugLogCapture()
{
    // Brings back the capture this one hid, so nested captures must end in the reverse of the
    // order they were made.
    s_capture = m_previous;
}

} // namespace veyra
