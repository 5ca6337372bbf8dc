/*
 * Shows another user's profile page. A detached load fetches the profile, and showState renders
 * one of three frame states from _profile, _loading and _error. The header, the detail card and
 * the action buttons all derive from the loaded JSON through the profile rules and actionsOf. A
 * friend request, opening a chat and blocking each go through the server and then reload the
 * profile, so the page shows the new flags. The busy flag set around a friend request re-renders
 * the page to disable the buttons.
 */
#include "screens/profile/user_profile_screen.h"

#include "providers/account_state.h"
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
#include "services/server_bounds.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/json_fields.h"
#include "utils/text_cut.h"
#include "widgets/app_bar.h"
#include "widgets/avatar.h"
#include "widgets/bottom_sheet.h"
#include "widgets/elided_label.h"
#include "widgets/fit_scroll_area.h"
#include "widgets/kit_icons.h"
#include "widgets/look_follower.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"
#include "widgets/plain_label.h"
#include "widgets/prompt_dialog.h"
#include "widgets/section_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace veyra {

namespace {

// This is the prefix of every task name and failure place reported from this page.
const QString kUserProfileScreenPlace = QStringLiteral("UserProfileScreen");
// These are the values of the more sheet's single row. _showMore does not compare the choice with
// them; _toggleBlock reads the current flag instead.
const QString kBlockEntry = QStringLiteral("block");
const QString kUnblockEntry = QStringLiteral("unblock");

// A missing key or a null variant gives none; any other value is converted to its string form.
std::optional<QString> argument(const QVariantMap &arguments, const QString &name)
{
    const QVariant value = arguments.value(name);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

} // namespace

// Arguments are read once: userId, which is empty when missing, and the nickname and avatar
// address, which are optional fallbacks for what the loaded profile lacks.
UserProfileScreen::UserProfileScreen(const ScreenContext &context, const QVariantMap &arguments)
    : m_context(context)
    , m_userId(arguments.value(QStringLiteral("userId")).toString())
    , m_nicknameArgument(argument(arguments, QStringLiteral("nickname")))
    , m_avatarArgument(argument(arguments, QStringLiteral("avatarUrl")))
    , m_frame(new PageFrame(this, QStringLiteral("详细资料")))
    , m_more(m_frame->bar()->addAction(
          KitIcon::MoreHorizontal, QStringLiteral("更多"), QStringLiteral("profileMoreButton")))
    , m_avatar(new Avatar(*context.media->pictures))
    , m_title(new ElidedLabel)
    , m_nicknameAside(plainLabel(QStringLiteral("profileNicknameAside"), VeyRole::Secondary))
    , m_loginId(plainLabel(QStringLiteral("profileLoginId"), VeyRole::Secondary))
    , m_publicId(plainLabel(QStringLiteral("profilePublicId"), VeyRole::Secondary))
    , m_detailsPlace(new QVBoxLayout)
    , m_actions(new QWidget)
    , m_request(new QPushButton(QStringLiteral("加为好友")))
    , m_chat(new QPushButton(QStringLiteral("发消息")))
    , m_chatAside(new QPushButton(QStringLiteral("发消息")))
{
    const int gap = int(VeyKitMetrics::standard().pageGap);
    setObjectName(QStringLiteral("userProfileScreen"));
    // The more button stays hidden until a profile other than the viewer's own is shown; showState
    // manages it from then on.
    m_more->hide();
    m_frame->addLoading(QStringLiteral("profileSpinner"));
    m_frame->addFailed(
        { .name = QStringLiteral("profileErrorView"), .textName = QStringLiteral("profileError") });

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(gap, gap, gap, gap);
    column->setSpacing(gap);
    column->addWidget(buildHeader());
    m_detailsPlace->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_detailsPlace);
    column->addWidget(buildActions());
    column->addStretch(1);
    auto *scroll = new FitScrollArea(content);
    scroll->setObjectName(QStringLiteral("profileScroll"));
    m_frame->addContent(scroll);

    connectActions();
    followLook(this, &UserProfileScreen::applyLook);
    // The first render runs before the load starts. _load renders again when its answer or failure
    // arrives.
    showState();
    startDetached(_load(), kUserProfileScreenPlace + QStringLiteral("._load"));
}

