#include "providers/message_center_unread.h"

#include "providers/account_state.h"
#include "providers/conversation_store.h"
#include "providers/push_event_router.h"
#include "services/api_service.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "utils/preference_store.h"

#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace veyra {

const QString MessageCenterUnread::kReadKey = QStringLiteral("n72.read");
const QString MessageCenterUnread::kHandledKey = QStringLiteral("n52.handled");
const QString MessageCenterUnread::kInProgressKey = QStringLiteral("n52.inprogress");
const QString MessageCenterUnread::kReceiptsKey = QStringLiteral("n52.receiptsInCenter");
const QString MessageCenterUnread::kMergedKey = QStringLiteral("n52.stateMerged");
const QString MessageCenterUnread::kOwnerKey = QStringLiteral("n52.owner");

namespace {

constexpr std::array kCategories { VeyMessageCategory::grant, VeyMessageCategory::consult,
    VeyMessageCategory::receipt };

std::size_t indexOf(VeyMessageCategory category)
{
    return std::size_t(category);
}

Json idsJson(const QSet<QString> &ids)
{
    Json list = Json::array();
    for (const QString &id : ids)
        list.push_back(id.toStdString());
    return list;
}

// A JSON value as the text the server's ids are compared with: a text as it is, anything else as
// JSON writes it.
QString idText(const Json &value)
{
    return value.is_string() ? json::toQString(value) : QString::fromUtf8(json::dump(value));
}

} // namespace

