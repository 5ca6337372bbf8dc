/*
 * Implements the notification parts of the settings page: the on/off preference, the sound picker
 * sheet, sound previews, volume, and the account's global notify flags. Each setter first writes
 * the page's own fields and redraws, then awaits the sound service, preferences or account store,
 * so the page shows a choice at once. Coroutines take a StillShown guard before awaiting and check
 * it afterwards, so a page closed in the meantime is not touched. The picker sheet lists the
 * system's ringtones, a vibrate-only choice and the built-in sounds. It keeps a shared list of its
 * rows so that a pick can move the tick.
 */
#include "desktop/notification_sound_service.h"
#include "providers/account_state.h"
#include "screens/root/program_services.h"
#include "screens/root/store_access.h"
#include "screens/root/system_services.h"
#include "screens/settings/choice_row.h"
#include "screens/settings/settings_labels.h"
#include "screens/settings/settings_screen.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "utils/preference_store.h"
#include "widgets/bottom_sheet.h"
#include "widgets/kit_icons.h"
#include "widgets/look_follower.h"
#include "widgets/settings_row.h"
#include "widgets/still_shown.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace veyra {

namespace {

// Same key as kNotifyEnabledKey in settings_screen.cpp; the two must stay equal, or the saved
// value would not be the one loaded.
const QString kNotificationsEnabledKey = QStringLiteral("settings_notifications_enabled");

struct SoundChoice
{
    QString id;
    QString title;
    QString description;
    KitIcon icon;
    bool builtIn;
};

QLabel *groupCaption(const QString &text)
{
    auto *caption = new QLabel(text);
    caption->setObjectName(QStringLiteral("soundGroupLabel"));
    caption->setTextFormat(Qt::PlainText);
    VeyTheme::setRole(caption, VeyRole::Secondary);
    LookFollower::follow(caption, [caption] {
        const QMargins row = VeyTheme::of(caption)->overlay.sheetRowPadding;
        caption->setContentsMargins(row.left(), row.top(), row.right(), 0);
    });
    return caption;
}

// Following the system, then the system's own tones.
QList<SoundChoice> systemSoundChoices(const QList<QVariantMap> &ringtones)
{
    // The follow-the-system choice comes first, with id "system"; each ringtone then gets id
    // "system:" followed by its uri.
    QList<SoundChoice> choices {
        { QStringLiteral("system"), QStringLiteral("跟随系统"),
            QStringLiteral("使用手机通知默认音效（推荐）"), KitIcon::Speaker, false },
    };
    for (const QVariantMap &ringtone : ringtones) {
        const QString uri = ringtone.value(QStringLiteral("uri")).toString();
        QString title = ringtone.value(QStringLiteral("title")).toString();
        // An untitled ringtone gets a generic title rather than an empty row.
        if (title.isEmpty())
            title = QStringLiteral("系统音");
        // Records the title under its uri in the service's systemTitles map. A ringtone with an
        // empty uri is not recorded but still gets a row, whose id is "system:" alone.
        if (!uri.isEmpty())
            NotificationSoundService::systemTitles().insert(uri, title);
        choices.append({ QStringLiteral("system:") + uri, title, QStringLiteral("手机系统通知音"),
            KitIcon::PhotoLibrary, false });
    }
    return choices;
}

QList<SoundChoice> builtInSoundChoices()
{
    QList<SoundChoice> choices;
    for (const QVariantMap &sound : NotificationSoundService::sounds()) {
        choices.append({ sound.value(QStringLiteral("id")).toString(),
            sound.value(QStringLiteral("name")).toString(),
            sound.value(QStringLiteral("desc")).toString(), KitIcon::SoundWave, true });
    }
    return choices;
}

// A sound's row: its icon, a tag telling where the sound comes from, and a button to hear it.
ChoiceRow *newSoundRow(const SoundChoice &choice, QToolButton *play)
{
    auto *row = new ChoiceRow(choice.title, choice.description);
    row->setObjectName(QStringLiteral("soundChoice_") + choice.id);
    // Copied out so that the leading painter keeps its own icon and holds no reference to choice,
    // which may be an element of a temporary list.
    const KitIcon icon = choice.icon;
    // The painter is called with whether the row is current, so the ticked row's icon takes the
    // accent colour and the others the secondary one.
    row->setLeading([icon](const QWidget *place, bool current) {
        return kitIcon(icon, current ? IconRole::Accent : IconRole::Secondary, place);
    });
    if (choice.builtIn) {
        row->setTag(QStringLiteral("内置"),
            [](const QWidget *place) { return VeyTheme::of(place)->palette.secondaryAccent; });
    } else {
        row->setTag(QStringLiteral("系统"),
            [](const QWidget *place) { return VeyTheme::of(place)->palette.primary; });
    }
    play->setObjectName(QStringLiteral("soundPreviewButton"));
    play->setAutoRaise(true);
    play->setToolTip(QStringLiteral("试听"));
    row->setTrailing(play);
    return row;
}

} // namespace

