/*
 * Shows one picture from a URL, loaded through the shared MediaPictureLoader at the widget's
 * device-pixel size once it is visible, with optional placeholder and error widgets laid over it.
 * A failed load may retry on its own twice, each attempt first claimed in a process-wide table so
 * that views of one URL do not all retry at once; after that the failure shows, and a left click
 * retries. A retry refreshes the token only when the server refused it, and growing the widget
 * decodes again unless the picture is already at its source's size.
 */
#include "widgets/media_image.h"

#include "utils/clock.h"
#include "utils/err.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/media_image_services.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <chrono>

namespace veyra {

namespace {

constexpr auto kClaimWindow = std::chrono::seconds(30);
// _errorCount is 1 at the first failure, so failures 1 and 2 may retry on their own and the third
// shows.
constexpr int kMaxAutomaticRetries = 2;

QHash<QString, QDateTime> &lastAutomaticRetryAt()
{
    // Keyed by the trimmed URL, '#' and the attempt number; the value is when that attempt was
    // claimed.
    static QHash<QString, QDateTime> claims;
    return claims;
}

Clock &claimClock(const MediaImageServices &services)
{
    return services.clock ? *services.clock : Clock::system();
}

} // namespace

MediaImage::MediaImage(MediaPictureLoader &pictures, const QString &url, QWidget *parent)
    : QWidget(parent)
    , m_pictures(pictures)
    , m_url(url)
{
    setObjectName(QStringLiteral("mediaImage"));
    _start();
}

MediaImage::MediaImage(
    MediaPictureLoader &pictures, const QString &url, int width, int height, QWidget *parent)
    : QWidget(parent)
    , m_pictures(pictures)
    , m_url(url)
{
    setObjectName(QStringLiteral("mediaImage"));
    setFixedSize(width, height);
    _start();
}

MediaImage::~MediaImage() = default;

void MediaImage::forgetProcessState(MediaPictureLoader &pictures)
{
    lastAutomaticRetryAt().clear();
    pictures.forgetAll();
}

void MediaImage::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    // A new URL starts over with no errors, no picture and no decoded box, so the retry budget and
    // the sharpness checks apply afresh.
    _errorCount = 0;
    _autoRetrying = false;
    _failurePending = false;
    _failed = false;
    _manualRetrying = false;
    m_picture = QImage();
    m_decodedBox = {};
    m_fullResolution = false;
    m_lastError = {};
    _start();
}

void MediaImage::setFit(Fit fit)
{
    m_fit = fit;
    update();
}

void MediaImage::setBorderRadius(double radius)
{
    setCornerRadii(CornerRadii::all(radius));
}

void MediaImage::setCornerRadii(const CornerRadii &radii)
{
    m_radii = radii;
    // Called with no event just to rebuild the rounded mask for the new radii.
    resizeEvent(nullptr);
    update();
}

void MediaImage::setPictureSize(int width, int height)
{
    setFixedSize(width, height);
}

void MediaImage::setPlaceholder(QWidget *placeholder)
{
    if (m_placeholder)
        m_placeholder->deleteLater();
    m_placeholder = placeholder;
    if (placeholder) {
        placeholder->setParent(this);
        placeholder->setGeometry(rect());
    }
    updateChildren();
}

void MediaImage::setErrorWidget(QWidget *errorWidget)
{
    if (m_errorWidget)
        m_errorWidget->deleteLater();
    m_errorWidget = errorWidget;
    if (errorWidget) {
        errorWidget->setParent(this);
        errorWidget->setGeometry(rect());
        // Clicks reach the view, which retries.
        errorWidget->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    updateChildren();
}

bool MediaImage::isShowingFailure() const
{
    // An empty URL counts as a failure from the start, with nothing to retry.
    return m_url.trimmed().isEmpty() || _failed;
}

void MediaImage::_start()
{
    m_ticket.reset();
    m_loadOnShow = false;
    updateChildren();
    update();
    if (m_url.trimmed().isEmpty())
        return;
    // A view not yet shown has no final size to decode for, and may never be shown at all.
    if (isVisible())
        _load();
    else
        m_loadOnShow = true;
}

void MediaImage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_loadOnShow) {
        m_loadOnShow = false;
        _load();
    }
}

