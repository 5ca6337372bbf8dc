#pragma once

#include "desktop/received_file.h"
#include "models/message_model.h"
#include "screens/chat/video_player_port.h"
#include "screens/chat/video_player_screen.h"
#include "screens/screen_context.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

namespace veyra {

// How the chat hands things to the system; anything left empty is the program's own.
struct ChatOpenerServices
{
    // Hands an http or https address to the system's browser; false when nothing took it.
    std::function<bool(const QUrl &url)> openUrl;
    // Hands a downloaded file to the system: opened when its type may be, else shown in its folder.
    std::function<ReceivedFileOutcome(const QString &localFile)> openFile;
    // Where downloaded files go; none when there is no private folder.
    std::function<std::optional<QString>()> downloadFolder;
    VideoPlayerServices video;
};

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
    ChatOpeners(const ScreenContext &context, QWidget *screen, ChatOpenerServices services = {});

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
    static FileRoute fileRouteOf(const QUrl &url);

private:
    void notice(const QString &text);

    ScreenContext m_context;
    QPointer<QWidget> m_screen;
    ChatOpenerServices m_services;
};

} // namespace veyra
