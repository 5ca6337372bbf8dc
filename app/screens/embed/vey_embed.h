#pragma once

#include "engine/plugins/web_view_plugin.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>

namespace veyra {

// The partner products, in the order links are matched and the pills are shown.
enum class VeyEmbedProduct
{
    halvo,
    kestrin,
    dravin,
};

struct VeyEmbedProductInfo
{
    VeyEmbedProduct product;
    QString name; // on the wire: "product" of the sign-on, "prod" of the signing call
    QString label;
    QString pathSegment; // with a trailing "/" and no leading one
    std::optional<QString> ssoPath; // only these products sign on with a partner access token
};

class VeyEmbedTicketMissingException : public std::runtime_error
{
public:
    VeyEmbedTicketMissingException();
};

// The addresses of the partner products, all on the configured server host.
class VeyEmbed
{
public:
    VeyEmbed() = delete;

    static const QList<VeyEmbedProductInfo> &products();
    static const VeyEmbedProductInfo &info(VeyEmbedProduct product);
    // None for a name that is no product.
    static std::optional<VeyEmbedProduct> productNamed(const QString &name);

    // `host` is the configured server host (host[:port]) in each of these.
    static QString baseUrlOf(const QString &host, VeyEmbedProduct product);
    static QString displayHostOf(const QString &host, VeyEmbedProduct product);
    // The ticket query goes on as the server signed it. An unsafe path is left out, so the
    // product's entry page opens instead.
    static QString ticketUrlOf(const QString &host, VeyEmbedProduct product,
        const std::optional<QString> &path, const QString &ticket);
    // Throws VeyEmbedTicketMissingException for an empty token. No path means the product's
    // root; an empty one stays empty; an unsafe one becomes the root.
    static QString entryUrlOf(const QString &host, VeyEmbedProduct product,
        const QString &accessToken, const std::optional<QString> &path);
    static QString ssoUrlOf(const QString &host, VeyEmbedProduct product,
        const QString &accessToken, const QString &url);
    // The product and the path inside it that a link names, when it points into one on the
    // configured host (or has no host). Query and fragment are dropped.
    static std::optional<std::pair<QString, VeyEmbedProduct>> targetPathOf(
        const QString &host, const QString &link);

    // A path from a link or card, fit to join a signed address: one leading "/", no ".."
    // segment, backslash or control character, in plain or percent-encoded form. Answers it with
    // repeated slashes and "." segments removed; none when it is not fit. A query after the path
    // stays as it is.
    static std::optional<QString> safePath(const QString &path);
};

} // namespace veyra
