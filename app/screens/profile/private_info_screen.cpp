/*
 * Settings page for a one-to-one chat: the peer's circle with a tile to start a group, switches
 * for mute and pin, a per-chat background, search, clearing the history and blocking the peer. The
 * constructor reads chatId, title and an optional peerId, derives m_peerId with the signed-in
 * user's id, and seeds the mute and pin flags from the conversation store before building the
 * cards. Switch changes are shown at once and sent through toggleSwitch, which puts the switch
 * back when the server step gives no answer. The background choice lives in the preference store
 * under a per-chat key, not on the server. Adding members creates a new group of the peer plus the
 * ticked friends.
 */
#include "screens/profile/private_info_screen.h"

#include "chat_appearance/chat_appearance.h"
#include "models/friend_model.h"
#include "providers/account_state.h"
#include "providers/conversation_store.h"
#include "screens/page/page_frame.h"
#include "screens/page/server_step.h"
#include "screens/profile/profile_page_parts.h"
#include "screens/profile/profile_rules.h"
#include "screens/root/media_image_access.h"
#include "screens/root/program_services.h"
#include "screens/root/server_access.h"
#include "screens/root/store_access.h"
#include "screens/routes.h"
#include "services/api_service.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/preference_store.h"
#include "widgets/avatar.h"
#include "widgets/bottom_sheet.h"
#include "widgets/check_list_dialog.h"
#include "widgets/confirm_dialog.h"
#include "widgets/elided_label.h"
#include "widgets/fit_scroll_area.h"
#include "widgets/kit_icons.h"
#include "widgets/look_follower.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"
#include "widgets/plain_label.h"
#include "widgets/section_card.h"
#include "widgets/settings_row.h"
#include "widgets/still_shown.h"
#include "widgets/tap_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace veyra {

namespace {

// Prefix for the names under which detached tasks and errors are reported.
const QString kPrivateInfoScreenPlace = QStringLiteral("PrivateInfoScreen");

// Builds one settings row with its object name and icon; rows without an explicit trailing part
// show a chevron.
SettingsRow *row(const QString &objectName, const QString &title, KitIcon icon,
    SettingsRow::Trailing trailing = SettingsRow::Trailing::Chevron)
{
    auto *made = new SettingsRow(title, trailing);
    made->setObjectName(objectName);
    made->setIcon(icon);
    return made;
}

// The friends to start a group with, in the order they were ticked; none unless the dialog was
// confirmed.
QCoro::Task<std::optional<QStringList>> chooseFriends(
    QWidget *place, MediaPictureLoader &pictures, const QList<FriendModel> &friends)
{
    CheckListOptions options;
    options.title = QStringLiteral("添加成员");
    for (const FriendModel &friendRecord : friends) {
        // A missing nickname and an empty one both fall back to the login id; a missing avatar URL
        // becomes an empty string.
        const QString name = friendRecord.nickname && !friendRecord.nickname->isEmpty()
            ? *friendRecord.nickname
            : friendRecord.loginId;
        options.items.append({ friendRecord.id, name, friendRecord.avatarUrl.value_or(QString()) });
    }
    // Returns the dialog's task as is; the caller awaits it.
    return CheckListDialog::ask(place, pictures, std::move(options));
}

} // namespace

