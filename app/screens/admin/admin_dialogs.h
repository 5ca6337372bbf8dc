#pragma once

#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace veyra {

struct AdminNewUser
{
    QString loginId; // trimmed
    QString password; // as typed
    std::optional<QString> nickname; // trimmed; none when blank
};

// The console's dialogs, each awaited until it closes.
namespace AdminDialogs {

// Asks the server for the user: none once it was created, else the text that tells why not.
using CreateUser = std::function<QCoro::Task<std::optional<QString>>(AdminNewUser)>;

// "创建用户": stays open while the login id or the password is blank, and while `create` runs on
// what was typed, which can be cancelled as at any time. A refusal, or a failure to reach the
// server, shows in the dialog until the next attempt, what was typed kept, to be mended or
// cancelled. Answers whether a user was created; none was seen to be when it was cancelled.
QCoro::Task<bool> askNewUser(QWidget *context, CreateUser create);
// "用户详情: " and the name, with the detail's six rows.
QCoro::Task<> showUserDetail(QWidget *context, QString name, Json detail);
// "处理举报": the report's facts and the three actions; none when dismissed.
QCoro::Task<std::optional<QString>> askResolveAction(QWidget *context, Json report);

// "归档完成": the four counts of an archive and its error entries.
QCoro::Task<> showArchiveResult(QWidget *context, Json result);
// "操作失败" with the reason.
QCoro::Task<> showFailure(QWidget *context, QString text);

} // namespace AdminDialogs

} // namespace veyra