QWidget *UserProfileScreen::buildHeader()
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    const int gap = int(metrics.pageGap);
    m_avatar->setObjectName(QStringLiteral("profileAvatar"));
    m_avatar->setDiameter(ProfilePageMetrics::profileAvatar);
    m_title->setObjectName(QStringLiteral("profileTitle"));
    VeyTheme::setRole(m_title, VeyRole::Title);
    // The title takes the spare width and elides. The nickname aside follows it only when a remark
    // is the title.
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(0);
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(m_nicknameAside);
    auto *names = new QVBoxLayout;
    names->setSpacing(int(metrics.settingsRowTextSpacing));
    names->addLayout(titleRow);
    names->addWidget(m_loginId);
    names->addWidget(m_publicId);
    auto *header = new QFrame;
    header->setObjectName(QStringLiteral("profileHeader"));
    VeyTheme::setRole(header, VeyRole::SectionCard);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(gap, gap, gap, gap);
    headerLayout->setSpacing(gap);
    headerLayout->addWidget(m_avatar, 0, Qt::AlignVCenter);
    headerLayout->addLayout(names, 1);
    return header;
}

QWidget *UserProfileScreen::buildActions()
{
    m_request->setObjectName(QStringLiteral("addFriendButton"));
    m_chat->setObjectName(QStringLiteral("chatButton"));
    m_chatAside->setObjectName(QStringLiteral("chatAsideButton"));
    VeyTheme::setRole(m_chatAside, VeyRole::OutlinedButton);
    m_actions->setObjectName(QStringLiteral("profileActions"));
    auto *actionsLayout = new QHBoxLayout(m_actions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(int(VeyKitMetrics::standard().compactGap));
    // The three buttons share the row equally. showProfile shows either the chat button alone, for
    // a friend, or the request button and the outlined chat button, for anyone else.
    actionsLayout->addWidget(m_request, 1);
    actionsLayout->addWidget(m_chatAside, 1);
    actionsLayout->addWidget(m_chat, 1);
    return m_actions;
}

void UserProfileScreen::connectActions()
{
    connect(m_more, &QToolButton::clicked, this, [this] {
        startDetached(_showMore(), kUserProfileScreenPlace + QStringLiteral("._showMore"));
    });
    connect(m_request, &QPushButton::clicked, this, [this] {
        startDetached(_addFriend(), kUserProfileScreenPlace + QStringLiteral("._addFriend"));
    });
    // Both chat buttons start the same chat task.
    for (QPushButton *chat : { m_chat, m_chatAside })
        connect(chat, &QPushButton::clicked, this, [this] {
            startDetached(_openChat(), kUserProfileScreenPlace + QStringLiteral("._openChat"));
        });
}

QString UserProfileScreen::greetingOf(const std::optional<UserModel> &viewer)
{
    // Without a viewer a fixed text is used. Otherwise the prefix is followed by the viewer's
    // nickname, else the login id.
    if (!viewer)
        return QStringLiteral("我是我");
    return QStringLiteral("我是") + viewer->nickname.value_or(viewer->loginId);
}

UserProfileScreen::Actions UserProfileScreen::actionsOf(const Json &profile, bool busy)
{
    Actions actions;
    // The viewer's own profile returns before shown is set, so showProfile hides the whole action
    // row.
    if (jsonFlag(profile, "is_self"))
        return actions;
    actions.shown = true;
    actions.isFriend = jsonFlag(profile, "is_friend");
    actions.chatEnabled = !busy;
    // The request button is offered only to non-friends. It is disabled while busy or while a
    // request is pending, and its text says which. For example, is_friend false, request_pending
    // true and busy false give the pending text, a disabled request button and an enabled chat
    // button.
    if (!actions.isFriend) {
        const bool pending = jsonFlag(profile, "request_pending");
        actions.requestText = pending ? QStringLiteral("已发送申请") : QStringLiteral("加为好友");
        actions.requestEnabled = !busy && !pending;
    }
    return actions;
}

void UserProfileScreen::applyLook()
{
    // The filled buttons get icons in the on-accent role; the outlined chat button gets its icon
    // in the accent role.
    const auto icon = [this](QPushButton *button, KitIcon kind, IconRole role) {
        button->setIcon(kitIcon(kind, role, button));
    };
    icon(m_request, KitIcon::PersonAdd, IconRole::OnAccent);
    icon(m_chat, KitIcon::ChatBubble, IconRole::OnAccent);
    icon(m_chatAside, KitIcon::ChatBubble, IconRole::Accent);
}

void UserProfileScreen::showState()
{
    // A loaded profile wins over loading and errors, so a failed reload or a busy change keeps the
    // content shown. Without a profile, loading shows the spinner; otherwise the failed view shows
    // the stored error or a generic text.
    if (_profile) {
        showProfile(*_profile);
        m_frame->showContent();
    } else if (_loading) {
        m_frame->showLoading();
    } else {
        m_frame->showFailed(_error.isEmpty() ? QStringLiteral("加载失败") : _error);
    }
    // The more menu is offered only for a loaded profile that is not the viewer's own.
    m_more->setVisible(_profile && !jsonFlag(*_profile, "is_self"));
}

void UserProfileScreen::showProfile(const Json &profile)
{
    const QString remark = profileRemark(profile);
    const QString nickname = profileNickname(profile, m_nicknameArgument);
    // A remark, when set, becomes the title, and the nickname moves to the aside.
    const QString title = remark.isEmpty() ? nickname : remark;
    m_avatar->setName(title);
    m_avatar->setImageUrl(profileAvatar(profile, m_avatarArgument).value_or(QString()));
    m_title->setText(title);
    m_title->setToolTip(oneLine(title));
    // The aside wraps the nickname in full-width parentheses and appears only when the remark is
    // the title.
    m_nicknameAside->setText(QStringLiteral("（") + oneLine(nickname) + QStringLiteral("）"));
    m_nicknameAside->setVisible(!remark.isEmpty());
    // Server values pass through oneLine, so a line break in them cannot split the header lines.
    m_loginId->setText(QStringLiteral("Veyra号：") + oneLine(jsonText(profile, "login_id")));
    const std::optional<QString> publicId = nonEmptyText(profile, "public_id");
    m_publicId->setText(QStringLiteral("ID：") + oneLine(publicId.value_or(QString())));
    // The public id line appears only when the profile has a non-empty public_id.
    m_publicId->setVisible(publicId.has_value());

    // The details card is rebuilt on each render and the previous one deleted, so its rows always
    // match the current profile and busy state.
    delete m_details;
    m_details = new SectionCard;
    m_details->setObjectName(QStringLiteral("profileDetails"));
    const auto addRow = [this](const QString &label, const QString &value) {
        m_details->addRow(_row(label, value));
    };
    // Source and bio rows appear only when non-empty. The remark row appears only for friends,
    // with a placeholder when unset. The starred row appears only for starred friends and has an
    // empty label.
    if (const QString source = jsonText(profile, "source"); !source.isEmpty())
        addRow(QStringLiteral("来源"), source);
    if (const QString bio = jsonText(profile, "bio"); !bio.isEmpty())
        addRow(QStringLiteral("个性签名"), bio);
    const bool isFriend = jsonFlag(profile, "is_friend");
    if (isFriend)
        addRow(QStringLiteral("备注"), remark.isEmpty() ? QStringLiteral("未设置") : remark);
    if (isFriend && jsonFlag(profile, "is_starred"))
        addRow(QString(), QStringLiteral("★ 星标朋友"));
    m_detailsPlace->addWidget(m_details);

    // Every button's visibility, text and enabled state comes from actionsOf, so setBusy only
    // needs to render again.
    const Actions actions = actionsOf(profile, _busy);
    m_actions->setVisible(actions.shown);
    m_chat->setVisible(actions.isFriend);
    m_chat->setEnabled(actions.chatEnabled);
    m_request->setVisible(!actions.isFriend);
    m_request->setText(actions.requestText);
    m_request->setEnabled(actions.requestEnabled);
    m_chatAside->setVisible(!actions.isFriend);
    m_chatAside->setEnabled(actions.chatEnabled);
}

QWidget *UserProfileScreen::_row(const QString &label, const QString &value)
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("profileRow"));
    auto *labelText = plainLabel(QStringLiteral("profileRowLabel"), VeyRole::Secondary);
    labelText->setText(label);
    // The label column has a fixed width so the values of all rows line up. The label is
    // top-aligned so it stays beside the first line of a wrapped value.
    labelText->setFixedWidth(int(ProfilePageMetrics::detailLabelWidth));
    auto *valueText = plainLabel(QStringLiteral("profileRowValue"), VeyRole::Body);
    valueText->setText(shownText(value));
    valueText->setWordWrap(true);
    auto *layout = new QHBoxLayout(row);
    const int padding = int(metrics.settingsRowPadding);
    layout->setContentsMargins(
        padding, int(metrics.listVerticalPadding), padding, int(metrics.listVerticalPadding));
    layout->setSpacing(0);
    layout->addWidget(labelText, 0, Qt::AlignTop);
    layout->addWidget(valueText, 1);
    return row;
}

