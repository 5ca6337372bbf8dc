#pragma once

#include "screens/root/shell_services.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <chrono>
#include <memory>

class QLabel;

namespace veyra {

class AppStores;
class ClockTimer;

// The start page: logo, name, slogan and a busy indicator, shown while the configuration, the
// store's start and the update check run in turn. It then puts the signed-in page (a stored
// token) or the sign-in screen in its place.
class SplashScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kUpdateCheckPause { 500 };

    // The start sequence begins at once and runs once.
    SplashScreen(AppStores &stores, ShellServices services, QWidget *parent = nullptr);
    ~SplashScreen() override;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The configuration and the store's start, then the pause.
    QCoro::Task<> _init();
    // After the pause: the update check with its prompt, then the next screen.
    QCoro::Task<> _checkUpdate();
    void _replaceStartupRoute(QWidget *route);
    void applyLook();

    AppStores &m_stores;
    ShellServices m_services;
    QLabel *m_title;
    QLabel *m_slogan;
    std::unique_ptr<ClockTimer> m_pause;
    bool m_applying = false;
    bool m_painted = false;
};

} // namespace veyra
