/*
 * Shows a group's card: its avatar, name, number, member count, a contacts toggle and a button
 * into the chat. The constructor builds the column once and starts _load. Each good answer lands
 * in _info, and showState draws every field again from it, falling back to the name and avatar
 * passed in the arguments. The actions each start a detached coroutine; the group-info page, the
 * contacts toggle and a new avatar load the card again once they end well. The avatar change
 * reaches the card only through a QPointer, so its callbacks do nothing once the card has gone.
 */
#include "screens/profile/group_profile_screen.h"

#include "screens/media_picker.h"
#include "screens/page/page_frame.h"
#include "screens/page/server_step.h"
#include "screens/profile/avatar_change.h"
#include "screens/profile/profile_page_parts.h"
#include "screens/profile/profile_rules.h"
#include "screens/root/media_image_access.h"
#include "screens/root/program_services.h"
#include "screens/root/server_access.h"
#include "screens/root/system_services.h"
#include "screens/routes.h"
#include "services/api_service.h"
#include "services/media_prepare.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/json_fields.h"
#include "widgets/avatar.h"
#include "widgets/bottom_sheet.h"
#include "widgets/elided_label.h"
#include "widgets/fit_scroll_area.h"
#include "widgets/kit_icons.h"
#include "widgets/look_follower.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"
#include "widgets/section_card.h"
#include "widgets/settings_row.h"
#include "widgets/spinner.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace veyra {

namespace {

const QString kGroupProfileScreenPlace = QStringLiteral("GroupProfileScreen");

// The right-aligned secondary text at the end of an info row.
ElidedLabel *valueLabel(const QString &objectName)
{
    auto *label = new ElidedLabel;
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    VeyTheme::setRole(label, VeyRole::Secondary);
    return label;
}

// Uploads the picture and makes it the group's avatar.
QCoro::Task<AvatarSent> sendGroupAvatar(ApiService *api, QString chatId, QString path)
{
    // Two requests in turn: the upload gives the picture's URL, and the group update uses it. A
    // refusal at either step gives that step's notice and no reload; only when both succeed does
    // the card load again. A server not reached throws out to changeAvatar.
    QCoro::Task<ApiResponse> upload = api->uploadImage(path);
    const ApiResponse uploaded = co_await std::move(upload);
    if (!uploaded.isSuccess() || !uploaded.data)
        co_return AvatarSent { uploaded.errorOr(QStringLiteral("上传失败")) };
    // An upload answered with a success but without a non-empty media_url still counts as failed.
    const std::optional<QString> url = nonEmptyText(*uploaded.data, "media_url");
    if (!url)
        co_return AvatarSent { QStringLiteral("上传失败") };
    GroupInfoChanges changes;
    changes.avatarUrl = *url;
    QCoro::Task<ApiResponse> update = api->updateGroupInfo(chatId, changes);
    const ApiResponse updated = co_await std::move(update);
    if (!updated.isSuccess())
        co_return AvatarSent { updated.errorOr(QStringLiteral("更新失败")) };
    co_return AvatarSent { QStringLiteral("群头像已更新"), true };
}

} // namespace

// A missing argument reads as an empty string; the name and avatar arguments are only fallbacks
// until the info arrives.
GroupProfileScreen::GroupProfileScreen(const ScreenContext &context, const QVariantMap &arguments)
    : m_context(context)
    , m_chatId(arguments.value(QStringLiteral("chatId")).toString())
    , m_nameArgument(arguments.value(QStringLiteral("name")).toString())
    , m_avatarArgument(arguments.value(QStringLiteral("avatarUrl")).toString())
    , m_frame(new PageFrame(this, QStringLiteral("群聊信息")))
    , m_avatar(new Avatar(*context.media->pictures))
    , m_badge(new QWidget)
    , m_camera(new QLabel)
    , m_badgeSpinner(new Spinner)
    , m_name(new ElidedLabel)
    , m_uploadLine(new QLabel)
    , m_nameRow(_row(QStringLiteral("groupNameRow"), QStringLiteral("群聊名称")))
    , m_nameValue(valueLabel(QStringLiteral("groupNameValue")))
    , m_numberRow(_row(QStringLiteral("groupNumberRow"), QStringLiteral("群号"), false))
    , m_numberValue(valueLabel(QStringLiteral("groupNumberValue")))
    , m_membersRow(_row(QStringLiteral("memberCountRow"), QStringLiteral("群成员"), false))
    , m_membersValue(valueLabel(QStringLiteral("memberCountValue")))
    , m_contactsRow(_row(QStringLiteral("savedToContactsRow"), QString(), false))
    , m_enter(new QPushButton(QStringLiteral("进入群聊")))
{
    setObjectName(QStringLiteral("groupProfileScreen"));
    m_frame->addLoading(QStringLiteral("groupProfileSpinner"));
    // Only the loading and content states are added, so a load that fails or is refused leaves the
    // spinner for the content with its fallbacks.
    auto *scroll = new FitScrollArea(buildColumn());
    scroll->setObjectName(QStringLiteral("groupProfileScroll"));
    m_frame->addContent(scroll);
    connectActions();
    followLook(this, &GroupProfileScreen::applyLook);
    // showState runs once before the load starts, so the fields show the arguments' name and
    // avatar from the first paint.
    showState();
    startDetached(_load(), kGroupProfileScreenPlace + QStringLiteral("._load"));
}

