#pragma once

#include "services/api_exception.h"
#include "services/api_response.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkReply;

namespace veyra {

struct MessageModel;

// ---- Message-center marks ----

// One mark of a bot message in the message center, as the server keeps it for every device of the
// account. A message with several marks has one entry per mark.
struct MessageCenterMark
{
    QString messageId;
    QString state; // "read", "handled" or "inprogress"
};

// How a REST call reads its answer.
enum class ApiAnswerRule
{
    Standard, // data for 200, error text from the body otherwise
    NoErrorText, // data for 200, never an error text
    StatusOnly, // only the status; the body is not read
    BodyText, // as Standard, but a 200 answer's body stays text (`body`), not parsed
};

// What sets one endpoint apart from the common case, e.g.
// post(path, body, { .refreshOn401 = false, .answer = ApiAnswerRule::StatusOnly }).
struct ApiCallOptions
{
    bool refreshOn401 = true; // one token refresh and one repeat on a 401
    ApiAnswerRule answer = ApiAnswerRule::Standard;
    bool bearer = true; // send "Authorization" while a token is set
    QList<QPair<QByteArray, QByteArray>> headers = {}; // after "Content-Type" and "Authorization"
    // For a call answered with a list: a 200 answer of more entries is refused before it is
    // decoded, with an ApiException of kind BadAnswer. With `listMember` named, the list is that
    // member of the answer's object.
    std::optional<qsizetype> maxEntries = std::nullopt;
    QByteArrayView listMember = {};
    // A longer list keeps its first `maxEntries` entries instead, the rest dropped unread: for a
    // list the server orders by what matters most, whose length others decide.
    bool keepFirstEntries = false;
};

// For calls whose callers show their own text on a refusal.
inline const ApiCallOptions kWithoutErrorText { .answer = ApiAnswerRule::NoErrorText };

// ---- Named arguments of the conversation, message and group calls ----

// The optional fields of a sent message; e.g. sendMessage(chatId, "text", { .content = text }).
struct MessageSendFields
{
    std::optional<QString> toUserId = std::nullopt;
    std::optional<QString> content = std::nullopt; // sent as null when absent
    std::optional<QString> mediaUrl = std::nullopt;
    std::optional<QString> mediaThumbnailUrl = std::nullopt;
    std::optional<int> videoDurationSeconds = std::nullopt;
    std::optional<int> audioDurationSeconds = std::nullopt;
    std::optional<QString> contentHash = std::nullopt;
    std::optional<QString> replyToMsgId = std::nullopt;
    std::optional<QStringList> mentionedUserIds = std::nullopt; // an empty list is left out
    std::optional<Json> cardPayload = std::nullopt;
};

// The optional filters of a message search.
struct MessageSearchFilters
{
    std::optional<QString> chatId = std::nullopt;
    std::optional<QString> type = std::nullopt; // "image_video", "file" or "link"
    std::optional<QString> dateFrom = std::nullopt; // ISO-8601
    std::optional<QString> dateTo = std::nullopt;
    int limit = 50;
};

// The group fields to change; the screens change one per call.
struct GroupInfoChanges
{
    std::optional<QString> name = std::nullopt;
    std::optional<QString> announcement = std::nullopt;
    std::optional<QString> description = std::nullopt;
    std::optional<QString> avatarUrl = std::nullopt;
};

// The one gateway to the server's REST interface: "https://" + host + "/veyra" + "/api/...".
// Holds the access token and the token refresher; offers one asynchronous method per endpoint,
// each answering an ApiResponse. HTTP error statuses come back in the response; a call that gets
// no HTTP answer, or a 200 answer that is not JSON, throws ApiException.
//
// Endpoint families are declared here and defined in api_service_<family>.cpp, all built on the
// protected helpers get/post/put/patch/del: they take the path (ids through pathSegment), the
// query pairs in order, the JSON body and the CallOptions of the endpoint. Endpoint methods are
// coroutines, so that a refused id (pathSegment) fails the task rather than the call itself.
// Two toolchain traps: g++ 12 destroys a brace-initialised temporary inside a co_await expression
// twice, so arguments go into named locals first; and QCoro 0.8 moves from an lvalue of another
// type given to co_return, so co_return a local or an explicit copy.
class ApiService : public QObject
{
    Q_OBJECT

public:
    // Answers a new access token, or nothing when the session cannot be renewed.
    using TokenRefresher = std::function<QCoro::Task<std::optional<QString>>()>;
    // Performs one HTTP exchange of one endpoint; built anew URL and headers on every run.
    using RequestFunction = std::function<QCoro::Task<ApiResponse>()>;

