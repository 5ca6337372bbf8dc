#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace veyra {

// The places that tell a message in one line of text. Each names a slightly different set of
// content types by a bracketed label and shows the message's own text for the rest.
enum class PreviewPlace
{
    Conversation, // the chat list's last message and a message's text as copied or quoted
    Notification, // a new message's notification
    Search, // a message hit of the global search
    ChatSearch, // a hit of the search inside one chat
    Favorites, // a kept message
    MergedCard, // a line of a merged message's card
    MergedItem, // an item on the page that shows a merged message
};

// The line a place shows for a message of that content type: the type's label where the place
// names it (a file's own name first, where the place shows it and the message has one), else
// the content, empty for none.
QString contentPreview(
    QStringView contentType, const std::optional<QString> &content, PreviewPlace place);

} // namespace veyra
