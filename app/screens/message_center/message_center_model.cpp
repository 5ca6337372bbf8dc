/*
 * Fetches the text messages of the bot conversations through the unread store, turns them into
 * center items sorted newest first, and keeps the user's handled and in-progress marks beside
 * them. A load starts a detached fetch and races it against a clock timer through one shared
 * completion; whichever completes first decides the outcome. A generation counter and the shown
 * check drop results that reach a stale load or a closed screen. After a successful fetch the load
 * refreshes the unread store and adopts its marks, replacing those restored from preferences at
 * opening. Toggling a mark changes the local sets first, then mirrors the change to the unread
 * store and persists it through the store.
 */
#include "screens/message_center/message_center_model.h"

#include "models/privileged_users.h"
#include "providers/account_state.h"
#include "providers/conversation_store.h"
#include "providers/message_center_unread.h"
#include "screens/root/program_services.h"
#include "screens/root/server_access.h"
#include "screens/root/store_access.h"
#include "services/api_service.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "utils/json.h"
#include "utils/preference_store.h"
#include "widgets/completion.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>

namespace veyra {

namespace {

// How a fetch ended, as the load awaits it against the time limit.
struct FetchOutcome
{
    enum class Kind
    {
        Fetched,
        Failed,
        TimedOut,
    };
    // The default is TimedOut, so the bare outcome the timer completes with reads as a timeout
    // without setting anything.
    Kind kind = Kind::TimedOut;
    CenterData data {};
    std::exception_ptr error {};
};
using FetchDone = Completion<std::shared_ptr<const FetchOutcome>>;

// Runs on even when the load has stopped waiting for it, so it owns all it touches.
QCoro::Task<> fetchInto(QPointer<MessageCenterUnread> unread, BotChatSources sources,
    BotChatHistories::Renewal renewal, FetchDone done)
{
    // Shared, so the outcome handed to the completion stays alive after this coroutine ends.
    auto outcome = std::make_shared<FetchOutcome>();
    try {
        outcome->data = co_await MessageCenterModel::_fetchCenterData(
            std::move(unread), std::move(sources), renewal);
        outcome->kind = FetchOutcome::Kind::Fetched;
    } catch (...) {
        outcome->kind = FetchOutcome::Kind::Failed;
        outcome->error = std::current_exception();
    }
    // Completes the same completion the timer may already have completed; the load acts only on
    // the one value its await receives.
    done.completeLater(outcome);
}

// A recalled message, a non-text one, or one whose content is missing or only whitespace (e.g. "
// ") never becomes an item.
bool isCenterItem(const MessageModel &message)
{
    return message.isBot && !message.isRecalled && message.contentType == QLatin1String("text")
        && !message.content.value_or(QString()).trimmed().isEmpty();
}

// A stored list of ids: the JSON text of an array, as the unread store writes it, or the array
// itself. Every element becomes its text; a value that is no list throws.
QSet<QString> decodeIds(const std::optional<Json> &stored)
{
    QSet<QString> ids;
    // A missing stored value gives an empty set, not an error.
    if (!stored)
        return ids;
    std::optional<Json> list = *stored;
    // Array text is parsed first: the string ["a",1] becomes an array giving the ids "a" and "1";
    // a failed parse leaves nothing and throws below.
    if (stored->is_string())
        list = json::parse(json::toQString(*stored).toUtf8());
    if (!list || !list->is_array())
        throw DecodeError(QStringLiteral("message-center marks"), QStringLiteral("a list"));
    for (const Json &id : *list)
        ids.insert(id.is_string() ? json::toQString(id) : QString::fromUtf8(json::dump(id)));
    return ids;
}

} // namespace

MessageCenterModel::MessageCenterModel(
    const ScreenContext &context, std::function<bool()> shown, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_unread(context.store->messageCenterUnread ? context.store->messageCenterUnread() : nullptr)
    , m_shown(std::move(shown))
{ }

bool MessageCenterModel::isShown() const
{
    // With no shown callback, the model counts as always shown.
    return !m_shown || m_shown();
}

BotChatSources MessageCenterModel::sources() const
{
    return { m_context.store->account, m_context.store->conversations, m_context.server->api, {} };
}

QCoro::Task<CenterData> MessageCenterModel::_fetchCenterData(
    QPointer<MessageCenterUnread> unread, BotChatSources sources, BotChatHistories::Renewal renewal)
{
    // The store can be destroyed while a detached fetch still runs; the QPointer turns that into a
    // Failed outcome instead of a call through a dangling pointer.
    if (!unread)
        throw std::runtime_error("the unread store is gone");
    QCoro::Task<std::shared_ptr<const BotChatHistories::Read>> reading
        = unread->botChats().read(std::move(sources), renewal);
    const std::shared_ptr<const BotChatHistories::Read> found = co_await std::move(reading);
    // A failed read reports its exception in the result rather than throwing; rethrowing it makes
    // the fetch fail.
    if (found->failure)
        std::rethrow_exception(found->failure);
    CenterData data;
    for (const BotChatHistories::Chat &chat : found->chats) {
        // Any status outside 2xx, e.g. 404, throws "history 404", and the items of every chat
        // already read are dropped with it.
        if (chat.status < 200 || chat.status >= 300)
            throw std::runtime_error("history " + std::to_string(chat.status));
        if (!chat.messages)
            throw DecodeError(QStringLiteral("history payload"), QStringLiteral("a list"));
        for (const MessageModel &message : *chat.messages) {
            if (isCenterItem(message))
                data.items.append(CenterItem(message, chat.chatId, chat.title));
        }
        // Replies are recorded for every chat, even one that yielded no item, so _replied can look
        // them up by chatId.
        data.replies.insert(chat.chatId, repliesIn(*chat.messages));
    }
    // Sorted descending on the timestamp text; items with missing or equal stamps keep fetch
    // order, and a missing stamp sorts last because the empty string compares lowest.
    std::stable_sort(data.items.begin(), data.items.end(), [](const auto &a, const auto &b) {
        return a.message.createdAt.value_or(QString()) > b.message.createdAt.value_or(QString());
    });
    co_return data;
}

QCoro::Task<> MessageCenterModel::_load(BotChatHistories::Renewal renewal)
{
    // The coroutine may resume after the model is deleted; the QPointer lets current() notice
    // that.
    QPointer self(this);
    // Each load takes the next number. If loads 1 and 2 overlap, _loadSeq is 2 when load 1
    // finishes, so its result is dropped.
    const int generation = ++_loadSeq;
    // Only a shown screen gets the spinner and a cleared error; a hidden one still fetches but
    // changes nothing on screen.
    if (isShown()) {
        _loading = true;
        _error.reset();
        Q_EMIT changed();
    }
    const auto current
        = [&self, generation] { return self && self->_loadSeq == generation && self->isShown(); };

    // Copies of done go to both the fetch and the timer, so either of them can complete it.
    const FetchDone done;
    const BotChatSources store = sources();
    startDetached(fetchInto(m_unread, store, renewal, done),
        QStringLiteral("MessageCenterScreen._load.fetchCenterData"));
    // The fetch is not cancelled at the limit: what it delivers later is ignored.
    const std::unique_ptr<ClockTimer> limit = m_context.program->clock->singleShot(
        kLoadLimit, [done] { done.completeLater(std::make_shared<const FetchOutcome>()); });
    const std::shared_ptr<const FetchOutcome> outcome = co_await done;

    switch (outcome->kind) {
    case FetchOutcome::Kind::TimedOut:
        // A stale load times out silently; only the current one ends loading and shows the error.
        if (!current())
            co_return;
        _loading = false;
        _error = QStringLiteral("加载超时，请检查网络后重试");
        Q_EMIT changed();
        co_return;
    case FetchOutcome::Kind::Failed:
        // The failure is logged before the current check, so even a stale load's error reaches the
        // report.
        reportError(QStringLiteral("MessageCenterScreen._load.fetchCenterData"), outcome->error);
        if (!current())
            co_return;
        _loading = false;
        _error = QStringLiteral("加载失败，请检查网络后重试");
        Q_EMIT changed();
        co_return;
    case FetchOutcome::Kind::Fetched:
        break;
    }
    // The data is kept only if this is still the newest load and the screen is shown.
    if (!current())
        co_return;
    _items = outcome->data.items;
    _replies = outcome->data.replies;
    _loading = false;
    Q_EMIT changed();

    const QPointer<MessageCenterUnread> unread = m_unread;
    try {
        if (!unread)
            throw std::runtime_error("the unread store is gone");
        // The refresh reuses the sources the fetch read with.
        co_await unread->refresh(store, true);
    } catch (...) {
        reportError(
            QStringLiteral("MessageCenterScreen._load.refreshUnread"), std::current_exception());
        // When the refresh fails, the fetched items stay shown and the marks stay as restored from
        // preferences.
        co_return;
    }
    // Checked again because the await gives a newer load, a closed screen or a destroyed store the
    // chance to intervene.
    if (!current() || !unread)
        co_return;
    // The store's marks replace the local ones wholesale.
    _handled = unread->handledIds();
    _inProgress = unread->inProgressIds();
    _receiptsInCenter = unread->receiptsInCenter();
    Q_EMIT changed();
}

QString MessageCenterModel::storedKey(const QString &key) const
{
    const std::optional<UserModel> &user = m_context.store->account->currentUser();
    // With no signed-in user, or one with an empty id, the bare key is used.
    if (!user || user->id.isEmpty())
        return key;
    const QString own = MessageCenterUnread::keyFor(key, user->id);
    // The bare key is read only when the account's own key holds nothing and the recorded owner is
    // this user. For user "u1", owner "u1" with no own value reads the bare key; owner "u2" reads
    // u1's own key.
    if (!m_context.program->preferences->value(own)
        && m_context.program->preferences->getString(MessageCenterUnread::kOwnerKey) == user->id)
        return key;
    return own;
}

void MessageCenterModel::_restorePrefs()
{
    PreferenceStore &store = *m_context.program->preferences;
    try {
        // If a decode throws, the set it was meant to fill has already been cleared and stays
        // empty, while the later fields keep their old values.
        _handled.clear();
        _handled = decodeIds(store.value(storedKey(MessageCenterUnread::kHandledKey)));
        _inProgress.clear();
        _inProgress = decodeIds(store.value(storedKey(MessageCenterUnread::kInProgressKey)));
        // A missing receipts setting defaults to on.
        _receiptsInCenter
            = store.getBool(storedKey(MessageCenterUnread::kReceiptsKey)).value_or(true);
    } catch (...) {
        reportError(QStringLiteral("MessageCenterScreen._restorePrefs"), std::current_exception());
    }
}

void MessageCenterModel::_savePrefs()
{
    // The unread store keeps the marks under the signed-in account's own keys.
    try {
        // Without the unread store, the marks are not persisted at all.
        if (m_unread)
            m_unread->writePageMarks(_handled, _inProgress, _receiptsInCenter);
    } catch (...) {
        reportError(QStringLiteral("MessageCenterScreen._savePrefs"), std::current_exception());
    }
}

bool MessageCenterModel::_isOperator() const
{
    // The same list that shows the center decides who acts in it, so nobody sees actions they
    // may not take.
    return PrivilegedUsers::isPrivileged(m_context.store->account->currentUser(),
        PrivilegedUsers::loginIds(*m_context.program->preferences));
}

QList<CenterItem> MessageCenterModel::_of(VeyMessageCategory category) const
{
    QList<CenterItem> found;
    // Keeps the fetch order, so each category list stays newest first.
    for (const CenterItem &item : _items) {
        if (item.category() == category)
            found.append(item);
    }
    return found;
}

bool MessageCenterModel::_replied(const CenterItem &item) const
{
    const auto replies = _replies.constFind(item.chatId);
    // An item whose chat has no recorded replies counts as not replied.
    return replies != _replies.constEnd() && item.isAnsweredIn(*replies);
}

bool MessageCenterModel::_isTodo(const CenterItem &item) const
{
    // An in-progress mark does not change this: an in-progress item stays pending until it is
    // handled or answered.
    return !_handled.contains(item.message.id) && !_replied(item);
}

std::optional<CenterItem> MessageCenterModel::_quickReplyTarget() const
{
    for (const CenterItem &item : _items) {
        // _items is sorted newest first, so the first match found is the newest.
        if (item.category() == VeyMessageCategory::consult && _isTodo(item))
            return item;
    }
    return std::nullopt;
}

void MessageCenterModel::toggleMark(QSet<QString> &marks, QSet<QString> &exclusive,
    const CenterItem &item, void (MessageCenterUnread::*mirror)(const QString &, bool))
{
    const QString &id = item.message.id;
    // remove returns whether the id was present, so marked is the new state. For an absent "m1",
    // remove gives false and marked is true: "m1" is inserted and taken out of the exclusive set,
    // so this path never leaves an item both handled and in progress.
    const bool marked = !marks.remove(id);
    if (marked) {
        marks.insert(id);
        exclusive.remove(id);
    }
    // Emitted before mirroring, so the screen redraws from the local sets even without a store.
    Q_EMIT changed();
    if (m_unread) {
        // Only setting a mark marks the message read; clearing one leaves its read state alone.
        if (marked)
            m_unread->markRead(id);
        (m_unread->*mirror)(id, marked);
    }
    // Persists on every toggle, after the store has the new mark.
    _savePrefs();
}

void MessageCenterModel::_toggleHandled(const CenterItem &item)
{
    // Handled and in progress are each other's exclusive set.
    toggleMark(_handled, _inProgress, item, &MessageCenterUnread::setHandled);
}

void MessageCenterModel::_toggleInProgress(const CenterItem &item)
{
    toggleMark(_inProgress, _handled, item, &MessageCenterUnread::setInProgress);
}

void MessageCenterModel::setReceiptsInCenter(bool on)
{
    // Same order as a toggle: local state, redraw, mirror to the store, persist.
    _receiptsInCenter = on;
    Q_EMIT changed();
    if (m_unread)
        m_unread->setReceiptsEnabled(on);
    _savePrefs();
}

} // namespace veyra
