#include "widgets/media_image.h"

#include "config.h"
#include "services/network_access.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/media_image_services.h"

#include <QBuffer>
#include <QCache>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QImageReader>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <QtMath>

#include <chrono>
#include <memory>

namespace veyra {

namespace {

constexpr auto kClaimWindow = std::chrono::seconds(30);
constexpr int kMaxAutomaticRetries = 2;
// Downloaded pictures shared by every view of the same URL, so a long list of one avatar loads
// it once.
constexpr int kMemoryCacheBytes = 32 * 1024 * 1024;

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

QHash<QString, QDateTime> &lastAutomaticRetryAt()
{
    static QHash<QString, QDateTime> claims;
    return claims;
}

QCache<QString, QByteArray> &downloadedPictures()
{
    static QCache<QString, QByteArray> cache(kMemoryCacheBytes);
    return cache;
}

Clock &claimClock()
{
    Clock *clock = MediaImageServices::process().clock;
    return clock ? *clock : Clock::system();
}

// Decodes at the size the picture is shown at: never larger than its source, and no smaller
// than what covers (or fits) the box.
QImage decodeWith(QImageReader &reader, QSize box, bool cover)
{
    reader.setAutoTransform(true);
    QSize source = reader.size();
    if (source.isValid() && !box.isEmpty()) {
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            box.transpose();
        const double wide = double(box.width()) / source.width();
        const double high = double(box.height()) / source.height();
        const double factor = cover ? qMax(wide, high) : qMin(wide, high);
        if (factor < 1.0)
            reader.setScaledSize(QSize(
                qMax(1, qCeil(source.width() * factor)), qMax(1, qCeil(source.height() * factor))));
    }
    return reader.read();
}

QImage decodeBytes(QByteArray bytes, QSize box, bool cover)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return decodeWith(reader, box, cover);
}

QImage decodeFile(QString path, QSize box, bool cover)
{
    QImageReader reader(path);
    return decodeWith(reader, box, cover);
}

bool isOnServerHost(const QUrl &url)
{
    try {
        return url.authority().compare(AppConfig::serverHost(), Qt::CaseInsensitive) == 0;
    } catch (const std::logic_error &) {
        return false;
    }
}

} // namespace

MediaImage::MediaImage(const QString &url, QWidget *parent)
    : QWidget(parent)
    , m_url(url)
{
    setObjectName(QStringLiteral("mediaImage"));
    _start();
}

MediaImage::~MediaImage() = default;

void MediaImage::forgetProcessState()
{
    lastAutomaticRetryAt().clear();
    downloadedPictures().clear();
}

void MediaImage::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    _errorCount = 0;
    _autoRetrying = false;
    _failurePending = false;
    _failed = false;
    _manualRetrying = false;
    _cachedFile.reset();
    ++_cacheGeneration;
    ++_reloadKey;
    _lastErrorKey = -1;
    m_picture = QImage();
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
    m_radius = radius;
    resizeEvent(nullptr);
    update();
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
    return m_url.trimmed().isEmpty() || _failed;
}

void MediaImage::_start()
{
    updateChildren();
    update();
    if (m_url.trimmed().isEmpty())
        return;
    _loadCache();
}

void MediaImage::_loadCache()
{
    ++_cacheGeneration;
    startDetached(_loadCacheFor(_cacheGeneration), QStringLiteral("MediaImage._loadCacheFor"));
}

QCoro::Task<> MediaImage::_loadCacheFor(int generation)
{
    QPointer self(this);
    const QString url = m_url;
    const MediaImageServices &services = MediaImageServices::process();
    std::optional<QString> file;
    try {
        if (services.cachedFile)
            file = co_await services.cachedFile(url);
    } catch (...) {
        // The cache's failures are never shown: the network serves instead.
    }
    if (!self || generation != _cacheGeneration)
        co_return;
    if (file) {
        _cachedFile = file;
        co_await _showFile(*file, generation);
        co_return;
    }
    // The network picture shows while the cache downloads; only a file that was already cached
    // spares the request.
    _loadProvider();
    try {
        if (services.fetchToCache)
            file = co_await services.fetchToCache(url);
    } catch (...) { }
    if (!self || generation != _cacheGeneration || !file)
        co_return;
    _cachedFile = file;
    co_await _showFile(*file, generation);
}

void MediaImage::_loadProvider()
{
    if (_cachedFile) {
        startDetached(
            _showFile(*_cachedFile, _cacheGeneration), QStringLiteral("MediaImage._showFile"));
        return;
    }
    startDetached(_loadNetwork(_reloadKey), QStringLiteral("MediaImage._loadNetwork"));
}

