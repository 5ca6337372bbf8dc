/*
 * Shows a diagnostic page of label and value rows covering the push connection, background
 * keep-alive and notification sound state, plus a test-ring button and its result. buildRows
 * creates every row once, keyed by string. render rewrites all rows from member state and from
 * live reads of the push channel, device store and session. _load fetches the foreground service,
 * battery and last offline sync state, while _refreshSound rereads the sound settings at start and
 * then every second. _testRing plays a preview and compares play counts. Each coroutine checks
 * StillShown after awaiting before it touches members.
 */
#include "screens/embed/connection_diagnostic_screen.h"

#include "desktop/notification_sound_service.h"
#include "providers/device_store.h"
#include "providers/push_event_router.h"
#include "screens/embed/embed_rules.h"
#include "screens/page/page_frame.h"
#include "screens/root/program_services.h"
#include "screens/root/server_access.h"
#include "screens/root/store_access.h"
#include "screens/root/system_services.h"
#include "theme/kit_metrics.h"
#include "theme/text_label.h"
#include "theme/theme.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/preference_store.h"
#include "widgets/app_bar.h"
#include "widgets/kit_icons.h"
#include "widgets/section_header.h"
#include "widgets/spinner.h"
#include "widgets/still_shown.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <cxxabi.h>
#include <typeinfo>

namespace veyra {

namespace {

// Placeholder shown in the sound rows until the first sound read completes.
const QString kReading = QStringLiteral("读取中…");

// The events by which the push line's state changes.
bool tellsLineState(const PushEvent &event)
{
    // Each listed event triggers a full render of the page; any other push event is ignored here.
    return std::holds_alternative<push::Connected>(event)
        || std::holds_alternative<push::Reconnected>(event)
        || std::holds_alternative<push::Reconnecting>(event)
        || std::holds_alternative<push::Disconnected>(event)
        || std::holds_alternative<push::AuthFailed>(event)
        || std::holds_alternative<push::Refused>(event)
        || std::holds_alternative<push::Pong>(event);
}

// The exception's type as written in the source, where the runtime can tell it.
QString kindName(const std::exception &error)
{
    // typeid on a polymorphic reference names the dynamic type, not std::exception.
    const char *mangled = typeid(error).name();
    int status = 0;
    // __cxa_demangle allocates the plain name, and status 0 marks success. On failure the mangled
    // name is used, and freeing a null pointer does nothing.
    char *plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && plain ? plain : mangled);
    std::free(plain);
    return name;
}

} // namespace

ConnectionDiagnosticScreen::ConnectionDiagnosticScreen(
    const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_frame(new PageFrame(this, QStringLiteral("连接诊断")))
    , m_rowsPlace(new QWidget)
    , m_testButton(new QPushButton)
    , m_testSpinner(new Spinner)
    , m_testResultLabel(new VeyTextLabel)
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    const int gap = int(metrics.pageGap);
    setObjectName(QStringLiteral("connectionDiagnosticScreen"));
    m_refreshButton = m_frame->bar()->addAction(
        KitIcon::Refresh, QStringLiteral("刷新"), QStringLiteral("refreshButton"));
    // Refresh reruns _load, which also drives the loading state.
    connect(m_refreshButton, &QToolButton::clicked, this,
        [this] { startDetached(_load(), QStringLiteral("ConnectionDiagnosticScreen._load")); });
    m_frame->addLoading(QStringLiteral("diagnosticSpinner"));

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("diagnosticContent"));
    VeyTheme::setRole(content, VeyRole::Page);
    content->setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(gap, gap, gap, gap);
    column->setSpacing(0);
    // The rows must exist before any render, because _row looks labels up in m_values.
    buildRows();
    column->addWidget(m_rowsPlace);
    auto *footer = new VeyTextLabel(QStringLiteral("截图本页发给客服，可远程判断后台保活状态。"));
    footer->setObjectName(QStringLiteral("diagnosticFooter"));
    VeyTheme::setRole(footer, VeyRole::Secondary);
    column->addSpacing(gap);
    column->addLayout(buildTestRing());
    column->addSpacing(int(metrics.compactGap));
    column->addWidget(m_testResultLabel);
    column->addSpacing(int(metrics.compactGap));
    column->addWidget(footer);
    column->addStretch(1);
    QScrollArea *scroll = m_frame->columnScrollArea(QStringLiteral("diagnosticScroll"));
    scroll->setWidget(content);
    m_frame->addContent(scroll);

    // The device store and event router may be absent, so signals are connected only when they
    // exist.
    if (m_context.store->devices)
        connect(m_context.store->devices, &DeviceStore::devicesChanged, this,
            &ConnectionDiagnosticScreen::render);
    if (m_context.store->events)
        connect(m_context.store->events, &PushEventRouter::pushed, this,
            [this](const PushEvent &event) {
                if (tellsLineState(event))
                    render();
            });
    // The first render shows default values at once; the loads fill them in later.
    render();
    startDetached(_load(), QStringLiteral("ConnectionDiagnosticScreen._load"));
    startDetached(_refreshSound(), QStringLiteral("ConnectionDiagnosticScreen._refreshSound"));
    // The sound rows are reread once a second for as long as m_tick holds the repeating timer.
    m_tick = m_context.program->clock->repeating(std::chrono::seconds(1), [this] {
        startDetached(_refreshSound(), QStringLiteral("ConnectionDiagnosticScreen._refreshSound"));
    });
}