QString SettingsScreen::soundName() const
{
    // Empty when the platform offers no sound service.
    return m_context.system->sounds ? m_context.system->sounds->currentSoundName() : QString();
}

QCoro::Task<> SettingsScreen::_setNotifyPref(bool on)
{
    // Toggles before the preference was read are ignored, so a failed read cannot be overwritten
    // by the switch's default.
    if (!_notifyLoaded)
        co_return;
    // The switch shows the new value before the save. When setBool fails, the error is reported,
    // the page keeps showing the new value, and the sound service is not told.
    _notifyEnabled = on;
    redraw();
    if (!m_context.program->preferences->setBool(kNotificationsEnabledKey, on)) {
        reportError(QStringLiteral("SettingsScreen._setNotifyPref"),
            m_context.program->preferences->lastError());
        co_return;
    }
    if (m_context.system->sounds)
        co_await m_context.system->sounds->setEnabled(on);
}

QCoro::Task<> SettingsScreen::previewCurrentSound()
{
    // Plays only once the sound settings are loaded and a service exists; before that the button
    // is also disabled by redraw.
    if (_soundLoaded && m_context.system->sounds)
        co_await m_context.system->sounds->play();
}

QCoro::Task<> SettingsScreen::previewSound(QString id)
{
    if (m_context.system->sounds)
        co_await m_context.system->sounds->playPreview(id);
}

void SettingsScreen::_setNotifyVolume(double volume)
{
    // Slider moves before the sound settings load, or without a service, change nothing.
    if (!_soundLoaded || !m_context.system->sounds)
        return;
    _volume = volume;
    m_volumeRow->setSubtitle(volumeText(volume));
    // The subtitle is set directly instead of through a full redraw. The save runs detached, so
    // dragging does not wait on each write.
    startDetached(m_context.system->sounds->setVolume(volume),
        QStringLiteral("SettingsScreen._setNotifyVolume"));
}

QCoro::Task<> SettingsScreen::_setNotifySound(QString id)
{
    // The pick is shown before the service saves it; nothing here undoes it if the save fails.
    _soundId = id;
    redraw();
    if (m_context.system->sounds)
        co_await m_context.system->sounds->setSound(id);
}

QCoro::Task<> SettingsScreen::_pickSound(std::function<void()> redrawSheet, QString id)
{
    // The sheet's tick is moved only if the page is still shown once the save returns.
    const StillShown shown(this);
    co_await _setNotifySound(id);
    if (shown)
        redrawSheet();
}

QCoro::Task<> SettingsScreen::_showSoundPicker()
{
    if (!_soundLoaded || !m_context.system->sounds)
        co_return;
    const StillShown shown(this);
    QList<QVariantMap> ringtones;
    // Ringtones are fetched before the sheet is built; without a ringtone source the list holds
    // only the other choices.
    if (m_context.system->ringtones)
        ringtones = co_await m_context.system->ringtones();
    // The page may have closed while the ringtones were fetched; then no sheet opens.
    if (!shown)
        co_return;
    SheetOptions options;
    options.tall = true;
    options.content = soundList(ringtones);
    auto *sheet = new BottomSheet(options);
    sheet->setObjectName(QStringLiteral("soundSheet"));
    // Redraws after the sheet closes so that the sound row's subtitle names the last pick.
    co_await openSheet(sheet);
    if (shown)
        redraw();
}