    // Uses the process's HTTP client (networkAccess()).
    explicit ApiService(QObject *parent = nullptr);

    // Read afresh for every request; the bearer header is sent only while a token is set.
    std::optional<QString> accessToken() const { return m_accessToken; }
    void setAccessToken(std::optional<QString> token) { m_accessToken = std::move(token); }
    // Installed once by the application state.
    void setTokenRefresher(TokenRefresher refresher) { m_tokenRefresher = std::move(refresher); }
    bool isRefreshing() const { return m_refreshing; }
    // Answers of JSON calls whose body is larger are refused as they arrive, never held whole.
    // History pages of 10,000 messages take about 6 MB.
    static constexpr qint64 kAnswerLimit = 64 * 1024 * 1024;
    // The most entries each unpaged list call takes: far beyond what one account holds, far
    // below what would fill memory when decoded. A paged call takes no more than the page it
    // asked for.
    static constexpr qsizetype kMaxFriends = 50'000; // friends, blocked users
    static constexpr qsizetype kMaxPendingFriends = 1'000;
    static constexpr qsizetype kMaxConversations = 10'000;
    static constexpr qsizetype kMaxGroupMembers = 5'000; // members, a message's readers
    static constexpr qsizetype kMaxDevices = 100;
    static constexpr qsizetype kMaxBots = 1'000;
    static constexpr qsizetype kMaxMomentPage = 100; // the server picks the feed's page size
    static constexpr qsizetype kMaxConsoleList = 10'000; // the console's users, reports, traces
    static constexpr qsizetype kMaxConsoleMessages = 1'000;
    void setAnswerLimit(qint64 bytes) { m_answerLimit = bytes; }

    // One refresh at a time for the whole process: while one runs, another caller gets nothing at
    // once and does not wait. A new non-empty token is kept as the access token. A failure of the
    // refresher passes to the caller.
    QCoro::Task<std::optional<QString>> refreshAuthToken();
    // Runs the request; on a 401 refreshes once and, with a new token, runs it once more and
    // answers that second answer, whatever it is.
    QCoro::Task<ApiResponse> _authenticatedRequest(RequestFunction request);
    // The text for the user of an error body: its "detail" when it has one, else the body itself;
    // fixed texts for a size refusal (only when the status is given) and for proxy pages.
    static QString _extractError(const QString &body, std::optional<int> statusCode = std::nullopt);
    // Later calls throw ApiException; requests in flight finish.
    void dispose();

    // An id as one path segment: percent-encoded, so "a/b" or "../x" stays inside its segment.
    // Throws ApiException (BadRequest) for "", "." and "..", which no encoding keeps in place.
    static QString pathSegment(const QString &id);

    // Sign-in, registration and token refresh (api_service_auth.cpp). These send no bearer header
    // and are never refreshed: a 401 is final.
    QCoro::Task<ApiResponse> login(QString loginId, QString password, bool rememberMe, Json device);
    // Sends the running program's version (QCoreApplication::applicationVersion, trimmed) as
    // "X-Client-Version" and "client_version" when it is not empty.
    QCoro::Task<ApiResponse> registerAccount(
        QString loginId, std::optional<QString> nickname, QString password);
    QCoro::Task<ApiResponse> refreshToken(QString refreshToken);

    // ---- Conversations and messages (api_service_chat.cpp) ----
    // Every answer follows the common rule unless its line says otherwise.

