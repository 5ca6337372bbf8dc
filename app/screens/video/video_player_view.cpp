/*
 * Shows the centre of a video page as one of three stacked pages (spinner, error view, or the
 * stage holding the video and its controls) and runs the current player through its load. start
 * asks the factory for a player parented to the stage, keeps its view hidden and connects its
 * signals. onReady and onFailed ignore any player that is no longer m_controller, then set
 * m_initialized or m_error, and render picks the page from those two. A time-out from armTimeout
 * can show an error first, and a later ready still clears it. placementIn computes the layout as a
 * pure function, and placeVideo applies it, keeping the controls in a strip below the picture.
 */
#include "screens/video/video_player_view.h"

#include "l10n.h"
#include "theme/theme.h"
#include "utils/clock.h"
#include "widgets/controls/value_slider.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/look_follower.h"
#include "widgets/spinner.h"
#include "widgets/still_shown.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace veyra {

namespace {

// Resolution of the seek bar's 0..1 share: a 120000 ms video moves in steps of 120 ms.
constexpr int kSeekSteps = 1000;

} // namespace

// The seek bar and the mark are children of m_stage outside any layout, because placeVideo sets
// their geometry by hand.
VideoPlayerView::VideoPlayerView(
    Clock &clock, VideoPlayerFactory players, std::chrono::milliseconds timeout, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_players(std::move(players))
    , m_timeoutDelay(timeout)
    , m_stack(new QStackedWidget)
    , m_spinner(new Spinner)
    , m_errorView(new QWidget)
    , m_errorIcon(new QLabel)
    , m_errorText(new QLabel)
    , m_retry(new QPushButton)
    , m_stage(new QWidget)
    , m_seekBar(new ValueSlider(0.0, 1.0, kSeekSteps, m_stage))
    , m_mark(new QToolButton(m_stage))
{
    setObjectName(QStringLiteral("videoPlayerView"));
    m_spinner->setObjectName(QStringLiteral("videoLoading"));
    m_errorView->setObjectName(QStringLiteral("videoError"));
    m_errorText->setObjectName(QStringLiteral("videoErrorText"));
    // Plain text, so markup inside an error text is shown as written rather than rendered.
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    m_retry->setObjectName(QStringLiteral("videoRetry"));
    VeyTheme::setRole(m_retry, VeyRole::OutlinedButton);
    m_retry->setCursor(Qt::PointingHandCursor);
    m_stage->setObjectName(QStringLiteral("videoStage"));
    m_seekBar->setObjectName(QStringLiteral("videoSeekBar"));
    m_mark->setObjectName(QStringLiteral("videoPlayPause"));
    m_mark->setAutoRaise(true);
    m_mark->setCursor(Qt::PointingHandCursor);

    auto *spinnerPage = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    auto *errorLayout = new QVBoxLayout(m_errorView);
    errorLayout->addStretch(1);
    errorLayout->addWidget(m_errorIcon, 0, Qt::AlignCenter);
    errorLayout->addWidget(m_errorText);
    errorLayout->addWidget(m_retry, 0, Qt::AlignCenter);
    errorLayout->addStretch(1);
    // The spinner page must be added first: render selects it by index 0.
    m_stack->addWidget(spinnerPage);
    m_stack->addWidget(m_errorView);
    m_stack->addWidget(m_stage);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    connect(m_retry, &QPushButton::clicked, this, &VideoPlayerView::retryRequested);
    // Toggles from the player's current state and redraws the mark at once; playingChanged redraws
    // it again when the player reports.
    connect(m_mark, &QToolButton::clicked, this, [this] {
        if (!m_controller)
            return;
        if (m_controller->isPlaying())
            m_controller->pause();
        else
            m_controller->play();
        updateMark();
    });
    connect(m_seekBar, &ValueSlider::realValueChanged, this, [this](double share) {
        // m_movingSeekBar is set while updateSeekBar moves the slider, so the view's own moves are
        // not sent back as seeks.
        if (m_movingSeekBar || !m_controller)
            return;
        // The share is scaled by the duration: 0.25 of a 120000 ms video seeks to 30000 ms.
        m_controller->seek(qint64(share * double(m_controller->durationMs())));
    });
    followLook(this, &VideoPlayerView::applyLook, &VideoPlayerView::retranslate);
    // There is no error and no controller yet, so this shows the spinner page.
    render();
}

VideoPlayerView::~VideoPlayerView() = default;

void VideoPlayerView::reset()
{
    // The controller and any armed time-out are kept; only the shown state goes back to loading.
    m_error.reset();
    m_initialized = false;
    render();
}

void VideoPlayerView::showError(const QString &text)
{
    m_error = text;
    render();
}

// Destroying the port also drops the connections made in start, since it is their sender; render
// is not called, so the shown page stays as it was.
void VideoPlayerView::release()
{
    m_initialized = false;
    m_controller.reset();
}

void VideoPlayerView::armTimeout()
{
    // Assigning over m_timeout lets go of the timer of an earlier load. The check on firing makes
    // a timer do nothing once the player is ready or the view has left the screen.
    m_timeout = m_clock.singleShot(m_timeoutDelay, [this] {
        if (StillShown::isStillPlaced(this) && !m_initialized)
            showError(QStringLiteral("视频加载超时，请检查网络后重试"));
    });
}

void VideoPlayerView::cancelTimeout()
{
    m_timeout.reset();
}

void VideoPlayerView::start(const QUrl &source)
{
    // Both an empty factory and a null player end in fail. The assignment destroys any previous
    // player first.
    m_controller = m_players ? m_players(m_stage) : nullptr;
    if (!m_controller) {
        fail(QStringLiteral("视频播放不可用"));
        return;
    }
    VideoPlayerPort *player = m_controller.get();
    // The view stays hidden until render shows it after the player reports ready.
    player->view()->hide();
    // The lambdas capture this player's raw pointer so that onReady and onFailed can tell its
    // reports from a newer player's.
    connect(player, &VideoPlayerPort::ready, this, [this, player] { onReady(player); });
    connect(player, &VideoPlayerPort::failed, this,
        [this, player](const QString &text) { onFailed(player, text); });
    connect(player, &VideoPlayerPort::playingChanged, this, &VideoPlayerView::updateMark);
    connect(player, &VideoPlayerPort::positionChanged, this, &VideoPlayerView::updateSeekBar);
    player->load(source);
}

void VideoPlayerView::fail(const QString &failure)
{
    cancelTimeout();
    showError(_friendlyError(failure));
}

void VideoPlayerView::onReady(VideoPlayerPort *player)
{
    // A report from a replaced player changes nothing, not even the time-out of the current load.
    if (player != m_controller.get())
        return;
    cancelTimeout();
    // When the view is no longer placed, m_initialized stays false, so nothing is shown or played.
    if (!StillShown::isStillPlaced(this))
        return;
    m_initialized = true;
    m_error.reset();
    render();
    // Play starts only after render has shown and placed the view.
    player->play();
    updateMark();
}

void VideoPlayerView::onFailed(VideoPlayerPort *player, const QString &text)
{
    if (player != m_controller.get())
        return;
    cancelTimeout();
    if (StillShown::isStillPlaced(this))
        showError(_friendlyError(text));
}

double VideoPlayerView::aspectRatioOf(QSize size)
{
    // Until the player knows its size (zero or negative), the picture is treated as square.
    if (size.width() <= 0 || size.height() <= 0)
        return 1.0;
    // For example, 1920×1080 gives 1.777….
    return double(size.width()) / double(size.height());
}

void VideoPlayerView::render()
{
    // An error takes precedence over a ready player. Without either, the spinner page shows.
    if (m_error) {
        m_errorText->setText(*m_error);
        m_stack->setCurrentWidget(m_errorView);
    } else if (m_initialized && m_controller) {
        m_controller->view()->show();
        m_stack->setCurrentWidget(m_stage);
        placeVideo();
        updateMark();
        updateSeekBar();
    } else {
        m_stack->setCurrentIndex(0);
    }
}

void VideoPlayerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The stage follows the widget's size, so the video and its controls are placed again.
    placeVideo();
}

