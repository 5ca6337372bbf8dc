#pragma once

#include "devserver/dev_server.h"
#include "devserver/field_bounds.h"
#include "devserver/json_fields.h"
#include "devserver/store_bounds.h"

#include <optional>

namespace veyra::devserver {

// The answer of a request whose body is not a JSON object.
DevResponse malformedBody();

// Registers a family's authenticated routes under one path prefix; each handler gets the server
// besides the request and the signed-in user.
class FamilyRoutes
{
public:
    using Handler = DevResponse (*)(DevServer &, const DevRequest &, DevUser &);
    // For handlers of a JSON object body: a body that is not one is refused before they run.
    using BodyHandler = DevResponse (*)(DevServer &, const DevRequest &, DevUser &, const Json &);

    FamilyRoutes(DevServer &server, QString prefix)
        : m_server(server)
        , m_prefix(std::move(prefix))
    { }

    void operator()(const QByteArray &method, const char *path, Handler handler) const
    {
        DevServer &server = m_server;
        server.authedRoute(method, m_prefix + QLatin1String(path),
            [&server, handler](const DevRequest &request, DevUser &user) {
                return handler(server, request, user);
            });
    }

    void operator()(const QByteArray &method, const char *path, BodyHandler handler) const
    {
        DevServer &server = m_server;
        server.authedRoute(method, m_prefix + QLatin1String(path),
            [&server, handler](const DevRequest &request, DevUser &user) {
                const std::optional<Json> body = request.jsonObject();
                if (!body)
                    return malformedBody();
                return handler(server, request, user, *body);
            });
    }

private:
    DevServer &m_server;
    QString m_prefix;
};

// Shared steps of the route families. A step that refuses the request answers the refusal; the
// route returns it as it is.

DevResponse wrongField(const char *key);
// The refusal of a text or list longer than its bound (field_bounds.h).
DevResponse tooLong(const char *key);

// The query value as a whole number; nullopt when absent or not one.
std::optional<int> queryNumber(const DevRequest &request, const QString &key);
// A page of a list: the query's "limit" from 1 to 100 (`fallback` when absent or not a number)
// and its "offset", 0 at least.
int pageLimit(const DevRequest &request, int fallback);
int pageOffset(const DevRequest &request);

// The body's required text under `key` (trimmed when asked); a refusal when absent, empty, not a
// text or longer than `maxUnits` once trimmed.
std::optional<DevResponse> requireText(
    const Json &body, const char *key, QString &into, qsizetype maxUnits, bool trimmed = true);
// The body's optional text; a refusal when present with another type or longer than `maxUnits`.
std::optional<DevResponse> optionalText(
    const Json &body, const char *key, std::optional<QString> &into, qsizetype maxUnits);
// The body's optional list of texts; a refusal when present with another type, with more than
// `maxEntries` entries or with one longer than `maxUnits`. The count is checked before any entry
// is read.
std::optional<DevResponse> optionalTextList(const Json &body, const char *key,
    std::optional<QStringList> &into, qsizetype maxEntries, qsizetype maxUnits);
std::optional<DevResponse> requireBool(const Json &body, const char *key, bool &into);
// The refusal of a login id, trimmed, for a new account (a sign-up, an operator's): one as long as
// any other id the server keeps, so the client's field holds what the server takes.
std::optional<DevResponse> loginIdRefusal(const QString &loginId);
// The refusal of a device description (sign-in, registration) with a field past its bound.
std::optional<DevResponse> deviceDescriptionRefusal(const Json &device);
// The refusal of a new device when the account has as many as it may.
DevResponse tooManyDevices();

// The chat, when it exists and the user is one of its members.
struct ChatAccess
{
    DevChat *chat = nullptr;
    std::optional<DevResponse> refusal;
};
ChatAccess memberAccess(DevState &state, const QString &chatId, const QString &userId);
// As memberAccess, for a group; `manage` also asks for its owner or an administrator.
ChatAccess groupAccess(
    DevState &state, const QString &chatId, const QString &userId, bool manage = false);

// The opening of every handler that acts on one chat: the chat its "chat_id" names, when the user
// may act on it, else the refusal to answer. From the body, which must be a JSON object (kept for
// the handler), or from the query.
enum class ChatNeed
{
    Member,
    Group,
    ManagedGroup
};
struct ChatRequest
{
    Json body;
    DevChat *chat = nullptr;
    std::optional<DevResponse> refusal;
};
ChatRequest chatOfBody(DevState &state, const DevRequest &request, const QString &userId,
    ChatNeed need = ChatNeed::Member);
ChatRequest chatOfQuery(DevState &state, const DevRequest &request, const QString &userId);

// The message when it exists and the user may see it.
struct MessageAccess
{
    DevMessage *message = nullptr;
    DevChat *chat = nullptr;
    std::optional<DevResponse> refusal;
};
MessageAccess messageAccess(DevState &state, const QString &messageId, const QString &userId);
// As messageAccess, for the message the request body names under "message_id".
MessageAccess bodyMessageAccess(DevState &state, const DevRequest &request, const QString &userId);

// Stores the message in the chat (from now on, or just after the newest message), shows the chat
// again to members who hid it, and pushes "new_message" to every member, the sender's other
// devices included. A route first finds it room (takeRoom).
DevMessage &postMessage(DevServer &server, DevChat &chat, DevMessage message);
// Finds the message room in the store (ChatState::roomFor), a private chat between friends taking
// the reserve kept for them once the store is full; the refusal when there is none.
std::optional<DevResponse> takeRoom(DevState &state, const DevChat &chat, DevMessage &message);
// A notice of the server in a group, e.g. that someone joined, telling of the act of `actorId`,
// whose share of the store it takes; left out when that share or the store is full.
void postNotice(DevServer &server, DevChat &chat, const QString &actorId, const QString &text);
// "group_info_updated" with the chat id, the name and `changes`, to every member.
void pushGroupUpdate(DevServer &server, const DevChat &chat, const Json &changes = Json::object());
// "chat_removed" to one former member.
void pushChatRemoved(
    DevServer &server, const QString &userId, const QString &chatId, const QString &reason);

} // namespace veyra::devserver
