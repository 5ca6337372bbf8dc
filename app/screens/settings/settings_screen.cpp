/*
 * Builds and drives the settings page: a scrolling column of section cards for password,
 * notifications, mute, multi-device sync, tray, appearance and about, followed by the sign-out and
 * delete-account buttons. Construction builds every widget first and then starts the loaders. The
 * loaders fill the page's fields from preferences, the sound service, the backdrop store, the
 * display choices and the account store. redraw is the one place that pushes those fields into the
 * rows, so loaders and setters change fields and then call it. A load failure is kept per row in
 * m_failures and replaces that row's usual subtitle.
 */
#include "screens/settings/settings_screen.h"

#include "chat_appearance/chat_appearance_store.h"
#include "desktop/notification_sound_service.h"
#include "l10n.h"
#include "providers/account_state.h"
#include "providers/display_choices.h"
#include "screens/page/page_frame.h"
#include "screens/page/sign_out.h"
#include "screens/root/program_services.h"
#include "screens/root/store_access.h"
#include "screens/root/system_services.h"
#include "screens/settings/settings_labels.h"
#include "screens/settings/settings_metrics.h"
#include "screens/settings/tray_hint_card.h"
#include "services/server_bounds.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/preference_store.h"
#include "widgets/app_bar.h"
#include "widgets/bottom_sheet.h"
#include "widgets/controls/value_slider.h"
#include "widgets/field_icons.h"
#include "widgets/kit_icons.h"
#include "widgets/line_field.h"
#include "widgets/look_follower.h"
#include "widgets/notice_host.h"
#include "widgets/section_card.h"
#include "widgets/section_header.h"
#include "widgets/see_through_scroll_area.h"
#include "widgets/settings_row.h"
#include "widgets/spinner_button.h"
#include "widgets/still_shown.h"
#include "widgets/toggle_switch.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace veyra {

namespace {

// Same key as kNotificationsEnabledKey in settings_notifications.cpp; both must stay equal.
const QString kNotifyEnabledKey = QStringLiteral("settings_notifications_enabled");
// This page only reads this key and shows the stored text.
const QString kBadgeResultKey = QStringLiteral("badge_last_result");
const QString kDarkModeKey = QStringLiteral("settings_dark_mode");

QLineEdit *passwordField(const QString &name, const QString &hint)
{
    // The field is bounded by the server's password limit; it gets an object name for lookup and a
    // placeholder hint.
    auto *field = new LineField(ServerBounds::kPassword);
    field->setObjectName(name);
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(hint);
    return field;
}

} // namespace

SettingsScreen::SettingsScreen(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("settingsScreen"));
    // buildPage must run before startLoaders, because the loaders and redraw write into the rows
    // it creates.
    buildPage();
    startLoaders();
    // The language row and the about card follow the store for as long as the page is shown.
    connect(
        m_context.store->display, &DisplayChoices::displayChanged, this, &SettingsScreen::redraw);
    // An account change refreshes only the about card, through showAbout, not the whole page.
    connect(
        m_context.store->account, &AccountState::accountChanged, this, &SettingsScreen::showAbout);
    // applyLook sets the colours and icons that come from the theme, and retranslate sets the
    // texts; both are handed to followLook for this page.
    followLook(this, &SettingsScreen::applyLook, &SettingsScreen::retranslate);
}

SettingsScreen::~SettingsScreen() = default;

// ---- Layout ----

void SettingsScreen::buildPage()
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    const int gap = int(metrics.pageGap);
    auto *frame = new PageFrame(this);
    m_appBar = frame->bar();
    m_appBar->setObjectName(QStringLiteral("settingsAppBar"));

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("settingsContent"));
    auto *column = new QVBoxLayout(content);
    // No top margin, so the first section header sits right under the bar; the sides and bottom
    // keep the page gap.
    column->setContentsMargins(gap, 0, gap, gap);
    column->setSpacing(0);

    // Sections are added top to bottom in this order. Each build method stores its rows in member
    // pointers that redraw and retranslate use afterwards.
    buildPasswordSection(column);
    buildNotificationSection(column);
    buildMuteSection(column);
    buildMultiDeviceSection(column);
    buildBlockedSection(column);
    buildGeneralSection(column);
    buildAppearanceSection(column);
    // The about card gets its header through addSection like the others, so the header is
    // retranslated with key "about".
    addSection(column, QStringLiteral("about"), buildAboutCard());
    buildAccountButtons(column);

    // The whole column scrolls under the page frame's bar.
    frame->addContent(seeThroughScrollArea(QStringLiteral("settingsScroll"), content));
}

