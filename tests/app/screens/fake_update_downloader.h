/*
 * A test double for the update downloader: start and retry only bump counters the test can check,
 * and the state the screen reads changes only through set, which stores all four values before
 * emitting changed.
 */
#pragma once

#include "screens/update/update_downloader.h"

#include <QString>

namespace veyra::test {

// Stands in for the update engine: the caller sets its state and announces the change.
class FakeUpdateDownloader : public UpdateDownloader
{
public:
    void start() override { ++starts; }
    void retry() override
    {
        ++retries;
        set(false, false, 0, QStringLiteral("正在准备下载..."));
    }
    double progress() const override { return m_progress; }
    QString status() const override { return m_status; }
    bool done() const override { return m_done; }
    bool failed() const override { return m_failed; }

    void set(bool done, bool failed, double progress, const QString &status)
    {
        m_done = done;
        m_failed = failed;
        m_progress = progress;
        m_status = status;
        Q_EMIT changed();
    }

    int starts = 0;
    int retries = 0;

private:
    bool m_done = false;
    bool m_failed = false;
    double m_progress = 0;
    QString m_status = QStringLiteral("正在准备下载...");
};

} // namespace veyra::test