    // Never an error text, whatever the status. Others decide how many groups the user is in: a
    // list of more than kMaxConversations keeps its first, the newest as the server orders them.
    QCoro::Task<ApiResponse> getConversations();
    // The newest `limit` messages older than `before` (a creation time), oldest first.
    QCoro::Task<ApiResponse> getHistory(
        QString chatId, int limit, std::optional<QString> before = std::nullopt);
    // The same page for a reader of its own: a 200 answer carries it as text (`body`) for
    // historyPageOf, which decodes it without building a document first.
    QCoro::Task<ApiResponse> getHistoryText(
        QString chatId, int limit, std::optional<QString> before = std::nullopt);
    // The messages of a history page's text. Throws ApiException (BadAnswer) for text that is not
    // JSON, as a call that parses its answer does, and DecodeError as decodeMessagePage.
    static QList<MessageModel> historyPageOf(const QByteArray &body);
    // At most 200 messages newer than the offline-sync mark.
    QCoro::Task<ApiResponse> getOfflineMessages(std::optional<QString> since = std::nullopt);
    // A chat id equal to the recipient's user id is not sent: the server finds or makes the
    // private chat with that user.
    QCoro::Task<ApiResponse> sendMessage(
        QString chatId, QString contentType, MessageSendFields fields = {});
    QCoro::Task<ApiResponse> getChatInfo(QString chatId);
    QCoro::Task<ApiResponse> searchMessages(QString query, MessageSearchFilters filters = {});
    // Sent once, never refreshed; only the status is read.
    QCoro::Task<ApiResponse> markRead(QString chatId);
    QCoro::Task<ApiResponse> getReadList(QString messageId);
    QCoro::Task<ApiResponse> forwardMessage(QString messageId, QString toChatId);
    QCoro::Task<ApiResponse> recallMessage(QString messageId);
    QCoro::Task<ApiResponse> deleteMessage(QString messageId);
    QCoro::Task<ApiResponse> muteChat(QString chatId, bool isMuted);
    QCoro::Task<ApiResponse> pinChat(QString chatId, bool isPinned);
    QCoro::Task<ApiResponse> clearChatHistory(QString chatId);
    // Drops the chat from the account's conversation list along with its history.
    QCoro::Task<ApiResponse> deleteHistory(QString chatId);
    QCoro::Task<ApiResponse> exportChat(QString chatId, QString format);
    // Sent once, never refreshed.
    QCoro::Task<ApiResponse> reportMessage(
        QString messageId, std::optional<QString> reason = std::nullopt);
    QCoro::Task<ApiResponse> getOrCreatePrivateChat(QString targetUserId);

    // ---- Groups (api_service_groups.cpp) ----

    QCoro::Task<ApiResponse> getGroupMembers(QString chatId);
    QCoro::Task<ApiResponse> createGroup(QString name, QStringList memberIds);
    QCoro::Task<ApiResponse> joinGroup(QString groupNo);
    QCoro::Task<ApiResponse> leaveGroup(QString chatId);
    QCoro::Task<ApiResponse> dissolveGroup(QString chatId);
    QCoro::Task<ApiResponse> addGroupMember(QString chatId, QString userId);
    QCoro::Task<ApiResponse> removeGroupMember(QString chatId, QString userId);
    QCoro::Task<ApiResponse> transferOwner(QString chatId, QString userId);
    QCoro::Task<ApiResponse> setAdmin(QString chatId, bool isAdmin, QString userId);
    // Only the given fields are sent; an empty text is sent as it is.
    QCoro::Task<ApiResponse> updateGroupInfo(QString chatId, GroupInfoChanges changes);
    // The signed-in member's own alias, remark and saved-to-contacts flag; only given ones are
    // sent.
    QCoro::Task<ApiResponse> setMemberProfile(QString chatId, std::optional<bool> savedToContacts,
        std::optional<QString> alias = std::nullopt, std::optional<QString> remark = std::nullopt);

    // ---- Friends and users (api_service_friends.cpp) ----

