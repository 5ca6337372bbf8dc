// Activation links and notification cards: the bytes are taken as a link (from a command line or
// the hand-off port), as a card payload, and as the URL inside a card. A card's consult link must
// lead back, through the link parser, to the consultation it came from.

#include "config.h"
#include "desktop/deep_link.h"
#include "utils/json.h"
#include "utils/preference_store.h"

#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace veyra;

namespace {

void configure()
{
    static const bool done = [] {
        QTemporaryDir folder;
        PreferenceStore store(folder.filePath(QStringLiteral("prefs.json")));
        // Without the host no card link would lead anywhere and the run would prove little.
        if (!store.setString(QStringLiteral("server_host"), QStringLiteral("im.example:8443")))
            std::abort();
        AppConfig::initFrom(store);
        return true;
    }();
    (void)done;
}

void parseLink(const QString &text)
{
    const std::optional<DeepLinkTarget> target = parseDeepLink(text);
    if (!target)
        return;
    (void)deepLinkTargetText(*target);
    if (const auto *consult = std::get_if<ConsultDeepLink>(&*target)) {
        if (consult->consultId.isEmpty() || consult->consultId == u"."
            || consult->consultId == u"..")
            std::abort();
        (void)consultStationPath(consult->role, consult->consultId);
    }
}

void checkCard(const Json &payload)
{
    const std::optional<QString> link = consultPayloadOfCard(payload);
    if (!link)
        return;
    const std::optional<DeepLinkTarget> target = parseDeepLink(*link);
    if (!target || !std::holds_alternative<ConsultDeepLink>(*target))
        std::abort();
    parseLink(*link);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    configure();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    parseLink(text);
    parseLink(QStringLiteral("veyra://") + text);

    const Json payload
        = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!payload.is_discarded())
        checkCard(payload);
    Json card = Json::object();
    card["kind"] = "notify";
    card["url"] = text.toStdString();
    checkCard(card);
    return 0;
}