void SettingsScreen::buildPasswordSection(QVBoxLayout *column)
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    auto *passwordCard = new SectionCard;
    passwordCard->setObjectName(QStringLiteral("passwordCard"));
    _oldPasswordController
        = passwordField(QStringLiteral("oldPasswordField"), QStringLiteral("当前密码"));
    _newPasswordController
        = passwordField(QStringLiteral("newPasswordField"), QStringLiteral("新密码（至少6位）"));
    _confirmPasswordController
        = passwordField(QStringLiteral("confirmPasswordField"), QStringLiteral("确认新密码"));
    // Runs on each look change. Earlier actions are removed first so that a theme change does not
    // stack a second leading icon.
    LookFollower::follow(_oldPasswordController, [field = _oldPasswordController] {
        // The kit's field icons have no open lock; the line icon takes the field's place colour.
        const QList<QAction *> actions = field->actions();
        for (QAction *action : actions)
            field->removeAction(action);
        field->addAction(
            kitIcon(KitIcon::LockOpen, IconRole::Secondary, field), QLineEdit::LeadingPosition);
    });
    addLeadingIcon(_newPasswordController, FieldIcon::Lock);
    addLeadingIcon(_confirmPasswordController, FieldIcon::Lock);
    // The text stays empty until retranslate fills it in.
    m_changePassword = new SpinnerButton(QString());
    m_changePassword->setObjectName(QStringLiteral("changePasswordButton"));
    auto *passwordBox = new QWidget;
    auto *passwordRows = new QVBoxLayout(passwordBox);
    // The same padding on all four sides keeps the fields clear of the card's edge.
    const int padding = int(metrics.settingsRowPadding);
    passwordRows->setContentsMargins(padding, padding, padding, padding);
    passwordRows->setSpacing(int(metrics.compactGap));
    passwordRows->addWidget(_oldPasswordController);
    passwordRows->addWidget(_newPasswordController);
    passwordRows->addWidget(_confirmPasswordController);
    passwordRows->addWidget(m_changePassword);
    passwordCard->addRow(passwordBox);
    addSection(column, QStringLiteral("change_password"), passwordCard);
    // Clicks while a change is already running are ignored; redraw shows the running state through
    // setBusy.
    connect(m_changePassword, &QPushButton::clicked, this, [this] {
        if (!_changingPassword)
            startDetached(_changePassword(), QStringLiteral("SettingsScreen._changePassword"));
    });
}