    QCoro::Task<ApiResponse> listFriends();
    // The requests addressed to the signed-in user.
    QCoro::Task<ApiResponse> pendingFriends();
    QCoro::Task<ApiResponse> requestFriend(
        QString targetUserId, std::optional<QString> message = std::nullopt);
    // The id is the request's own id, not the requester's user id.
    QCoro::Task<ApiResponse> acceptFriend(QString requestId);
    QCoro::Task<ApiResponse> rejectFriend(QString requestId);
    // Friend ids below are the friendship's "friend_id", not the friend's user id.
    QCoro::Task<ApiResponse> deleteFriend(QString friendId);
    // Always sends "group_name"; none clears the group.
    QCoro::Task<ApiResponse> setFriendGroup(QString friendId, std::optional<QString> groupName);
    // Only the given values are sent; an empty remark clears it.
    QCoro::Task<ApiResponse> setFriendNote(QString friendId, std::optional<bool> isStarred,
        std::optional<QString> remark = std::nullopt,
        std::optional<QStringList> tags = std::nullopt);
    // Never an error text, whatever the status.
    QCoro::Task<ApiResponse> getProfile();
    QCoro::Task<ApiResponse> getUserProfile(QString userId);
    QCoro::Task<ApiResponse> searchUsers(QString query);
    QCoro::Task<ApiResponse> searchUserByPhone(QString phone);
    QCoro::Task<ApiResponse> getBlockedList();
    QCoro::Task<ApiResponse> blockUser(QString userId);
    QCoro::Task<ApiResponse> unblockUser(QString userId);
    QCoro::Task<ApiResponse> changePassword(QString oldPassword, QString newPassword);
    QCoro::Task<ApiResponse> deleteAccount(QString password);
    QCoro::Task<ApiResponse> setNotifySettings(bool groupSwitch, bool privateSwitch);
    QCoro::Task<ApiResponse> getMultiDeviceSetting();
    QCoro::Task<ApiResponse> setMultiDeviceSetting(bool enabled);

    // ---- Devices of the account (api_service_devices.cpp) ----
    // A device id is the "id" of a DeviceModel. Every call runs through the token refresh and
    // takes its error text from the body.

    // Registers this computer as a "desktop" on "windows"; the answer may carry new tokens.
    QCoro::Task<ApiResponse> registerDevice(
        QString appVersion, QString deviceName, QString installId);
    QCoro::Task<ApiResponse> getSelfDevice();
    QCoro::Task<ApiResponse> listDevices();
    QCoro::Task<ApiResponse> renameDevice(QString deviceId, QString newName);
    // Mutes or unmutes one device, or every device of the account with allDevices.
    QCoro::Task<ApiResponse> setDeviceMute(
        bool allDevices, std::optional<QString> deviceId, bool muted);
    QCoro::Task<ApiResponse> lockDevice(QString deviceId);
    QCoro::Task<ApiResponse> unlockDevice(QString deviceId);
    QCoro::Task<ApiResponse> remoteLogoutDevice(QString deviceId);
    // Sent by a locked device (this one) to ask another device of the account to unlock it.
    QCoro::Task<ApiResponse> requestDeviceUnlock(QString deviceId, std::optional<QString> note);
    QCoro::Task<ApiResponse> resolveUnlockRequest(
        QString requestId, bool approve, std::optional<QString> reason);

    // ---- Message-center marks (api_service_message_center.cpp) ----

    QCoro::Task<ApiResponse> getMessageCenterState();
    // active true sets the mark, false clears it.
    QCoro::Task<ApiResponse> setMessageCenterState(QString messageId, QString state, bool active);
    // One merge request; the server takes at most kMessageCenterBatch entries at once.
    QCoro::Task<ApiResponse> mergeMessageCenterStates(QList<MessageCenterMark> marks);
    QCoro::Task<ApiResponse> setMessageCenterReceiptsSetting(bool enabled);
    // Pushes every local mark: the read ids as "read", then the handled ids as "handled", then the
    // in-progress ids as "inprogress", in merge requests of at most kMessageCenterBatch entries,
    // each sent after the previous one was answered. True when every request succeeded (nothing
    // to send counts as success); the first answer outside 200..299 ends the push with false and
    // leaves the rest unsent. A transport failure passes to the caller. When given, `proceed` is
    // asked before each request; false ends the push with false (the account changed meanwhile).
    QCoro::Task<bool> pushMessageCenterMarks(QStringList readIds, QStringList handledIds,
        QStringList inProgressIds, std::function<bool()> proceed = {});
    static constexpr qsizetype kMessageCenterBatch = 200;