MessageCenterUnread::MessageCenterUnread(Clock &clock, PreferenceStore &store, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_store(store)
    , m_lastRefreshAt(QDateTime::fromMSecsSinceEpoch(0))
{ }

MessageCenterUnread::~MessageCenterUnread()
{
    if (!m_disposed)
        dispose();
}

void MessageCenterUnread::bind(Sources sources)
{
    if (m_appState.account == sources.account && m_appState.conversations == sources.conversations)
        return;
    disconnect(m_accountConnection);
    disconnect(m_conversationsConnection);
    disconnect(m_eventsConnection);
    m_appState = std::move(sources);
    if (m_appState.live()) {
        m_accountConnection = connect(m_appState.account, &AccountState::accountChanged, this,
            &MessageCenterUnread::_onStateChanged);
        m_conversationsConnection = connect(m_appState.conversations,
            &ConversationStore::conversationsChanged, this, &MessageCenterUnread::_onStateChanged);
    }
    if (m_appState.events) {
        m_eventsConnection = connect(
            m_appState.events, &PushEventRouter::pushed, this, &MessageCenterUnread::onPushEvent);
    }
    _onStateChanged();
}

// A recall changes a conversation's older messages without changing its last one, and a
// reconnect may have missed recalls: what was held of them is asked for again by the run the
// reload of the list that follows them sets going.
void MessageCenterUnread::onPushEvent(const PushEvent &event)
{
    if (const auto *recalled = std::get_if<push::Recalled>(&event))
        m_botChats.forget(recalled->chatId);
    else if (std::holds_alternative<push::Reconnected>(event))
        m_botChats.forget(std::nullopt);
}

void MessageCenterUnread::_onStateChanged()
{
    if (m_appState.live() && !m_disposed)
        startDetached(refresh(m_appState), QStringLiteral("MessageCenterUnread.refresh"));
}

void MessageCenterUnread::_startForcedRefresh()
{
    if (m_appState.live() && !m_disposed)
        startDetached(refresh(m_appState, true), QStringLiteral("MessageCenterUnread.refresh"));
}

QString MessageCenterUnread::keyFor(const QString &key, const QString &userId)
{
    return key + QLatin1Char(':') + userId;
}

void MessageCenterUnread::_scheduleRefresh()
{
    if (m_refreshTimer && m_refreshTimer->isActive())
        return;
    const qint64 sinceLast = m_lastRefreshAt.msecsTo(m_clock.now());
    const std::chrono::milliseconds wait { std::max<qint64>(0, kThrottle.count() - sinceLast) };
    // The spent timer is replaced here, never inside its own callback.
    m_refreshTimer = m_clock.singleShot(wait, [this] { _startForcedRefresh(); });
}

std::optional<QString> MessageCenterUnread::signedInUserId() const
{
    if (!m_appState.live())
        return std::nullopt;
    const std::optional<UserModel> &user = m_appState.account->currentUser();
    if (!user || user->id.isEmpty())
        return std::nullopt;
    return user->id;
}

QCoro::Task<> MessageCenterUnread::refresh(Sources store, bool force)
{
    if (m_refreshRunning) {
        m_rerunPending = true;
        co_return;
    }
    const QDateTime now = m_clock.now();
    if (!force && m_lastRefreshAt.msecsTo(now) < kThrottle.count()) {
        _scheduleRefresh();
        co_return;
    }
    m_refreshRunning = true;
    m_lastRefreshAt = now;

    QPointer self(this);
    try {
        if (!store.live())
            throw std::runtime_error("the application store is gone");
        std::array<QSet<QString>, 3> fresh;
        const std::optional<UserModel> &user = store.account->currentUser();
        const std::optional<QString> userId = user ? std::optional(user->id) : std::nullopt;
        // Signed out, nothing is unread and nothing is asked.
        if (userId && !userId->isEmpty()) {
            _ensurePrefs(*userId);
            co_await _syncServer(store, *userId);
            if (!self)
                co_return;
            if (!store.live())
                throw std::runtime_error("the application store is gone");
            QCoro::Task<std::shared_ptr<const BotChatHistories::Read>> reading
                = m_botChats.read(store, BotChatHistories::Renewal::KeepHeld);
            const std::shared_ptr<const BotChatHistories::Read> found = co_await std::move(reading);
            if (!self)
                co_return;
            if (found->failure)
                std::rethrow_exception(found->failure);
            if (!store.live())
                throw std::runtime_error("the application store is gone");
            for (const BotChatHistories::Chat &chat : found->chats) {
                if (!chat.messages)
                    continue;
                for (const MessageModel &message : *chat.messages) {
                    if (!message.isBot || message.isRecalled
                        || message.contentType != QLatin1String("text")
                        || message.content.value_or(QString()).trimmed().isEmpty()
                        || m_readIds.contains(message.id))
                        continue;
                    fresh[indexOf(classifyVeyMessage(message.content))].insert(message.id);
                }
            }
            // What was read for an account that has since signed out is not this account's.
            const std::optional<UserModel> &now = store.account->currentUser();
            if (!now || now->id != *userId)
                throw std::runtime_error("the account changed during the recomputation");
        }
        if (!m_receiptsInCenter)
            fresh[indexOf(VeyMessageCategory::receipt)].clear();
        bool differs = false;
        for (VeyMessageCategory category : kCategories) {
            const QSet<QString> &current = m_unread[indexOf(category)];
            const QSet<QString> &next = fresh[indexOf(category)];
            if (current.size() != next.size() || !current.contains(next))
                differs = true;
        }
        if (differs) {
            m_unread = std::move(fresh);
            Q_EMIT changed();
        }
    } catch (...) {
        if (self)
            reportError(QStringLiteral("MessageCenterUnread.refresh"), std::current_exception());
    }
    if (!self)
        co_return;
    m_refreshRunning = false;
    if (m_rerunPending) {
        m_rerunPending = false;
        if (m_appState.live() && !m_disposed) {
            QMetaObject::invokeMethod(
                this, [this] { _startForcedRefresh(); }, Qt::QueuedConnection);
        }
    }
}

void MessageCenterUnread::_ensurePrefs(const QString &userId)
{
    if (m_marksOwner == userId)
        return;
    // Set before the reads, so a failed read is not retried for this account.
    m_marksOwner = userId;
    m_readIds.clear();
    m_handledIds.clear();
    m_inProgressIds.clear();
    m_receiptsInCenter = true;
    m_stateMerged = false;
    try {
        bool ownKeys = false;
        for (const QString &key :
            { kReadKey, kHandledKey, kInProgressKey, kReceiptsKey, kMergedKey })
            ownKeys = ownKeys || m_store.value(keyFor(key, userId)).has_value();
        if (ownKeys)
            readMarks(userId, false);
        else if (m_store.getString(kOwnerKey) == userId)
            readMarks(userId, true);
    } catch (...) {
        reportError(QStringLiteral("MessageCenterUnread._ensurePrefs"), std::current_exception());
    }
}

void MessageCenterUnread::readMarks(const QString &userId, bool bareKeys)
{
    const auto key = [&](const QString &bare) { return bareKeys ? bare : keyFor(bare, userId); };
    m_readIds = _decodeIds(m_store.value(key(kReadKey)));
    m_handledIds = _decodeIds(m_store.value(key(kHandledKey)));
    m_inProgressIds = _decodeIds(m_store.value(key(kInProgressKey)));
    m_receiptsInCenter = m_store.getBool(key(kReceiptsKey)).value_or(true);
    m_stateMerged = m_store.getBool(key(kMergedKey)).value_or(false);
}

QSet<QString> MessageCenterUnread::_decodeIds(const std::optional<Json> &stored)
{
    QSet<QString> ids;
    if (!stored)
        return ids;
    try {
        // Stored as the JSON text of an array; the message center screen writes the same form.
        std::optional<Json> list;
        if (stored->is_string())
            list = json::parse(json::toQString(*stored).toUtf8());
        else
            list = *stored;
        if (!list || !list->is_array())
            throw DecodeError(QStringLiteral("message-center marks"), QStringLiteral("a list"));
        for (const Json &id : *list)
            ids.insert(id.is_null() ? QStringLiteral("null") : idText(id));
    } catch (...) {
        reportError(QStringLiteral("MessageCenterUnread._decodeIds"), std::current_exception());
        ids.clear();
    }
    return ids;
}

void MessageCenterUnread::_savePrefs()
{
    if (!m_marksOwner)
        return;
    const QString &owner = *m_marksOwner;
    const QList<PreferenceStore::Change> changes {
        { keyFor(kReadKey, owner),
            json::fromQString(QString::fromUtf8(json::dump(idsJson(m_readIds)))) },
        { keyFor(kHandledKey, owner),
            json::fromQString(QString::fromUtf8(json::dump(idsJson(m_handledIds)))) },
        { keyFor(kInProgressKey, owner),
            json::fromQString(QString::fromUtf8(json::dump(idsJson(m_inProgressIds)))) },
        { keyFor(kReceiptsKey, owner), Json(m_receiptsInCenter) },
        { keyFor(kMergedKey, owner), Json(m_stateMerged) },
    };
    // Every run stores the marks, and a burst of messages starts one each few seconds: marks that
    // are stored as they stand leave the file alone.
    const bool stored = std::all_of(
        changes.cbegin(), changes.cend(), [this](const PreferenceStore::Change &change) {
            return m_store.value(change.first) == change.second;
        });
    if (!stored && !m_store.apply(changes))
        reportError(QStringLiteral("MessageCenterUnread._savePrefs"), m_store.lastError());
}

QCoro::Task<> MessageCenterUnread::_syncServer(Sources store, QString userId)
{
    QPointer self(this);
    if (!m_stateMerged) {
        const bool merged = co_await _pushLocalMerge(store, userId);
        if (!self || !store.live())
            co_return;
        if (merged) {
            m_stateMerged = true;
            if (!m_store.setBool(keyFor(kMergedKey, userId), true)) {
                reportError(QStringLiteral("MessageCenterUnread._syncServer.persistMerged"),
                    m_store.lastError());
            }
        }
    }
    const ApiResponse response = co_await store.api->getMessageCenterState();
    if (!self || !store.live() || m_marksOwner != userId)
        co_return;
    if (!response.isSuccess() || !response.data || !response.data->is_object())
        co_return;
    QSet<QString> read;
    QSet<QString> handled;
    QSet<QString> inProgress;
    if (const std::optional<Json> states = json::lenientArray(*response.data, "states")) {
        for (const Json &entry : *states) {
            if (!entry.is_object())
                continue;
            const auto idValue = entry.find("message_id");
            const QString id = idValue == entry.end() || idValue->is_null() ? QStringLiteral("null")
                                                                            : idText(*idValue);
            if (id.isEmpty() || id == QLatin1String("null"))
                continue;
            const auto stateValue = entry.find("state");
            const QString mark = stateValue == entry.end() ? QString() : idText(*stateValue);
            if (mark == QLatin1String("handled"))
                handled.insert(id);
            else if (mark == QLatin1String("inprogress"))
                inProgress.insert(id);
            else
                read.insert(id);
        }
    }
    if (m_stateMerged) {
        m_readIds = std::move(read);
        m_handledIds = std::move(handled);
        m_inProgressIds = std::move(inProgress);
        if (const std::optional<bool> receipts
            = json::optBool(*response.data, "receipts_in_center"))
            m_receiptsInCenter = *receipts;
    } else {
        m_readIds.unite(read);
        m_handledIds.unite(handled);
        m_inProgressIds.unite(inProgress);
    }
    _savePrefs();
}

QCoro::Task<bool> MessageCenterUnread::_pushLocalMerge(Sources store, QString userId)
{
    // Marks go only to the account that made them, and only while it is signed in. Asked again
    // between the slices, after waits, so it holds no raw pointer to this store.
    const auto sameAccount = [self = QPointer(this), store, userId] {
        if (!self || !store.live())
            return false;
        const std::optional<UserModel> &user = store.account->currentUser();
        return user && user->id == userId && self->m_marksOwner == userId;
    };
    if (!sameAccount())
        co_return false;
    co_return co_await store.api->pushMessageCenterMarks(
        m_readIds.values(), m_handledIds.values(), m_inProgressIds.values(), sameAccount);
}

void MessageCenterUnread::_pushState(const QString &messageId, const QString &state, bool active)
{
    if (!m_appState.live())
        return;
    startDetached(
        [](Sources store, QString id, QString mark, bool on) -> QCoro::Task<> {
            if (store.live())
                co_await store.api->setMessageCenterState(id, mark, on);
        }(m_appState, messageId, state, active),
        QStringLiteral("MessageCenterUnread._pushState"));
}

bool MessageCenterUnread::removeFromUnread(const QString &messageId)
{
    bool removed = false;
    for (QSet<QString> &ids : m_unread)
        removed = ids.remove(messageId) || removed;
    return removed;
}

void MessageCenterUnread::markRead(const QString &messageId)
{
    if (const std::optional<QString> userId = signedInUserId())
        _ensurePrefs(*userId);
    if (messageId.isEmpty() || m_readIds.contains(messageId))
        return;
    m_readIds.insert(messageId);
    const bool removed = removeFromUnread(messageId);
    _pushState(messageId, QStringLiteral("read"), true);
    _savePrefs();
    if (removed)
        Q_EMIT changed();
}

void MessageCenterUnread::markCategoryRead(VeyMessageCategory category)
{
    if (const std::optional<QString> userId = signedInUserId())
        _ensurePrefs(*userId);
    QSet<QString> &ids = m_unread[indexOf(category)];
    if (ids.isEmpty())
        return;
    for (const QString &id : std::as_const(ids)) {
        m_readIds.insert(id);
        _pushState(id, QStringLiteral("read"), true);
    }
    ids.clear();
    Q_EMIT changed();
    _savePrefs();
}

void MessageCenterUnread::setHandled(const QString &messageId, bool on)
{
    if (messageId.isEmpty())
        return;
    if (const std::optional<QString> userId = signedInUserId())
        _ensurePrefs(*userId);
    if (on) {
        if (m_inProgressIds.remove(messageId))
            _pushState(messageId, QStringLiteral("inprogress"), false);
        m_readIds.insert(messageId);
    }
    const bool changedSet
        = on ? !m_handledIds.contains(messageId) : m_handledIds.contains(messageId);
    if (on)
        m_handledIds.insert(messageId);
    else
        m_handledIds.remove(messageId);
    _pushState(messageId, QStringLiteral("handled"), on);
    removeFromUnread(messageId);
    _savePrefs();
    if (changedSet)
        Q_EMIT changed();
}

void MessageCenterUnread::setInProgress(const QString &messageId, bool on)
{
    if (messageId.isEmpty())
        return;
    if (const std::optional<QString> userId = signedInUserId())
        _ensurePrefs(*userId);
    if (on) {
        if (m_handledIds.remove(messageId))
            _pushState(messageId, QStringLiteral("handled"), false);
        m_readIds.insert(messageId);
    }
    const bool changedSet
        = on ? !m_inProgressIds.contains(messageId) : m_inProgressIds.contains(messageId);
    if (on)
        m_inProgressIds.insert(messageId);
    else
        m_inProgressIds.remove(messageId);
    _pushState(messageId, QStringLiteral("inprogress"), on);
    removeFromUnread(messageId);
    _savePrefs();
    if (changedSet)
        Q_EMIT changed();
}

void MessageCenterUnread::setReceiptsEnabled(bool on)
{
    if (const std::optional<QString> userId = signedInUserId())
        _ensurePrefs(*userId);
    if (on == m_receiptsInCenter)
        return;
    m_receiptsInCenter = on;
    if (m_appState.live()) {
        startDetached(
            [](Sources store, bool enabled) -> QCoro::Task<> {
                if (store.live())
                    co_await store.api->setMessageCenterReceiptsSetting(enabled);
            }(m_appState, on),
            QStringLiteral("MessageCenterUnread.setReceiptsEnabled"));
    }
    _savePrefs();
    QSet<QString> &receipts = m_unread[indexOf(VeyMessageCategory::receipt)];
    if (!on && !receipts.isEmpty()) {
        receipts.clear();
        Q_EMIT changed();
    }
}

void MessageCenterUnread::writePageMarks(
    QSet<QString> handled, QSet<QString> inProgress, bool receiptsInCenter)
{
    const std::optional<QString> userId = signedInUserId();
    // Signed out there is no account to keep the marks for.
    if (!userId)
        return;
    _ensurePrefs(*userId);
    m_handledIds = std::move(handled);
    m_inProgressIds = std::move(inProgress);
    m_receiptsInCenter = receiptsInCenter;
    bool removed = false;
    for (const QSet<QString> *marked : { &m_handledIds, &m_inProgressIds }) {
        for (const QString &id : *marked)
            removed = removeFromUnread(id) || removed;
    }
    QSet<QString> &receipts = m_unread[indexOf(VeyMessageCategory::receipt)];
    if (!receiptsInCenter && !receipts.isEmpty()) {
        receipts.clear();
        removed = true;
    }
    _savePrefs();
    if (removed)
        Q_EMIT changed();
}

void MessageCenterUnread::dispose()
{
    m_disposed = true;
    disconnect(m_accountConnection);
    disconnect(m_conversationsConnection);
    m_appState = {};
    m_refreshTimer.reset();
}

int MessageCenterUnread::countOf(VeyMessageCategory category) const
{
    return int(m_unread[indexOf(category)].size());
}

int MessageCenterUnread::total() const
{
    int sum = 0;
    for (const QSet<QString> &ids : m_unread)
        sum += int(ids.size());
    return sum;
}

std::optional<QString> MessageCenterUnread::badgeText() const
{
    const int count = total();
    if (count < 1)
        return std::nullopt;
    if (count < 100)
        return QString::number(count);
    return QStringLiteral("99+");
}

const QSet<QString> &MessageCenterUnread::unreadOf(VeyMessageCategory category) const
{
    return m_unread[indexOf(category)];
}

} // namespace veyra
