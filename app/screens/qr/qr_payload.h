#pragma once

#include <QString>

namespace veyra {

// The text of a user's code: the link to the account's user id, written as it stands.
QString userQrPayload(const QString &userId);

// What the scanner does with one scanned text.
struct QrScanOutcome
{
    enum class Kind
    {
        Ignore, // scanning goes on
        Friend, // send a friend request to `value`
        JoinGroup, // join the group numbered `value`
        Held, // a friend code of the wrong types: the code is taken, nothing more happens
        Raw, // show `value`, the whole text
    };
    Kind kind = Kind::Ignore;
    QString value {};

    bool operator==(const QrScanOutcome &) const = default;
};

QrScanOutcome classifyQrText(const QString &text);

} // namespace veyra
