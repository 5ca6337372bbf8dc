#pragma once

#include "screens/video/video_player_port.h"

#include <QRect>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace veyra {

class Clock;
class ClockTimer;
class Spinner;
class ValueSlider;

// The centre of a video page and the player of its current load: a spinner while loading, the
// error view with "重试", or the video at its aspect ratio with a seek bar along its bottom edge
// and a play or pause mark below, both outside the picture. The page drives the loads; the view
// keeps which player is current, so a player that was replaced reports nothing to the page.
class VideoPlayerView : public QWidget
{
    Q_OBJECT

public:
    VideoPlayerView(Clock &clock, VideoPlayerFactory players, std::chrono::milliseconds timeout,
        QWidget *parent = nullptr);
    ~VideoPlayerView() override;

    // Back to the spinner: no error, not ready.
    void reset();
    // Shows the error view with this text.
    void showError(const QString &text);
    // Lets the current player go.
    void release();
    // The time-out of the newest load: when it fires before the player is ready, the error view
    // says so; the load goes on and a later success replaces it.
    void armTimeout();
    void cancelTimeout();
    // A new player on the source becomes the current one and loads.
    void start(const QUrl &source);
    // The load failed before a player could report: the text goes through _friendlyError.
    void fail(const QString &failure);

    bool isInitialized() const { return m_initialized; }
    const std::optional<QString> &error() const { return m_error; }
    VideoPlayerPort *controller() const { return m_controller.get(); }

    static double aspectRatioOf(QSize size);

    // Where the video and its controls go in a stage of size `box`.
    struct Placement
    {
        QRect video;
        QRect seekBar;
        QRect mark;
    };
    static Placement placementIn(QSize box, double ratio, int seekBarHeight, int gap, int markSide);

Q_SIGNALS:
    void retryRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onReady(VideoPlayerPort *player);
    void onFailed(VideoPlayerPort *player, const QString &text);
    void render();
    void placeVideo();
    void updateMark();
    void updateSeekBar();
    void applyLook();
    void retranslate();

    Clock &m_clock;
    VideoPlayerFactory m_players;
    std::chrono::milliseconds m_timeoutDelay;
    std::unique_ptr<VideoPlayerPort> m_controller;
    bool m_initialized = false;
    std::optional<QString> m_error;
    std::unique_ptr<ClockTimer> m_timeout;
    bool m_movingSeekBar = false;

    QStackedWidget *m_stack;
    Spinner *m_spinner;
    QWidget *m_errorView;
    QLabel *m_errorIcon;
    QLabel *m_errorText;
    QPushButton *m_retry;
    QWidget *m_stage;
    ValueSlider *m_seekBar;
    QToolButton *m_mark;
};

} // namespace veyra
