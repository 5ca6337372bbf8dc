#pragma once

#include "models/message_model.h"
#include "screens/screen_context.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <optional>

namespace veyra {

class MediaTokenService;

// What a press on a message's card, file, picture or video opens from the chat screen. Links and
// files leave the program only as plain web addresses: a file on the server host is downloaded by
// the program itself, with the token in the request header, under a name safe on every system and
// marked as coming from the internet; the local copy is opened when its type may be, and shown in
// its folder otherwise.
class ChatOpeners : public QObject
{
    Q_OBJECT

public:
    // The notices show over `screen`, and only while it is shown.
    ChatOpeners(const ScreenContext &context, QWidget *screen);

    // A merged card opens its records, a contact card the user's profile, a notification card
    // its link.
    void _openCard(const MessageModel &message);
    // A picture opens the viewer, a video the player; other kinds open nothing here.
    void openMedia(const MessageModel &message);
    void _openExternalUrl(const QString &url);
    QCoro::Task<> _openFile(MessageModel message);
    void _showMedia(const std::optional<QString> &url, bool isVideo = false);

    // The address a link may leave the program as: http and https only.
    static std::optional<QUrl> externalUrl(const QString &url);

    enum class FileRoute
    {
        Download, // on the server host over https: fetched with the token in the header
        Browser, // a web address elsewhere, handed over as it is
        Refused,
    };
    // `addresses` tells the server host.
    static FileRoute fileRouteOf(const QUrl &url, const MediaTokenService &addresses);

private:
    void notice(const QString &text);

    ScreenContext m_context;
    QPointer<QWidget> m_screen;
};

} // namespace veyra