void MediaImage::_load()
{
    m_loadingBox = decodeBox();
    // The old ticket goes first: a new one for the same URL then finds the download under way.
    m_ticket.reset();
    m_ticket = m_pictures.load(m_url, m_loadingBox, m_fit == Fit::Cover,
        [this](std::optional<MediaPicture> picture, MediaLoadError error) {
            _loaded(std::move(picture), error);
        });
}

void MediaImage::_loaded(std::optional<MediaPicture> picture, const MediaLoadError &error)
{
    if (picture) {
        const QSize got = picture->image.size();
        // A picture that came out smaller than the box asked for is at its source's size:
        // a larger box would not make it sharper.
        const bool cover = m_fit == Fit::Cover;
        // When covering, either side short of the box marks full resolution: 400×250 for a 400×300
        // box. When fitting, both sides must be short: 300×200 counts, 400×200 does not. An empty
        // box always counts.
        m_fullResolution = m_loadingBox.isEmpty()
            || (cover ? got.width() < m_loadingBox.width() || got.height() < m_loadingBox.height()
                      : got.width() < m_loadingBox.width() && got.height() < m_loadingBox.height());
        m_decodedBox = m_loadingBox;
        showPicture(picture->image, picture->fromFile);
        return;
    }
    // A sharper decode that failed leaves the shown picture as it is.
    if (hasPicture())
        return;
    _handleLoadError(error);
}

void MediaImage::_handleLoadError(const MediaLoadError &error)
{
    ++_errorCount;
    m_lastError = error;
    // The kept error later decides whether to refresh the token; the retry starts on the next
    // event-loop turn.
    if (_errorCount <= kMaxAutomaticRetries && _claimAutomaticRetry(_errorCount)) {
        _autoRetrying = true;
        QTimer::singleShot(0, this, [this] {
            startDetached(
                _refreshTokenAndReload(false), QStringLiteral("MediaImage._refreshTokenAndReload"));
        });
        return;
    }
    _showFailurePlaceholder();
}

bool MediaImage::_claimAutomaticRetry(int attempt) const
{
    const QString key = m_url.trimmed() + QLatin1Char('#') + QString::number(attempt);
    const QDateTime now = claimClock(m_pictures.services()).now();
    QHash<QString, QDateTime> &claims = lastAutomaticRetryAt();
    // Claims older than the 30-second window are pruned first. Within it, a second view failing
    // its first attempt at the same URL finds that key taken and shows its failure.
    claims.removeIf([&](const auto &entry) {
        return entry.value().msecsTo(now) >= std::chrono::milliseconds(kClaimWindow).count();
    });
    if (claims.contains(key))
        return false;
    claims.insert(key, now);
    return true;
}

QCoro::Task<> MediaImage::_refreshTokenAndReload(bool manual)
{
    QPointer self(this);
    if (manual) {
        // Further clicks are ignored while a manual retry runs; an automatic retry goes on only
        // while _autoRetrying is set, which setUrl clears.
        if (_manualRetrying)
            co_return;
        _manualRetrying = true;
    } else if (!_autoRetrying) {
        co_return;
    }
    // Only the server's refusal of the token is mended by a new one; a missing picture or
    // another host's error is not, and must not spend a refresh.
    const bool tokenRefused
        = m_lastError.fromServerHost && (m_lastError.status == 401 || m_lastError.status == 403);
    const MediaImageServices &services = m_pictures.services();
    if (tokenRefused && services.refreshToken) {
        try {
            co_await services.refreshToken();
        } catch (...) {
            // The picture is asked for again in any case.
        }
    }
    // The widget may have been destroyed while the refresh was awaited; if so, nothing of it may
    // be touched.
    if (!self)
        co_return;
    m_pictures.forgetBytes(m_url);
    // Only a manual retry hands back the two automatic retries.
    if (manual)
        _errorCount = 0;
    _autoRetrying = false;
    _failurePending = false;
    _failed = false;
    _manualRetrying = false;
    updateChildren();
    update();
    _load();
}

