/*
 * Turns argv into the application's arguments. Each byte string is decoded from UTF-8 to UTF-16,
 * then passed to argumentsAfterProgramName, which drops argv[0] and re-encodes the rest as UTF-8.
 */
#include "host/command_line.h"

#include "host/host_rules.h"

#include <QStringDecoder>

namespace veyra::host {

std::vector<std::string> collectCommandLineArguments(int argc, const char *const *argv)
{
    std::vector<std::u16string> commandLine;
    for (int i = 0; i < argc; ++i) {
        const char *argument = argv[i] ? argv[i] : "";
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder.decode(QByteArrayView(argument));
        // Invalid UTF-8 leaves an empty text in that place, so positions still match argv; a fresh
        // decoder per argument keeps one bad argument from touching the next.
        commandLine.push_back(decoder.hasError() ? std::u16string() : decoded.toStdU16String());
    }
    return argumentsAfterProgramName(commandLine);
}

} // namespace veyra::host
