#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class QLabel;

namespace veyra {

class Clock;
class ClockTimer;

struct NoticeOptions
{
    std::chrono::milliseconds duration { 4000 };
    std::optional<QColor> background {}; // none: the theme's notice colour
};

// The transient notices at the bottom of the window. One notice at a time: a new one replaces
// the one shown. The host covers only the notice it shows, so the window beneath stays usable.
class NoticeHost : public QWidget
{
    Q_OBJECT

public:
    // The background of error notices, the same in both themes.
    static constexpr QRgb kErrorBackground = 0xFFD4756B;

    // `window` is the widget whose bottom edge the notices sit on; the host is its child and
    // stays above its other children.
    explicit NoticeHost(QWidget *window, Clock &clock);
    ~NoticeHost() override;

    // The host of the window that holds this place: the nearest one beside an ancestor.
    static NoticeHost *of(const QWidget *place);

    // Does nothing while held.
    void showNotice(const QString &text, const NoticeOptions &options = {});
    void hideNotice();
    bool isShowingNotice() const;
    // While the window is covered (the device is locked) the notices of the pages beneath would
    // show above the cover: a held host hides its notice and shows none.
    void setHeld(bool held);
    QString noticeText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void place();

    Clock &m_clock;
    QLabel *m_label;
    std::unique_ptr<ClockTimer> m_expiry;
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
