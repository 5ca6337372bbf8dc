#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace veyra {

// What the update dialogs show of a newer published version.
struct UpdateOffer
{
    QString version {};
    std::optional<QString> changelog {};
    // The installer's full address, for the browser when it cannot be started; none without one.
    std::optional<QUrl> packageUrl {};
};

} // namespace veyra
