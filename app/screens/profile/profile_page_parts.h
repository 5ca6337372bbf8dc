#pragma once

#include "services/api_response.h"
#include "theme/theme.h"
#include "utils/json.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <exception>

class QLabel;
class QWidget;

namespace veyra {

// Sizes and the one fixed colour of the user profile, private chat, group card and new friends
// pages, in logical pixels; the rest comes from the kit's metrics and the theme.
struct ProfilePageMetrics
{
    static constexpr double profileAvatar = 68;
    static constexpr double groupAvatar = 80;
    static constexpr double memberCircle = 48;
    static constexpr double detailLabelWidth = 76;
    static constexpr double enterButtonHeight = 44;
    // The background of error notices, the same in both themes.
    static constexpr QRgb warning = 0xFFD4756B;
};

// A label that shows its text as plain text, in the given role.
QLabel *plainLabel(const QString &objectName, VeyRole role);

// A flag of a server answer: set only by the JSON literal true.
bool jsonFlag(const Json &object, const char *key);
// A value shown as text whatever its JSON type; absent or null give the empty text.
QString jsonText(const Json &object, const char *key);
// A text value that is present and not empty, else none.
std::optional<QString> nonEmptyText(const Json &object, const char *key);

// A transient notice over the page's window, in the warning colour when it reports an error.
// The caller has checked that the page is still shown.
void showPageNotice(QWidget *page, const QString &text, bool error = false);
// What the user reads when a request did not reach the server or its answer was lost.
QString networkErrorText(const std::exception &error);
// Awaits a request of the page. A failure to reach the server is reported under `place` and,
// while the page is shown, told in a notice; the answer is then none.
QCoro::Task<std::optional<ApiResponse>> askServer(
    QWidget *page, QCoro::Task<ApiResponse> request, QString place, bool errorNotice = false);
// As askServer; a refusal is told as well, by the answer's error text or else `failure`. Answers
// the answer only when it is a success and the page is still shown.
QCoro::Task<std::optional<ApiResponse>> askServerForSuccess(QWidget *page,
    QCoro::Task<ApiResponse> request, QString place, QString failure, bool errorNotice = false);
// Closes the page with the result when it is the top page of its navigator.
void closePage(QWidget *page, const QVariant &result = {});

} // namespace veyra
