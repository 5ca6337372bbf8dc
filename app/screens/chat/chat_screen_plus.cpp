#include "l10n.h"
#include "models/friend_model.h"
#include "screens/chat/chat_api.h"
#include "screens/chat/chat_history_model.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/mention_picker.h"
#include "screens/chat/plus_panel.h"
#include "screens/media_picker.h"
#include "services/api_service.h"
#include "services/media_outbox.h"
#include "utils/err.h"
#include "widgets/bottom_sheet.h"
#include "widgets/kit_icons.h"

#include <QFileInfo>

namespace veyra {

namespace {

const QColor kCardTint(0x6B, 0x8F, 0x7E, 40);
const QColor kCardLetter(0x6B, 0x8F, 0x7E);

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
    const QString nickname = friendModel.nickname && !friendModel.nickname->isEmpty()
        ? *friendModel.nickname
        : friendModel.loginId;
    return Json { { "user_id", json::fromQString(friendModel.id) },
        { "login_id", json::fromQString(friendModel.loginId) },
        { "nickname", json::fromQString(nickname) },
        { "avatar_url",
            friendModel.avatarUrl ? json::fromQString(*friendModel.avatarUrl) : Json() } };
}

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
    options.rows = { sourceRow(int(ImageSource::Camera), L10n::tr(QStringLiteral("camera")),
                         KitIcon::Camera, "mediaSourceCamera", this),
        sourceRow(int(ImageSource::Gallery), L10n::tr(QStringLiteral("album")),
            KitIcon::PhotoLibrary, "mediaSourceAlbum", this) };
    QCoro::Task<std::optional<QVariant>> sheet = BottomSheet::choose(this, std::move(options));
    const std::optional<QVariant> chosen = co_await std::move(sheet);
    if (!self || !chosen)
        co_return;
    const auto source = ImageSource(chosen->toInt());
    const std::shared_ptr<MediaPicker> picker = m_context.system.mediaPicker;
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
    _uploadAndSendMedia(*picked, isVideo);
}

QCoro::Task<> ChatScreen::_captureMedia()
{
    const QPointer<ChatScreen> self(this);
    SheetOptions options;
    options.rows = { sourceRow(0, L10n::tr(QStringLiteral("camera")), KitIcon::Camera,
                         "captureCamera", this),
        sourceRow(
            1, L10n::tr(QStringLiteral("video_max")), KitIcon::VideoCamera, "captureVideo", this) };
    QCoro::Task<std::optional<QVariant>> sheet = BottomSheet::choose(this, std::move(options));
    const std::optional<QVariant> chosen = co_await std::move(sheet);
    if (!self || !chosen || !isShown())
        co_return;
    const bool isVideo = chosen->toInt() == 1;
    const std::shared_ptr<MediaPicker> picker = m_context.system.mediaPicker;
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
    _uploadAndSendMedia(*picked, isVideo);
}

void ChatScreen::_uploadAndSendMedia(const QString &path, bool isVideo)
{
    if (!isShown())
        return;
    MediaOutbox *outbox = m_outbox;
    if (!outbox)
        outbox = m_context.outbox();
    outbox->enqueue(m_args.chatId, path, isVideo, m_args.toUserId);
    _scrollToBottom();
}