QWidget *GroupProfileScreen::buildColumn()
{
    // pageGap is truncated to whole pixels and used both for the margins and for the space between
    // the cards.
    const int gap = int(VeyKitMetrics::standard().pageGap);
    m_nameRow->setTrailingWidget(m_nameValue);
    m_numberRow->setTrailingWidget(m_numberValue);
    m_membersRow->setTrailingWidget(m_membersValue);
    auto *info = new SectionCard;
    info->setObjectName(QStringLiteral("groupInfoCard"));
    info->addRow(m_nameRow);
    info->addRow(m_numberRow);
    info->addRow(m_membersRow);
    auto *contacts = new SectionCard;
    contacts->setObjectName(QStringLiteral("groupContactsCard"));
    contacts->addRow(m_contactsRow);
    m_enter->setObjectName(QStringLiteral("enterGroupChatButton"));
    m_enter->setFixedHeight(int(ProfilePageMetrics::enterButtonHeight));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(gap, gap, gap, gap);
    column->setSpacing(gap);
    column->addLayout(buildHead());
    column->addWidget(info);
    column->addWidget(contacts);
    column->addWidget(m_enter);
    column->addStretch(1);
    return content;
}

QLayout *GroupProfileScreen::buildHead()
{
    m_avatar->setObjectName(QStringLiteral("groupAvatar"));
    m_avatar->setDiameter(ProfilePageMetrics::groupAvatar);
    m_avatar->setCursor(Qt::PointingHandCursor);
    // Clicks on the avatar are caught by eventFilter below, which starts the avatar change.
    m_avatar->installEventFilter(this);
    // A group without a picture shows its people.
    m_avatar->setGlyph(KitIcon::People);
    m_badge->setObjectName(QStringLiteral("groupAvatarBadge"));
    m_camera->setObjectName(QStringLiteral("groupAvatarCamera"));
    m_camera->setAlignment(Qt::AlignCenter);
    m_badgeSpinner->setObjectName(QStringLiteral("groupAvatarSpinner"));
    auto *badgeLayout = new QStackedLayout(m_badge);
    badgeLayout->addWidget(m_camera);
    badgeLayout->addWidget(m_badgeSpinner);
    // The badge's stack holds the camera at index 0 and the spinner at index 1; showUpload picks
    // them by those indices, so the order of adding matters.
    m_avatar->setCornerBadge(m_badge);
    m_name->setObjectName(QStringLiteral("groupName"));
    m_name->setAlignment(Qt::AlignHCenter);
    VeyTheme::setRole(m_name, VeyRole::Title);
    m_uploadLine->setObjectName(QStringLiteral("groupAvatarProgress"));
    m_uploadLine->setTextFormat(Qt::PlainText);
    m_uploadLine->setAlignment(Qt::AlignHCenter);
    VeyTheme::setRole(m_uploadLine, VeyRole::Secondary);
    auto *head = new QVBoxLayout;
    // The head's spacing is four times settingsRowTextSpacing, truncated first.
    head->setSpacing(int(VeyKitMetrics::standard().settingsRowTextSpacing) * 4);
    head->addWidget(m_avatar, 0, Qt::AlignHCenter);
    head->addWidget(m_name);
    head->addWidget(m_uploadLine);
    return head;
}

