/*
 * Builds the signed-in user's own pane and keeps it in step with the account. The account's change
 * signal re-renders the header, and it rebuilds the menu only when the pair of privileges changes.
 * A detached task reads the running version and asks for an update offer. The event filter routes
 * clicks on the avatar and on the version row. Avatar changes go through the shared avatar-change
 * flow, whose phase callbacks set the busy flags that showAvatarBusy renders.
 */
#include "screens/profile/profile_tab.h"

#include "l10n.h"
#include "models/privileged_users.h"
#include "providers/account_state.h"
#include "screens/embed/halvo_entry_cards.h"
#include "screens/media_picker.h"
#include "screens/page/sign_out.h"
#include "screens/profile/avatar_change.h"
#include "screens/root/media_image_access.h"
#include "screens/root/program_services.h"
#include "screens/root/server_access.h"
#include "screens/root/store_access.h"
#include "screens/root/system_services.h"
#include "screens/routes.h"
#include "services/api_service.h"
#include "services/media_prepare.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/preference_store.h"
#include "widgets/app_logo.h"
#include "widgets/avatar.h"
#include "widgets/bottom_sheet.h"
#include "widgets/confirm_dialog.h"
#include "widgets/content_dialog.h"
#include "widgets/count_badge.h"
#include "widgets/fit_scroll_area.h"
#include "widgets/kit_icons.h"
#include "widgets/look_follower.h"
#include "widgets/notice_host.h"
#include "widgets/plain_label.h"
#include "widgets/section_card.h"
#include "widgets/settings_row.h"
#include "widgets/still_shown.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <stdexcept>