// The rows and tiles are made in the initializer so buildMemberCard and buildSettingsCard can
// place and wire them.
PrivateInfoScreen::PrivateInfoScreen(const ScreenContext &context, const QVariantMap &arguments)
    : m_context(context)
    , m_chatId(arguments.value(QStringLiteral("chatId")).toString())
    , m_title(arguments.value(QStringLiteral("title")).toString())
    , m_member(new Avatar(*context.media->pictures))
    , m_mute(row(QStringLiteral("muteRow"), QStringLiteral("消息免打扰"), KitIcon::BellOff,
          SettingsRow::Trailing::Switch))
    , m_pin(row(QStringLiteral("pinRow"), QStringLiteral("置顶聊天"), KitIcon::Pin,
          SettingsRow::Trailing::Switch))
    , m_backgroundRow(row(
          QStringLiteral("backgroundRow"), QStringLiteral("设置当前聊天背景"), KitIcon::Picture))
    , m_backgroundValue(plainLabel(QStringLiteral("backgroundValue"), VeyRole::Secondary))
    , m_blockRow(row(QStringLiteral("blockRow"), QStringLiteral("加入黑名单"), KitIcon::Block,
          SettingsRow::Trailing::None))
    , m_addTile(new QLabel)
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    const int gap = int(metrics.pageGap);
    setObjectName(QStringLiteral("privateInfoScreen"));
    auto *frame = new PageFrame(this, m_title);

    // An absent peerId becomes none, while a present one is passed on even when empty.
    const std::optional<QString> peerArgument = arguments.contains(QStringLiteral("peerId"))
        ? std::optional(arguments.value(QStringLiteral("peerId")).toString())
        : std::nullopt;
    const std::optional<UserModel> &user = context.store->account->currentUser();
    // m_peerId can stay empty; _block then does nothing and _addMembers stops after the friend
    // choice.
    m_peerId
        = privateChatPeerId(peerArgument, m_chatId, user ? std::optional(user->id) : std::nullopt);
    // Only the first conversation with this chat id is read; with none, the flags keep their
    // starting values.
    for (const ConversationModel &conversation : context.store->conversations->list()) {
        if (conversation.chatId == m_chatId) {
            _muted = conversation.isMuted;
            _pinned = conversation.isPinned;
            break;
        }
    }

    auto *blockCard = new SectionCard;
    blockCard->setObjectName(QStringLiteral("blockCard"));
    blockCard->addRow(m_blockRow);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(gap, gap, gap, gap);
    column->setSpacing(gap);
    column->addWidget(buildMemberCard());
    column->addWidget(buildSettingsCard());
    column->addWidget(blockCard);
    column->addStretch(1);
    auto *scroll = new FitScrollArea(content);
    scroll->setObjectName(QStringLiteral("privateInfoScroll"));
    frame->addContent(scroll);

    connect(m_blockRow, &SettingsRow::clicked, this,
        [this] { startDetached(_block(), kPrivateInfoScreenPlace + QStringLiteral("._block")); });
    // The toggled handlers act only when a switch differs from its flag, so setting the switches
    // from the flags here starts no request.
    showSwitches();
    // Reads the stored background choice and shows its label on the background row.
    _loadBg();
    // applyLook is handed to followLook; it draws the add tile's icon and border from the current
    // theme.
    followLook(this, &PrivateInfoScreen::applyLook);
}

// The peer's circle, and the tile for adding people to the chat.
QWidget *PrivateInfoScreen::buildMemberCard()
{
    const int gap = int(VeyKitMetrics::standard().pageGap);
    m_member->setObjectName(QStringLiteral("memberCircle"));
    m_member->setDiameter(ProfilePageMetrics::memberCircle);
    m_member->setName(m_title);
    auto *memberName = new ElidedLabel;
    memberName->setObjectName(QStringLiteral("memberName"));
    memberName->setText(m_title);
    memberName->setAlignment(Qt::AlignHCenter);
    VeyTheme::setRole(memberName, VeyRole::Secondary);
    // The name is as wide as the circle plus one gap, so a long title is elided near the circle's
    // width.
    memberName->setFixedWidth(int(ProfilePageMetrics::memberCircle) + gap);
    auto *member = new QVBoxLayout;
    member->addWidget(m_member, 0, Qt::AlignHCenter);
    member->addWidget(memberName, 0, Qt::AlignHCenter);

    auto *add = new TapRow([this] {
        startDetached(_addMembers(), kPrivateInfoScreenPlace + QStringLiteral("._addMembers"));
    });
    add->setObjectName(QStringLiteral("addMembersTile"));
    m_addTile->setObjectName(QStringLiteral("addTileSquare"));
    m_addTile->setAlignment(Qt::AlignCenter);
    // The tile matches the circle's diameter so the two sit level.
    m_addTile->setFixedSize(
        int(ProfilePageMetrics::memberCircle), int(ProfilePageMetrics::memberCircle));
    auto *addCaption = plainLabel(QStringLiteral("addTileCaption"), VeyRole::Secondary);
    addCaption->setText(QStringLiteral("添加"));
    auto *addLayout = new QVBoxLayout(add);
    addLayout->setContentsMargins(0, 0, 0, 0);
    addLayout->addWidget(m_addTile, 0, Qt::AlignHCenter);
    addLayout->addWidget(addCaption, 0, Qt::AlignHCenter);

    auto *memberCard = new QFrame;
    memberCard->setObjectName(QStringLiteral("memberCard"));
    VeyTheme::setRole(memberCard, VeyRole::SectionCard);
    auto *memberLayout = new QHBoxLayout(memberCard);
    memberLayout->setContentsMargins(gap, gap, gap, gap);
    memberLayout->setSpacing(gap);
    memberLayout->addLayout(member);
    memberLayout->addWidget(add, 0, Qt::AlignTop);
    memberLayout->addStretch(1);
    return memberCard;
}

