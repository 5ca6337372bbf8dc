/*
 * Lets an operator send one insight event and see the server's receipt. _submit validates the form
 * with check, makes an id from the clock and the random source, assembles the JSON with buildEvent
 * and starts send detached. send awaits the outcome view, which reports its busy state back
 * through showBusy, and fills the result card with the accepted, duplicated and rejected counts.
 * The static helpers hold no widget state: validation, id, timestamp, hash and event shape.
 */
#include "screens/admin/admin_insights_screen.h"

#include "screens/admin/admin_outcome_view.h"
#include "screens/admin/admin_result_card.h"
#include "screens/admin/admin_text_area.h"
#include "screens/admin/admin_values.h"
#include "screens/page/page_frame.h"
#include "screens/root/program_services.h"
#include "screens/root/server_access.h"
#include "services/api_service.h"
#include "theme/theme.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "widgets/kit_icons.h"
#include "widgets/line_field.h"
#include "widgets/look_follower.h"
#include "widgets/still_shown.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cmath>

namespace veyra {

namespace {

// Upper bound of count, the same limit that the field label and the refusal text state.
constexpr int kMaxCount = 10000;
// The random part is taken modulo this, so it stays within 0 to 0xFFFFFE and fits six hexadecimal
// digits.
constexpr quint32 kRandomBound = 0xFFFFFF;
// Length of the id after the "evt_" prefix.
constexpr int kIdDigits = 24;
// The count field takes a number up to kMaxCount, with room for blanks around it.
constexpr qsizetype kCountDigits = 12;
// Hexadecimal characters kept from the SHA-256 digest.
constexpr int kHashDigits = 16;

QLabel *fieldLabel(const QString &text)
{
    auto *label = new QLabel(text);
    VeyTheme::setRole(label, VeyRole::FieldLabel);
    return label;
}

} // namespace

// The outcome view's retry calls _submit, which reads the form again rather than resending the
// last event.
AdminInsightsScreen::AdminInsightsScreen(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_random(&RandomSource::system())
    , m_signal(new QComboBox)
    , m_text(new AdminTextArea(
          QStringLiteral("除“中途放弃”外必填；服务端会再次脱敏并截断到 40 字"), 2))
    , m_count(new LineField(kCountDigits))
    , m_submit(new QPushButton)
    , m_outcome(new AdminOutcomeView(
          QStringLiteral("上报失败"), [this] { _submit(); }, QStringLiteral("上报回执"),
          QStringLiteral("暂无上报结果"), KitIcon::Insights))
{
    setObjectName(QStringLiteral("adminInsightsScreen"));
    auto *frame = new PageFrame(this, QStringLiteral("AI 洞察上报"));

    auto *info = new QLabel(QStringLiteral(
        "服务端仅提供上报接口 POST /api/insights，没有查询/汇总接口；本页用于验证上报链路并查看 "
        "accepted / duplicated / rejected 回执，不能展示洞察大盘。"));
    info->setObjectName(QStringLiteral("insightsInfo"));
    info->setWordWrap(true);
    VeyTheme::setRole(info, VeyRole::Secondary);
    auto *infoCard = new QFrame;
    VeyTheme::setRole(infoCard, VeyRole::Card);
    (new QVBoxLayout(infoCard))->addWidget(info);

    m_signal->setObjectName(QStringLiteral("insightSignal"));
    // Each item shows the label and keeps the value sent as its data, which _submit reads with
    // currentData.
    for (const auto &[label, value] : signalChoices())
        m_signal->addItem(label, value);
    m_text->setObjectName(QStringLiteral("insightText"));
    m_count->setObjectName(QStringLiteral("insightCount"));
    // The count starts at 1, a valid value, so an event can be sent without touching the field.
    m_count->setText(QStringLiteral("1"));
    m_count->setInputMethodHints(Qt::ImhDigitsOnly);
    m_submit->setObjectName(QStringLiteral("insightSubmit"));
    LookFollower::follow(m_submit,
        [this] { m_submit->setIcon(kitIcon(KitIcon::Send, IconRole::OnAccent, m_submit)); });
    auto *formCard = new QFrame;
    formCard->setObjectName(QStringLiteral("insightForm"));
    VeyTheme::setRole(formCard, VeyRole::Card);
    auto *form = new QVBoxLayout(formCard);
    form->addWidget(m_signal);
    form->addWidget(fieldLabel(QStringLiteral("textRedacted（脱敏文本）")));
    form->addWidget(m_text);
    form->addWidget(fieldLabel(QStringLiteral("count（1-10000）")));
    form->addWidget(m_count);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(m_submit);
    form->addLayout(actions);
    adminLayOutFormPage(frame, { infoCard, formCard }, m_outcome);

    connect(m_submit, &QPushButton::clicked, this, &AdminInsightsScreen::_submit);
    connect(m_outcome, &AdminOutcomeView::busyChanged, this, &AdminInsightsScreen::showBusy);
    // Gives the button its idle text, since it was created with none.
    showBusy(false);
}

const QList<std::pair<QString, QString>> &AdminInsightsScreen::signalChoices()
{
    static const QList<std::pair<QString, QString>> choices {
        { QStringLiteral("未匹配症状"), QStringLiteral("unmatched_symptom") },
        { QStringLiteral("卡片不确定"), QStringLiteral("card_unsure") },
        { QStringLiteral("用户纠正"), QStringLiteral("user_override") },
        { QStringLiteral("中途放弃"), QStringLiteral("abandoned") },
        { QStringLiteral("重复提问"), QStringLiteral("repeat_ask") },
    };
    return choices;
}

AdminInsightsScreen::Check AdminInsightsScreen::check(
    const QString &signal, const QString &text, const QString &countText)
{
    // Only the abandoned signal may go without text; text made only of blanks counts as empty.
    if (text.trimmed().isEmpty() && signal != QLatin1String("abandoned"))
        return { std::nullopt, QStringLiteral("该信号必须填写脱敏文本") };
    bool whole = false;
    // toInt leaves whole false on non-digits or overflow; for example " 12 " passes as 12, while
    // "1.5" fails as not whole and "0" fails the range.
    const int count = countText.trimmed().toInt(&whole);
    if (!whole || count < 1 || count > kMaxCount)
        return { std::nullopt, QStringLiteral("count 必须是 1-10000 的整数") };
    return { count, QString() };
}

QString AdminInsightsScreen::eventId(qint64 microsSinceEpoch, quint32 random)
{
    // Negative times are clamped to 0. Example: micros 0x1 and random 0xABC give "1" + "000abc",
    // padded on the left with 17 zeros to 24 characters. If the digits ever exceed 24, right keeps
    // the last 24 and drops the highest time digits.
    const QString digits = QString::number(quint64(std::max<qint64>(0, microsSinceEpoch)), 16)
        + QStringLiteral("%1").arg(random % kRandomBound, 6, 16, QLatin1Char('0'));
    return QStringLiteral("evt_")
        + digits.rightJustified(kIdDigits, QLatin1Char('0')).right(kIdDigits);
}

QString AdminInsightsScreen::utcTimeText(qint64 microsSinceEpoch)
{
    // Floor division keeps instants before 1970 in their second.
    qint64 millis = microsSinceEpoch / 1000;
    qint64 micros = microsSinceEpoch % 1000;
    // Example: -1 microsecond gives millis 0 and micros -1 after division, corrected to millis -1
    // and micros 999, printed as 1969-12-31T23:59:59.999999Z.
    if (micros < 0) {
        micros += 1000;
        --millis;
    }
    QString text = QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::utc())
                       .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Microseconds are appended only when non-zero and zero-padded to three digits, so 5 becomes
    // "005".
    if (micros != 0)
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text + QLatin1Char('Z');
}

QString AdminInsightsScreen::textHash(const QString &text)
{
    // _submit trims the text before it reaches buildEvent, so the hash covers exactly the text
    // that is sent.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256)
                                   .toHex()
                                   .left(kHashDigits));
}