void ConnectionDiagnosticScreen::buildRows()
{
    m_rowsPlace->setLayout(new QVBoxLayout);
    m_rowsPlace->layout()->setContentsMargins(0, 0, 0, 0);
    m_rowsPlace->layout()->setSpacing(0);
    addRow(QStringLiteral("foreground"), QStringLiteral("前台服务"));
    addRow(QStringLiteral("ws"), QStringLiteral("WebSocket 连接"));
    addRow(QStringLiteral("heartbeat"), QStringLiteral("最后心跳时间"));
    addRow(QStringLiteral("offlineSync"), QStringLiteral("最后补收时间"));
    addRow(QStringLiteral("battery"), QStringLiteral("电池优化白名单"));
    addRow(QStringLiteral("autostart"), QStringLiteral("开机自启"));
    addRow(QStringLiteral("system"), QStringLiteral("系统版本"));
    auto *heading = new SectionHeader(QStringLiteral("提示音自检"));
    heading->setObjectName(QStringLiteral("soundHeading"));
    m_rowsPlace->layout()->addWidget(heading);
    addRow(QStringLiteral("soundSwitch"), QStringLiteral("声音开关"));
    addRow(QStringLiteral("volume"), QStringLiteral("音量"));
    addRow(QStringLiteral("soundSource"), QStringLiteral("当前音源"));
    addRow(QStringLiteral("muted"), QStringLiteral("本机静音"));
    addRow(QStringLiteral("locked"), QStringLiteral("本机锁屏"));
    addRow(QStringLiteral("gate"), QStringLiteral("通知门禁放行"));
    addRow(QStringLiteral("lastPlay"), QStringLiteral("最近 play()"));
    addRow(QStringLiteral("ringtone"), QStringLiteral("系统铃声支持"));
}

QLayout *ConnectionDiagnosticScreen::buildTestRing()
{
    m_testButton->setObjectName(QStringLiteral("testRingButton"));
    m_testButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_testButton, &QPushButton::clicked, this, [this] {
        startDetached(_testRing(), QStringLiteral("ConnectionDiagnosticScreen._testRing"));
    });
    m_testSpinner->setObjectName(QStringLiteral("testRingSpinner"));
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_testButton, 1);
    buttonRow->addWidget(m_testSpinner);
    m_testResultLabel->setObjectName(QStringLiteral("testRingResult"));
    VeyTheme::setRole(m_testResultLabel, VeyRole::Body);
    return buttonRow;
}

ConnectionDiagnosticScreen::~ConnectionDiagnosticScreen() = default;

void ConnectionDiagnosticScreen::addRow(const QString &key, const QString &label)
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("row_") + key);
    auto *name = new QLabel(label);
    name->setObjectName(QStringLiteral("label_") + key);
    VeyTheme::setRole(name, VeyRole::Body);
    // Wide enough for the longest label at the largest text size.
    name->setMinimumWidth(int(metrics.pageGap * 8));
    auto *value = new VeyTextLabel;
    value->setObjectName(QStringLiteral("value_") + key);
    auto *line = new QHBoxLayout(row);
    const int half = int(metrics.compactGap / 2);
    line->setContentsMargins(0, half, 0, half);
    line->addWidget(name, 0, Qt::AlignTop);
    line->addWidget(value, 1);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    VeyTheme::setRole(divider, VeyRole::Divider);
    m_rowsPlace->layout()->addWidget(row);
    m_rowsPlace->layout()->addWidget(divider);
    // Registers the value label under its key for _row; a key that was never added gives a null
    // label there.
    m_values.insert(key, value);
}

