#include "providers/draft_store.h"

#include "utils/clock.h"
#include "utils/err.h"
#include "utils/preference_store.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace veyra {

namespace {

const QString kDraftPrefix = QStringLiteral("draft_");

// The stores of the chat screens open now, so that a sign-out reaches them. UI thread only.
std::vector<DraftStore *> &openDraftStores()
{
    static std::vector<DraftStore *> stores;
    return stores;
}

void throwWriteFailure(const PreferenceStore &store)
{
    throw std::runtime_error(
        QStringLiteral("could not save the draft: %1").arg(store.lastError()).toStdString());
}

} // namespace

bool DraftSnapshot::isEmpty() const
{
    return text.trimmed().isEmpty() && (!replyToId || replyToId->isEmpty()) && mentionIds.isEmpty();
}

Json DraftSnapshot::toJson() const
{
    return Json {
        { "text", text.toStdString() },
        { "replyToId", replyToId ? Json(replyToId->toStdString()) : Json(nullptr) },
        { "mentionIds", json::fromStringList(mentionIds) },
        { "updatedAt", updatedAt },
    };
}

DraftSnapshot DraftSnapshot::fromJson(const Json &object)
{
    DraftSnapshot snapshot;
    snapshot.text = json::lenientString(object, "text").value_or(QString());
    const std::optional<QString> replyTo = json::lenientString(object, "replyToId");
    if (replyTo && !replyTo->isEmpty())
        snapshot.replyToId = replyTo;
    if (const std::optional<Json> mentions = json::lenientArray(object, "mentionIds")) {
        for (const Json &id : *mentions) {
            if (id.is_string() && !id.get_ref<const std::string &>().empty())
                snapshot.mentionIds << json::toQString(id);
        }
    }
    if (const std::optional<qint64> at = json::lenientInt(object, "updatedAt")) {
        snapshot.updatedAt = *at;
    } else if (const auto it = object.find("updatedAt"); it != object.end()) {
        const QString text
            = it->is_string() ? json::toQString(*it) : QString::fromUtf8(json::dump(*it));
        bool ok = false;
        const qint64 parsed = text.trimmed().toLongLong(&ok);
        snapshot.updatedAt = ok ? parsed : 0;
    }
    return snapshot;
}

DraftStore::DraftStore(Clock &clock, PreferenceStore &store)
    : m_clock(clock)
    , m_store(store)
{
    openDraftStores().push_back(this);
}

DraftStore::~DraftStore()
{
    std::erase(openDraftStores(), this);
}

QString DraftStore::keyFor(const QString &userId, const QString &chatId)
{
    return kDraftPrefix + userId + QLatin1Char('_') + chatId;
}

std::optional<DraftSnapshot> DraftStore::load(
    const PreferenceStore &store, const QString &userId, const QString &chatId)
{
    const std::optional<QString> text = store.getString(keyFor(userId, chatId));
    if (!text || text->isEmpty())
        return std::nullopt;
    const std::optional<Json> decoded = json::parse(text->toUtf8());
    if (!decoded || !decoded->is_object())
        return std::nullopt;
    return DraftSnapshot::fromJson(*decoded);
}

void DraftStore::clearAll(PreferenceStore &store)
{
    for (DraftStore *open : openDraftStores()) {
        if (&open->m_store == &store) {
            open->cancelPending();
            open->m_signInEnded = true;
        }
    }
    const QStringList keys = store.keys();
    for (const QString &key : keys) {
        if (key.startsWith(kDraftPrefix) && !store.remove(key))
            throwWriteFailure(store);
    }
}

void DraftStore::schedule(
    const QString &userId, const QString &chatId, const DraftSnapshot &snapshot)
{
    if (m_signInEnded)
        return;
    m_pendingTimer.reset();
    m_pending = Pending { userId, chatId, snapshot };
    m_pendingTimer = m_clock.singleShot(kDebounce, [this] {
        // The spent timer stays until the next schedule: a timer is never destroyed inside its own
        // callback.
        const std::optional<Pending> pending = std::exchange(m_pending, std::nullopt);
        if (!pending)
            return;
        try {
            _write(pending->userId, pending->chatId, pending->snapshot);
        } catch (...) {
            reportError(QStringLiteral("DraftStore.schedule"), std::current_exception());
        }
    });
}

void DraftStore::flushSnapshot(
    const QString &userId, const QString &chatId, const DraftSnapshot &snapshot)
{
    dropPendingFor(userId, chatId);
    _write(userId, chatId, snapshot);
}

void DraftStore::clearChat(const QString &userId, const QString &chatId)
{
    dropPendingFor(userId, chatId);
    if (!m_signInEnded && !m_store.remove(keyFor(userId, chatId)))
        throwWriteFailure(m_store);
}

void DraftStore::cancelPending()
{
    m_pendingTimer.reset();
    m_pending.reset();
}

void DraftStore::dropPendingFor(const QString &userId, const QString &chatId)
{
    if (m_pending && m_pending->userId == userId && m_pending->chatId == chatId)
        cancelPending();
}

void DraftStore::_write(const QString &userId, const QString &chatId, const DraftSnapshot &snapshot)
{
    if (m_signInEnded)
        return;
    const QString key = keyFor(userId, chatId);
    const bool written = snapshot.isEmpty()
        ? m_store.remove(key)
        : m_store.setString(key, QString::fromUtf8(json::dump(snapshot.toJson())));
    if (!written)
        throwWriteFailure(m_store);
}

} // namespace veyra