void SettingsScreen::buildNotificationSection(QVBoxLayout *column)
{
    auto *notifyCard = new SectionCard;
    notifyCard->setObjectName(QStringLiteral("notificationCard"));
    m_notifyRow
        = addRow(notifyCard, QStringLiteral("notifyRow"), int(SettingsRow::Trailing::Switch));
    m_soundRow
        = addRow(notifyCard, QStringLiteral("soundRow"), int(SettingsRow::Trailing::Chevron));
    m_soundPlay = new QToolButton;
    m_soundPlay->setObjectName(QStringLiteral("soundPlayButton"));
    m_soundPlay->setAutoRaise(true);
    // The sound row's trailing slot holds a play button, which plays the current sound without
    // opening the picker.
    m_soundRow->setTrailingWidget(m_soundPlay);
    m_volumeRow = addRow(notifyCard, QStringLiteral("volumeRow"), int(SettingsRow::Trailing::None));
    // The range 0.0 to 1.0 matches volumeText, which shows the value times 100.
    m_volumeSlider = new ValueSlider(0.0, 1.0);
    m_volumeSlider->setObjectName(QStringLiteral("volumeSlider"));
    const SettingsMetrics &own = SettingsMetrics::standard();
    // The fixed size comes from SettingsMetrics, which leaves room for the handle beyond the
    // groove.
    m_volumeSlider->setFixedSize(int(own.volumeSliderWidth), int(own.volumeSliderHeight));
    m_volumeRow->setTrailingWidget(m_volumeSlider);
    // The badge row's title is passed in here and is not part of retranslate.
    m_badgeRow = addRow(notifyCard, QStringLiteral("badgeRow"), int(SettingsRow::Trailing::None),
        QStringLiteral("角标最近一次下发"));
    m_fontRow = addRow(notifyCard, QStringLiteral("fontRow"), int(SettingsRow::Trailing::Chevron));
    m_textSizeRow
        = addRow(notifyCard, QStringLiteral("textSizeRow"), int(SettingsRow::Trailing::Chevron));
    addSection(column, QStringLiteral("notification_settings"), notifyCard);
    // clicked passes the switch's new state. The save runs detached, and the page does not wait
    // for it.
    connect(m_notifyRow->toggle(), &QAbstractButton::clicked, this, [this](bool on) {
        startDetached(_setNotifyPref(on), QStringLiteral("SettingsScreen._setNotifyPref"));
    });
    connect(m_soundRow, &SettingsRow::clicked, this, [this] {
        startDetached(_showSoundPicker(), QStringLiteral("SettingsScreen._showSoundPicker"));
    });
    connect(m_soundPlay, &QToolButton::clicked, this, [this] {
        startDetached(previewCurrentSound(), QStringLiteral("SettingsScreen.previewSound"));
    });
    // Every value change saves at once. redraw blocks this signal while it sets the value, so
    // loading does not start a save.
    connect(
        m_volumeSlider, &ValueSlider::realValueChanged, this, &SettingsScreen::_setNotifyVolume);
    connect(m_fontRow, &SettingsRow::clicked, this, [this] {
        startDetached(_showFontPicker(), QStringLiteral("SettingsScreen._showFontPicker"));
    });
    connect(m_textSizeRow, &SettingsRow::clicked, this, [this] {
        startDetached(_showTextSizePicker(), QStringLiteral("SettingsScreen._showTextSizePicker"));
    });
}

void SettingsScreen::buildMuteSection(QVBoxLayout *column)
{
    auto *muteCard = new SectionCard;
    muteCard->setObjectName(QStringLiteral("muteCard"));
    m_mutePrivateRow
        = addRow(muteCard, QStringLiteral("mutePrivateRow"), int(SettingsRow::Trailing::Switch));
    m_muteGroupRow
        = addRow(muteCard, QStringLiteral("muteGroupRow"), int(SettingsRow::Trailing::Switch));
    // Both mute rows share one fixed subtitle.
    for (SettingsRow *row : { m_mutePrivateRow, m_muteGroupRow })
        row->setSubtitle(QStringLiteral("开启后不弹通知、不响提示音；消息照常接收并计未读"));
    addSection(column, QStringLiteral("global_mute"), muteCard);
    // The switches show mute, while the store keeps notify flags. Muting private with group notify
    // on calls _setNotifyGlobal(false, true); the other kind keeps its current page value.
    connect(m_mutePrivateRow->toggle(), &QAbstractButton::clicked, this, [this](bool muted) {
        startDetached(_setNotifyGlobal(!muted, _notifyGroup),
            QStringLiteral("SettingsScreen._setNotifyGlobal"));
    });
    connect(m_muteGroupRow->toggle(), &QAbstractButton::clicked, this, [this](bool muted) {
        startDetached(_setNotifyGlobal(_notifyPrivate, !muted),
            QStringLiteral("SettingsScreen._setNotifyGlobal"));
    });
}

