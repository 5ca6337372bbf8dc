/*
 * Builds the typing line from the id-to-nickname map, leaving out the signed-in user's id and
 * giving blank nicknames a fallback label: one remaining name shows that name, two or more show
 * only their count.
 */
#include "screens/chat/open/typing_line.h"

#include "utils/text_cut.h"

#include <QStringList>

namespace veyra {

QString typingLineText(const QHash<QString, QString> &typingUsers, const QString &ownUserId)
{
    QStringList names;
    for (auto it = typingUsers.cbegin(); it != typingUsers.cend(); ++it) {
        if (it.key() != ownUserId)
            names << (it.value().isEmpty() ? QStringLiteral("用户") : it.value());
    }
    if (names.isEmpty())
        return {};
    if (names.size() == 1)
        return oneLine(names.first()) + QStringLiteral(" 正在输入...");
    return QString::number(names.size()) + QStringLiteral(" 人正在输入...");
}

} // namespace veyra