void MediaImage::_showFailurePlaceholder()
{
    // The pending flag stops a second failure before the next event-loop turn from queuing it
    // twice.
    if (_failed || _failurePending)
        return;
    _failurePending = true;
    QTimer::singleShot(0, this, [this] {
        _failed = true;
        _failurePending = false;
        updateChildren();
        update();
        Q_EMIT failureShown();
    });
}

void MediaImage::showPicture(const QImage &picture, bool fromFile)
{
    m_picture = picture;
    m_pictureFromFile = fromFile;
    updateChildren();
    update();
    Q_EMIT pictureShown();
}

void MediaImage::updateChildren()
{
    const bool failure = isShowingFailure();
    if (m_placeholder)
        m_placeholder->setVisible(!failure && !hasPicture());
    if (m_errorWidget)
        m_errorWidget->setVisible(failure);
    // The pointing hand marks a failure that a click can retry.
    setCursor(failure && !m_url.trimmed().isEmpty() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize MediaImage::decodeBox() const
{
    // In device pixels: a 100×80 widget at ratio 2 asks for 200×160.
    return size() * devicePixelRatioF();
}

void MediaImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    if (!m_radii.isZero())
        painter.setClipPath(RowPainting::roundedBox(box, m_radii));
    if (isShowingFailure()) {
        // The error widget, laid over the whole rect, shows the failure instead.
        if (m_errorWidget)
            return;
        const VeyKitMetrics &metrics = VeyKitMetrics::standard();
        painter.fillRect(box, QColor::fromRgba(metrics.mediaErrorFill));
        const double icon = metrics.mediaErrorIconSize;
        paintKitIcon(painter, KitIcon::BrokenPicture,
            QRectF(box.center().x() - icon / 2, box.center().y() - icon / 2, icon, icon),
            QColor::fromRgba(metrics.mediaErrorIcon));
        return;
    }
    RowPainting::paintPicture(painter, box, m_picture, m_fit == Fit::Cover, {});
}

void MediaImage::resizeEvent(QResizeEvent *event)
{
    if (event)
        QWidget::resizeEvent(event);
    for (QWidget *child : { m_placeholder.data(), m_errorWidget.data() }) {
        if (child)
            child->setGeometry(rect());
    }
    // The mask limits the widget to its rounded shape; an empty rect gets no mask.
    if (!m_radii.isZero() && !rect().isEmpty())
        setMask(
            QRegion(RowPainting::roundedBox(QRectF(rect()), m_radii).toFillPolygon().toPolygon()));
    else
        clearMask();
    // A picture decoded for a smaller box would look blurred: decode it again for this one,
    // from the bytes kept in memory.
    const QSize box = decodeBox();
    // Not again while a load for this very box is under way.
    if (hasPicture() && !m_fullResolution
        && (box.width() > m_decodedBox.width() || box.height() > m_decodedBox.height())
        && m_loadingBox != box)
        _load();
}

void MediaImage::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press only on a retryable failure brings its release here; an ignored press
    // goes on to the parent.
    event->setAccepted(isShowingFailure() && !m_url.trimmed().isEmpty());
}

void MediaImage::mouseReleaseEvent(QMouseEvent *event)
{
    // Only once the failure has been shown; a click while it is still pending does nothing.
    if (event->button() != Qt::LeftButton || !_failed || m_url.trimmed().isEmpty())
        return;
    startDetached(
        _refreshTokenAndReload(true), QStringLiteral("MediaImage._refreshTokenAndReload"));
}

} // namespace veyra