void SettingsScreen::buildMultiDeviceSection(QVBoxLayout *column)
{
    auto *multiDeviceCard = new SectionCard;
    multiDeviceCard->setObjectName(QStringLiteral("multiDeviceCard"));
    m_multiDeviceRow = addRow(
        multiDeviceCard, QStringLiteral("multiDeviceRow"), int(SettingsRow::Trailing::Switch));
    addSection(column, QStringLiteral("multi_device_sync"), multiDeviceCard);
    connect(m_multiDeviceRow->toggle(), &QAbstractButton::clicked, this, [this](bool on) {
        startDetached(
            _setMultiDevicePref(on), QStringLiteral("SettingsScreen._setMultiDevicePref"));
    });
}

void SettingsScreen::buildBlockedSection(QVBoxLayout *column)
{
    auto *blockedCard = new SectionCard;
    blockedCard->setObjectName(QStringLiteral("blockedCard"));
    m_blockedRow
        = addRow(blockedCard, QStringLiteral("blockedRow"), int(SettingsRow::Trailing::Chevron));
    // Only this row and the language row carry a leading icon.
    m_blockedRow->setIcon(KitIcon::Block);
    addSection(column, QStringLiteral("blocked_management"), blockedCard);
    connect(m_blockedRow, &SettingsRow::clicked, this, [this] {
        startDetached(_showBlockedList(), QStringLiteral("SettingsScreen._showBlockedList"));
    });
}

// Close to tray, with the tray's hint below.
void SettingsScreen::buildGeneralSection(QVBoxLayout *column)
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    auto *trayCard = new SectionCard;
    trayCard->setObjectName(QStringLiteral("trayCard"));
    // This row's title and subtitle are fixed text and are not retranslated.
    m_trayRow = addRow(trayCard, QStringLiteral("trayRow"), int(SettingsRow::Trailing::Switch),
        QStringLiteral("关闭时最小化到托盘"));
    m_trayRow->setSubtitle(
        QStringLiteral("关闭窗口后继续在后台接收消息；要真正退出请用托盘右键菜单"));
    auto *general = new QWidget;
    auto *generalRows = new QVBoxLayout(general);
    generalRows->setContentsMargins(0, 0, 0, 0);
    generalRows->setSpacing(int(metrics.compactGap));
    generalRows->addWidget(trayCard);
    m_trayHint = new TrayHintCard(m_context.system->tray);
    generalRows->addWidget(m_trayHint);
    // An empty key keeps this header out of m_sections, so retranslate never replaces its fixed
    // text.
    addSection(column, QString(), general)->setText(QStringLiteral("通用"));
    connect(m_trayRow->toggle(), &QAbstractButton::clicked, this, [this](bool on) {
        startDetached(
            _setTrayMinimizePref(on), QStringLiteral("SettingsScreen._setTrayMinimizePref"));
    });
}

void SettingsScreen::buildAppearanceSection(QVBoxLayout *column)
{
    auto *appearanceCard = new SectionCard;
    appearanceCard->setObjectName(QStringLiteral("appearanceCard"));
    m_darkModeRow
        = addRow(appearanceCard, QStringLiteral("darkModeRow"), int(SettingsRow::Trailing::Switch));
    m_backgroundRow = addRow(
        appearanceCard, QStringLiteral("backgroundRow"), int(SettingsRow::Trailing::Chevron));
    m_languageRow = addRow(
        appearanceCard, QStringLiteral("languageRow"), int(SettingsRow::Trailing::Chevron));
    m_languageRow->setIcon(KitIcon::Globe);
    addSection(column, QStringLiteral("appearance"), appearanceCard);
    // Dark mode is connected straight to a plain member, unlike the coroutine setters started
    // detached.
    connect(
        m_darkModeRow->toggle(), &QAbstractButton::clicked, this, &SettingsScreen::_setDarkMode);
    connect(m_backgroundRow, &SettingsRow::clicked, this,
        [this] { startDetached(_showBgPicker(), QStringLiteral("SettingsScreen._showBgPicker")); });
    connect(m_languageRow, &SettingsRow::clicked, this, [this] {
        startDetached(_showLanguagePicker(), QStringLiteral("SettingsScreen._showLanguagePicker"));
    });
}

