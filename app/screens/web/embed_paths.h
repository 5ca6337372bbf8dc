#pragma once

#include <QString>

#include <optional>

namespace veyra {

// A place inside one of the partner products the configured server host serves.
struct EmbedTarget
{
    QString path; // starts with "/"
    QString product; // the product's name ("halvo", "kestrin", "dravin")
};

// The partner product a link leads into, and the path inside it; none for any other link.
// No partner container is built into this program yet, so every link opens outside it.
std::optional<EmbedTarget> targetPathOf(const QString &link);

} // namespace veyra
