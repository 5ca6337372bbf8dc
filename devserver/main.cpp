/*
 * Starts the development server. It parses the port, seed, certificate and key options, then
 * builds the state from the seed file and the TLS setup from the PEM files. It turns on presence
 * announcements on the push channel and prints the seed's accounts and the listening address.
 * After that the event loop runs. A std::exception thrown while building or starting ends the
 * process with code 1.
 */
#include "devserver/dev_server.h"
#include "utils/json.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <exception>

using namespace veyra::devserver;

namespace {

// The accounts of a seed file with their demo passwords, for whoever starts the demo.
void printSeedAccounts(const QString &seedPath)
{
    // Prints nothing when the file cannot be read or has no "users" array; this runs only after
    // the server is already listening.
    QFile file(seedPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    const Json seed = veyra::json::parse(bytes).value_or(Json());
    if (!seed.is_object() || !seed.contains("users") || !seed["users"].is_array())
        return;
    std::printf("Accounts of the seed (login id / password, role):\n");
    for (const Json &user : seed["users"]) {
        if (!user.is_object())
            continue;
        // value() reads a missing key as its default (empty, or "user" for the role); a present
        // key of another type makes it throw, which main's catch turns into exit code 1.
        std::printf("  %s / %s  (%s)\n", user.value("login_id", "").c_str(),
            user.value("password", "").c_str(), user.value("role", "user").c_str());
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("veyra-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A local stand-in for the Veyra server: HTTPS and WSS on one loopback port."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
        QStringLiteral("Port to listen on, 127.0.0.1 only (0: any free port)."),
        QStringLiteral("port"), QStringLiteral("8443"));
    const QCommandLineOption dataOption(QStringLiteral("data"),
        QStringLiteral("Seed file with the accounts and other data to start with."),
        QStringLiteral("file"), QStringLiteral(VEYRA_DEVSERVER_SEED));
    const QCommandLineOption certOption(QStringLiteral("cert"),
        QStringLiteral("PEM certificate of the server."), QStringLiteral("file"),
        QStringLiteral(VEYRA_DEVSERVER_TLS_DIR "/server.crt"));
    const QCommandLineOption keyOption(QStringLiteral("key"),
        QStringLiteral("PEM private key of the server."), QStringLiteral("file"),
        QStringLiteral(VEYRA_DEVSERVER_TLS_DIR "/server.key"));
    parser.addOptions({ portOption, dataOption, certOption, keyOption });
    parser.process(application);

    bool portOk = false;
    // toUInt fails on anything but digits, so "-1" and "abc" both give exit code 2, as does a
    // number above 65535; "0" asks for any free port.
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "veyra-devserver: --port wants a number from 0 to 65535\n");
        return 2;
    }

    try {
        const QString seedPath = parser.value(dataOption);
        DevServer server(DevState::fromSeedFile(seedPath),
            DevServer::tlsFromFiles(parser.value(certOption), parser.value(keyOption)));
        server.pushChannel().setAnnouncePresence(true);
        // start() returns the port it actually bound, which differs from the requested one when 0
        // asked for any free port; 0 means it could not listen.
        const quint16 listening = server.start(quint16(port));
        if (listening == 0) {
            std::fprintf(stderr, "veyra-devserver: cannot listen on 127.0.0.1:%u\n", port);
            return 1;
        }
        printSeedAccounts(seedPath);
        std::printf("veyra-devserver listening on https://127.0.0.1:%u/veyra\n", listening);
        // Flushing makes the lines appear at once when stdout is a pipe, before exec() blocks.
        std::fflush(stdout);
        return QCoreApplication::exec();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "veyra-devserver: %s\n", error.what());
        return 1;
    }
}