QCoro::Task<> MediaImage::_showFile(QString path, int generation)
{
    QPointer self(this);
    const QSize box = decodeBox();
    m_decodedBox = box;
    const bool cover = m_fit == Fit::Cover;
    const QImage picture = co_await QtConcurrent::run(decodeFile, path, box, cover);
    if (!self || generation != _cacheGeneration || _cachedFile != path)
        co_return;
    if (picture.isNull()) {
        _handleCachedFileError();
        co_return;
    }
    showPicture(picture, true);
}

QCoro::Task<> MediaImage::_loadNetwork(int reloadKey)
{
    QPointer self(this);
    const QString key = m_url.trimmed();
    const QSize box = decodeBox();
    m_decodedBox = box;
    const bool cover = m_fit == Fit::Cover;
    QByteArray bytes;
    LoadError error;
    if (const QByteArray *known = downloadedPictures().object(key)) {
        bytes = *known;
    } else {
        const QUrl target(buildMediaUrl(m_url));
        error.fromServerHost = isOnServerHost(target);
        const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
            networkAccess().get(QNetworkRequest(target)));
        co_await reply.get();
        if (!self)
            co_return;
        error.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && error.status == 200) {
            bytes = reply->readAll();
            downloadedPictures().insert(
                key, new QByteArray(bytes), int(qMin<qsizetype>(bytes.size(), kMemoryCacheBytes)));
        }
    }
    if (reloadKey != _reloadKey || _cachedFile)
        co_return;
    if (!bytes.isEmpty()) {
        const QImage picture = co_await QtConcurrent::run(decodeBytes, bytes, box, cover);
        if (!self || reloadKey != _reloadKey || _cachedFile)
            co_return;
        if (!picture.isNull()) {
            showPicture(picture, false);
            co_return;
        }
        downloadedPictures().remove(key);
    }
    _handleLoadError(error);
}

void MediaImage::_handleLoadError(const LoadError &error)
{
    if (_lastErrorKey == _reloadKey)
        return;
    _lastErrorKey = _reloadKey;
    ++_errorCount;
    m_lastError = error;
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
    const QDateTime now = claimClock().now();
    QHash<QString, QDateTime> &claims = lastAutomaticRetryAt();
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
    const MediaImageServices &services = MediaImageServices::process();
    if (tokenRefused && services.refreshToken) {
        try {
            co_await services.refreshToken();
        } catch (...) {
            // The picture is asked for again in any case.
        }
    }
    if (!self)
        co_return;
    downloadedPictures().remove(m_url.trimmed());
    ++_reloadKey;
    _lastErrorKey = -1;
    if (manual)
        _errorCount = 0;
    _autoRetrying = false;
    _failurePending = false;
    _failed = false;
    _manualRetrying = false;
    updateChildren();
    update();
    _loadProvider();
}

void MediaImage::_showFailurePlaceholder()
{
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

void MediaImage::_handleCachedFileError()
{
    if (!_cachedFile)
        return;
    _cachedFile.reset();
    const MediaImageServices &services = MediaImageServices::process();
    if (services.evict)
        services.evict(m_url);
    const int generation = _cacheGeneration;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == _cacheGeneration)
            _loadProvider();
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
    setCursor(failure && !m_url.trimmed().isEmpty() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize MediaImage::decodeBox() const
{
    return size() * devicePixelRatioF();
}

void MediaImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(box, m_radius, m_radius);
        painter.setClipPath(clip);
    }
    if (isShowingFailure()) {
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
    if (m_picture.isNull())
        return;
    const QSizeF picture = m_picture.size();
    QSizeF shown = picture.scaled(
        box.size(), m_fit == Fit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRectF target(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2,
        shown.width(), shown.height());
    painter.drawImage(target, m_picture);
}

void MediaImage::resizeEvent(QResizeEvent *event)
{
    if (event)
        QWidget::resizeEvent(event);
    for (QWidget *child : { m_placeholder.data(), m_errorWidget.data() }) {
        if (child)
            child->setGeometry(rect());
    }
    if (m_radius > 0 && !rect().isEmpty()) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        setMask(QRegion(clip.toFillPolygon().toPolygon()));
    } else {
        clearMask();
    }
    // A picture decoded for a smaller box would look blurred: decode it again for this one.
    const QSize box = decodeBox();
    if (hasPicture()
        && (box.width() > m_decodedBox.width() || box.height() > m_decodedBox.height()))
        _loadProvider();
}

void MediaImage::mousePressEvent(QMouseEvent *event)
{
    event->setAccepted(isShowingFailure() && !m_url.trimmed().isEmpty());
}

void MediaImage::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !_failed || m_url.trimmed().isEmpty())
        return;
    startDetached(
        _refreshTokenAndReload(true), QStringLiteral("MediaImage._refreshTokenAndReload"));
}

} // namespace veyra
