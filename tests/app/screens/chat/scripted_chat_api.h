/*
 * Stands in for the chat screen's server calls. Each call of getHistory, getChatInfo,
 * getGroupMembers or muteChat records a ScriptedCall in `calls` and returns a task that suspends
 * until the test settles that call. Tests find calls by kind through of(), then answer them with a
 * status and data, or fail them; the answered signal resumes the waiting task. A call settled
 * before its task first runs returns at once, because wait checks the stored state before
 * suspending. A call left alone for five minutes, or failed, throws as a refused connection.
 */
#pragma once

#include "screens/chat/open/chat_api.h"
#include "utils/json.h"

#include <QCoro/QCoroSignal>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace veyra::test {

// One call of the chat screen, waiting until the test answers it.
class ScriptedCall : public QObject
{
    Q_OBJECT

public:
    // The kind that of() matches on; muteChat also records "mute" or "unmute" here.
    QString what; // "history", "info" or "members"
    QString chatId;
    // The cursor given to getHistory; it stays unset for the other kinds and for a history call
    // that carries no cursor.
    std::optional<QString> before;
    // Set by answer; together with transportFailure it tells wait that the call is settled.
    std::optional<ApiResponse> response;
    bool transportFailure = false;

    // The response is stored before the signal goes out, so the resumed wait finds it.
    void answer(ApiResponse answer)
    {
        response = std::move(answer);
        Q_EMIT answered();
    }
    // A 200 history answer goes out as JSON text in body, any other 200 answer as parsed data, and
    // a non-200 answer carries only its status; for example, answer(404, x) drops x.
    void answer(int status, Json data)
    {
        ApiResponse answer;
        answer.statusCode = status;
        // History pages come as text, for the screen's own decoder.
        if (status == 200 && what == QStringLiteral("history"))
            answer.body = json::dump(data);
        else if (status == 200)
            answer.data = std::move(data);
        this->answer(std::move(answer));
    }
    // Makes the waiting task throw instead of returning a response.
    void fail()
    {
        transportFailure = true;
        Q_EMIT answered();
    }

Q_SIGNALS:
    void answered();
};

// The chat screen's server calls, each answered when and how the test says, in any order.
class ScriptedChatApi final : public ChatApi
{
public:
    // Every call in the order made; shared ownership lets a test answer a call after the request's
    // task has suspended.
    QList<std::shared_ptr<ScriptedCall>> calls;

    // The page size argument is ignored; only the chat and the cursor are recorded.
    QCoro::Task<ApiResponse> getHistory(QString chatId, int, std::optional<QString> before) override
    {
        return wait(add(QStringLiteral("history"), std::move(chatId), std::move(before)));
    }
    QCoro::Task<ApiResponse> getChatInfo(QString chatId) override
    {
        return wait(add(QStringLiteral("info"), std::move(chatId)));
    }
    QCoro::Task<ApiResponse> getGroupMembers(QString chatId) override
    {
        return wait(add(QStringLiteral("members"), std::move(chatId)));
    }
    QCoro::Task<ApiResponse> muteChat(QString chatId, bool isMuted) override
    {
        return wait(
            add(isMuted ? QStringLiteral("mute") : QStringLiteral("unmute"), std::move(chatId)));
    }

    // The calls of one kind, in the order made.
    QList<std::shared_ptr<ScriptedCall>> of(const QString &what) const
    {
        // Indexes into the result count only calls of that kind: the second history call is
        // of("history").at(1) even when info calls came in between.
        QList<std::shared_ptr<ScriptedCall>> found;
        for (const auto &call : calls) {
            if (call->what == what)
                found << call;
        }
        return found;
    }

private:
    // The call is listed before its task awaits, so a test sees it as soon as the API method
    // returns.
    std::shared_ptr<ScriptedCall> add(
        QString what, QString chatId, std::optional<QString> before = std::nullopt)
    {
        auto call = std::make_shared<ScriptedCall>();
        call->what = std::move(what);
        call->chatId = std::move(chatId);
        call->before = std::move(before);
        calls << call;
        return call;
    }

    // Taking the shared pointer by value keeps the call alive for as long as the coroutine runs.
    static QCoro::Task<ApiResponse> wait(std::shared_ptr<ScriptedCall> call)
    {
        // A call settled before this point would never signal again, so waiting on it is skipped.
        if (!call->response && !call->transportFailure) {
            // A timeout leaves both fields unset, which the check below turns into the same
            // exception a failure gives.
            [[maybe_unused]] const auto answered
                = co_await qCoro(call.get(), &ScriptedCall::answered, std::chrono::minutes(5));
        }
        if (call->transportFailure || !call->response)
            throw std::runtime_error("connection refused");
        // Returns a copy, so the stored response stays on the call for the test to inspect.
        co_return ApiResponse(*call->response);
    }
};

} // namespace veyra::test