Json AdminInsightsScreen::buildEvent(
    const QString &eventId, const QString &signal, qint64 atMicros, int count, const QString &text)
{
    // appVersion, os and deviceClass are fixed for the console, and patternIds is always an empty
    // array.
    Json event {
        { "eventId", eventId.toStdString() },
        { "signal", signal.toStdString() },
        { "at", utcTimeText(atMicros).toStdString() },
        { "count", count },
        { "appVersion", "admin-console" },
        { "os", "windows" },
        { "deviceClass", "desktop" },
        { "patternIds", Json::array() },
    };
    // Empty text leaves out both textRedacted and textHash; check lets that through only for the
    // abandoned signal.
    if (!text.isEmpty()) {
        event["textRedacted"] = text.toStdString();
        event["textHash"] = textHash(text).toStdString();
    }
    return event;
}

qint64 AdminInsightsScreen::nowMicros() const
{
    // The program's clock is used when one is set, otherwise the system clock. The value has only
    // millisecond resolution, so utcTimeText prints three fraction digits for it.
    const Clock &clock = m_context.program->clock ? *m_context.program->clock : Clock::system();
    return clock.now().toMSecsSinceEpoch() * 1000;
}

QString AdminInsightsScreen::_newEventId()
{
    const qint64 micros = nowMicros();
    // The product is floored to an integer; eventId reduces it modulo the bound again, so a value
    // equal to the bound becomes 0.
    const auto random = quint32(std::floor(m_random->nextDouble() * kRandomBound));
    return eventId(micros, random);
}