QWidget *SettingsScreen::soundList(const QList<QVariantMap> &ringtones)
{
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("soundList"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QLabel(QStringLiteral("消息提示音"));
    header->setObjectName(QStringLiteral("soundSheetHeader"));
    VeyTheme::setRole(header, VeyRole::Title);
    column->addWidget(header, 0, Qt::AlignHCenter);
    // Shared between the sheet and each row's click handler, so that redrawSheet, captured before
    // any row exists, still sees every row appended later.
    const auto rows = std::make_shared<QList<QPair<QString, ChoiceRow *>>>();
    // Lets redrawSheet notice that the page was destroyed while a save was pending.
    const QPointer<SettingsScreen> self(this);
    // Moves the tick to the page's current choice; run after each choice.
    const auto redrawSheet = [rows, self] {
        if (!self)
            return;
        for (const auto &[id, row] : std::as_const(*rows))
            row->setCurrent(id == self->_soundId);
    };
    // Captures by reference only for use while soundList runs; the connected handlers copy id and
    // redrawSheet.
    const auto addChoice = [&](const SoundChoice &choice) {
        auto *play = new QToolButton;
        play->setIcon(kitIcon(KitIcon::Play, IconRole::Accent, this));
        ChoiceRow *row = newSoundRow(choice, play);
        // The row whose id equals the page's current sound id at build time starts ticked, for
        // example "system:" plus the chosen ringtone's uri.
        row->setCurrent(choice.id == _soundId);
        const QString id = choice.id;
        connect(play, &QToolButton::clicked, this, [this, id] {
            startDetached(previewSound(id), QStringLiteral("SettingsScreen.previewSound"));
        });
        connect(row, &ChoiceRow::clicked, this, [this, id, redrawSheet] {
            startDetached(_pickSound(redrawSheet, id), QStringLiteral("SettingsScreen._pickSound"));
        });
        rows->append({ choice.id, row });
        column->addWidget(row);
    };
    column->addWidget(groupCaption(QStringLiteral("系统音效")));
    for (const SoundChoice &choice : systemSoundChoices(ringtones))
        addChoice(choice);
    column->addWidget(groupCaption(QStringLiteral("提示方式")));
    addChoice({ QStringLiteral("vibrate_only"), QStringLiteral("静音 · 仅震动"),
        QStringLiteral("不出声，只震动提醒"), KitIcon::BellOff, false });
    column->addWidget(groupCaption(QStringLiteral("Veyra内置音")));
    for (const SoundChoice &choice : builtInSoundChoices())
        addChoice(choice);
    column->addStretch(1);
    return list;
}

QCoro::Task<> SettingsScreen::_setNotifyGlobal(bool notifyPrivate, bool notifyGroup)
{
    // Ignored until the account's flags were read, so a default cannot be saved over them.
    if (!_notifyGlobalsLoaded)
        co_return;
    const StillShown shown(this);
    // Optimistic: the page shows the new flags first. setNotifyGlobals takes group first and
    // private second, the reverse of this method's parameters.
    _notifyPrivate = notifyPrivate;
    _notifyGroup = notifyGroup;
    redraw();
    bool saved = false;
    // A thrown error is reported and then handled like a false result.
    try {
        saved = co_await m_context.store->account->setNotifyGlobals(notifyGroup, notifyPrivate);
    } catch (const std::exception &error) {
        reportError(QStringLiteral("SettingsScreen._setNotifyGlobal"), error);
    }
    // Nothing to roll back when the save worked or the page is gone.
    if (saved || !shown)
        co_return;
    const std::optional<UserModel> &user = m_context.store->account->currentUser();
    // Rolls back to the signed-in user's stored flags. Without a user, the requested values stay.
    _notifyPrivate = user ? user->notifyPrivate : notifyPrivate;
    _notifyGroup = user ? user->notifyGroup : notifyGroup;
    redraw();
    showNotice(QStringLiteral("通知设置保存失败，请稍后重试"));
}

} // namespace veyra