VideoPlayerView::Placement VideoPlayerView::placementIn(
    QSize box, double ratio, int seekBarHeight, int gap, int markSide)
{
    // The player draws into a native window of its own, and a native window covers every widget
    // of the page where it lies, whichever is raised: the controls can be seen and pressed only
    // outside the picture. They sit in a strip below it, the seek bar along its bottom edge and the
    // mark under its middle; picture and strip are centred together.
    const int strip = gap + seekBarHeight + gap + markSide;
    // A box shorter than the strip leaves no room, and the video collapses to zero height.
    // Example: for a box of 800×600, ratio 16/9, a 20-pixel seek bar, an 8-pixel gap and a
    // 32-pixel mark, strip is 68 and room 532.
    const int room = std::max(0, box.height() - strip);
    QSizeF fitted(box.width(), box.width() / ratio);
    // In the example, 800 wide gives 450 high, which fits. In a box too short for the width, the
    // height is capped at room and the width follows from the ratio.
    if (fitted.height() > room)
        fitted = QSizeF(room * ratio, room);
    const QSize video = fitted.toSize();
    // In the example, top = (600 − 450 − 68) / 2 = 41. The video lies at (0, 41), the seek bar at
    // y 499, and the mark at (384, 527).
    const int top = std::max(0, (box.height() - video.height() - strip) / 2);
    Placement placement;
    placement.video = QRect(QPoint((box.width() - video.width()) / 2, top), video);
    const int barTop = top + video.height() + gap;
    placement.seekBar = QRect(placement.video.left(), barTop, video.width(), seekBarHeight);
    placement.mark
        = QRect((box.width() - markSide) / 2, barTop + seekBarHeight + gap, markSide, markSide);
    return placement;
}

