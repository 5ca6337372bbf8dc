#pragma once

#include "widgets/list/row_painting.h"
#include "widgets/media_picture_loader.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace veyra {

// A server picture outside the chat's message bodies (avatars, viewers, search results).
//
// The picture comes through the picture loader it is given (disk cache, one download per miss,
// bytes kept in memory), decoded off the UI thread at the size shown; a view loads once it is
// first shown, when its size is known. A failed load is retried
// automatically at most twice, each time after a token refresh when the server host refused the
// token (401 or 403), and only by one view per URL and attempt within 30 s across the process
// (the claim table), so a list of the same failing avatar causes one refresh, not one per row.
// After that the failure view shows; a click on it tries again with the count reset. A view that
// goes away gives up its load, which ends the download when no other view wants it. Growing
// past the decoded size decodes again from the kept bytes; a picture once shown never turns into
// the failure view.
class MediaImage : public QWidget
{
    Q_OBJECT

public:
    enum class Fit
    {
        Cover,
        Contain,
    };

    // Loads through `pictures`, which outlives the view.
    MediaImage(MediaPictureLoader &pictures, const QString &url, QWidget *parent = nullptr);
    // A view that always takes this size.
    MediaImage(MediaPictureLoader &pictures, const QString &url, int width, int height,
        QWidget *parent = nullptr);
    ~MediaImage() override;

    // A new URL starts over; the same URL changes nothing.
    void setUrl(const QString &url);
    QString url() const { return m_url; }
    void setFit(Fit fit);
    // Clips the picture, the placeholder and the failure view.
    void setBorderRadius(double radius);
    void setCornerRadii(const CornerRadii &radii);
    CornerRadii cornerRadii() const { return m_radii; }
    // The view takes exactly this size (logical pixels).
    void setPictureSize(int width, int height);
    // Shown while nothing can be drawn yet; the view takes it. Without one the box stays empty.
    void setPlaceholder(QWidget *placeholder);
    // The failure view; the view takes it. Without one, a grey box with a broken picture.
    void setErrorWidget(QWidget *errorWidget);

    bool hasPicture() const { return !m_picture.isNull(); }
    const QImage &picture() const { return m_picture; }
    bool isShowingFailure() const;
    // Where the picture shown came from.
    bool showsCachedFile() const { return hasPicture() && m_pictureFromFile; }
    int errorCount() const { return _errorCount; }
    // The box (device pixels) the picture shown was decoded for.
    QSize decodedBox() const { return m_decodedBox; }

    // Forgets every claim, and every picture `pictures` holds in memory; for tests.
    static void forgetProcessState(MediaPictureLoader &pictures);

Q_SIGNALS:
    void pictureShown();
    void failureShown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _start();
    void _load();
    void _loaded(std::optional<MediaPicture> picture, const MediaLoadError &error);
    void _handleLoadError(const MediaLoadError &error);
    bool _claimAutomaticRetry(int attempt) const;
    QCoro::Task<> _refreshTokenAndReload(bool manual);
    void _showFailurePlaceholder();
    void showPicture(const QImage &picture, bool fromFile);
    void updateChildren();
    QSize decodeBox() const;

    MediaPictureLoader &m_pictures;
    QString m_url;
    Fit m_fit = Fit::Cover;
    CornerRadii m_radii;
    QPointer<QWidget> m_placeholder;
    QPointer<QWidget> m_errorWidget;
    QImage m_picture;
    bool m_pictureFromFile = false;
    QSize m_decodedBox; // the box the shown picture was decoded for
    QSize m_loadingBox; // the box of the load under way
    bool m_fullResolution = false; // the shown picture is as large as its source
    bool m_loadOnShow = false;
    MediaLoadError m_lastError;
    std::unique_ptr<MediaPictureLoader::Ticket> m_ticket;

    int _errorCount = 0;
    bool _autoRetrying = false;
    bool _failurePending = false;
    bool _failed = false;
    bool _manualRetrying = false;
};

} // namespace veyra