void UserProfileScreen::_toast(const QString &text)
{
    showPageNotice(this, text);
}

void UserProfileScreen::setBusy(bool busy)
{
    // Re-rendering is what carries the busy flag into the buttons' enabled state.
    _busy = busy;
    showState();
}

void UserProfileScreen::reloadFailed()
{
    // The load is retried only from the failed view: it does nothing while a profile is shown or a
    // load is running.
    if (_profile || _loading)
        return;
    _loading = true;
    showState();
    startDetached(_load(), kUserProfileScreenPlace + QStringLiteral("._load"));
}

QCoro::Task<> UserProfileScreen::_load()
{
    // The context and user id are copied before suspending, so the rest of the task does not
    // depend on the members. shown is built with m_loads as well.
    const ScreenContext context = m_context;
    const QString userId = m_userId;
    const StillShown shown(this, m_loads);
    ApiResponse answer;
    try {
        QCoro::Task<ApiResponse> asking = context.server->api->getUserProfile(userId);
        answer = co_await std::move(asking);
    } catch (const std::exception &error) {
        if (!shown)
            co_return;
        // A first load shows the failure in the page; a reload keeps the profile shown.
        reportError(kUserProfileScreenPlace + QStringLiteral("._load"), error);
        _loading = false;
        if (_profile)
            _toast(networkErrorText(error));
        else
            _error = networkErrorText(error);
        showState();
        co_return;
    }
    if (!shown)
        co_return;
    _loading = false;
    // Only a successful answer whose data is a JSON object replaces the profile. Otherwise the
    // error text is stored; a profile already shown stays shown, because showState prefers it.
    if (answer.isSuccess() && answer.data && answer.data->is_object()) {
        _profile = *answer.data;
        _error.clear();
    } else {
        _error = answer.errorOr(QStringLiteral("加载失败"));
    }
    showState();
}

