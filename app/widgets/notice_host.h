#pragma once

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace veyra {

class Clock;
class ClockTimer;

struct NoticeOptions
{
    std::chrono::milliseconds duration { 4000 };
    std::optional<QColor> background {}; // none: the theme's notice colour
    // What the notice must not cover while it is shown (the field a cut was made in, its caret).
    QPointer<QWidget> keepClear {};
};

// The transient notices at the bottom of the window. Notices that come together are each seen,
// for their own time: up to kMaxShown stand one above the other, the newest lowest, and up to
// kMaxWaiting wait their turn; a burst beyond that keeps its newest, so it is told in two turns
// rather than for a minute. A text already shown starts its time again as the newest rather than
// standing twice. The host covers only the notices it shows, so the window beneath stays usable.
// The notices stand at the top of the window instead where at the bottom they would cover what a
// notice must keep clear of (the field the user is writing in).
class NoticeHost : public QWidget
{
    Q_OBJECT

public:
    // The background of error notices, the same in both themes.
    static constexpr QRgb kErrorBackground = 0xFFD4756B;
    static constexpr int kMaxShown = 3;
    static constexpr int kMaxWaiting = 3;

    // `window` is the widget whose bottom edge the notices sit on; the host is its child and
    // stays above its other children.
    explicit NoticeHost(QWidget *window, Clock &clock);
    ~NoticeHost() override;

    // The host of the window that holds this place: the nearest one beside an ancestor.
    static NoticeHost *of(const QWidget *place);

    // Does nothing while held.
    void showNotice(const QString &text, const NoticeOptions &options = {});
    // Takes away every notice, the waiting ones too.
    void hideNotice();
    bool isShowingNotice() const;
    // While the window is covered (the device is locked) the notices of the pages beneath would
    // show above the cover: a held host hides its notices and shows none.
    void setHeld(bool held);
    // The newest notice shown; empty when none is.
    QString noticeText() const;
    // Every notice shown, from the top.
    QStringList noticeTexts() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Shown
    {
        QLabel *label;
        std::unique_ptr<ClockTimer> expiry;
        QPointer<QWidget> keepClear;
    };
    struct Waiting
    {
        QString text;
        NoticeOptions options;
    };

    void present(const QString &text, const NoticeOptions &options);
    // Runs inside the notice's own timer.
    void expire(QLabel *label);
    void place();
    // How much of what the shown notices keep clear of a stack of them at that place would cover.
    qint64 covered(const QRect &place) const;

    Clock &m_clock;
    std::vector<Shown> m_shown; // from the top
    std::deque<Waiting> m_waiting;
    // Timers that ended: each is deleted at the next call from outside, never inside its own
    // callback.
    std::vector<std::unique_ptr<ClockTimer>> m_spent;
    bool m_held = false;
};

// The key through which code outside any screen (the tray hint) reaches the window's notices.
class MessengerKey
{
public:
    NoticeHost *currentState() const { return m_host; }
    void attach(NoticeHost *host) { m_host = host; }

private:
    QPointer<NoticeHost> m_host;
};

// A transient notice over the page's window, in the alert colour when it reports an error.
// The caller has checked that the page is still shown.
void showPageNotice(QWidget *page, const QString &text, bool error = false);

} // namespace veyra