namespace veyra {

// This is the initial value of _version; _loadVersion replaces it with the application's version
// once it has read it.
const QString ProfileTab::kUnknownVersion = QStringLiteral("1.0.0");

// One menu row: its object name, its translated text, its icon and the action run on click.
struct ProfileTab::MenuItem
{
    QString objectName;
    QString text;
    KitIcon icon;
    std::function<void()> open;
};

namespace {

// The gallery and camera keys serve both as translation keys for the choice titles and as the
// choice names. The place names the avatar task for startDetached and for the avatar change.
const QString kAvatarGallery = QStringLiteral("n008");
const QString kAvatarCamera = QStringLiteral("camera");
const QString kAvatarPlace = QStringLiteral("ProfileTab._pickAvatar");

// Uploads the picture as the signed-in user's avatar and tells the account of it.
QCoro::Task<AvatarSent> sendOwnAvatar(ApiService *api, QPointer<AccountState> account, QString path)
{
    // Only a successful answer whose data holds avatar_url counts. Anything else returns the
    // server's error text, or the generic upload-failure text, and leaves the account untouched.
    QCoro::Task<ApiResponse> upload = api->uploadAvatar(path);
    const ApiResponse answer = co_await std::move(upload);
    const std::optional<QString> url = answer.isSuccess() && answer.data
        ? json::lenientString(*answer.data, "avatar_url")
        : std::nullopt;
    if (!url)
        co_return AvatarSent { answer.errorOr(L10n::tr(QStringLiteral("upload_failed"))) };
    // The account is guarded because the upload may outlive it. When the account is gone, the
    // upload still reports success.
    if (account)
        account->updateLocalAvatar(*url);
    co_return AvatarSent { L10n::tr(QStringLiteral("n060")) };
}

} // namespace

// The labels and badge are created in the initializer list so every member exists before the
// layout code below places it.
ProfileTab::ProfileTab(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_content(new QWidget)
    , m_avatar(new Avatar(*context.media->pictures))
    , m_cameraBadge(new QLabel)
    , m_name(plainLabel(QStringLiteral("profileName"), VeyRole::Title))
    , m_loginId(plainLabel(QStringLiteral("profileLoginId"), VeyRole::Secondary))
    , m_menuPlace(new QVBoxLayout)
    , m_signOut(new QPushButton)
    , m_versionRow(new QWidget)
    , m_versionText(plainLabel(QStringLiteral("versionText"), VeyRole::Secondary))
    , m_updateDot(new CountBadge)
    , m_updateText(plainLabel(QStringLiteral("updateText"), VeyRole::Error))
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    const int gap = int(metrics.pageGap);
    setObjectName(QStringLiteral("profileTab"));
    VeyTheme::setRole(this, VeyRole::Page);

    m_avatar->setObjectName(QStringLiteral("profileAvatar"));
    m_avatar->setDiameter(metrics.pageLogo);
    m_avatar->setCursor(Qt::PointingHandCursor);
    // The filter sends left-button releases on the avatar to the picker; see eventFilter.
    m_avatar->installEventFilter(this);
    m_cameraBadge->setObjectName(QStringLiteral("avatarCameraBadge"));
    // The camera badge is drawn and sized in applyLook and hidden while an avatar change is busy.
    m_avatar->setCornerBadge(m_cameraBadge);
    auto *header = new QFrame;
    header->setObjectName(QStringLiteral("profileHeader"));
    VeyTheme::setRole(header, VeyRole::Card);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(gap, gap, gap, gap);
    headerLayout->addWidget(m_avatar, 0, Qt::AlignHCenter);
    headerLayout->addWidget(m_name, 0, Qt::AlignHCenter);
    headerLayout->addWidget(m_loginId, 0, Qt::AlignHCenter);

    auto *divider = new QFrame;
    divider->setObjectName(QStringLiteral("profileDivider"));
    divider->setFrameShape(QFrame::HLine);
    VeyTheme::setRole(divider, VeyRole::Divider);

    m_signOut->setObjectName(QStringLiteral("logoutButton"));
    VeyTheme::setRole(m_signOut, VeyRole::OutlinedButton);

    m_versionRow->setObjectName(QStringLiteral("versionRow"));
    // The version row is also filtered, so a click opens the update prompt once an offer is known.
    m_versionRow->installEventFilter(this);
    m_updateDot->setObjectName(QStringLiteral("updateDot"));
    m_updateDot->setForm(CountBadge::Form::Dot);
    auto *versionLayout = new QHBoxLayout(m_versionRow);
    versionLayout->setContentsMargins(0, 0, 0, 0);
    versionLayout->addStretch(1);
    versionLayout->addWidget(m_versionText);
    versionLayout->addWidget(m_updateDot, 0, Qt::AlignVCenter);
    versionLayout->addWidget(m_updateText);
    versionLayout->addStretch(1);

    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(gap, gap, gap, gap);
    column->setSpacing(gap);
    column->addWidget(header);
    column->addWidget(new HalvoEntryCards(m_context));
    column->addWidget(divider);
    m_menuPlace->setContentsMargins(0, 0, 0, 0);
    // rebuildMenu adds the menu card to this layout later, which fixes its place between the
    // divider and the sign-out button.
    column->addLayout(m_menuPlace);
    column->addWidget(m_signOut);
    column->addWidget(m_versionRow);
    column->addStretch(1);

    // Everything scrolls as one, and m_content is hidden as a whole while no user is signed in.
    auto *scroll = new FitScrollArea(m_content);
    scroll->setObjectName(QStringLiteral("profileScroll"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // Sign-out runs as a detached task so the click handler returns at once.
    connect(m_signOut, &QPushButton::clicked, this, [this] {
        startDetached(askToSignOut(this, m_context), QStringLiteral("ProfileTab.signOut"));
    });
    connect(
        m_context.store->account, &AccountState::accountChanged, this, &ProfileTab::showAccount);
    // The account is shown first so the menu exists. The version and busy displays then start from
    // their defaults. The sign-out text is set only in retranslate, which followLook is handed
    // along with applyLook. The version load starts last and may mark the row again.
    showAccount();
    showVersion();
    showAvatarBusy();
    followLook(this, &ProfileTab::applyLook, &ProfileTab::retranslate);
    startDetached(_loadVersion(), QStringLiteral("ProfileTab._loadVersion"));
}

void ProfileTab::applyLook()
{
    const auto theme = VeyTheme::of(this);
    const QColor alert = theme->palette.error;
    // The sign-out button keeps the outlined form, in the alert colour.
    m_signOut->setStyleSheet(QStringLiteral("color: %1; border-color: %1;").arg(alert.name()));
    const int side = int(VeyKitMetrics::standard().settingsRowIcon);
    // The badge is 4 pixels wider than a row icon and rounded by half its side, so it draws as a
    // circle. For example, an icon side of 24 gives a 28-pixel badge with radius 14 and a 16-pixel
    // camera glyph.
    m_cameraBadge->setFixedSize(side + 4, side + 4);
    m_cameraBadge->setAlignment(Qt::AlignCenter);
    m_cameraBadge->setPixmap(kitIcon(KitIcon::Camera, IconRole::OnAccent, m_cameraBadge)
                                 .pixmap(QSize(side * 2 / 3, side * 2 / 3)));
    m_cameraBadge->setStyleSheet(QStringLiteral("background-color: %1; border-radius: %2px;")
                                     .arg(theme->palette.primary.name())
                                     .arg((side + 4) / 2));
}

void ProfileTab::retranslate()
{
    m_signOut->setText(L10n::tr(QStringLiteral("logout")));
    showVersion();
    showAvatarBusy();
    // Menu texts are translated when the menu is built, so a language change rebuilds it with the
    // same pair of privileges. Before the first account is shown there is no menu to rebuild.
    if (m_menuShown)
        rebuildMenu(m_menuShown->first, m_menuShown->second);
}

bool ProfileTab::eventFilter(QObject *watched, QEvent *event)
{
    // Only left-button releases act. A click on the avatar while a change is busy, or on the
    // version row without an update, falls to the default handling.
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == m_avatar && !_avatarBusy) {
            startDetached(_pickAndUploadAvatar(), kAvatarPlace);
            // Returning true consumes the release so it goes no further.
            return true;
        }
        if (watched == m_versionRow && _hasUpdate) {
            _showUpdatePrompt();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ProfileTab::showAccount()
{
    // With no signed-in user the whole content hides and nothing else is updated.
    const std::optional<UserModel> &user = m_context.store->account->currentUser();
    m_content->setVisible(user.has_value());
    if (!user)
        return;
    // The name is the nickname, else the login id, and it serves both the avatar's initials and
    // the title label.
    const QString name = user->nickname.value_or(user->loginId);
    m_avatar->setName(name);
    m_avatar->setImageUrl(user->avatarUrl.value_or(QString()));
    m_name->setText(name);
    m_loginId->setText(QStringLiteral("ID: ") + user->loginId);
    // Without a preference store an empty list of privileged login ids is passed to the check.
    const QStringList privileged = m_context.program->preferences
        ? PrivilegedUsers::loginIds(*m_context.program->preferences)
        : QStringList();
    const bool messageCenter = PrivilegedUsers::isPrivileged(user, privileged);
    const bool admin = user->isSuperAdmin();
    // The menu is rebuilt only when the (message center, console) pair differs from the one shown.
    // This includes the first call, when nothing is shown yet.
    if (m_menuShown != std::pair(messageCenter, admin))
        rebuildMenu(messageCenter, admin);
}

QList<ProfileTab::MenuItem> ProfileTab::menuItems(bool messageCenter, bool admin)
{
    // opens turns a route into a click action that pushes that page with this tab's context.
    const auto opens
        = [this](Route route) { return [this, route] { pushPage(m_context, route); }; };
    QList<MenuItem> items {
        MenuItem { QStringLiteral("menuQrCode"), L10n::tr(QStringLiteral("my_qr")),
            KitIcon::Scanner, opens(Route::QrMyCode) },
        MenuItem { QStringLiteral("menuBots"), L10n::tr(QStringLiteral("n011")), KitIcon::Robot,
            opens(Route::Bots) },
        MenuItem { QStringLiteral("menuFavorites"), L10n::tr(QStringLiteral("favorite")),
            KitIcon::Star, opens(Route::Favorites) },
        MenuItem { QStringLiteral("menuSettings"), L10n::tr(QStringLiteral("settings")),
            KitIcon::Settings, opens(Route::Settings) },
        MenuItem { QStringLiteral("menuDiagnostics"),
            L10n::tr(QStringLiteral("connection_diagnostic")), KitIcon::Insights,
            opens(Route::ConnectionDiagnostic) },
    };
    // The message center and console rows are added only for their users. The about row always
    // comes last and opens a dialog instead of a page.
    if (messageCenter)
        items.append(MenuItem { QStringLiteral("menuMessageCenter"), QStringLiteral("消息中心"),
            KitIcon::Forum, opens(Route::MessageCenter) });
    if (admin)
        items.append(MenuItem { QStringLiteral("menuAdmin"), L10n::tr(QStringLiteral("admin")),
            KitIcon::Terminal, opens(Route::Admin) });
    items.append(MenuItem { QStringLiteral("menuAbout"), QStringLiteral("关于Veyra"), KitIcon::Info,
        [this] { showAbout(); } });
    return items;
}

void ProfileTab::rebuildMenu(bool messageCenter, bool admin)
{
    // The old card is deleted and a fresh one is added at the same layout place, so rows never
    // pile up. Deleting the initial null pointer does nothing.
    m_menuShown = std::pair(messageCenter, admin);
    delete m_menu;
    m_menu = new SectionCard;
    m_menu->setObjectName(QStringLiteral("profileMenu"));
    for (const MenuItem &item : menuItems(messageCenter, admin)) {
        auto *row = new SettingsRow(item.text, SettingsRow::Trailing::Chevron);
        row->setObjectName(item.objectName);
        row->setIcon(item.icon);
        // Each row's click runs its item's action, with this tab as the connection's context.
        connect(row, &SettingsRow::clicked, this, item.open);
        m_menu->addRow(row);
    }
    m_menuPlace->addWidget(m_menu);
}

void ProfileTab::showVersion()
{
    // The version gets a leading "v". The dot counts 1 only when an update is known, and only then
    // do the update text and the hand cursor appear.
    m_versionText->setText(QStringLiteral("v") + _version);
    m_updateDot->setCount(_hasUpdate ? 1 : 0);
    m_updateText->setVisible(_hasUpdate);
    // The update text carries the offer's version, or nothing after the prefix when there is no
    // offer.
    m_updateText->setText(
        QStringLiteral("新版本 v") + (_updateInfo ? _updateInfo->version : QString()));
    m_versionRow->setCursor(_hasUpdate ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ProfileTab::showAvatarBusy()
{
    // While busy, the camera badge hides and the cursor stops hinting at a click. The avatar shows
    // a caption that tells compressing from uploading.
    m_cameraBadge->setVisible(!_avatarBusy);
    m_avatar->setCursor(_avatarBusy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    const QString caption
        = _compressing ? QStringLiteral("正在压缩…") : QStringLiteral("正在上传…");
    m_avatar->setBusy(_avatarBusy, _avatarBusy ? caption : QString());
}

QCoro::Task<> ProfileTab::_loadVersion()
{
    // shown lets the task notice that the tab went away while it awaited the update check.
    const StillShown shown(this);
    const UpdateServices update = m_context.program->update;
    const QString running = QCoreApplication::applicationVersion().trimmed();
    // An empty application version ends the task with an exception, and _version keeps its initial
    // value.
    if (running.isEmpty())
        throw std::runtime_error("the running program's version is unknown");
    _version = running;
    showVersion();
    // Without an update checker, only the running version is shown.
    if (!update.checkForUpdate)
        co_return;
    QCoro::Task<std::optional<UpdateOffer>> check = update.checkForUpdate();
    const std::optional<UpdateOffer> offer = co_await std::move(check);
    // When the tab is gone or no offer comes, nothing changes and the row stays unmarked.
    if (!shown || !offer)
        co_return;
    // _hasUpdate and _updateInfo are set together, so the event filter's check on _hasUpdate
    // implies an offer here.
    _hasUpdate = true;
    _updateInfo = offer;
    showVersion();
}

void ProfileTab::_showUpdatePrompt()
{
    if (_updateInfo)
        UpdatePrompt::showUpdateDialog(
            this, *_updateInfo, m_context.program->update, m_context.system->openUrl);
}

QCoro::Task<> ProfileTab::_pickAndUploadAvatar()
{
    // No signed-in user, or a change already running, means no picker.
    if (!m_context.store->account->currentUser() || _avatarBusy)
        co_return;
    // The upload goes on when the tab goes meanwhile; the account is told of the new avatar.
    const QPointer<ProfileTab> self(this);
    AvatarChange change;
    change.place = kAvatarPlace;
    change.galleryTitle = L10n::tr(kAvatarGallery);
    change.galleryName = kAvatarGallery;
    change.cameraTitle = L10n::tr(kAvatarCamera);
    change.cameraName = kAvatarCamera;
    // sendsWhenGone lets the change finish after the tab is destroyed. The callbacks below go
    // through the QPointer and then do nothing, or answer not busy.
    change.sendsWhenGone = true;
    change.busy = [self] { return self && self->_avatarBusy; };
    change.show = [self](AvatarPhase phase) {
        if (!self)
            return;
        // Every phase but Idle counts as busy; only Compressing switches the caption to the
        // compressing text.
        self->_avatarBusy = phase != AvatarPhase::Idle;
        self->_compressing = phase == AvatarPhase::Compressing;
        self->showAvatarBusy();
    };
    // The sender captures the API and a guarded account rather than the tab, so it can still run
    // after the tab is gone.
    change.send = [api = m_context.server->api, account = QPointer(m_context.store->account)](
                      QString path) { return sendOwnAvatar(api, account, std::move(path)); };
    QCoro::Task<bool> changing
        = changeAvatar(this, m_context.system->mediaPicker, std::move(change));
    co_await std::move(changing);
}

void ProfileTab::showAbout()
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    // The about content is built afresh on each call and handed to the dialog.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(metrics.compactGap));
    auto *name = plainLabel(QStringLiteral("aboutName"), VeyRole::Headline);
    name->setText(L10n::tr(QStringLiteral("app_name")));
    auto *tagline = plainLabel(QStringLiteral("aboutTagline"), VeyRole::Secondary);
    tagline->setText(L10n::tr(QStringLiteral("tagline")));
    column->addWidget(new AppLogo(int(metrics.pageLogo)), 0, Qt::AlignHCenter);
    column->addWidget(name, 0, Qt::AlignHCenter);
    column->addWidget(tagline, 0, Qt::AlignHCenter);
    // Each row puts a secondary label with a colon before a body value that takes the spare width.
    // The object name names both labels, for example aboutVersionLabel and aboutVersion.
    const auto aboutRow = [&column](const QString &objectName, const QString &label,
                              const QString &value) {
        auto *row = new QHBoxLayout;
        auto *labelText = plainLabel(objectName + QStringLiteral("Label"), VeyRole::Secondary);
        labelText->setText(label + QStringLiteral("："));
        auto *valueText = plainLabel(objectName, VeyRole::Body);
        valueText->setText(value);
        row->addWidget(labelText);
        row->addWidget(valueText, 1);
        column->addLayout(row);
    };
    // The version row shows whatever _version holds at that moment, which is the initial value
    // until the load has read one.
    aboutRow(QStringLiteral("aboutVersion"), L10n::tr(QStringLiteral("version")), _version);
    aboutRow(QStringLiteral("aboutDescription"), L10n::tr(QStringLiteral("description")),
        QStringLiteral("安全、快速的即时通讯"));

    // The dialog has no title and a single primary confirm button, and it is opened from a
    // detached task so showAbout returns at once.
    auto *dialog = new ContentDialog(QString(), content);
    dialog->setObjectName(QStringLiteral("aboutDialog"));
    dialog->addAnswerButton(L10n::tr(QStringLiteral("confirm")), DialogOverlay::ButtonKind::Primary,
        QStringLiteral("confirmButton"), true);
    startDetached(
        [](ContentDialog *about, QPointer<QWidget> place) -> QCoro::Task<> {
            co_await about->open(place);
        }(dialog, this),
        QStringLiteral("ProfileTab.showAbout"));
}

} // namespace veyra