    // ---- Bots, moments and favorites (api_service_bots.cpp, api_service_moments.cpp,
    // api_service_favorites.cpp) ----
    // listBots, createBot, resetBotToken and updateBotAllowlist never carry an error text: their
    // callers show fixed texts. The other calls take the text from the body.

    QCoro::Task<ApiResponse> listBots();
    // No name is sent as null; callers pass none for an empty name.
    QCoro::Task<ApiResponse> createBot(std::optional<QString> name);
    QCoro::Task<ApiResponse> resetBotToken(QString botId);
    // The whole list of chats the bot may post in; an empty list allows none.
    QCoro::Task<ApiResponse> updateBotAllowlist(QString botId, QStringList allowedChatIds);
    // Switches the bot between active and inactive.
    QCoro::Task<ApiResponse> toggleBot(QString botId);
    QCoro::Task<ApiResponse> deleteBot(QString botId);

    // page counts from 1; with a user id the feed holds that user's posts alone.
    QCoro::Task<ApiResponse> getMomentFeed(int page, std::optional<QString> userId);
    QCoro::Task<ApiResponse> getMomentDetail(QString postId);
    // visibility is "public", "private", "partial" or "exclude"; the other parts are sent only
    // when given.
    QCoro::Task<ApiResponse> createMoment(std::optional<QString> content,
        std::optional<QStringList> images, std::optional<QString> videoUrl, QString visibility,
        std::optional<QStringList> visibleUserIds);
    // Likes the post, or takes the like back when the user already likes it.
    QCoro::Task<ApiResponse> likeMoment(QString postId);
    QCoro::Task<ApiResponse> commentMoment(QString postId, QString content);
    QCoro::Task<ApiResponse> deleteMoment(QString postId);

    // The first 50 favorites; there is no further page.
    QCoro::Task<ApiResponse> listFavorites();
    QCoro::Task<ApiResponse> addFavorite(QString messageId);
    // By the id of the kept message, not by the favorite's own id.
    QCoro::Task<ApiResponse> removeFavorite(QString messageId);

    // ---- Operator console and insights (api_service_admin.cpp) ----
    // The server lets only operators use the console calls. adminGetStats, adminGetReports,
    // adminGetMessages, adminGetUsers and adminDisableUser never carry an error text.

    QCoro::Task<ApiResponse> adminGetConfig();
    QCoro::Task<ApiResponse> adminGetStats();
    QCoro::Task<ApiResponse> adminGetReports();
    // action: "ban_user", "delete_message" or "dismiss".
    QCoro::Task<ApiResponse> adminResolveReport(QString reportId, QString action);
    QCoro::Task<ApiResponse> adminGetMessages();
    QCoro::Task<ApiResponse> adminDeleteMessage(QString messageId);
    QCoro::Task<ApiResponse> adminGetUsers();
    QCoro::Task<ApiResponse> adminGetUserDetail(QString userId);
    // An absent or empty nickname is left out.
    QCoro::Task<ApiResponse> adminCreateUser(
        QString loginId, std::optional<QString> nickname, QString password);
    QCoro::Task<ApiResponse> adminDisableUser(QString userId, bool disabled);
    QCoro::Task<ApiResponse> adminDeleteUser(QString userId);
    // offset: how many chats the console already holds; the search text is sent when not empty.
    QCoro::Task<ApiResponse> adminGetChats(int offset, QString search);
    // cursor: the "created_at" of the oldest message held; none or empty for a fresh list.
    QCoro::Task<ApiResponse> adminGetChatMessages(QString chatId, std::optional<QString> cursor);
    // category: "all", "private", "group" or "moments".
    QCoro::Task<ApiResponse> adminGetImages(int offset, QString search, QString category);
    QCoro::Task<ApiResponse> adminGetVideos(int offset, QString search, QString category);
    QCoro::Task<ApiResponse> adminGetImageTraces(QString mediaUrl);
    // Archives the media files and hides the records that use them.
    QCoro::Task<ApiResponse> adminDeleteMedia(QStringList mediaUrls);
    // events as the caller built them, sent under the protocol "qlinsight/1".
    QCoro::Task<ApiResponse> submitInsights(QList<Json> events);