QCoro::Task<> UserProfileScreen::_addFriend()
{
    const ScreenContext context = m_context;
    const QString userId = m_userId;
    const StillShown shown(this);
    PromptField field;
    field.hint = QStringLiteral("附言");
    // The message field is prefilled with the greeting and limited to the server's bound for
    // friend request messages.
    field.prefill = greetingOf(context.store->account->currentUser());
    field.bound = ServerBounds::kFriendRequestMessage;
    PromptOptions options;
    options.title = QStringLiteral("添加朋友");
    options.text = QStringLiteral("发送添加申请给 ") + profileTitle(_profile, m_nicknameArgument);
    options.fields = { field };
    options.cancelText = QStringLiteral("取消");
    options.confirmText = QStringLiteral("发送");
    // acceptBlank lets the user send the request with an empty message.
    options.acceptBlank = true;
    const std::optional<PromptAnswer> answer = co_await PromptDialog::ask(this, options);
    // A cancelled prompt, an answer with extra set, or a page gone by then ends the task without a
    // request.
    if (!answer || answer->extra || !shown)
        co_return;
    // A message that is blank after trimming is sent as none.
    const QString text = answer->text().trimmed();
    std::optional<QString> message;
    if (!text.isEmpty())
        message = text;

    // While busy, the buttons are disabled. serverStep is given the failure and success texts for
    // this request.
    setBusy(true);
    QCoro::Task<std::optional<ApiResponse>> sending
        = serverStep(this, context.server->api->requestFriend(userId, message),
            { .place = kUserProfileScreenPlace + QStringLiteral("._addFriend"),
                .failure = QStringLiteral("发送失败"),
                .success = QStringLiteral("已发送好友申请") });
    const std::optional<ApiResponse> sent = co_await std::move(sending);
    if (!shown)
        co_return;
    // Busy is cleared only while the page still exists. A sent request reloads the profile, so
    // request_pending updates the button; a failed one leaves the page as it was.
    setBusy(false);
    if (sent)
        co_await _load();
}