void GroupProfileScreen::connectActions()
{
    connect(m_nameRow, &SettingsRow::clicked, this, [this] {
        startDetached(openGroupInfo(), kGroupProfileScreenPlace + QStringLiteral(".openGroupInfo"));
    });
    connect(m_numberRow, &SettingsRow::clicked, this, &GroupProfileScreen::copyGroupNumber);
    connect(m_contactsRow, &SettingsRow::clicked, this, [this] {
        startDetached(_toggleSavedToContacts(),
            kGroupProfileScreenPlace + QStringLiteral("._toggleSavedToContacts"));
    });
    connect(m_enter, &QPushButton::clicked, this, [this] {
        // The chat's title uses the same name fallback as the card, so it matches what the card
        // shows.
        pushPage(m_context, Route::Chat,
            { { QStringLiteral("chatId"), m_chatId },
                { QStringLiteral("title"), groupCardName(_info, m_nameArgument) } });
    });
}

SettingsRow *GroupProfileScreen::_row(
    const QString &objectName, const QString &label, bool showChevron)
{
    auto *row = new SettingsRow(
        label, showChevron ? SettingsRow::Trailing::Chevron : SettingsRow::Trailing::None);
    row->setObjectName(objectName);
    return row;
}

void GroupProfileScreen::applyLook()
{
    const int side = int(VeyKitMetrics::standard().settingsRowIcon);
    // The badge is 4 px wider than the icon side, and a radius of half of that makes it round:
    // with side 24 it is 28 px across with a 14 px radius, and the camera and spinner are 16 px.
    m_badge->setFixedSize(side + 4, side + 4);
    m_badge->setStyleSheet(QStringLiteral("#groupAvatarBadge { background-color: #FFFFFF; "
                                          "border-radius: %1px; }")
                               .arg((side + 4) / 2));
    m_badgeSpinner->setDiameter(side * 2 / 3);
    // The badge is white in both themes, so its icon keeps the light theme's accent.
    m_camera->setPixmap(kitIcon(KitIcon::Camera, VeyTheme::lightPalette().primary)
                            .pixmap(QSize(side * 2 / 3, side * 2 / 3)));
    m_enter->setIcon(kitIcon(KitIcon::ChatBubble, IconRole::OnAccent, m_enter));
}

void GroupProfileScreen::showState()
{
    if (_loading)
        m_frame->showLoading();
    else
        m_frame->showContent();
    const QString name = groupCardName(_info, m_nameArgument);
    const QString avatar = groupCardAvatar(_info, m_avatarArgument);
    m_avatar->setImageUrl(avatar);
    m_name->setText(name);
    m_nameValue->setText(name);
    // Without _info the fields read from an empty object, so the same lookups work before the info
    // arrives and after a failed load.
    const Json none = Json::object();
    const Json &info = _info ? *_info : none;
    m_numberValue->setText(jsonText(info, "group_no"));
    const QString count = jsonText(info, "member_count");
    // An empty member count shows as 0 with the count suffix.
    m_membersValue->setText((count.isEmpty() ? QStringLiteral("0") : count) + QStringLiteral("人"));
    m_contactsRow->setTitle(jsonFlag(info, "saved_to_contacts") ? QStringLiteral("从通讯录中删除")
                                                                : QStringLiteral("保存到通讯录"));
    // The camera badge shows only for those groupCardCanManage allows, the same check that guards
    // _pickAndUploadAvatar.
    m_badge->setVisible(groupCardCanManage(_info));
    showUpload();
}

