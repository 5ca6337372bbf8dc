/*
 * Lists the bots in the account store as cards and runs each card action as a detached coroutine,
 * tagged with a place name. Server calls go through serverStep, which shows the failure or success
 * notice and yields nothing on failure. After a success the store's list is reloaded, and
 * accountChanged then rebuilds every card. Each coroutine copies the context and checks StillShown
 * after each wait for a dialog, so it stops once the page is gone.
 */
#include "screens/bots/bot_screen.h"

#include "l10n.h"
#include "providers/account_state.h"
#include "screens/bots/bot_card.h"
#include "screens/bots/bot_guide_dialog.h"
#include "screens/bots/bot_rules.h"
#include "screens/page/page_frame.h"
#include "screens/page/server_step.h"
#include "screens/root/media_image_access.h"
#include "screens/root/server_access.h"
#include "screens/root/store_access.h"
#include "screens/root/system_services.h"
#include "screens/routes.h"
#include "services/api_service.h"
#include "services/media_token_service.h"
#include "services/server_bounds.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "widgets/app_bar.h"
#include "widgets/confirm_dialog.h"
#include "widgets/empty_state.h"
#include "widgets/kit_icons.h"
#include "widgets/look_follower.h"
#include "widgets/notice_host.h"
#include "widgets/prompt_dialog.h"
#include "widgets/still_shown.h"

#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace veyra {

namespace {

// Prefix of the place tags given to detached tasks and server steps, e.g. "BotScreen._createBot".
const QString kBotScreenPlace = QStringLiteral("BotScreen");

} // namespace

BotScreen::BotScreen(const ScreenContext &context)
    : m_context(context)
    , m_frame(new PageFrame(this))
    , m_cards(new QWidget)
    , m_cardColumn(new QVBoxLayout(m_cards))
{
    setObjectName(QStringLiteral("botScreen"));
    QToolButton *add = m_frame->bar()->addAction(
        KitIcon::Plus, L10n::tr(QStringLiteral("n012")), QStringLiteral("createBotButton"));
    connect(add, &QToolButton::clicked, this,
        [this] { startDetached(_createBot(), kBotScreenPlace + QStringLiteral("._createBot")); });

    // The empty view: icon and hint, centred vertically between two equal stretches.
    auto *empty = new EmptyState(KitIcon::Robot, L10n::tr(QStringLiteral("n063")));
    empty->setObjectName(QStringLiteral("botsEmpty"));
    auto *hint = new QLabel(L10n::tr(QStringLiteral("n058")));
    hint->setObjectName(QStringLiteral("botsEmptyHint"));
    hint->setAlignment(Qt::AlignHCenter);
    VeyTheme::setRole(hint, VeyRole::Secondary);
    auto *emptyPage = new QWidget;
    auto *emptyColumn = new QVBoxLayout(emptyPage);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(empty);
    emptyColumn->addWidget(hint);
    emptyColumn->addStretch(1);

    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    const int gap = int(metrics.pageGap);
    m_cards->setObjectName(QStringLiteral("botCards"));
    m_cardColumn->setContentsMargins(gap, gap, gap, gap);
    m_cardColumn->setSpacing(int(metrics.compactGap));
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("botScroll"));
    // The card column takes the viewport's width, and with no horizontal bar the cards never
    // scroll sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // m_cards was created without a parent. setWidget gives it to the scroll area, which then owns
    // it.
    scroll->setWidget(m_cards);
    m_frame->addEmptyView(emptyPage);
    m_frame->addContent(scroll);

    // Every change to the account store, including each reload's result, redraws the whole list.
    connect(m_context.store->account, &AccountState::accountChanged, this, [this] { redraw(); });
    LookFollower::follow(this, {}, [this] { retranslate(); });
    // Draws once from what the store already holds, so the empty state or the cached cards show
    // before the load.
    redraw();
    // The list loads once the page has been drawn.
    QTimer::singleShot(0, this, [this] { startLoad(); });
}

void BotScreen::retranslate()
{
    m_frame->bar()->setTitle(L10n::tr(QStringLiteral("n011")));
}

void BotScreen::startLoad()
{
    startDetached(
        m_context.store->account->loadBots(), kBotScreenPlace + QStringLiteral(".loadBots"));
}

void BotScreen::showNotice(const QString &text, bool error)
{
    showPageNotice(this, text, error);
}