QWidget *PrivateInfoScreen::buildSettingsCard()
{
    auto *search
        = row(QStringLiteral("searchRow"), QStringLiteral("查找聊天内容"), KitIcon::Search);
    m_backgroundRow->setTrailingWidget(m_backgroundValue);
    auto *clear = row(QStringLiteral("clearRow"), QStringLiteral("清空聊天记录"), KitIcon::Delete);
    auto *settings = new SectionCard;
    settings->setObjectName(QStringLiteral("privateSettingsCard"));
    settings->addRow(search);
    settings->addRow(m_mute);
    settings->addRow(m_pin);
    settings->addRow(m_backgroundRow);
    settings->addRow(clear);
    connect(search, &SettingsRow::clicked, this, &PrivateInfoScreen::_openSearch);
    // Only a change away from the flag starts a request; this also swallows the toggled signal
    // when showSwitches or putBack sets a switch to its flag.
    connect(m_mute, &SettingsRow::toggled, this, [this](bool on) {
        if (on != _muted)
            startDetached(
                _toggleMute(on), kPrivateInfoScreenPlace + QStringLiteral("._toggleMute"));
    });
    connect(m_pin, &SettingsRow::toggled, this, [this](bool on) {
        if (on != _pinned)
            startDetached(_togglePin(on), kPrivateInfoScreenPlace + QStringLiteral("._togglePin"));
    });
    connect(m_backgroundRow, &SettingsRow::clicked, this, [this] {
        startDetached(_pickChatBg(), kPrivateInfoScreenPlace + QStringLiteral("._pickChatBg"));
    });
    connect(clear, &SettingsRow::clicked, this, [this] {
        startDetached(_clearHistory(), kPrivateInfoScreenPlace + QStringLiteral("._clearHistory"));
    });
    return settings;
}

// The peer comes first, then the ticked ids in order with duplicates dropped; peer "a" with chosen
// "b", "a", "b", "c" gives "a", "b", "c".
QStringList PrivateInfoScreen::groupMemberIds(const QString &peerId, const QStringList &chosen)
{
    QStringList ids { peerId };
    for (const QString &id : chosen) {
        if (!ids.contains(id))
            ids.append(id);
    }
    return ids;
}

// One preference key per chat; chat id "42" gives "settings_chat_background:42".
QString PrivateInfoScreen::backgroundKey(const QString &chatId)
{
    return QStringLiteral("settings_chat_background:") + chatId;
}

// No choice shows the follow-global text, a preset value shows the preset's name, and any other
// stored value is shown as it is.
QString PrivateInfoScreen::backgroundLabel(const std::optional<QString> &choice)
{
    if (!choice)
        return QStringLiteral("跟随全局");
    for (const ChatBackdropPreset &preset : chatBackdropPresets()) {
        if (preset.value == *choice)
            return preset.name;
    }
    return *choice;
}

void PrivateInfoScreen::applyLook()
{
    const auto theme = VeyTheme::of(this);
    const int side = int(VeyKitMetrics::standard().settingsRowIcon);
    m_addTile->setPixmap(
        kitIcon(KitIcon::Plus, IconRole::Secondary, m_addTile).pixmap(QSize(side, side)));
    // The border uses the palette's line colour and half the button radius, so a radius of 16
    // gives 8px corners.
    m_addTile->setStyleSheet(QStringLiteral("border: 1px solid %1; border-radius: %2px;")
                                 .arg(theme->palette.line.name())
                                 .arg(int(VeyKitMetrics::standard().buttonRadius) / 2));
}

void PrivateInfoScreen::showSwitches()
{
    m_mute->setChecked(_muted);
    m_pin->setChecked(_pinned);
}

void PrivateInfoScreen::_loadBg()
{
    // Without a preference store the chat counts as following the global background.
    _background = m_context.program->preferences
        ? m_context.program->preferences->getString(backgroundKey(m_chatId))
        : std::nullopt;
    m_backgroundValue->setText(backgroundLabel(_background));
}

