/*
 * Plans how a package is fetched in byte ranges, takes a plain file name for it from its address,
 * and formats sizes, speeds and durations for progress text. forTotal rejects sizes outside
 * 1..kMaxTotal before any arithmetic.
 */
#include "desktop/update/download_plan.h"

#include "utils/err.h"

#include <QUrl>

#include <stdexcept>
#include <string>

namespace veyra {

namespace {

constexpr qint64 kMiB = 1024 * 1024;

} // namespace

RangePlan RangePlan::forTotal(qint64 total)
{
    if (total < 1 || total > kMaxTotal)
        throw std::out_of_range(
            "no range plan for a package of " + std::to_string(total) + " bytes");
    RangePlan plan;
    plan.count = total < 4 * kMiB ? 1 : total < 32 * kMiB ? 2 : 4;
    // Rounds up so the ranges cover every byte. Example: 5 MiB (5242880 bytes) gives count 2, size
    // 2621440, and the ranges 0..2621439 and 2621440..5242879.
    plan.size = (total + plan.count - 1) / plan.count;
    for (int i = 0; i < plan.count; ++i) {
        const qint64 start = plan.size * i;
        if (start >= total)
            break;
        // The last range is clamped to the final byte. Example: 4194305 bytes gives size 2097153
        // and the ranges 0..2097152 and 2097153..4194304.
        plan.ranges.append(ByteSpan { start, qMin(start + plan.size - 1, total - 1) });
    }
    return plan;
}

std::optional<QString> extractFileName(const std::optional<QString> &url)
{
    if (!url || url->isEmpty())
        return std::nullopt;
    const QUrl parsed(*url, QUrl::StrictMode);
    if (!parsed.isValid()) {
        reportError(QStringLiteral("VersionCheckService._extractFileName"),
            QStringLiteral("not an address: ") + parsed.errorString());
        return std::nullopt;
    }
    // The path is split while still encoded and decoded afterwards. So "/dl/a%2Fb.exe" yields
    // "a/b.exe", which the separator check below rejects.
    const QString path = parsed.path(QUrl::FullyEncoded);
    const QString encoded = path.section(QLatin1Char('/'), -1);
    const QString name = QUrl::fromPercentEncoding(encoded.toUtf8());
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return std::nullopt;
    // A NUL would cut the name short where files are opened, and the pieces named after it would
    // all become one file.
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    }
    return name;
}

QString fmtBytes(qint64 bytes)
{
    // Example: 524288 gives "512 KB" and 3670016 gives "3.5 MB".
    if (bytes < kMiB)
        return QString::number(double(bytes) / 1024, 'f', 0) + QStringLiteral(" KB");
    return QString::number(double(bytes) / kMiB, 'f', 1) + QStringLiteral(" MB");
}

QString fmtSpeed(double bytesPerSecond)
{
    if (bytesPerSecond <= 0)
        return QStringLiteral("--");
    if (bytesPerSecond >= kMiB)
        return QString::number(bytesPerSecond / kMiB, 'f', 2) + QStringLiteral(" MB/s");
    return QString::number(bytesPerSecond / 1024, 'f', 0) + QStringLiteral(" KB/s");
}

QString fmtDuration(qint64 seconds)
{
    if (seconds < 60)
        return QString::number(seconds) + QLatin1Char('s');
    // Example: 125 gives "2m05s", with the seconds padded to two digits.
    return QString::number(seconds / 60) + QLatin1Char('m')
        + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0')) + QLatin1Char('s');
}

} // namespace veyra
