/*
 * Turns raw facts into the texts that the diagnostics page and the partner container show, with no
 * state and no I/O, so each result depends only on its arguments. The container uses the
 * web-error, masked-URL and trace texts, and the diagnostics page uses the time, volume and
 * push-line texts.
 */
#include "screens/embed/embed_rules.h"

#include "l10n.h"

#include <QRegularExpression>

#include <cmath>

namespace veyra {

QString diagnosticTimeText(const std::optional<QDateTime> &time, const QDateTime &now)
{
    if (!time)
        return QStringLiteral("—");
    // Integer division truncates toward zero, so 125 s reads as "2 分钟前" and 59 s as "59 秒前". A
    // time later than now gives a negative count, which always takes the seconds form.
    const qint64 seconds = time->msecsTo(now) / 1000;
    const QString age = seconds > 59 ? QString::number(seconds / 60) + QStringLiteral(" 分钟前")
                                     : QString::number(seconds) + QStringLiteral(" 秒前");
    return time->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
        + QStringLiteral("（") + age + QStringLiteral("）");
}

QString diagnosticVolumeText(double volume)
{
    // For example, 0.125 becomes 12.5, which rounds to 13 and reads "13%".
    return QString::number(qint64(std::round(volume * 100))) + QLatin1Char('%');
}

DiagnosticRow diagnosticPushLine(bool healthy, std::optional<int> refusedWith)
{
    // Health wins over any refusal code, so a channel that is healthy again shows the healthy text
    // even if a refusal is still passed in.
    if (healthy)
        return { QStringLiteral("健康 ✓"), true };
    // Status 429 gets its own localized text. Any other code is put into the generic refusal text
    // through arg.
    if (refusedWith == 429)
        return { L10n::tr(QStringLiteral("push_refused_busy")), false };
    if (refusedWith)
        return { L10n::tr(QStringLiteral("push_refused_status")).arg(*refusedWith), false };
    return { QStringLiteral("不健康 ✗"), false };
}

QString embedWebErrorText(engine::WebLoadError status, VeyEmbedProduct product)
{
    switch (status) {
    case engine::WebLoadError::Timeout:
        return QStringLiteral("连接超时，请检查网络后重试");
    case engine::WebLoadError::HostUnreachable:
    case engine::WebLoadError::ConnectionAborted:
    case engine::WebLoadError::ConnectionReset:
    case engine::WebLoadError::Disconnected:
    case engine::WebLoadError::CannotConnect:
    case engine::WebLoadError::HostLookup:
        // All the connection-level errors share this one message, which names the product's label.
        return QStringLiteral("无法连接到") + VeyEmbed::info(product).label
            + QStringLiteral("服务，请检查网络后重试");
    default:
        // Any other error shows its engine name in brackets.
        return QStringLiteral("页面加载失败（") + engine::webLoadErrorName(status)
            + QStringLiteral("）");
    }
}

QString embedMaskedUrl(const QString &url)
{
    // Each "?" or "&" with a name and "=" is kept through group 1, and its value up to the next
    // "&" or "#" is replaced. For example, "p?a=1&b=x#f" becomes "p?a=<masked>&b=<masked>#f". A
    // bare "&flag" without "=" is left unchanged.
    static const QRegularExpression value(QStringLiteral("([?&][^=&#]*=)[^&#]*"));
    QString masked = url;
    masked.replace(value, QStringLiteral("\\1<masked>"));
    return masked;
}

QString embedTraceLine(VeyEmbedProduct product, const QString &token, const QString &url)
{
    // An empty token logs as "none". Otherwise only its length is logged, so "abc" gives
    // "…(len=3)".
    const QString tokenPart = token.isEmpty()
        ? QStringLiteral("none")
        : QStringLiteral("…(len=") + QString::number(token.size()) + QLatin1Char(')');
    return QStringLiteral("[VEYRA-EMBED] product=") + VeyEmbed::info(product).name
        + QStringLiteral(" token=") + tokenPart + QStringLiteral(" url=") + embedMaskedUrl(url);
}

} // namespace veyra
