#pragma once

#include "screens/video/video_player_port.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace veyra::test {

// A player the test finishes by hand: ready() or failed() come when the test says.
class FakeVideoPlayer final : public VideoPlayerPort
{
public:
    explicit FakeVideoPlayer(QWidget *viewParent)
        : m_view(new QWidget(viewParent))
    {
        m_view->setObjectName(QStringLiteral("fakeVideoSurface"));
    }
    ~FakeVideoPlayer() override { delete m_view.data(); }

    QWidget *view() const override { return m_view; }
    void load(const QUrl &source) override { m_source = source; }
    void play() override { setPlaying(true); }
    void pause() override { setPlaying(false); }
    void seek(qint64 positionMs) override { m_position = positionMs; }
    bool isPlaying() const override { return m_playing; }
    qint64 positionMs() const override { return m_position; }
    qint64 durationMs() const override { return 10'000; }
    QSize videoSize() const override { return QSize(640, 360); }

    QUrl source() const { return m_source; }
    void finish() { Q_EMIT ready(); }
    void fail(const QString &text) { Q_EMIT failed(text); }

private:
    void setPlaying(bool playing)
    {
        m_playing = playing;
        Q_EMIT playingChanged(playing);
    }

    QPointer<QWidget> m_view;
    QUrl m_source;
    bool m_playing = false;
    qint64 m_position = 0;
};

// Makes fake players and keeps hold of each, so a test can finish an old one after a retry.
class FakeVideoPlayers
{
public:
    VideoPlayerFactory factory()
    {
        return [this](QWidget *viewParent) {
            auto player = std::make_unique<FakeVideoPlayer>(viewParent);
            m_made.append(player.get());
            return player;
        };
    }
    int count() const { return int(m_made.size()); }
    // Null once the page let it go.
    FakeVideoPlayer *at(int index) const { return m_made.value(index); }
    FakeVideoPlayer *last() const { return m_made.isEmpty() ? nullptr : m_made.last().data(); }

private:
    QList<QPointer<FakeVideoPlayer>> m_made;
};

} // namespace veyra::test
