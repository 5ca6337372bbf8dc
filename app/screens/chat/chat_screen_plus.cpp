/*
 * Runs the plus panel's actions. Each action starts a detached coroutine that may ask for a source
 * in a bottom sheet, asks the system media picker or the server for something to send, and hands
 * the result to the open chat. Every coroutine holds a QPointer to the screen and checks it after
 * each wait, so a screen destroyed mid-wait is never touched. The contact card path lists the
 * friends from the API, shows them in a sheet and sends a card built from the chosen friend.
 */
#include "l10n.h"
#include "models/friend_model.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/composer/plus_panel.h"
#include "screens/media_picker.h"
#include "screens/page/server_step.h"
#include "screens/root/server_access.h"
#include "screens/root/system_services.h"
#include "services/api_service.h"
#include "utils/err.h"
#include "widgets/bottom_sheet.h"
#include "widgets/kit_icons.h"
#include "widgets/list/row_painting.h"

namespace veyra {

namespace {

// The value is what the sheet returns when the row is chosen. The Latin-1 name becomes the row's
// identifying name.
SheetRow sourceRow(
    int value, const QString &title, KitIcon icon, const char *name, const QWidget *place)
{
    return SheetRow { value, title, {}, kitIcon(icon, IconRole::Normal, place), nullptr, false,
        QString::fromLatin1(name) };
}

// The friend as the list shows it: the user's own remark, else the nickname, else the login id.
QString listedName(const FriendModel &friendModel)
{
    if (friendModel.remark && !friendModel.remark->isEmpty())
        return *friendModel.remark;
    if (friendModel.nickname && !friendModel.nickname->isEmpty())
        return *friendModel.nickname;
    return friendModel.loginId;
}

// What a card tells its receiver about the friend. The sender's remark is the sender's private
// note and stays out of it: the card carries the friend's own nickname.
Json cardPayloadOf(const FriendModel &friendModel)
{
    // An empty or missing nickname falls back to the login id. A missing avatar becomes a null
    // Json value rather than an empty string.
    const QString nickname = friendModel.nickname && !friendModel.nickname->isEmpty()
        ? *friendModel.nickname
        : friendModel.loginId;
    return Json { { "user_id", json::fromQString(friendModel.id) },
        { "login_id", json::fromQString(friendModel.loginId) },
        { "nickname", json::fromQString(nickname) },
        { "avatar_url",
            friendModel.avatarUrl ? json::fromQString(*friendModel.avatarUrl) : Json() } };
}

// Items that are not objects, or that fail to decode, become a default FriendModel instead of
// being dropped. That keeps one entry per listed item.
FriendModel friendOf(const Json &item)
{
    if (!item.is_object())
        return {};
    try {
        return FriendModel::fromJson(item);
    } catch (const DecodeError &) {
        return {};
    }
}

} // namespace

// The switch has no default, so a value not listed here does nothing.
void ChatScreen::_onPlusChosen(PlusAction action)
{
    switch (action) {
    case PlusAction::Image:
        startDetached(_sendMedia(false), QStringLiteral("ChatScreen._sendMedia"));
        return;
    case PlusAction::Capture:
        startDetached(_captureMedia(), QStringLiteral("ChatScreen._captureMedia"));
        return;
    case PlusAction::Video:
        startDetached(_sendMedia(true), QStringLiteral("ChatScreen._sendMedia"));
        return;
    case PlusAction::File:
        startDetached(_pickAndSendFile(), QStringLiteral("ChatScreen._pickAndSendFile"));
        return;
    case PlusAction::ContactCard:
        startDetached(_sendContactCard(), QStringLiteral("ChatScreen._sendContactCard"));
        return;
    }
}

QCoro::Task<> ChatScreen::_sendMedia(bool isVideo)
{
    const QPointer<ChatScreen> self(this);
    SheetOptions options;
    // The row values are ImageSource values cast to int, and they are cast back after the choice.
    options.rows = { sourceRow(int(ImageSource::Camera), L10n::tr(QStringLiteral("camera")),
                         KitIcon::Camera, "mediaSourceCamera", this),
        sourceRow(int(ImageSource::Gallery), L10n::tr(QStringLiteral("album")),
            KitIcon::PhotoLibrary, "mediaSourceAlbum", this) };
    QCoro::Task<std::optional<QVariant>> sheet = BottomSheet::choose(this, std::move(options));
    const std::optional<QVariant> chosen = co_await std::move(sheet);
    if (!self || !chosen)
        co_return;
    const auto source = ImageSource(chosen->toInt());
    const std::shared_ptr<MediaPicker> picker = m_context.system->mediaPicker;
    std::optional<QString> picked;
    try {
        if (isVideo) {
            QCoro::Task<std::optional<QString>> pick = picker->pickVideo(source);
            picked = co_await std::move(pick);
        } else {
            QCoro::Task<std::optional<QString>> pick = picker->pickImage(source);
            picked = co_await std::move(pick);
        }
    } catch (const std::exception &error) {
        // No camera here: the request fails and nothing is shown.
        if (source != ImageSource::Camera)
            reportError(QStringLiteral("ChatScreen._sendMedia"), error);
        co_return;
    }
    if (!self || !picked)
        co_return;
    m_chat->sendMedia(*picked, isVideo);
}

QCoro::Task<> ChatScreen::_captureMedia()
{
    const QPointer<ChatScreen> self(this);
    SheetOptions options;
    // Value 0 is a photo and 1 is a video. Both come from the camera, and any value other than 1
    // is treated as a photo.
    options.rows = { sourceRow(0, L10n::tr(QStringLiteral("camera")), KitIcon::Camera,
                         "captureCamera", this),
        sourceRow(
            1, L10n::tr(QStringLiteral("video_max")), KitIcon::VideoCamera, "captureVideo", this) };
    QCoro::Task<std::optional<QVariant>> sheet = BottomSheet::choose(this, std::move(options));
    const std::optional<QVariant> chosen = co_await std::move(sheet);
    if (!self || !chosen || !isShown())
        co_return;
    const bool isVideo = chosen->toInt() == 1;
    const std::shared_ptr<MediaPicker> picker = m_context.system->mediaPicker;
    std::optional<QString> picked;
    try {
        if (isVideo) {
            QCoro::Task<std::optional<QString>> pick = picker->pickVideo(ImageSource::Camera);
            picked = co_await std::move(pick);
        } else {
            QCoro::Task<std::optional<QString>> pick = picker->pickImage(ImageSource::Camera);
            picked = co_await std::move(pick);
        }
    } catch (const std::exception &) {
        // No camera source on this platform: nothing is sent and nothing is shown.
        co_return;
    }
    if (!self || !picked)
        co_return;
    m_chat->sendMedia(*picked, isVideo);
}

QCoro::Task<> ChatScreen::_pickAndSendFile()
{
    const QPointer<ChatScreen> self(this);
    const std::shared_ptr<MediaPicker> picker = m_context.system->mediaPicker;
    std::optional<QString> picked;
    try {
        QCoro::Task<std::optional<QString>> pick = picker->pickFile();
        picked = co_await std::move(pick);
    } catch (const std::exception &error) {
        // The error text is only shown if the screen still exists and is shown.
        if (self && isShown())
            showNotice(QStringLiteral("文件选择出错: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    // An empty path counts as a cancelled pick.
    if (!picked || picked->isEmpty() || !self || !isShown())
        co_return;
    co_await m_chat->sendFile(*picked);
}

QCoro::Task<> ChatScreen::_sendContactCard()
{
    const QPointer<ChatScreen> self(this);
    const QString failed = QStringLiteral("好友列表加载失败");
    // serverStep is given the screen and its pointer along with the messages for a failed or
    // unreached server. A nullopt result ends the task here without any further notice.
    QCoro::Task<std::optional<ApiResponse>> asking
        = serverStep(this, self, m_context.server->api->listFriends(),
            { .place = QStringLiteral("ChatScreen._sendContactCard"),
                .failure = failed,
                .unreached = failed });
    const std::optional<ApiResponse> listed = co_await std::move(asking);
    if (!listed)
        co_return;
    if (!listed->data || !listed->data->is_array()) {
        showNotice(failed);
        co_return;
    }
    QList<FriendModel> friends;
    for (const Json &item : *listed->data)
        friends.append(friendOf(item));

    SheetOptions options;
    options.title = QStringLiteral("选择联系人");
    // Each row's value is its index in friends, so the chosen value maps straight back to the
    // friend to send.
    for (int i = 0; i < friends.size(); ++i) {
        const QString name = listedName(friends.at(i));
        options.rows.append(SheetRow { i, name, {}, RowPainting::letterAvatarIcon(name, this),
            nullptr, false, QStringLiteral("cardFriend%1").arg(i) });
    }
    // The sheet is made tall only from seven friends upward; six still use the normal height.
    options.tall = friends.size() > 6;
    QCoro::Task<std::optional<QVariant>> sheet = BottomSheet::choose(this, std::move(options));
    const std::optional<QVariant> chosen = co_await std::move(sheet);
    if (!chosen || !self || !isShown())
        co_return;
    const int index = chosen->toInt();
    // The index is checked against the list before use, so a value outside 0 to size-1 sends
    // nothing.
    if (index < 0 || index >= friends.size())
        co_return;
    co_await m_chat->sendCard(cardPayloadOf(friends.at(index)));
}

} // namespace veyra