QCoro::Task<> UserProfileScreen::_openChat()
{
    const ScreenContext context = m_context;
    const QString userId = m_userId;
    // The title is taken before the first suspension, from the profile if loaded, else from the
    // opener's nickname, and becomes the chat page's title.
    const QString title = profileTitle(_profile, m_nicknameArgument);
    const StillShown shown(this);
    QCoro::Task<ApiResponse> opening = context.server->api->getOrCreatePrivateChat(userId);
    const QString failed = QStringLiteral("打开会话失败");
    // This serverStep form also takes shown.
    QCoro::Task<std::optional<ApiResponse>> asking = serverStep(this, shown, std::move(opening),
        { .place = kUserProfileScreenPlace + QStringLiteral("._openChat"), .failure = failed });
    const std::optional<ApiResponse> answered = co_await std::move(asking);
    if (!answered)
        co_return;
    const std::optional<QString> chatId
        = answered->data ? nonEmptyText(*answered->data, "chat_id") : std::nullopt;
    // Without a chat id there is nothing to open.
    if (!chatId) {
        _toast(failed);
        co_return;
    }
    // The chat page gets the chat id, the title and the partner's id. The task waits for the
    // pushed page's result and then reloads, if the page still exists, so changes made meanwhile
    // appear.
    QCoro::Task<QVariant> chat = context.program->navigator->push(buildPage(context, Route::Chat,
        { { QStringLiteral("chatId"), *chatId }, { QStringLiteral("title"), title },
            { QStringLiteral("toUserId"), userId } }));
    co_await std::move(chat);
    if (!shown)
        co_return;
    co_await _load();
}

QCoro::Task<> UserProfileScreen::_showMore()
{
    if (!_profile)
        co_return;
    const StillShown shown(this);
    // The sheet has one row whose value, title and icon follow the current block flag.
    const bool blocked = jsonFlag(*_profile, "is_blocked");
    SheetOptions sheet;
    sheet.rows = { SheetRow { .value = blocked ? kUnblockEntry : kBlockEntry,
        .title = blocked ? QStringLiteral("移出黑名单") : QStringLiteral("加入黑名单"),
        .icon = kitIcon(blocked ? KitIcon::LockOpen : KitIcon::Block, IconRole::Normal, this),
        .objectName = QStringLiteral("blockEntry") } };
    const std::optional<QVariant> choice = co_await BottomSheet::choose(this, sheet);
    // A dismissed sheet gives no choice, and nothing changes.
    if (!choice || !shown)
        co_return;
    co_await _toggleBlock();
}

QCoro::Task<> UserProfileScreen::_toggleBlock()
{
    const ScreenContext context = m_context;
    const QString userId = m_userId;
    // The flag is read again here; with no profile the action is block.
    const bool blocked = _profile && jsonFlag(*_profile, "is_blocked");
    QCoro::Task<ApiResponse> change = blocked ? context.server->api->unblockUser(userId)
                                              : context.server->api->blockUser(userId);
    QCoro::Task<std::optional<ApiResponse>> changing = serverStep(this, std::move(change),
        { .place = kUserProfileScreenPlace + QStringLiteral("._toggleBlock"),
            .failure = QStringLiteral("操作失败"),
            .success = blocked ? QStringLiteral("已移出黑名单") : QStringLiteral("已加入黑名单") });
    // Only a change the server accepted reloads the profile, so is_blocked and the sheet's next
    // title follow it.
    if (co_await std::move(changing))
        co_await _load();
}

} // namespace veyra
