// Push frames through the push channel over a connection of our own: the input is split into
// frames at NUL bytes; each goes in as a text frame, and one input in a few also as a binary one.

#include "config.h"
#include "services/websocket_service.h"
#include "utils/preference_store.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace veyra;

namespace {

class FrameSource final : public WsConnection
{
public:
    void send(const QString &) override { }
    void close() override { }
    std::optional<int> closeCode() const override { return std::nullopt; }

    void deliver(const QString &text) { Q_EMIT textReceived(text); }
    void deliverBinary(const QByteArray &bytes) { Q_EMIT binaryReceived(bytes); }
};

QCoro::Task<std::optional<QString>> storedToken()
{
    co_return QStringLiteral("token");
}

QCoro::Task<std::optional<QString>> noRefresh()
{
    co_return std::nullopt;
}

struct Channel
{
    FrameSource *source = nullptr;
    std::unique_ptr<WebSocketService> service;
    QObject listener;
    std::size_t events = 0;

    Channel()
    {
        service = std::make_unique<WebSocketService>(&storedToken, &noRefresh, Clock::system(),
            RandomSource::system(),
            [this](QString,
                std::shared_ptr<WsOpenAbort>) -> QCoro::Task<std::unique_ptr<WsConnection>> {
                auto connection = std::make_unique<FrameSource>();
                source = connection.get();
                co_return connection;
            });
        QObject::connect(
            service.get(), &WebSocketService::eventRaised, &listener, [this](const WsEvent &event) {
                // Listeners read the data; a copy is what a store keeps.
                if (event.data())
                    events += Json(*event.data()).size();
            });
        // The connector completes at once, so the channel is open when this returns.
        (void)service->connect(QStringLiteral("u1"), QStringLiteral("token"), std::nullopt);
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    // Every unreadable frame is reported; millions of reports would only slow the run.
    QLoggingCategory::setFilterRules(QStringLiteral("veyra.*=false"));
    const QTemporaryDir profile;
    AppConfig::initFrom(PreferenceStore(profile.filePath(QStringLiteral("prefs.json"))));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Channel channel;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QByteArray &frame : input.split('\0'))
        channel.source->deliver(QString::fromUtf8(frame));
    if (size > 0 && data[0] == 'B')
        channel.source->deliverBinary(input);
    QCoreApplication::sendPostedEvents();
    return 0;
}