// Sign-out and deletion.
void SettingsScreen::buildAccountButtons(QVBoxLayout *column)
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    const int gap = int(metrics.pageGap);
    m_logout = new QPushButton;
    m_logout->setObjectName(QStringLiteral("logoutButton"));
    VeyTheme::setRole(m_logout, VeyRole::OutlinedButton);
    m_deleteAccount = new QPushButton;
    m_deleteAccount->setObjectName(QStringLiteral("deleteAccountButton"));
    VeyTheme::setRole(m_deleteAccount, VeyRole::TextButton);
    // Twice the page gap separates the account buttons from the last card.
    column->addSpacing(gap * 2);
    column->addWidget(m_logout);
    column->addSpacing(int(metrics.compactGap));
    column->addWidget(m_deleteAccount);
    column->addStretch(1);
    connect(m_logout, &QPushButton::clicked, this, [this] {
        // Sign-out is asked for with this page and its context; the page does not wait for the
        // answer.
        startDetached(askToSignOut(this, m_context), QStringLiteral("SettingsScreen.signOut"));
    });
    connect(m_deleteAccount, &QPushButton::clicked, this, [this] {
        startDetached(
            _showDeleteAccountDialog(), QStringLiteral("SettingsScreen._showDeleteAccountDialog"));
    });
}

SectionHeader *SettingsScreen::addSection(QVBoxLayout *column, const QString &key, QWidget *card)
{
    // Headers start blank; retranslate gives each keyed header its text.
    auto *header = new SectionHeader(QString());
    if (!key.isEmpty()) {
        header->setObjectName(key + QStringLiteral("Header"));
        // The key serves both as the translation key and as the start of the object name: "about"
        // gives "aboutHeader".
        m_sections.append({ header, key });
    } else {
        header->setObjectName(QStringLiteral("generalHeader"));
    }
    column->addWidget(header);
    column->addWidget(card);
    return header;
}

SettingsRow *SettingsScreen::addRow(
    SectionCard *card, const QString &name, int trailing, const QString &title)
{
    // The row is parented by the card through addRow and returned so the caller can keep a pointer
    // to it.
    auto *row = new SettingsRow(title, SettingsRow::Trailing(trailing));
    row->setObjectName(name);
    card->addRow(row);
    return row;
}

void SettingsScreen::retranslate()
{
    // Every text that follows the language is set here; fixed texts such as the tray row are left
    // alone.
    m_appBar->setTitle(L10n::tr(QStringLiteral("settings")));
    for (const auto &[header, key] : std::as_const(m_sections))
        header->setText(L10n::tr(key));
    m_changePassword->setText(L10n::tr(QStringLiteral("change_password")));
    m_notifyRow->setTitle(L10n::tr(QStringLiteral("msg_notify")));
    m_soundRow->setTitle(L10n::tr(QStringLiteral("notify_sound")));
    m_volumeRow->setTitle(L10n::tr(QStringLiteral("notify_sound_volume")));
    m_fontRow->setTitle(L10n::tr(QStringLiteral("font_select")));
    m_textSizeRow->setTitle(L10n::tr(QStringLiteral("text_size")));
    m_mutePrivateRow->setTitle(L10n::tr(QStringLiteral("mute_private")));
    m_muteGroupRow->setTitle(L10n::tr(QStringLiteral("mute_group")));
    m_multiDeviceRow->setTitle(L10n::tr(QStringLiteral("multi_device_sync")));
    m_blockedRow->setTitle(L10n::tr(QStringLiteral("blocked_users")));
    m_darkModeRow->setTitle(L10n::tr(QStringLiteral("dark_mode")));
    m_backgroundRow->setTitle(L10n::tr(QStringLiteral("chat_bg")));
    m_languageRow->setTitle(L10n::tr(QStringLiteral("language")));
    m_aboutName->setText(L10n::tr(QStringLiteral("app_name")));
    m_aboutTagline->setText(L10n::tr(QStringLiteral("tagline")));
    m_aboutAppName->setTitle(L10n::tr(QStringLiteral("app_name_label")));
    m_aboutLoginId->setTitle(L10n::tr(QStringLiteral("login_id")));
    m_aboutVersion->setTitle(L10n::tr(QStringLiteral("version")));
    m_aboutDescription->setTitle(L10n::tr(QStringLiteral("description")));
    m_logout->setText(L10n::tr(QStringLiteral("logout")));
    m_deleteAccount->setText(L10n::tr(QStringLiteral("delete_account")));
    m_soundPlay->setToolTip(QStringLiteral("试听"));
    // Ends in redraw so that subtitles taken from translations also follow the new language.
    redraw();
}