void ConnectionDiagnosticScreen::_row(const QString &key, const QString &value, bool ok)
{
    VeyTextLabel *label = m_values.value(key);
    label->setText(value);
    // Only a changed role restyles; the page redraws every second.
    const VeyRole role = ok ? VeyRole::Secondary : VeyRole::Error;
    // The property is unset on the first call, so the role is always applied once. After that,
    // only a flip of ok restyles.
    if (label->property("okRow") != QVariant(ok)) {
        label->setProperty("okRow", ok);
        VeyTheme::setRole(label, role);
    }
}

void ConnectionDiagnosticScreen::render()
{
    // Refresh stays disabled while a load is running, so loads do not overlap from the button.
    m_refreshButton->setEnabled(!m_loading);
    if (m_loading)
        m_frame->showLoading();
    else
        m_frame->showContent();
    const PushChannel &channel = m_context.server->push;
    // Channel hooks are std::function values that may be empty; a missing hook counts as
    // unhealthy, not refused, or no heartbeat.
    const bool healthy = channel.isHealthy && channel.isHealthy();
    const DiagnosticRow line
        = diagnosticPushLine(healthy, channel.refusedWith ? channel.refusedWith() : std::nullopt);
    const std::optional<QDateTime> heartbeat
        = channel.lastHeartbeatAt ? channel.lastHeartbeatAt() : std::optional<QDateTime>();
    const std::optional<DeviceModel> self = m_context.store->devices
        ? m_context.store->devices->selfDevice()
        : std::optional<DeviceModel>();
    const bool muted = self && self->isMuted;
    // Without a device store or a self device, both muted and locked read as false.
    const bool locked = self && self->isLocked;

    _row(QStringLiteral("foreground"),
        m_foregroundRunning ? QStringLiteral("在运行 ✓") : QStringLiteral("未运行 ✗"),
        m_foregroundRunning);
    _row(QStringLiteral("ws"), line.text, line.ok);
    // The heartbeat row is marked ok by the channel's health, not by the age of the heartbeat.
    _row(QStringLiteral("heartbeat"),
        diagnosticTimeText(heartbeat, m_context.program->clock->now()), healthy);
    // A sync that never happened shows as never, in the error style.
    _row(QStringLiteral("offlineSync"), m_lastOfflineSync.value_or(QStringLiteral("从未")),
        m_lastOfflineSync.has_value());
    _row(QStringLiteral("battery"),
        m_batteryWhitelisted ? QStringLiteral("已加入 ✓") : QStringLiteral("未加入 ✗"),
        m_batteryWhitelisted);
    _row(QStringLiteral("autostart"), QStringLiteral("非 Android"), true);
    _row(QStringLiteral("system"),
        m_context.system->systemVersion ? m_context.system->systemVersion() : QString(), true);

    // Until _refreshSound has finished once, the sound rows show the placeholder in the error
    // style.
    if (!m_soundRead) {
        _row(QStringLiteral("soundSwitch"), kReading, false);
        _row(QStringLiteral("volume"), kReading, false);
        _row(QStringLiteral("soundSource"), kReading, false);
    } else {
        _row(QStringLiteral("soundSwitch"),
            m_soundEnabled ? QStringLiteral("已开启 ✓") : QStringLiteral("已关闭 ✗"),
            m_soundEnabled);
        _row(QStringLiteral("volume"), diagnosticVolumeText(m_volume), m_volume > 0);
        // The vibrate_only source is flagged as not ok.
        _row(QStringLiteral("soundSource"), m_soundId + QStringLiteral(" / ") + m_soundName,
            m_soundId != QStringLiteral("vibrate_only"));
    }
    _row(QStringLiteral("muted"),
        muted ? QStringLiteral("是 ✗（不会响铃）") : QStringLiteral("否 ✓"), !muted);
    _row(QStringLiteral("locked"),
        locked ? QStringLiteral("是 ✗（不会弹通知/响铃）") : QStringLiteral("否 ✓"), !locked);
    // Without a session counter, the gate row shows 0.
    _row(QStringLiteral("gate"),
        QString::number(m_context.store->session.notificationsShown
                ? m_context.store->session.notificationsShown()
                : 0)
            + QStringLiteral(" 次"),
        true);
    // Before the first sound read, m_played is empty and only the play text is shown; afterwards
    // it is prefixed with true or false.
    if (!m_played) {
        _row(QStringLiteral("lastPlay"), m_playText, true);
    } else {
        _row(QStringLiteral("lastPlay"),
            (*m_played ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" · ")
                + m_playText,
            *m_played);
    }
    // _refreshSound always sets m_ringtoneSupport to false, so after the first read this row shows
    // unsupported.
    _row(QStringLiteral("ringtone"),
        m_ringtoneSupport ? QStringLiteral("支持 ✓") : QStringLiteral("不支持（非 Android）"),
        m_ringtoneSupport);

    m_testButton->setText(m_testing ? QStringLiteral("正在测试…") : QStringLiteral("测试响铃"));
    m_testButton->setIcon(
        m_testing ? QIcon() : kitIcon(KitIcon::Speaker, IconRole::OnAccent, this));
    // Testing needs the sound settings read first and is blocked while a test is running.
    m_testButton->setEnabled(m_soundRead && !m_testing);
    m_testSpinner->setVisible(m_testing);
    m_testResultLabel->setText(m_testResult.value_or(QString()));
    m_testResultLabel->setVisible(m_testResult.has_value());
}

