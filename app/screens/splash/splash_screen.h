#pragma once

#include "screens/screen_context.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace veyra {

class ClockTimer;
class Spinner;

// The start page: logo, name, slogan and a busy indicator, shown while the configuration, the
// store's start and the update check run in turn. It then puts the signed-in page (a stored
// token) or the sign-in screen in its place. When the preferences cannot be read it says why and
// offers to read them again.
class SplashScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kUpdateCheckPause { 500 };

    // The start sequence begins at once and runs once.
    explicit SplashScreen(const ScreenContext &context, QWidget *parent = nullptr);
    ~SplashScreen() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The configuration and the store's start, then the pause.
    QCoro::Task<> _init();
    // After the pause: the update check with its prompt, then the next screen.
    QCoro::Task<> _checkUpdate();
    void _replaceStartupRoute(QWidget *route);
    void retry();
    void showFailure(const std::optional<QString> &reason);
    void applyLook();
    void retranslate();

    ScreenContext m_context;
    QLabel *m_title;
    QLabel *m_slogan;
    Spinner *m_spinner;
    QLabel *m_failure;
    QPushButton *m_retry;
    std::unique_ptr<ClockTimer> m_pause;
    bool m_painted = false;
};

} // namespace veyra
