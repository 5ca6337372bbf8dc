#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace veyra {

// One byte range of a package, both ends included.
struct ByteSpan
{
    qint64 start = 0;
    qint64 end = 0;

    bool operator==(const ByteSpan &) const = default;
};

// How a package of `total` bytes is fetched: 1 range below 4 MiB, 2 below 32 MiB, 4 from then on,
// each of `size` bytes but the last.
struct RangePlan
{
    int count = 1;
    qint64 size = 0;
    QList<ByteSpan> ranges;

    // Far beyond any installer; keeps every range's arithmetic well inside 64 bits.
    static constexpr qint64 kMaxTotal = qint64(16) * 1024 * 1024 * 1024;

    // `total` must lie in 1..kMaxTotal; others throw std::out_of_range.
    static RangePlan forTotal(qint64 total);
};

// The last segment of the address's path, percent escapes decoded, when it is a plain file name
// (never ".", "..", empty, holding a separator or a control character), so the package stays a
// file of its own folder under the name it was given.
std::optional<QString> extractFileName(const std::optional<QString> &url);

// "512 KB", "3.5 MB".
QString fmtBytes(qint64 bytes);
// "--" for no speed, "800 KB/s", "1.50 MB/s".
QString fmtSpeed(double bytesPerSecond);
// "42s", "2m05s".
QString fmtDuration(qint64 seconds);

} // namespace veyra