void AdminInsightsScreen::_submit()
{
    // Ignored while a request is in flight, which also covers the retry path, not just the
    // disabled button.
    if (m_outcome->isBusy())
        return;
    const QString signal = m_signal->currentData().toString();
    const QString text = m_text->text().trimmed();
    // The trimmed text is the one validated and later sent.
    const Check form = check(signal, text, m_count->text());
    if (!form.count) {
        m_outcome->showFailed(form.refusal);
        return;
    }
    const QString id = _newEventId();
    const Json event = buildEvent(id, signal, nowMicros(), *form.count, text);
    // The coroutine runs on its own, so _submit returns at once.
    startDetached(send(event, id), QStringLiteral("AdminInsightsScreen._submit"));
}

QCoro::Task<> AdminInsightsScreen::send(Json event, QString id)
{
    // Checked after the await, since the screen can be gone by the time the answer comes.
    const StillShown shown(this);
    QCoro::Task<ApiResponse> request = m_context.server->api->submitInsights({ event });
    const std::optional<Json> data
        = co_await m_outcome->run(std::move(request), QStringLiteral("上报失败（HTTP %1）"));
    if (!shown || !data)
        co_return;
    // The receipt is read as a map for its three counters.
    const Json receipt = adminMap(*data);
    AdminResultCard *card = m_outcome->resultCard();
    card->setRows({
        { QStringLiteral("accepted（接收）"), adminCountText(receipt, "accepted") },
        { QStringLiteral("duplicated（重复）"), adminCountText(receipt, "duplicated") },
        { QStringLiteral("rejected（拒绝）"), adminCountText(receipt, "rejected") },
    });
    // The footnote shows the id that was sent, so a receipt can be matched to its event.
    card->setFootnote(QStringLiteral("eventId：") + id);
    m_outcome->showContent();
}

void AdminInsightsScreen::showBusy(bool busy)
{
    // Also connected to busyChanged, so the button stays disabled for the whole request.
    m_submit->setText(busy ? QStringLiteral("上报中") : QStringLiteral("上报事件"));
    m_submit->setEnabled(!busy);
}

} // namespace veyra