void SettingsScreen::applyLook()
{
    // Both account buttons take the theme's error colour. They are restyled on each look change,
    // so they follow light and dark themes.
    const QColor warning = VeyTheme::of(this)->colorScheme.error;
    m_logout->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border-color: %1; }").arg(warning.name()));
    m_deleteAccount->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; }").arg(warning.name()));
    // The play icon is rebuilt for the current look, like the icons of the sound rows.
    m_soundPlay->setIcon(kitIcon(KitIcon::Play, IconRole::Accent, m_soundPlay));
}

void SettingsScreen::redraw()
{
    // A row with a recorded load failure shows the failure instead of its usual text. The failure
    // stays until it is removed, which in this file only _loadBgPref does.
    const auto subtitle = [this](SettingsRow *row, const QString &text) {
        row->setSubtitle(m_failures.value(row, text));
    };

    m_changePassword->setBusy(_changingPassword);

    m_notifyRow->setChecked(_notifyEnabled);
    // A row whose value has not loaded yet is disabled, so it cannot be toggled from a default.
    m_notifyRow->setEnabled(_notifyLoaded);
    subtitle(m_notifyRow, L10n::tr(QStringLiteral("n061")));
    // While loading, the subtitle shows a placeholder instead of asking the service for a name.
    subtitle(m_soundRow, _soundLoaded ? soundName() : QStringLiteral("加载中..."));
    m_soundRow->setEnabled(_soundLoaded);
    m_soundPlay->setEnabled(_soundLoaded);
    subtitle(m_volumeRow, volumeText(_volume));
    {
        // Blocked so that setting the slider here does not emit realValueChanged and start another
        // save of the same value.
        const QSignalBlocker quiet(m_volumeSlider);
        m_volumeSlider->setRealValue(_volume);
    }
    m_volumeRow->setEnabled(_soundLoaded);
    // An absent stored result shows a placeholder text instead of an empty subtitle.
    subtitle(m_badgeRow, _badgeResult.value_or(QStringLiteral("暂无记录")));
    m_fontRow->setSubtitle(_currentFontName());
    m_textSizeRow->setSubtitle(textSizeText(_fontSizeLevel));

    // The mute switches are the inverse of the notify flags: notifyPrivate true shows the private
    // mute off.
    m_mutePrivateRow->setChecked(!_notifyPrivate);
    m_muteGroupRow->setChecked(!_notifyGroup);
    m_mutePrivateRow->setEnabled(_notifyGlobalsLoaded);
    m_muteGroupRow->setEnabled(_notifyGlobalsLoaded);

    m_multiDeviceRow->setChecked(_multiDeviceSync);
    m_multiDeviceRow->setEnabled(_multiDeviceLoaded);
    subtitle(m_multiDeviceRow, L10n::tr(QStringLiteral("multi_device_desc")));

    m_trayRow->setChecked(_trayMinimizeOnClose);
    m_trayRow->setEnabled(_trayLoaded);
    subtitle(m_trayRow, QStringLiteral("关闭窗口后继续在后台接收消息；要真正退出请用托盘右键菜单"));

    m_darkModeRow->setChecked(_darkMode);
    m_darkModeRow->setEnabled(_darkModeLoaded);
    subtitle(m_darkModeRow, L10n::tr(QStringLiteral("dark_mode_desc")));
    subtitle(m_backgroundRow, _backdrop.label());
    m_backgroundRow->setEnabled(_backdropLoaded);
    m_languageRow->setSubtitle(AppLangExt::label(m_context.store->display->lang()));

    // The about card is refreshed on every redraw, and also alone on account changes.
    showAbout();
}

