/*
 * Handles the multi-device sync, tray and about parts of the settings screen. The sync value lives
 * on the server, with a local copy in the preference store. Loading shows the copy first and then
 * the server's answer. A change writes the copy at once and puts the previous copy back when the
 * server gives no answer. A counter of changes lets a load already under way skip its answer when
 * the user changed the switch meanwhile. The tray choice is kept only in local preferences. The
 * about card is built once with empty value rows, and showAbout fills them from the account, the
 * translations and the version.
 */
#include "desktop/tray_service.h"
#include "l10n.h"
#include "providers/account_state.h"
#include "screens/page/server_step.h"
#include "screens/root/program_services.h"
#include "screens/root/server_access.h"
#include "screens/root/store_access.h"
#include "screens/settings/settings_screen.h"
#include "services/api_service.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/preference_store.h"
#include "widgets/app_logo.h"
#include "widgets/section_card.h"
#include "widgets/settings_row.h"
#include "widgets/still_shown.h"

#include <QLabel>
#include <QVBoxLayout>

#include <stdexcept>

namespace veyra {

namespace {

// The preference key of the local copy of the server's sync value.
const QString kMultiDeviceKey = QStringLiteral("settings_multi_device_sync");

// The server's multi-device setting: absent or null counts as on; any other type is an error.
bool multiDeviceValue(const Json &body)
{
    if (!body.is_object())
        throw std::runtime_error("the multi-device answer is not an object");
    const auto found = body.find("multi_device_sync");
    if (found == body.end() || found->is_null())
        return true;
    if (!found->is_boolean())
        throw std::runtime_error("multi_device_sync is not a boolean");
    return found->get<bool>();
}

} // namespace

// ---- Multi-device sync ----

QCoro::Task<> SettingsScreen::_loadMultiDevicePref()
{
    const StillShown shown(this);
    // The value lives on the server: a preference file that cannot be read only loses the copy
    // kept here, and the server's answer still makes the switch usable.
    PreferenceStore *preferences = nullptr;
    try {
        // When this throws, preferences stays null and every local read and write below is
        // skipped.
        requireReadablePreferences();
        preferences = m_context.program->preferences;
    } catch (const std::exception &error) {
        reportError(QStringLiteral("SettingsScreen._loadMultiDevicePref"), error);
    }
    if (preferences) {
        // A stored copy makes the switch usable before the server answers.
        if (const std::optional<bool> stored = preferences->getBool(kMultiDeviceKey)) {
            _multiDeviceSync = *stored;
            _multiDeviceLoaded = true;
            redraw();
        }
    }
    // Taken before the wait; _setMultiDevicePref raises the counter, so a difference means the
    // user changed the switch while the request was open.
    const int changesBefore = m_multiDeviceChanges;
    try {
        const ApiResponse response = co_await m_context.server->api->getMultiDeviceSetting();
        if (!shown)
            co_return;
        // A failed or empty answer keeps whatever is shown and still marks the switch as loaded.
        if (response.isSuccess() && response.data) {
            // Throws on an answer of the wrong shape, which ends in the catch below.
            const bool value = multiDeviceValue(*response.data);
            // A change the user made while this answer was on its way is newer than it; the
            // change itself tells the server.
            if (m_multiDeviceChanges == changesBefore) {
                _multiDeviceSync = value;
                if (preferences && !preferences->setBool(kMultiDeviceKey, value))
                    reportError(QStringLiteral("SettingsScreen._loadMultiDevicePref"),
                        preferences->lastError());
            }
        }
        _multiDeviceLoaded = true;
        redraw();
    } catch (const std::exception &error) {
        reportError(QStringLiteral("SettingsScreen._loadMultiDevicePref"), error);
        // Even after an error the switch becomes usable, showing the stored copy or its earlier
        // value.
        if (shown) {
            _multiDeviceLoaded = true;
            redraw();
        }
    }
}

QCoro::Task<> SettingsScreen::_setMultiDevicePref(bool on)
{
    // Changes before the first load are dropped.
    if (!_multiDeviceLoaded)
        co_return;
    const StillShown shown(this);
    // The store outlives the page, and a refusal that comes after the page closed still has to
    // take the refused value back out of it.
    PreferenceStore &preferences = *m_context.program->preferences;
    // Raised before any wait, so a load that is still pending sees the change.
    ++m_multiDeviceChanges;
    // The stored value before this change, or none when nothing was stored; it is what gets put
    // back after a refusal.
    const std::optional<bool> before = preferences.getBool(kMultiDeviceKey);
    _multiDeviceSync = on;
    redraw();
    if (!preferences.setBool(kMultiDeviceKey, on))
        reportError(QStringLiteral("SettingsScreen._setMultiDevicePref"), preferences.lastError());
    QCoro::Task<ServerOutcome> saving
        = serverOutcome(m_context.server->api->setMultiDeviceSetting(on),
            { .place = QStringLiteral("SettingsScreen._setMultiDevicePref") });
    const ServerOutcome outcome = co_await std::move(saving);
    // With an answer the change stands; without one, the stored copy and the shown switch are
    // taken back.
    if (outcome.answer)
        co_return;
    // The stored value goes back, shown or not, so the next start does not show a value the
    // server never took.
    if (!preferences.apply(
            { { kMultiDeviceKey, before ? std::optional<Json>(*before) : std::nullopt } }))
        reportError(QStringLiteral("SettingsScreen._setMultiDevicePref"), preferences.lastError());
    if (!shown)
        co_return;
    // The switch shows the opposite of the refused value.
    _multiDeviceSync = !on;
    redraw();
    showNotice(QStringLiteral("多设备同步设置保存失败，请稍后重试"));
}

// ---- Tray ----

QCoro::Task<> SettingsScreen::_loadTrayMinimizePref()
{
    const StillShown shown(this);
    try {
        requireReadablePreferences();
        const bool value = co_await loadTrayMinimizeOnClose(*m_context.program->preferences);
        if (!shown)
            co_return;
        _trayMinimizeOnClose = value;
        _trayLoaded = true;
        redraw();
    } catch (const std::exception &error) {
        // A load failure is reported through loadFailed on the tray row, and only while the page
        // is shown.
        if (shown)
            loadFailed(QStringLiteral("SettingsScreen._loadTrayMinimizePref"), m_trayRow, error);
    }
}

QCoro::Task<> SettingsScreen::_setTrayMinimizePref(bool on)
{
    // Changes before the stored choice has loaded are dropped.
    if (!_trayLoaded)
        co_return;
    _trayMinimizeOnClose = on;
    redraw();
    // Read after the wait, when the page may be gone; the store is not.
    PreferenceStore &preferences = *m_context.program->preferences;
    const bool saved = co_await saveTrayMinimizeOnClose(on, preferences);
    if (!saved)
        reportError(QStringLiteral("SettingsScreen._setTrayMinimizePref"), preferences.lastError());
}

// ---- About ----

QWidget *SettingsScreen::buildAboutCard()
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    auto *card = new SectionCard;
    card->setObjectName(QStringLiteral("aboutCard"));
    auto *head = new QWidget;
    auto *headRows = new QVBoxLayout(head);
    const int padding = int(metrics.settingsRowPadding);
    headRows->setContentsMargins(padding, padding, padding, padding);
    headRows->setSpacing(int(metrics.compactGap));
    m_aboutName = new QLabel;
    m_aboutName->setObjectName(QStringLiteral("aboutAppName"));
    m_aboutName->setTextFormat(Qt::PlainText);
    VeyTheme::setRole(m_aboutName, VeyRole::Headline);
    m_aboutTagline = new QLabel;
    m_aboutTagline->setObjectName(QStringLiteral("aboutTagline"));
    m_aboutTagline->setTextFormat(Qt::PlainText);
    VeyTheme::setRole(m_aboutTagline, VeyRole::Secondary);
    headRows->addWidget(new AppLogo(int(metrics.pageLogo)), 0, Qt::AlignHCenter);
    headRows->addWidget(m_aboutName, 0, Qt::AlignHCenter);
    headRows->addWidget(m_aboutTagline, 0, Qt::AlignHCenter);
    card->addRow(head);

    // Each value row starts with an empty title and gets its text only through setSubtitle in
    // showAbout.
    const auto valueRow = [card](const QString &name) {
        auto *row = new SettingsRow(QString());
        row->setObjectName(name);
        card->addRow(row);
        return row;
    };
    m_aboutAppName = valueRow(QStringLiteral("aboutAppNameRow"));
    m_aboutLoginId = valueRow(QStringLiteral("aboutLoginIdRow"));
    m_aboutVersion = valueRow(QStringLiteral("aboutVersionRow"));
    m_aboutDescription = valueRow(QStringLiteral("aboutDescriptionRow"));
    return card;
}

void SettingsScreen::showAbout()
{
    m_aboutAppName->setSubtitle(L10n::tr(QStringLiteral("app_name")));
    const std::optional<UserModel> &user = m_context.store->account->currentUser();
    m_aboutLoginId->setSubtitle(
        QStringLiteral("ID: ") + (user ? user->loginId : QStringLiteral("-")));
    // Until the version is known, the row shows an ellipsis.
    m_aboutVersion->setSubtitle(_version.isEmpty() ? QStringLiteral("...") : _version);
    m_aboutDescription->setSubtitle(L10n::tr(QStringLiteral("tagline")));
}

} // namespace veyra
