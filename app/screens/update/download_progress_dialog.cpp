/*
 * Modal overlay that follows an update download run by an UpdateDownloader it owns. The
 * constructor builds the bar, the two status marks, the status text and four buttons, and connects
 * the downloader's changed signal to render; the transfer begins only when opened() is called.
 * render works out everything from the downloader's done, failed, progress and status. While
 * running it shows the bar and cancel; when done, the success mark and close; when failed, the
 * failure mark, manual download, retry and close. Cancel and close both call finish, with false
 * and true, and destroying the dialog destroys the downloader.
 */
#include "screens/update/download_progress_dialog.h"

#include "l10n.h"
#include "screens/update/status_mark.h"
#include "theme/theme.h"
#include "theme/theme_style_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace veyra {

namespace {

// The bar counts in thousandths, enough for a smooth fill.
constexpr int kBarSteps = 1000;

} // namespace

DownloadProgressDialog::DownloadProgressDialog(const UpdateOffer &info,
    std::unique_ptr<UpdateDownloader> downloader, std::function<void(const QUrl &)> openInBrowser,
    QWidget *parent)
    : DialogOverlay(parent)
    , m_info(info)
    , m_downloader(std::move(downloader))
    , m_openInBrowser(std::move(openInBrowser))
    , m_bar(new QProgressBar)
    , m_doneMark(new StatusMark(StatusMark::Kind::Success))
    , m_failedMark(new StatusMark(StatusMark::Kind::Failure))
    , m_status(new QLabel)
{
    setObjectName(QStringLiteral("downloadProgressDialog"));
    // A click outside or Escape never closes it: only its cancel or close button.
    setDismissible(false);
    titleLabel()->setAlignment(Qt::AlignCenter);

    m_bar->setObjectName(QStringLiteral("downloadProgress"));
    m_bar->setTextVisible(false);
    m_doneMark->setObjectName(QStringLiteral("doneMark"));
    m_failedMark->setObjectName(QStringLiteral("failedMark"));
    m_status->setObjectName(QStringLiteral("downloadStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignCenter);
    body()->addWidget(m_bar);
    body()->addWidget(m_doneMark, 0, Qt::AlignHCenter);
    body()->addWidget(m_failedMark, 0, Qt::AlignHCenter);
    body()->addWidget(m_status);

    m_manual
        = addButton(QStringLiteral("手动下载"), ButtonKind::Text, QStringLiteral("manualButton"));
    m_retry = addButton(
        L10n::tr(QStringLiteral("retry")), ButtonKind::Text, QStringLiteral("retryButton"));
    m_cancel = addButton(
        L10n::tr(QStringLiteral("cancel")), ButtonKind::Text, QStringLiteral("cancelButton"));
    m_close = addButton(
        L10n::tr(QStringLiteral("close")), ButtonKind::Primary, QStringLiteral("closeButton"));
    connect(m_manual, &QPushButton::clicked, this, [this] {
        // With no package address in the offer, or no browser callback given, the manual button
        // does nothing.
        if (m_info.packageUrl && m_openInBrowser)
            m_openInBrowser(*m_info.packageUrl);
    });
    // Retry reuses the same downloader; its changed signal brings the new state back through
    // render.
    connect(m_retry, &QPushButton::clicked, this, [this] { m_downloader->retry(); });
    // The downloader goes with the dialog, which ends its transfer.
    connect(m_cancel, &QPushButton::clicked, this, [this] { finish(false); });
    connect(m_close, &QPushButton::clicked, this, [this] { finish(true); });
    connect(m_downloader.get(), &UpdateDownloader::changed, this, &DownloadProgressDialog::render);
    // The first render shows the state before the transfer starts.
    render();
}

// The downloader goes with the dialog: its later state changes have no one to show them to.
DownloadProgressDialog::~DownloadProgressDialog() = default;

void DownloadProgressDialog::opened()
{
    m_downloader->start();
}

void DownloadProgressDialog::render()
{
    const bool done = m_downloader->done();
    const bool failed = m_downloader->failed();
    setTitle(done    ? QStringLiteral("下载完成")
            : failed ? QStringLiteral("下载失败")
                     : QStringLiteral("正在更新"));
    m_bar->setVisible(!done && !failed);
    const double progress = m_downloader->progress();
    // A fraction maps to thousandths: 0.4567 gives lround(456.7) = 457 of 1000, and anything above
    // 1 clamps to 1000.
    if (progress > 0) {
        m_bar->setRange(0, kBarSteps);
        m_bar->setValue(int(std::lround(std::clamp(progress, 0.0, 1.0) * kBarSteps)));
    } else {
        // A range of 0 to 0 makes QProgressBar show its busy animation, used while no progress has
        // been reported.
        m_bar->setRange(0, 0);
    }
    m_doneMark->setVisible(done);
    m_failedMark->setVisible(failed);
    m_status->setText(m_downloader->status());
    m_manual->setVisible(failed);
    m_retry->setVisible(failed);
    m_cancel->setVisible(!done && !failed);
    m_close->setVisible(done || failed);
    // The panel is placed again because the title, the marks and the buttons shown may all have
    // changed.
    placePanel();
}

void DownloadProgressDialog::applyTheme()
{
    const auto theme = VeyTheme::of(this);
    // Half the bar's height as the radius gives both ends full rounding. The first arg call fills
    // %1 and %2 with the track and fill colours, and the second fills both %3 with that radius.
    const int height = VeyThemeStyleSheet::lengthPx(theme->overlay.progressHeight);
    m_bar->setFixedHeight(height);
    m_bar->setStyleSheet(
        QStringLiteral("QProgressBar { background-color: %1; border: none; border-radius: %3px; }"
                       "QProgressBar::chunk { background-color: %2; border-radius: %3px; }")
            .arg(VeyThemeStyleSheet::color(theme->palette.line),
                VeyThemeStyleSheet::color(theme->palette.primary))
            .arg(height / 2));
    DialogOverlay::applyTheme();
}

} // namespace veyra