    // ---- Uploads (api_service_uploads.cpp) ----
    // Never refreshed: a 401 is final. A request that gets no HTTP answer answers status 0 with
    // "网络错误：" and the failure's text, or the text of the time limit it ran past: a file and
    // each of its chunks have kUploadTimeLimits, the chunked upload's other steps kCallTimeLimits.
    // A file whose length cannot be read makes the call throw ApiException, except for pictures and
    // avatars, which answer 400. Files go as multipart part "file", streamed from disk; over
    // kChunkSize, videos and files go in chunks that resume across passes.

    // Called with the bytes of the file handed to the network so far and the file's length.
    using UploadProgress = std::function<void(qint64 sent, qint64 total)>;

    static constexpr qint64 kMaxImageUploadBytes = 10'485'760;
    static constexpr qint64 kMaxVideoUploadBytes = 62'914'560;
    static constexpr qint64 kMaxAudioUploadBytes = 20'971'520;
    static constexpr qint64 kChunkSize = 4'194'304;

    QCoro::Task<ApiResponse> uploadImage(QString localPath, UploadProgress onProgress = {});
    QCoro::Task<ApiResponse> uploadAvatar(QString localPath);
    QCoro::Task<ApiResponse> uploadVideo(QString localPath, UploadProgress onProgress = {});
    QCoro::Task<ApiResponse> uploadAudio(QString localPath);
    // Sent under the given file name, without progress.
    QCoro::Task<ApiResponse> uploadFile(QString localPath, QString fileName);

    // The clock of the requests' time limits (services/request_time_limit.h) and of the waits
    // between chunk attempts and passes. It must outlive every request the service starts.
    void setClock(Clock &clock) { m_clock = &clock; }

    // The part's content type by the name's extension; application/octet-stream when unknown.
    static QByteArray _contentTypeFor(const QString &fileName);
    // A 413 without "MB" in its text gets the size text of the endpoint.
    static ApiResponse _withSizeLimitMessage(ApiResponse response, const QString &endpointPath);
    // 0, 408, 429 and every status of 500 or more.
    static bool _isRetryableStatus(int statusCode);
    // 500 ms × 2^min(n, 4).
    static std::chrono::milliseconds _backoff(int n);
    // The bytes of the received chunks that lie within a file of this size.
    static qint64 _bytesDone(const QSet<qint64> &received, qint64 size);

protected:
    using Query = QList<QPair<QString, QString>>;
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    using AnswerRule = ApiAnswerRule;
    using CallOptions = ApiCallOptions;

    // Paths begin with "/api/"; ids in them go through pathSegment. Query pairs keep their order
    // and are form-encoded. A body is sent as compact UTF-8 JSON.
    QCoro::Task<ApiResponse> get(QString path, Query query = {}, CallOptions options = {});
    QCoro::Task<ApiResponse> post(
        QString path, std::optional<Json> body = std::nullopt, CallOptions options = {});
    QCoro::Task<ApiResponse> put(
        QString path, std::optional<Json> body = std::nullopt, CallOptions options = {});
    QCoro::Task<ApiResponse> patch(
        QString path, std::optional<Json> body = std::nullopt, CallOptions options = {});
    QCoro::Task<ApiResponse> del(
        QString path, std::optional<Json> body = std::nullopt, CallOptions options = {});