void PrivateInfoScreen::_openSearch()
{
    pushPage(m_context, Route::ChatSearch,
        { { QStringLiteral("chatId"), m_chatId }, { QStringLiteral("title"), m_title } });
}

QCoro::Task<> PrivateInfoScreen::_toggleMute(bool value)
{
    co_await toggleSwitch(true, value);
}

QCoro::Task<> PrivateInfoScreen::_togglePin(bool value)
{
    co_await toggleSwitch(false, value);
}

// mute selects the mute flag and call, otherwise the pin ones. The flag and switch change before
// the request, so the switch answers at once; the request's result only decides whether it stays.
QCoro::Task<> PrivateInfoScreen::toggleSwitch(bool mute, bool value)
{
    const ScreenContext context = m_context;
    const QString chatId = m_chatId;
    const StillShown shown(this);
    bool &shownValue = mute ? _muted : _pinned;
    shownValue = value;
    showSwitches();
    // Restores the flag to !value, which is the state before the change, since the handlers call
    // this only when the value differs from the flag.
    const auto putBack = [this, mute, value] {
        (mute ? _muted : _pinned) = !value;
        showSwitches();
    };
    QCoro::Task<ApiResponse> change = mute ? context.server->api->muteChat(chatId, value)
                                           : context.server->api->pinChat(chatId, value);
    const QString place = kPrivateInfoScreenPlace
        + (mute ? QStringLiteral("._toggleMute") : QStringLiteral("._togglePin"));
    QCoro::Task<std::optional<ApiResponse>> asking = serverStep(this, shown, std::move(change),
        { .place = place, .failure = QStringLiteral("设置失败"), .errorLook = true });
    const std::optional<ApiResponse> answered = co_await std::move(asking);
    // A page that has gone away is left alone, without putting the switch back.
    if (!shown)
        co_return;
    // serverStep gives no answer on failure, which undoes the shown change.
    if (!answered) {
        putBack();
        co_return;
    }
    // The store is refreshed so the conversation list picks up the new mute or pin state.
    co_await context.store->conversations->refreshConversations();
}

QCoro::Task<> PrivateInfoScreen::_pickChatBg()
{
    const StillShown shown(this);
    SheetOptions sheet;
    sheet.title = QStringLiteral("设置当前聊天背景");
    // The follow-global row carries an empty value; an empty choice later removes the key instead
    // of storing an empty string.
    sheet.rows.append(SheetRow { .value = QString(),
        .title = QStringLiteral("跟随全局设置"),
        .objectName = QStringLiteral("backgroundFollowGlobal") });
    for (const ChatBackdropPreset &preset : chatBackdropPresets())
        sheet.rows.append(SheetRow { .value = preset.value,
            .title = preset.name,
            .objectName = QStringLiteral("background_") + preset.value });
    // With no stored choice the empty value marks the follow-global row as current.
    sheet.current = _background.value_or(QString());
    const std::optional<QVariant> choice = co_await BottomSheet::choose(this, sheet);
    // A dismissed sheet, a page that has gone away or a missing preference store ends here with
    // nothing written.
    if (!choice || !shown || !m_context.program->preferences)
        co_return;
    const QString value = choice->toString();
    const QString key = backgroundKey(m_chatId);
    const bool written = value.isEmpty() ? m_context.program->preferences->remove(key)
                                         : m_context.program->preferences->setString(key, value);
    // On a failed write the notice is shown and the label keeps the previous choice.
    if (!written) {
        showPageNotice(this, QStringLiteral("设置失败"), true);
        co_return;
    }
    // Reading back from the store keeps the label in line with what was actually written.
    _loadBg();
}

QCoro::Task<> PrivateInfoScreen::_clearHistory()
{
    const ScreenContext context = m_context;
    const QString chatId = m_chatId;
    const StillShown shown(this);
    ConfirmOptions options;
    options.title = QStringLiteral("清空聊天记录");
    options.text = QStringLiteral("清空本会话的聊天记录？该操作只影响你自己的聊天记录。");
    options.cancelText = QStringLiteral("取消");
    options.confirmText = QStringLiteral("清空");
    options.destructive = true;
    // A dismissed dialog counts as a cancel through value_or(false).
    const std::optional<bool> confirmed = co_await ConfirmDialog::ask(this, options);
    if (!confirmed.value_or(false) || !shown)
        co_return;
    QCoro::Task<ApiResponse> clearing = context.server->api->clearChatHistory(chatId);
    QCoro::Task<std::optional<ApiResponse>> asking = serverStep(this, std::move(clearing),
        { .place = kPrivateInfoScreenPlace + QStringLiteral("._clearHistory"),
            .failure = QStringLiteral("清空失败"),
            .errorLook = true });
    if (!co_await std::move(asking))
        co_return;
    // The refresh runs even if the page has gone; only the notice below needs the page.
    co_await context.store->conversations->refreshConversations();
    if (!shown)
        co_return;
    showPageNotice(this, QStringLiteral("聊天记录已清空"));
}