void SettingsScreen::loadFailed(const QString &where, SettingsRow *row, const std::exception &error)
{
    reportError(where, error);
    // The failure text is kept for redraw, which shows it in place of the row's subtitle.
    m_failures.insert(row, QStringLiteral("无法读取：") + exceptionText(error));
    redraw();
}

void SettingsScreen::requireReadablePreferences() const
{
    // Checks shared by the preference loaders: no preference store, or a store that failed to read
    // its file, throws so the caller records a failure for the row.
    if (!m_context.program->preferences)
        throw std::runtime_error("没有偏好设置");
    if (const std::optional<QString> &failure = m_context.program->preferences->readFailure())
        throw std::runtime_error(
            (QStringLiteral("偏好设置文件无法读取（") + *failure + QStringLiteral("）"))
                .toStdString());
}

QCoro::Task<std::optional<QVariant>> SettingsScreen::openSheet(BottomSheet *sheet)
{
    // Resolves with the sheet's result once it closes; callers here only await the close.
    co_return co_await sheet->open(this);
}

void SettingsScreen::showNotice(const QString &text)
{
    // When no notice host is found for this page, nothing is shown.
    if (NoticeHost *notices = NoticeHost::of(this))
        notices->showNotice(text);
}

// ---- Loaders ----

void SettingsScreen::startLoaders()
{
    // The synchronous ones run inside creation; a failure must not end the page with it.
    const auto run = [this](const QString &where, SettingsRow *row, auto loader) {
        // Calls the member loader on this page. Any std::exception it throws is recorded on the
        // given row instead of leaving the constructor.
        try {
            (this->*loader)();
        } catch (const std::exception &error) {
            loadFailed(where, row, error);
        }
    };
    // The synchronous loaders run in order during construction; each one redraws, and a failure
    // disables only its own row.
    run(QStringLiteral("SettingsScreen._loadNotifyPref"), m_notifyRow,
        &SettingsScreen::_loadNotifyPref);
    run(QStringLiteral("SettingsScreen._loadBadgeResult"), m_badgeRow,
        &SettingsScreen::_loadBadgeResult);
    // The asynchronous loaders start detached and catch their own failures, so construction does
    // not wait for them.
    startDetached(_loadNotifySoundPref(), QStringLiteral("SettingsScreen._loadNotifySoundPref"));
    startDetached(_loadMultiDevicePref(), QStringLiteral("SettingsScreen._loadMultiDevicePref"));
    run(QStringLiteral("SettingsScreen._loadDarkModePref"), m_darkModeRow,
        &SettingsScreen::_loadDarkModePref);
    startDetached(_loadTrayMinimizePref(), QStringLiteral("SettingsScreen._loadTrayMinimizePref"));
    startDetached(_loadBgPref(), QStringLiteral("SettingsScreen._loadBgPref"));
    // Backdrop changes made elsewhere reload the row through _onBackdropChanged.
    if (m_context.program->backdrops) {
        connect(m_context.program->backdrops, &ChatBackdropStore::changed, this,
            &SettingsScreen::_onBackdropChanged);
    }
    // These three run outside the try wrapper; the final redraw then shows everything loaded so
    // far.
    _loadVersion();
    _loadFontPrefs();
    _loadNotifyGlobals();
    redraw();
}

void SettingsScreen::_loadNotifyPref()
{
    requireReadablePreferences();
    // Defaults to on when the key was never stored.
    _notifyEnabled = m_context.program->preferences->getBool(kNotifyEnabledKey).value_or(true);
    // Set only after a successful read; when the read throws, the flag stays false and the switch
    // stays disabled.
    _notifyLoaded = true;
    redraw();
}