QCoro::Task<> ChatScreen::_pickAndSendFile()
{
    const QPointer<ChatScreen> self(this);
    const StillShown sameChat = chatGuard();
    const QString chatId = m_args.chatId;
    const std::optional<QString> toUserId = m_args.toUserId;
    const std::shared_ptr<MediaPicker> picker = m_context.system.mediaPicker;
    ApiService *api = m_context.api;
    try {
        QCoro::Task<std::optional<QString>> pick = picker->pickFile();
        const std::optional<QString> picked = co_await std::move(pick);
        if (!picked || picked->isEmpty() || !self || !isShown())
            co_return;
        const QString path = *picked;
        const QString name = QFileInfo(path).fileName();
        showNotice(QStringLiteral("上传中: ") + name, std::chrono::seconds(2));

        QCoro::Task<ApiResponse> uploading = api->uploadFile(path, name);
        const ApiResponse upload = co_await std::move(uploading);
        if (!self)
            co_return;
        if (!upload.isSuccess() || !upload.data) {
            if (isShown())
                showNotice(upload.error.value_or(QStringLiteral("文件上传失败")));
            co_return;
        }
        const std::optional<QString> mediaUrl = json::optString(*upload.data, "media_url");
        if (!mediaUrl)
            throw DecodeError(QStringLiteral("media_url"), QStringLiteral("text"));
        MessageSendFields fields;
        fields.content = name;
        fields.mediaUrl = mediaUrl;
        fields.contentHash = json::optString(*upload.data, "content_hash");
        fields.toUserId = toUserId;
        QCoro::Task<ApiResponse> sending
            = api->sendMessage(chatId, QStringLiteral("file"), std::move(fields));
        const ApiResponse sent = co_await std::move(sending);
        if (!self || !isShown())
            co_return;
        if (!sent.isSuccess() || !sent.data) {
            showNotice(sent.error.value_or(QStringLiteral("发送失败，请重试")));
            co_return;
        }
        const MessageModel message = MessageModel::fromJson(*sent.data);
        if (sameChat && m_history->insertNewest(message)) {
            refresh();
            _scrollToBottom();
        }
    } catch (const std::exception &error) {
        if (self && isShown())
            showNotice(QStringLiteral("文件选择出错: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> ChatScreen::_sendContactCard()
{
    const QPointer<ChatScreen> self(this);
    const StillShown sameChat = chatGuard();
    const QString chatId = m_args.chatId;
    const std::optional<QString> toUserId = m_args.toUserId;
    ApiService *api = m_context.api;
    std::optional<ApiResponse> listed;
    try {
        QCoro::Task<ApiResponse> request = api->listFriends();
        listed = co_await std::move(request);
    } catch (const std::exception &error) {
        reportError(QStringLiteral("ChatScreen._sendContactCard"), error);
    }
    if (!self)
        co_return;
    if (!listed || !listed->isSuccess() || !listed->data || !listed->data->is_array()) {
        const std::optional<QString> error = listed ? listed->error : std::nullopt;
        showNotice(error.value_or(QStringLiteral("好友列表加载失败")));
        co_return;
    }
    QList<FriendModel> friends;
    for (const Json &item : *listed->data)
        friends.append(friendOf(item));

    SheetOptions options;
    options.title = QStringLiteral("选择联系人");
    for (int i = 0; i < friends.size(); ++i) {
        const QString name = listedName(friends.at(i));
        options.rows.append(
            SheetRow { i, name, {}, MentionPicker::letterIcon(name, kCardTint, kCardLetter),
                nullptr, false, QStringLiteral("cardFriend%1").arg(i) });
    }
    options.tall = friends.size() > 6;
    QCoro::Task<std::optional<QVariant>> sheet = BottomSheet::choose(this, std::move(options));
    const std::optional<QVariant> chosen = co_await std::move(sheet);
    if (!chosen || !self || !isShown())
        co_return;
    const int index = chosen->toInt();
    if (index < 0 || index >= friends.size())
        co_return;

    MessageSendFields fields;
    fields.cardPayload = cardPayloadOf(friends.at(index));
    fields.toUserId = toUserId;
    std::optional<ApiResponse> sent;
    try {
        QCoro::Task<ApiResponse> sending
            = api->sendMessage(chatId, QStringLiteral("card"), std::move(fields));
        sent = co_await std::move(sending);
    } catch (const std::exception &error) {
        reportError(QStringLiteral("ChatScreen._sendContactCard"), error);
    }
    if (!self || !isShown())
        co_return;
    if (!sent || !sent->isSuccess() || !sent->data) {
        const std::optional<QString> error = sent ? sent->error : std::nullopt;
        showNotice(error.value_or(QStringLiteral("发送失败")));
        co_return;
    }
    try {
        const MessageModel message = MessageModel::fromJson(*sent->data);
        if (sameChat && m_history->insertNewest(message)) {
            refresh();
            _scrollToBottom();
        }
    } catch (const DecodeError &error) {
        reportError(QStringLiteral("ChatScreen._sendContactCard"), error);
    }
}

} // namespace veyra