QCoro::Task<> PrivateInfoScreen::_block()
{
    // Without a known peer there is nobody to block.
    if (!m_peerId)
        co_return;
    const ScreenContext context = m_context;
    const QString peerId = *m_peerId;
    const StillShown shown(this);
    ConfirmOptions options;
    options.title = QStringLiteral("加入黑名单");
    options.text = QStringLiteral("加入黑名单后，你将不再收到对方的消息。");
    options.cancelText = QStringLiteral("取消");
    options.confirmText = QStringLiteral("确定");
    options.destructive = true;
    const std::optional<bool> confirmed = co_await ConfirmDialog::ask(this, options);
    if (!confirmed.value_or(false) || !shown)
        co_return;
    QCoro::Task<ApiResponse> blocking = context.server->api->blockUser(peerId);
    QCoro::Task<std::optional<ApiResponse>> asking = serverStep(this, std::move(blocking),
        { .place = kPrivateInfoScreenPlace + QStringLiteral("._block"),
            .failure = QStringLiteral("操作失败"),
            .success = QStringLiteral("已加入黑名单"),
            .errorLook = true });
    // The answer is not used further; the step's own success and failure texts are all the page
    // adds.
    co_await std::move(asking);
}

QCoro::Task<> PrivateInfoScreen::_addMembers()
{
    // The context, title and peer id are copied before the first await so the task keeps its own
    // values.
    const ScreenContext context = m_context;
    const QString title = m_title;
    const std::optional<QString> peerId = m_peerId;
    const StillShown shown(this);
    QList<FriendModel> friends;
    try {
        QCoro::Task<ApiResponse> listing = context.server->api->listFriends();
        const ApiResponse response = co_await std::move(listing);
        if (response.isSuccess() && response.data && response.data->is_array()) {
            for (const Json &item : *response.data)
                friends.append(FriendModel::fromJson(item));
        }
    } catch (const DecodeError &) {
        // An answer that cannot be read lists nobody to add.
        friends.clear();
    } catch (const std::exception &error) {
        if (!shown)
            co_return;
        reportError(kPrivateInfoScreenPlace + QStringLiteral("._addMembers"), error);
        showPageNotice(this, networkErrorText(error), true);
        co_return;
    }
    if (!shown)
        co_return;
    // With no friends the dialog is not opened at all.
    if (friends.isEmpty()) {
        showPageNotice(this, QStringLiteral("还没有好友可以添加"));
        co_return;
    }
    const std::optional<QStringList> chosen
        = co_await chooseFriends(this, *m_context.media->pictures, friends);
    // A cancelled dialog, a page that has gone away, an unknown peer or nothing ticked all end
    // here without a request.
    if (!chosen || !shown || !peerId || chosen->isEmpty())
        co_return;

    // The new group takes the private chat's title as its name.
    const QStringList memberIds = groupMemberIds(*peerId, *chosen);
    QCoro::Task<ApiResponse> creation = context.server->api->createGroup(title, memberIds);
    QCoro::Task<std::optional<ApiResponse>> asking = serverStep(this, std::move(creation),
        { .place = kPrivateInfoScreenPlace + QStringLiteral("._addMembers"),
            .failure = QStringLiteral("创建群聊失败"),
            .errorLook = true });
    const std::optional<ApiResponse> response = co_await std::move(asking);
    if (!response)
        co_return;
    // The conversation list is refreshed so the new group shows there.
    co_await context.store->conversations->refreshConversations();
    if (!shown)
        co_return;
    showPageNotice(this, QStringLiteral("已创建群聊并邀请对方"));
    // The page closes with true only when lenientString finds a chat_id in the answer; otherwise
    // it stays open after the notice.
    if (response->data && json::lenientString(*response->data, "chat_id"))
        closePage(this, true);
}

} // namespace veyra