void SettingsScreen::_loadBadgeResult()
{
    requireReadablePreferences();
    // An absent value stays empty, and redraw shows the placeholder.
    _badgeResult = m_context.program->preferences->getString(kBadgeResultKey);
    redraw();
}

QCoro::Task<> SettingsScreen::_loadNotifySoundPref()
{
    const StillShown shown(this);
    try {
        requireReadablePreferences();
        if (!m_context.system->sounds)
            throw std::runtime_error("通知声音不可用");
        // init is awaited before soundId and volume are read, and the page may close while it
        // runs.
        co_await m_context.system->sounds->init();
        if (!shown)
            co_return;
        _soundId = m_context.system->sounds->soundId();
        _volume = m_context.system->sounds->volume();
        _soundLoaded = true;
        redraw();
    } catch (const std::exception &error) {
        if (shown) {
            // The volume comes with the sound; neither can be changed.
            m_failures.insert(m_volumeRow, QStringLiteral("无法读取：") + exceptionText(error));
            // The sound row's failure goes through loadFailed, which reports the error and redraws
            // with both failures shown.
            loadFailed(QStringLiteral("SettingsScreen._loadNotifySoundPref"), m_soundRow, error);
        }
    }
}

void SettingsScreen::_loadDarkModePref()
{
    requireReadablePreferences();
    // Defaults to off when the key was never stored.
    _darkMode = m_context.program->preferences->getBool(kDarkModeKey).value_or(false);
    _darkModeLoaded = true;
    redraw();
}

QCoro::Task<> SettingsScreen::_loadBgPref()
{
    const StillShown shown(this);
    try {
        requireReadablePreferences();
        if (!m_context.program->backdrops)
            throw std::runtime_error("聊天背景不可用");
        // The page may close during the load; the result is stored only if it is still shown.
        const ChatBackdrop backdrop = co_await m_context.program->backdrops->load();
        if (!shown)
            co_return;
        _backdrop = backdrop;
        _backdropLoaded = true;
        // Clears any earlier failure, so a later successful reload, for example one started by a
        // change signal, removes the error text.
        m_failures.remove(m_backgroundRow);
        redraw();
    } catch (const std::exception &error) {
        if (shown)
            loadFailed(QStringLiteral("SettingsScreen._loadBgPref"), m_backgroundRow, error);
    }
}

void SettingsScreen::_onBackdropChanged()
{
    // Reloads only while the page is still placed, so change signals arriving during teardown
    // start nothing.
    if (StillShown::isStillPlaced(this))
        startDetached(_loadBgPref(), QStringLiteral("SettingsScreen._loadBgPref"));
}

void SettingsScreen::_loadVersion()
{
    // version is an optional callback. When it is missing or returns nothing, the error is
    // reported and _version keeps its previous value.
    const std::optional<QString> version
        = m_context.system->version ? m_context.system->version() : std::nullopt;
    if (!version) {
        reportError(QStringLiteral("SettingsScreen._loadVersion"),
            QStringLiteral("the program's version cannot be read"));
        return;
    }
    // For example "1.4.2+310" is stored as "1.4.2".
    _version = versionWithoutBuild(*version);
}

void SettingsScreen::_loadFontPrefs()
{
    // Reads the display choices once; later display changes only trigger redraw through
    // displayChanged.
    const DisplayChoices &display = *m_context.store->display;
    _fontFamily = display.fontFamily();
    _fontSizeLevel = display.fontSizeLevel();
}

void SettingsScreen::_loadNotifyGlobals()
{
    // Without a signed-in user the flags keep their initial values.
    if (const std::optional<UserModel> &user = m_context.store->account->currentUser()) {
        _notifyPrivate = user->notifyPrivate;
        _notifyGroup = user->notifyGroup;
    }
    // Marked loaded even without a user, so the mute switches are enabled in both cases.
    _notifyGlobalsLoaded = true;
}

} // namespace veyra