void VideoPlayerView::placeVideo()
{
    // Without a player there is nothing to place. The seek bar's height comes from its size hint;
    // the gap and mark size come from the scaled look metrics.
    if (!m_controller)
        return;
    const KitLook look = KitLook::at(this);
    const Placement placement
        = placementIn(m_stage->size(), aspectRatioOf(m_controller->videoSize()),
            m_seekBar->sizeHint().height(), look.scaled(look.metrics.mediaPageSeekGap),
            look.scaled(look.metrics.mediaPagePlayMarkSize));
    m_controller->view()->setGeometry(placement.video);
    m_seekBar->setGeometry(placement.seekBar);
    m_mark->setGeometry(placement.mark);
}

void VideoPlayerView::updateMark()
{
    const KitLook look = KitLook::at(this);
    // With no controller the mark shows Play.
    const bool playing = m_controller && m_controller->isPlaying();
    m_mark->setIcon(kitIcon(playing ? KitIcon::Pause : KitIcon::Play,
        QColor::fromRgba(look.metrics.mediaPagePlayMark)));
    const int mark = look.scaled(look.metrics.mediaPagePlayMarkSize);
    m_mark->setIconSize(QSize(mark, mark));
}

void VideoPlayerView::updateSeekBar()
{
    // While the user holds the handle, position reports do not pull it away.
    if (!m_controller || m_seekBar->isSliderDown())
        return;
    const qint64 duration = m_controller->durationMs();
    m_movingSeekBar = true;
    // An unknown duration (zero) puts the handle at 0. Otherwise 30000 of 120000 ms gives 0.25.
    m_seekBar->setRealValue(
        duration > 0 ? double(m_controller->positionMs()) / double(duration) : 0);
    m_movingSeekBar = false;
}

void VideoPlayerView::applyLook()
{
    const KitLook look = KitLook::at(this);
    const QColor text = QColor::fromRgba(look.metrics.mediaPageText);
    const int icon = look.scaled(look.metrics.mediaPageErrorIcon);
    m_errorIcon->setPixmap(kitIcon(KitIcon::VideoCameraOff, text).pixmap(icon, icon));
    m_errorText->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                                   .arg(text.name())
                                   .arg(look.scaled(look.metrics.mediaPageTextSize)));
    const QColor control = QColor::fromRgba(look.metrics.mediaPageControl);
    // The player is black in both themes: the theme's outlined button would be dark on it.
    m_retry->setStyleSheet(QStringLiteral("QPushButton { color: %1; border-color: %2; }")
                               .arg(control.name(), text.name()));
    // The theme's slider is drawn for the theme's ground: on the page's black the dark theme's
    // track would all but vanish.
    m_seekBar->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { background: %1; }"
                       "QSlider::sub-page:horizontal { background: %2; }"
                       "QSlider::handle:horizontal { background: %2; border-color: %2; }")
            .arg(QColor::fromRgba(look.metrics.mediaPageSeekTrack).name(), control.name()));
    m_spinner->setColor(control);
    // The mark's icon colour comes from the look, so the icon is redrawn with it.
    updateMark();
}

void VideoPlayerView::retranslate()
{
    m_retry->setText(L10n::tr(QStringLiteral("retry")));
}

} // namespace veyra
