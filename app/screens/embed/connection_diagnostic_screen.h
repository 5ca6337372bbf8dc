#pragma once

#include "screens/screen_context.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLayout;
class QPushButton;
class QToolButton;

namespace veyra {

class ClockTimer;
class PageFrame;
class Spinner;
class VeyTextLabel;

// A read-only status page for support staff: the keep-alive pieces, the push channel, the last
// offline sync, the system's version and a self-test of the notification sound. It keeps nothing
// of its own: every value is read again from the store, the sound service and the preferences.
class ConnectionDiagnosticScreen : public QWidget
{
    Q_OBJECT

public:
    explicit ConnectionDiagnosticScreen(const ScreenContext &context, QWidget *parent = nullptr);
    ~ConnectionDiagnosticScreen() override;

    bool isLoading() const { return m_loading; }
    bool isTesting() const { return m_testing; }

private:
    QCoro::Task<> _load();
    QCoro::Task<> _refreshSound();
    QCoro::Task<> _testRing();
    void buildRows();
    QLayout *buildTestRing();
    void addRow(const QString &key, const QString &label);
    void _row(const QString &key, const QString &value, bool ok);
    void render();

    ScreenContext m_context;
    bool m_loading = true;
    bool m_foregroundRunning = false;
    bool m_batteryWhitelisted = false;
    std::optional<QString> m_lastOfflineSync;
    bool m_soundRead = false;
    bool m_soundEnabled = true;
    double m_volume = 1.0;
    QString m_soundId = QStringLiteral("—");
    QString m_soundName = QStringLiteral("—");
    std::optional<bool> m_played;
    QString m_playText = QStringLiteral("尚未播放");
    bool m_ringtoneSupport = false;
    bool m_testing = false;
    std::optional<QString> m_testResult;
    std::unique_ptr<ClockTimer> m_tick;

    QToolButton *m_refreshButton;
    PageFrame *m_frame;
    QWidget *m_rowsPlace;
    QHash<QString, VeyTextLabel *> m_values;
    QPushButton *m_testButton;
    Spinner *m_testSpinner;
    VeyTextLabel *m_testResultLabel;
};

} // namespace veyra
