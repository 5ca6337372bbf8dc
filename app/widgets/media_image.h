#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace veyra {

// A server picture outside the chat's message bodies (avatars, viewers, search results).
//
// It shows the media disk cache's file when there is one and asks the cache to download the
// picture when there is none; meanwhile, or when the cache cannot serve the URL, it loads the
// picture from the network. A failed load is retried automatically at most twice, each time
// after a token refresh when the server host refused the token (401 or 403), and only by one
// view per URL and attempt within 30 s across the process (the claim table), so a list of the
// same failing avatar causes one refresh, not one per row. After that the failure view shows;
// a click on it tries again with the count reset. A cached file that does not decode is evicted
// and the network takes over. Pictures decode off the UI thread at the size they are shown.
class MediaImage : public QWidget
{
    Q_OBJECT

public:
    enum class Fit
    {
        Cover,
        Contain,
    };

    explicit MediaImage(const QString &url, QWidget *parent = nullptr);
    ~MediaImage() override;

    // A new URL starts over; the same URL changes nothing.
    void setUrl(const QString &url);
    QString url() const { return m_url; }
    void setFit(Fit fit);
    // Clips the picture, the placeholder and the failure view.
    void setBorderRadius(double radius);
    // Shown while nothing can be drawn yet; the view takes it. Without one the box stays empty.
    void setPlaceholder(QWidget *placeholder);
    // The failure view; the view takes it. Without one, a grey box with a broken picture.
    void setErrorWidget(QWidget *errorWidget);

    bool hasPicture() const { return !m_picture.isNull(); }
    bool isShowingFailure() const;
    // Where the picture shown came from.
    bool showsCachedFile() const { return hasPicture() && m_pictureFromFile; }
    int errorCount() const { return _errorCount; }

    // Forgets every claim and every picture held in memory; for tests.
    static void forgetProcessState();

Q_SIGNALS:
    void pictureShown();
    void failureShown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct LoadError
    {
        int status = 0; // 0 when no answer arrived
        bool fromServerHost = false;
    };

    void _start();
    void _loadCache();
    QCoro::Task<> _loadCacheFor(int generation);
    void _loadProvider();
    QCoro::Task<> _loadNetwork(int reloadKey);
    QCoro::Task<> _showFile(QString path, int generation);
    void _handleLoadError(const LoadError &error);
    bool _claimAutomaticRetry(int attempt) const;
    QCoro::Task<> _refreshTokenAndReload(bool manual);
    void _showFailurePlaceholder();
    void _handleCachedFileError();
    void showPicture(const QImage &picture, bool fromFile);
    void updateChildren();
    QSize decodeBox() const;

    QString m_url;
    Fit m_fit = Fit::Cover;
    double m_radius = 0;
    QPointer<QWidget> m_placeholder;
    QPointer<QWidget> m_errorWidget;
    QImage m_picture;
    bool m_pictureFromFile = false;
    QSize m_decodedBox; // the box the newest decode was made for
    LoadError m_lastError;
    bool m_networkStarted = false;

    int _reloadKey = 0;
    int _lastErrorKey = -1;
    int _errorCount = 0;
    bool _autoRetrying = false;
    bool _failurePending = false;
    bool _failed = false;
    bool _manualRetrying = false;
    std::optional<QString> _cachedFile;
    int _cacheGeneration = 0;
};

} // namespace veyra