QCoro::Task<> ConnectionDiagnosticScreen::_load()
{
    const StillShown shown(this);
    m_loading = true;
    render();
    // The coroutine works on a copy of the services taken before its first await.
    const SystemServices services = *m_context.system;
    // A missing hook short-circuits to false without awaiting anything.
    const bool running = services.foregroundRunning && co_await services.foregroundRunning();
    if (!shown)
        co_return;
    const bool whitelisted = services.batteryIgnoring && co_await services.batteryIgnoring();
    if (!shown)
        co_return;
    std::optional<QString> lastSync;
    // A failing preference read is reported, and lastSync stays none, which renders as never.
    try {
        if (m_context.program->preferences)
            lastSync
                = m_context.program->preferences->getString(QStringLiteral("last_offline_sync_ts"));
    } catch (...) {
        reportError(
            QStringLiteral("ConnectionDiagnosticScreen._load.prefs"), std::current_exception());
    }
    // Results are stored only after every read, so any render in between still shows the previous
    // values.
    m_foregroundRunning = running;
    m_batteryWhitelisted = whitelisted;
    m_lastOfflineSync = lastSync;
    m_loading = false;
    render();
}

QCoro::Task<> ConnectionDiagnosticScreen::_refreshSound()
{
    const StillShown shown(this);
    NotificationSoundService *sounds = m_context.system->sounds;
    // With no sound service the sound rows keep showing the placeholder.
    if (!sounds)
        co_return;
    // A failed reload is reported, but the service's current values are still read below.
    try {
        co_await sounds->reloadSettings();
    } catch (...) {
        reportError(
            QStringLiteral("ConnectionDiagnosticScreen._refreshSound"), std::current_exception());
    }
    if (!shown)
        co_return;
    const int count = sounds->playCount();
    m_soundRead = true;
    m_soundEnabled = sounds->enabled();
    m_volume = sounds->volume();
    m_soundId = sounds->soundId();
    m_soundName = sounds->currentSoundName();
    // For example, a count of 3 makes m_played true and the text report three attempts; 0 reads as
    // not yet played.
    m_played = count > 0;
    m_playText = count < 1
        ? QStringLiteral("尚未播放")
        : QStringLiteral("已尝试播放 ") + QString::number(count) + QStringLiteral(" 次");
    m_ringtoneSupport = false;
    render();
}

QCoro::Task<> ConnectionDiagnosticScreen::_testRing()
{
    NotificationSoundService *sounds = m_context.system->sounds;
    // This guard stops a second test while one is running, and returns before StillShown is taken.
    if (m_testing || !sounds)
        co_return;
    const StillShown shown(this);
    m_testing = true;
    m_testResult.reset();
    render();
    std::optional<QString> result;
    try {
        const int before = sounds->playCount();
        co_await sounds->playPreview(m_soundId);
        const int after = sounds->playCount();
        // If the count rises, say from 2 to 3, the message shows "2 → 3"; an unchanged count means
        // the switch, volume or vibrate-only setting blocked the preview.
        if (after > before) {
            result = QStringLiteral("已请求播放（尝试次数 ") + QString::number(before)
                + QStringLiteral(" → ") + QString::number(after)
                + QStringLiteral("）；若无声请检查系统通知音量/静音模式");
        } else {
            result = QStringLiteral("未触发播放（可能被开关、音量或\"仅震动\"拦住）");
        }
    } catch (const std::exception &error) {
        result = QStringLiteral("异常：") + kindName(error) + QStringLiteral(": ")
            + exceptionText(error);
    }
    // If the page is gone, the result is dropped without touching members.
    if (!shown)
        co_return;
    m_testing = false;
    m_testResult = result;
    render();
}

} // namespace veyra