void BotScreen::redraw()
{
    const AccountState &account = *m_context.store->account;
    const std::optional<QString> &error = account.botsError();
    // Each distinct store error is told once. It is forgotten when the error clears, so the same
    // error coming back later is told again.
    if (!error) {
        _shownError.reset();
    } else if (error != _shownError) {
        _shownError = error;
        const QString text = *error;
        // Deferred, and dropped if the page is no longer placed by then.
        QTimer::singleShot(0, this, [this, text] {
            if (StillShown::isStillPlaced(this))
                showNotice(text, true);
        });
    }

    // Empties the column, including the stretch from the last redraw. A stretch item has no
    // widget, so deleting item->widget() then deletes nothing.
    while (QLayoutItem *item = m_cardColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<BotModel> &bots = account.bots();
    for (const BotModel &bot : bots) {
        auto *card = new BotCard(bot);
        // The bot is captured by value: each action works on the snapshot from this redraw, even
        // if a reload lands meanwhile.
        connect(card, &BotCard::actionTriggered, this, [this, bot](BotCard::Action action) {
            const QString place = kBotScreenPlace + QStringLiteral(".card");
            switch (action) {
            case BotCard::Action::CopyToken:
                _copyToken(bot.botToken);
                break;
            case BotCard::Action::Guide:
                startDetached(_showBotGuide(bot.name, bot.botToken), place);
                break;
            case BotCard::Action::Reset:
                startDetached(_resetToken(bot), place);
                break;
            case BotCard::Action::Allowlist:
                startDetached(_editAllowlist(bot), place);
                break;
            case BotCard::Action::Chat:
                _startBotChat(bot);
                break;
            case BotCard::Action::Toggle:
                startDetached(_toggleBot(bot), place);
                break;
            case BotCard::Action::Delete:
                startDetached(_deleteBot(bot), place);
                break;
            }
        });
        m_cardColumn->addWidget(card);
    }
    // The trailing stretch keeps the cards packed at the top.
    m_cardColumn->addStretch(1);
    if (bots.isEmpty())
        m_frame->showEmpty();
    else
        m_frame->showContent();
}

QCoro::Task<> BotScreen::_createBot()
{
    // The context is copied because the task outlives any await, and members must not be read once
    // the page is gone.
    const ScreenContext context = m_context;
    const StillShown shown(this);
    const PromptField field { .hint = QStringLiteral("Bot 名称"), .bound = ServerBounds::kBotName };
    QCoro::Task<std::optional<QString>> naming = PromptDialog::askText(
        this, L10n::tr(QStringLiteral("n012")), field, {}, L10n::tr(QStringLiteral("n077")));
    const std::optional<QString> typed = co_await std::move(naming);
    // A cancelled prompt, or a page gone while it stood, creates nothing.
    if (!typed || !shown)
        co_return;
    const QString name = *typed;
    // A blank name is sent as no name at all, not as an empty string.
    std::optional<QString> sent;
    if (!name.isEmpty())
        sent = name;
    QCoro::Task<std::optional<ApiResponse>> asking
        = serverStep(this, context.server->api->createBot(sent),
            { .place = kBotScreenPlace + QStringLiteral("._createBot"),
                .failure = QStringLiteral("创建失败"),
                .success = L10n::tr(QStringLiteral("n001")),
                .errorLook = true });
    const std::optional<ApiResponse> response = co_await std::move(asking);
    if (!response)
        co_return;
    // The reload starts as soon as the server agrees, before the answer is read for the guide.
    startDetached(
        context.store->account->loadBots(), kBotScreenPlace + QStringLiteral(".loadBots"));
    // Without an object in the answer the bot is still created, but no guide is shown.
    if (!response->data || !response->data->is_object())
        co_return;
    const Json &created = *response->data;
    // An id of another type marks a broken answer.
    (void)json::optString(created, "id");
    // The server's name wins, falling back to what was typed. A missing token shows as empty.
    const QString shownName = json::optString(created, "name").value_or(name);
    const QString token = json::optString(created, "bot_token").value_or(QString());
    // Awaited rather than detached, so this task ends only when the guide closes.
    co_await _showBotGuide(shownName, token);
}

QCoro::Task<> BotScreen::_showBotGuide(QString name, QString token)
{
    const StillShown shown(this);
    auto *dialog = new BotGuideDialog(name, token, m_context.media->addresses->serverHost());
    // Copying from the token box inside the dialog tells n003. Closing with the copy answer copies
    // through _copyToken, which tells n004.
    connect(dialog, &BotGuideDialog::tokenCopyRequested, this, [this, token] {
        m_context.system->copyText(token);
        showNotice(L10n::tr(QStringLiteral("n003")));
    });
    const std::optional<QVariant> answer = co_await dialog->open(this);
    // Any other answer, or none, closes without copying.
    if (!shown || !answer || answer->toString() != BotGuideDialog::kCopyAnswer)
        co_return;
    _copyToken(token);
}

void BotScreen::_copyToken(const QString &token)
{
    m_context.system->copyText(token);
    showNotice(L10n::tr(QStringLiteral("n004")));
}

QCoro::Task<> BotScreen::_deleteBot(BotModel bot)
{
    const ScreenContext context = m_context;
    const StillShown shown(this);
    ConfirmOptions options;
    options.title = L10n::tr(QStringLiteral("n013"));
    options.text = QStringLiteral("确定要删除 Bot \"") + bot.name
        + QStringLiteral("\" 吗？此操作不可撤销。");
    options.confirmText = L10n::tr(QStringLiteral("delete"));
    options.destructive = true;
    const std::optional<bool> confirmed = co_await ConfirmDialog::ask(this, options);
    // A dismissed dialog gives no value and counts as no.
    if (!confirmed.value_or(false) || !shown)
        co_return;
    QCoro::Task<std::optional<ApiResponse>> asking
        = serverStep(this, context.server->api->deleteBot(bot.id),
            { .place = kBotScreenPlace + QStringLiteral("._deleteBot"),
                .failure = QStringLiteral("删除失败"),
                .success = L10n::tr(QStringLiteral("n002")),
                .errorLook = true });
    // No answer means serverStep already told the failure, so no reload.
    if (!co_await std::move(asking))
        co_return;
    startDetached(
        context.store->account->loadBots(), kBotScreenPlace + QStringLiteral(".loadBots"));
}

QCoro::Task<> BotScreen::_toggleBot(BotModel bot)
{
    // No confirmation and no StillShown here. The only await is the server step, handed the page.
    const ScreenContext context = m_context;
    // A refused switch would otherwise look as if the press had been lost.
    QCoro::Task<std::optional<ApiResponse>> asking = serverStep(this,
        context.server->api->toggleBot(bot.id),
        { .place = kBotScreenPlace + QStringLiteral("._toggleBot"),
            .failure = L10n::tr(QStringLiteral("failed")),
            .success = bot.isActive ? QStringLiteral("Bot 已停用") : QStringLiteral("Bot 已启用"),
            .errorLook = true });
    if (!co_await std::move(asking))
        co_return;
    startDetached(
        context.store->account->loadBots(), kBotScreenPlace + QStringLiteral(".loadBots"));
}

QCoro::Task<> BotScreen::_resetToken(BotModel bot)
{
    const ScreenContext context = m_context;
    const StillShown shown(this);
    ConfirmOptions options;
    options.title = L10n::tr(QStringLiteral("n010"));
    options.text = L10n::tr(QStringLiteral("n071"));
    options.confirmText = L10n::tr(QStringLiteral("n072"));
    options.destructive = true;
    const std::optional<bool> confirmed = co_await ConfirmDialog::ask(this, options);
    if (!confirmed.value_or(false) || !shown)
        co_return;
    // The old token stays valid; saying nothing would leave the user believing it gone.
    QCoro::Task<std::optional<ApiResponse>> asking
        = serverStep(this, context.server->api->resetBotToken(bot.id),
            { .place = kBotScreenPlace + QStringLiteral("._resetToken"),
                .failure = QStringLiteral("重置失败"),
                .success = L10n::tr(QStringLiteral("n005")),
                .errorLook = true });
    if (!co_await std::move(asking))
        co_return;
    startDetached(
        context.store->account->loadBots(), kBotScreenPlace + QStringLiteral(".loadBots"));
}

QCoro::Task<> BotScreen::_editAllowlist(BotModel bot)
{
    const ScreenContext context = m_context;
    const StillShown shown(this);
    PromptOptions options;
    options.title = L10n::tr(QStringLiteral("n080"));
    options.text = L10n::tr(QStringLiteral("n069"));
    // As many ids as the server takes, each as long as it takes one, with the commas between.
    options.fields = { PromptField { .hint = QStringLiteral("ID列表"),
        .prefill = bot.allowedChatIds.join(QLatin1Char(',')),
        .bound = ServerBounds::kIdListEntries * (ServerBounds::kId + 1) - 1,
        .multiLine = true,
        .lines = 3,
        .entrySeparators = QStringLiteral(",") } };
    options.confirmText = L10n::tr(QStringLiteral("save"));
    // A blank answer is allowed and saves an empty allowlist.
    options.acceptBlank = true;
    // Checks the one field's text. A non-empty refusal is what stops the save.
    options.validate = [](const QStringList &values) { return allowlistRefusal(values.value(0)); };
    const std::optional<PromptAnswer> answer = co_await PromptDialog::ask(this, options);
    if (!answer || !shown)
        co_return;
    // Trimming changes nothing that parseAllowlist keeps, since it trims each piece and drops
    // empty ones.
    const QStringList ids = parseAllowlist(answer->text().trimmed());
    QCoro::Task<std::optional<ApiResponse>> asking
        = serverStep(this, context.server->api->updateBotAllowlist(bot.id, ids),
            { .place = kBotScreenPlace + QStringLiteral("._editAllowlist"),
                .failure = QStringLiteral("保存失败"),
                .success = L10n::tr(QStringLiteral("n081")),
                .errorLook = true });
    if (!co_await std::move(asking))
        co_return;
    startDetached(
        context.store->account->loadBots(), kBotScreenPlace + QStringLiteral(".loadBots"));
}

void BotScreen::_startBotChat(const BotModel &bot)
{
    // No chat id is given; the chat is addressed by toUserId, the bot's id after a "bot:" prefix.
    pushPage(m_context, Route::Chat,
        { { QStringLiteral("chatId"), QString() }, { QStringLiteral("title"), bot.name },
            { QStringLiteral("toUserId"), QStringLiteral("bot:") + bot.id } });
}

} // namespace veyra