void GroupProfileScreen::showUpload()
{
    // While uploading, the badge shows the spinner in place of the camera; the progress line's
    // text is set even while it is hidden.
    static_cast<QStackedLayout *>(m_badge->layout())->setCurrentIndex(_uploading ? 1 : 0);
    m_uploadLine->setVisible(_uploading);
    m_uploadLine->setText(_compressing ? QStringLiteral("正在压缩…") : QStringLiteral("正在上传…"));
    m_avatar->setCursor(_uploading ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

bool GroupProfileScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release on the avatar counts; anything else goes on to QWidget's filter.
    if (watched == m_avatar && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // A click during an upload starts nothing; the release is taken by the filter either way.
        if (!_uploading)
            startDetached(_pickAndUploadAvatar(),
                kGroupProfileScreenPlace + QStringLiteral("._pickAndUploadAvatar"));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> GroupProfileScreen::_load()
{
    // The context and chat id are copied before the wait, and the guard is taken with m_loads, so
    // what comes after the wait checks the guard before it touches the card.
    const ScreenContext context = m_context;
    const QString chatId = m_chatId;
    const StillShown shown(this, m_loads);
    QCoro::Task<ApiResponse> info = context.server->api->getChatInfo(chatId);
    QCoro::Task<std::optional<ApiResponse>> asking
        = askServer(this, std::move(info), kGroupProfileScreenPlace + QStringLiteral("._load"));
    const std::optional<ApiResponse> answered = co_await std::move(asking);
    // With no answer the card may still be shown after a failure to reach the server, already told
    // by askServer; the spinner then gives way to the content with whatever _info held.
    if (!answered) {
        if (shown) {
            _loading = false;
            showState();
        }
        co_return;
    }
    const ApiResponse &answer = *answered;
    if (!shown)
        co_return;
    _loading = false;
    // Only a successful answer holding a JSON object replaces _info; a refusal keeps the previous
    // info and still ends loading.
    if (answer.isSuccess() && answer.data && answer.data->is_object())
        _info = *answer.data;
    showState();
}

QCoro::Task<> GroupProfileScreen::openGroupInfo()
{
    const ScreenContext context = m_context;
    const StillShown shown(this);
    QCoro::Task<QVariant> page
        = context.program->navigator->push(buildPage(context, Route::GroupInfo,
            { { QStringLiteral("chatId"), m_chatId },
                { QStringLiteral("name"), groupCardName(_info, m_nameArgument) } }));
    // The pushed page's result is not used; its closing is only the point at which the card loads
    // again, while it is still shown.
    co_await std::move(page);
    if (!shown)
        co_return;
    co_await _load();
}

void GroupProfileScreen::copyGroupNumber()
{
    // With no info or an empty number, nothing is copied and nothing is told.
    const QString number = _info ? jsonText(*_info, "group_no") : QString();
    if (number.isEmpty())
        return;
    m_context.system->copyText(number);
    showPageNotice(this, QStringLiteral("群号已复制"));
}

QCoro::Task<> GroupProfileScreen::_toggleSavedToContacts()
{
    const ScreenContext context = m_context;
    const QString chatId = m_chatId;
    // saved is read from _info at the tap; the request asks for the opposite, and the success text
    // names what was asked for.
    const bool saved = _info && jsonFlag(*_info, "saved_to_contacts");
    QCoro::Task<ApiResponse> change = context.server->api->setMemberProfile(chatId, !saved);
    QCoro::Task<std::optional<ApiResponse>> asking = serverStep(this, std::move(change),
        { .place = kGroupProfileScreenPlace + QStringLiteral("._toggleSavedToContacts"),
            .failure = QStringLiteral("操作失败"),
            .success
            = saved ? QStringLiteral("已从通讯录中删除") : QStringLiteral("已保存到通讯录") });
    // A refusal or a server not reached has already been told by serverStep; only a success loads
    // the card again, so the row's title follows the server.
    if (!co_await std::move(asking))
        co_return;
    co_await _load();
}

QCoro::Task<> GroupProfileScreen::_pickAndUploadAvatar()
{
    // A member who cannot manage the group gets a notice in place of the sheet, even though the
    // avatar stays clickable.
    if (!groupCardCanManage(_info)) {
        showPageNotice(this, QStringLiteral("仅群主或管理员可以修改群头像"));
        co_return;
    }
    // The change runs to its end when the card closes during the upload, on copies only.
    const QPointer<GroupProfileScreen> self(this);
    AvatarChange change;
    change.place = kGroupProfileScreenPlace + QStringLiteral("._pickAndUploadAvatar");
    change.galleryTitle = QStringLiteral("从相册选择");
    change.galleryName = QStringLiteral("avatarFromGallery");
    change.cameraTitle = QStringLiteral("拍摄");
    change.cameraName = QStringLiteral("avatarFromCamera");
    // busy reads false once the card is gone, and show then does nothing.
    change.busy = [self] { return self && self->_uploading; };
    change.show = [self](AvatarPhase phase) {
        if (!self)
            return;
        self->_uploading = phase != AvatarPhase::Idle;
        self->_compressing = phase == AvatarPhase::Compressing;
        self->showUpload();
    };
    // The send takes the api pointer and the chat id by value, not this, so an upload already
    // begun can finish after the card closes; sendsWhenGone stays false.
    change.send = [api = m_context.server->api, chatId = m_chatId](
                      QString path) { return sendGroupAvatar(api, chatId, std::move(path)); };
    QCoro::Task<bool> changing
        = changeAvatar(this, m_context.system->mediaPicker, std::move(change));
    const bool reload = co_await std::move(changing);
    // A reload needs both changeAvatar's answer and a card that still exists.
    if (reload && self)
        co_await _load();
}

} // namespace veyra
