#include "screens/profile/profile_page_parts.h"

#include "utils/err.h"
#include "utils/exception_text.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"
#include "widgets/still_shown.h"

#include <QLabel>

namespace veyra {

QLabel *plainLabel(const QString &objectName, VeyRole role)
{
    auto *label = new QLabel;
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    VeyTheme::setRole(label, role);
    return label;
}

bool jsonFlag(const Json &object, const char *key)
{
    if (!object.is_object())
        return false;
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

QString jsonText(const Json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return {};
    if (found->is_string())
        return json::toQString(*found);
    return QString::fromUtf8(json::dump(*found));
}

std::optional<QString> nonEmptyText(const Json &object, const char *key)
{
    std::optional<QString> text = json::lenientString(object, key);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

void showPageNotice(QWidget *page, const QString &text, bool error)
{
    NoticeHost *host = NoticeHost::of(page);
    if (!host)
        return;
    NoticeOptions options;
    if (error)
        options.background = QColor::fromRgba(ProfilePageMetrics::warning);
    host->showNotice(text, options);
}

QString networkErrorText(const std::exception &error)
{
    return QStringLiteral("网络错误：") + exceptionText(error);
}

QCoro::Task<std::optional<ApiResponse>> askServer(
    QWidget *page, QCoro::Task<ApiResponse> request, QString place, bool errorNotice)
{
    const StillShown shown(page);
    try {
        ApiResponse response = co_await std::move(request);
        co_return response;
    } catch (const std::exception &error) {
        reportError(place, error);
        if (shown)
            showPageNotice(page, networkErrorText(error), errorNotice);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<ApiResponse>> askServerForSuccess(QWidget *page,
    QCoro::Task<ApiResponse> request, QString place, QString failure, bool errorNotice)
{
    const StillShown shown(page);
    std::optional<ApiResponse> answered
        = co_await askServer(page, std::move(request), std::move(place), errorNotice);
    if (!answered || !shown)
        co_return std::nullopt;
    if (!answered->isSuccess()) {
        showPageNotice(page, answered->errorOr(failure), errorNotice);
        co_return std::nullopt;
    }
    co_return answered;
}

void closePage(QWidget *page, const QVariant &result)
{
    Navigator *navigator = Navigator::of(page);
    if (navigator && navigator->currentPage() == page)
        navigator->pop(result);
}

} // namespace veyra
