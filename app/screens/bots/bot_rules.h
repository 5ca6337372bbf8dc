#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace veyra {

// The allowlist as typed: pieces between commas, each trimmed, empty ones dropped; order and
// repeats stay as typed. A blank text is the empty list.
QStringList parseAllowlist(const QString &text);
// Why the server would refuse the allowlist as typed (too many ids, or one too long); empty when
// it takes it.
QString allowlistRefusal(const QString &text);

// One titled paragraph of a bot's integration guide.
struct BotGuideSection
{
    QString title;
    QString body;
};

// The guide's sections after the token box, with the downloads on `serverHost`.
QList<BotGuideSection> botGuideSections(const QString &serverHost);
// The section before the token box.
BotGuideSection botGuideTokenSection();

} // namespace veyra
