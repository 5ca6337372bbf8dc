#pragma once

// The local server as a program of its own, for the benches whose content is large: its work is
// then neither the program's frames nor its memory. The including bench defines
// VEYRA_DEVSERVER_PROGRAM, the server program's path.

#include "bench_support.h"
#include "config.h"
#include "support/dev_server_fixture.h"
#include "utils/json.h"
#include "utils/preference_store.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <stdexcept>

namespace veyra::bench {

// The local server as a program of its own, with the state written as its seed file.
class ServerProcess
{
public:
    explicit ServerProcess(const Json &seed)
    {
        test::trustTestAuthority();
        QFile file(m_folder.filePath(QStringLiteral("seed.json")));
        if (!file.open(QIODevice::WriteOnly) || file.write(json::dump(seed)) < 0)
            throw std::runtime_error("cannot write the seed file");
        file.close();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(VEYRA_DEVSERVER_PROGRAM),
            { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                file.fileName() });
        static const QRegularExpression listening(
            QStringLiteral("listening on https://127\\.0\\.0\\.1:(\\d+)/"));
        QByteArray said;
        const bool started = spinUntil([&] {
            said += m_process.readAllStandardOutput();
            m_port = listening.match(QString::fromUtf8(said)).captured(1).toUShort();
            return m_port != 0 || m_process.state() == QProcess::NotRunning;
        });
        if (!started || m_port == 0)
            throw std::runtime_error("the local server did not start");
        PreferenceStore preferences(m_folder.filePath(QStringLiteral("shared_preferences.json")));
        if (!preferences.setString(QStringLiteral("server_host"), host()))
            throw std::runtime_error("cannot write the preference file");
        AppConfig::initFrom(preferences);
    }

    ~ServerProcess()
    {
        AppConfig::reset();
        m_process.kill();
        m_process.waitForFinished();
    }

    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace veyra::bench