    struct Call
    {
        QByteArray method;
        QString path;
        Query query;
        std::optional<Json> body;
        CallOptions options;
    };
    // Runs the call, through _authenticatedRequest when its options allow a refresh.
    QCoro::Task<ApiResponse> call(Call call);
    // One exchange of the call, with the headers and the URL of this moment.
    QCoro::Task<ApiResponse> sendOnce(Call call);
    // What a call takes of a list answer (ApiCallOptions).
    struct EntryBound
    {
        std::optional<qsizetype> maxEntries;
        QByteArray listMember;
        bool keepFirst = false;
    };
    // Sends one request and reads its answer by the rule. Touches no ApiService, so it may
    // outlive the caller's object while it waits; the clock times it (kCallTimeLimits) and must
    // outlive it. An answer body beyond `answerLimit` bytes throws ApiException (TooLarge); a 200
    // answer listing more entries than the bound takes, ApiException (BadAnswer); a request past
    // its time limit, ApiException (Transport) with the limit's text.
    static QCoro::Task<ApiResponse> exchange(QNetworkAccessManager &http, Clock &clock,
        QByteArray method, QUrl url, Headers headers, std::optional<QByteArray> requestBody,
        AnswerRule rule, qint64 answerLimit, EntryBound entries);

    // "Content-Type": "application/json", and the bearer header while a token is set.
    Headers _headers() const;
    // AppConfig::apiBase() + path + "?" + the form-encoded query (none when empty).
    static QUrl buildUrl(const QString &path, const Query &query);
    // The body as text in the answer's character set: UTF-8 for JSON without one, else Latin-1.
    static QString decodeBody(const QByteArray &bytes, const QByteArray &contentType);
    // The same text as UTF-8: the bytes themselves when decodeBody would read them unchanged.
    static QByteArray utf8Body(QByteArray bytes, const QByteArray &contentType);
    // The response of an answer by the rule. Throws ApiException (BadAnswer) for a 200 answer
    // that is not JSON or lists more entries than the bound takes, unless only the status is read.
    static ApiResponse responseOf(int statusCode, QByteArray body, const QByteArray &contentType,
        AnswerRule rule, const EntryBound &entries);

    // For calls that build their own requests (uploads).
    QNetworkAccessManager &httpClient() const { return m_httpClient; }
    bool isDisposed() const { return m_disposed; }
    // A task that fails with the error, for failures found before anything is sent.
    static QCoro::Task<ApiResponse> failed(ApiException error);

    // ---- Uploads ----
    struct ChunkedOutcome
    {
        ApiResponse response;
        bool unavailable = false; // init answered 404: the server offers no chunked upload
    };
    // 413 or 400 for a picture that must not or cannot go; nothing when it may.
    static std::optional<ApiResponse> _rejectOversizedImage(const QString &localPath);
    QCoro::Task<ApiResponse> _uploadWithProgress(QString endpointPath, QString localPath,
        std::optional<QString> fileName = std::nullopt, UploadProgress onProgress = {});
    QCoro::Task<ChunkedOutcome> _uploadFileChunked(
        QString localPath, QString fileName, UploadProgress onProgress);
    // How sending the chunks the server lacks ended: every one arrived, or one failed four times
    // and the pass gave up, or the upload ends with `end`.
    struct ChunkRun
    {
        bool allSent = false;
        std::optional<ChunkedOutcome> end;
    };
    // A chunk that fails four times ends the upload on the last pass.
    QCoro::Task<ChunkRun> _sendMissingChunks(QString localPath, QString uploadId, qint64 size,
        QSet<qint64> received, UploadProgress onProgress, bool lastPass);
    QCoro::Task<ApiResponse> _sendChunk(QString localPath, QString uploadId, qint64 index);
    QCoro::Task<ApiResponse> _postJsonPayload(QString path, Json payload);
    // "Authorization" with the bearer token while one is set.
    Headers _bearerHeader() const;
    // Posts the form to apiBase + path with the bearer header; the reply owns the form.
    QNetworkReply *_postMultipart(
        const QString &endpointPath, std::unique_ptr<QHttpMultiPart> multipart);

    // ---- Operator console ----
    // The picture and video lists, which differ only in their path.
    QCoro::Task<ApiResponse> _adminGetMedia(
        QString path, int offset, QString search, QString category);

private:
    // The body of the calls that name only a chat.
    static Json chatBody(const QString &chatId);

    QNetworkAccessManager &m_httpClient;
    std::optional<QString> m_accessToken;
    TokenRefresher m_tokenRefresher;
    bool m_refreshing = false;
    bool m_disposed = false;
    qint64 m_answerLimit = kAnswerLimit;
    Clock *m_clock = &Clock::system();
};

} // namespace veyra
