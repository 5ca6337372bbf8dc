// The long-list benchmark: 10,000 generic rows with avatars and badges in a painted list, scrolled
// from end to end one step per frame. Prints the 95th-percentile frame time and the memory the
// rows cost over an empty list. Run through scripts/bench, in a Release build, on a display.

#include "theme/theme.h"
#include "widgets/list/list_row.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/media_image_services.h"
#include "widgets/media_picture_loader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace veyra;

namespace {

constexpr int kRows = 10000;
constexpr int kPictures = 100; // distinct avatar pictures, shared by the rows that show one
// Both limits are checked together at the end, and crossing either one makes main return 1.
constexpr double kFrameLimitMs = 16;
constexpr double kMemoryLimitMiB = 30;

// Reads the VmRSS line of /proc/self/status, which is given in kB, and divides it by 1024 to get
// MiB. For example, "VmRSS:   51200 kB" gives 50.0. It returns 0 when the file cannot be opened or
// has no such line, and then the cost figure no longer means anything.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Writes 0.png to 99.png into the folder, each 96×96 pixels, in its own hue with its number drawn
// in white. The cachedFile hook in main resolves avatar URLs to exactly these names.
void writePictures(const QString &folder)
{
    for (int i = 0; i < kPictures; ++i) {
        QImage image(96, 96, QImage::Format_RGB32);
        // The division is integer division, so picture 1 gets hue 3 and picture 99 gets hue 356.
        image.fill(QColor::fromHsv(i * 360 / kPictures, 160, 220));
        QPainter painter(&image);
        painter.setPen(Qt::white);
        painter.drawText(image.rect(), Qt::AlignCenter, QString::number(i));
        painter.end();
        image.save(QDir(folder).filePath(QStringLiteral("%1.png").arg(i)));
    }
}

QList<ListRow> benchRows()
{
    QList<ListRow> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        ListRow row;
        row.key = QString::number(i);
        row.avatarName = QStringLiteral("用户%1").arg(i);
        // Only even rows carry an avatar URL, and i % kPictures makes 5,000 rows share the 100
        // files. For example, row 102 and row 2 both show bench/2. Odd rows have a name only.
        if (i % 2 == 0)
            row.avatarUrl = QStringLiteral("bench/%1").arg(i % kPictures);
        row.title = QStringLiteral("联系人 %1 · contact %1").arg(i);
        row.subtitle
            = QStringLiteral("最近的一条消息，足够长以至于需要省略号才能放进这一行 %1").arg(i);
        // The hour cycles from 8 to 19 and the minute is zero-padded, so row 7 shows "15:07".
        row.time = QStringLiteral("%1:%2").arg(8 + i % 12).arg(i % 60, 2, 10, QLatin1Char('0'));
        // Every third row gets a badge of i % 120. That count is itself 0 at rows 0, 120, 240 and
        // so on.
        row.badge = i % 3 == 0 ? i % 120 : 0;
        row.trailing = i % 5 == 0 ? ListRow::Trailing::Chevron : ListRow::Trailing::None;
        rows.append(row);
    }
    return rows;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    VeyTheme::prepareApplication();
    QTemporaryDir folder;
    writePictures(folder.path());
    // Turns "bench/42" into <folder>/42.png by taking the URL's last segment. Nothing is
    // downloaded.
    MediaImageServices::process().cachedFile
        = [path = folder.path()](QString url) -> QCoro::Task<std::optional<QString>> {
        co_return QDir(path).filePath(url.section(QLatin1Char('/'), -1) + QStringLiteral(".png"));
    };

    QWidget window;
    VeyTheme::apply(&window, VeyTheme::_buildLightTheme(QString(), 1.5), 1.0);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    ListRowModel model;
    ListRowDelegate delegate(MediaPictureLoader::process());
    auto *view = new PaintedListView;
    layout->addWidget(view);
    view->setDelegate(&delegate);
    view->setModel(&model);
    window.setGeometry(10, 10, 420, 720);
    window.show();
    // Turns the event loop so the window is shown and laid out before the empty-list baseline is
    // taken.
    for (int i = 0; i < 20; ++i)
        application.processEvents();
    view->viewport()->repaint();
    const double emptyMiB = residentMiB();

    // The rows go in only after the baseline, so costMiB is what they add.
    model.setRows(benchRows());
    application.processEvents();

    QScrollBar *bar = view->verticalScrollBar();
    // The loop runs at least once, at value 0, and ends at the last multiple of step that is not
    // over maximum.
    const int step = bar->singleStep() * 3;
    std::vector<double> frames;
    QElapsedTimer timer;
    for (int value = 0; value <= bar->maximum(); value += step) {
        // Each frame counts the scroll, a synchronous repaint and whatever events are pending,
        // such as finished picture loads.
        timer.start();
        bar->setValue(value);
        view->viewport()->repaint();
        application.processEvents();
        frames.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double fullMiB = residentMiB();
    std::sort(frames.begin(), frames.end());
    // Takes the value at index floor((n − 1) × 0.95) of the sorted times. With 201 frames, that is
    // index 190.
    const double p95 = frames[size_t(double(frames.size() - 1) * 0.95)];
    const double costMiB = fullMiB - emptyMiB;
    std::printf("list of %d rows: %zu frames, 95th-percentile frame %.2f ms (limit %.0f), "
                "median %.2f ms\n",
        kRows, frames.size(), p95, kFrameLimitMs, frames[frames.size() / 2]);
    std::printf("list of %d rows: %.1f MiB over an empty list (limit %.0f)\n", kRows, costMiB,
        kMemoryLimitMiB);
    const bool ok = p95 <= kFrameLimitMs && costMiB <= kMemoryLimitMiB;
    std::printf("list benchmark: %s\n", ok ? "within limits" : "OVER LIMITS");
    return ok ? 0 : 1;
}
