#pragma once

#include "screens/qr/qr_scan_source.h"
#include "screens/screen_context.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace veyra {

class PageFrame;
class QrScanView;

// Reads a code with the camera and acts on it: a user's code sends a friend request, a group's
// code joins the group, anything else is shown as scanned. Closes with true after a friend
// request or a joined group.
class QrScanScreen : public QWidget
{
    Q_OBJECT

public:
    // Scans with the camera.
    explicit QrScanScreen(const ScreenContext &context);
    // Scans with the given source; none means there is no camera.
    QrScanScreen(const ScreenContext &context, std::unique_ptr<QrScanSource> source);
    ~QrScanScreen() override;

    bool isTaken() const { return m_taken; }
    bool isBusy() const { return m_busy; }

    // The codes found in one picture.
    void _onDetect(const QStringList &codes);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> _processFriend(QString userId);
    QCoro::Task<> _processJoinGroup(QString groupNo);
    QCoro::Task<> _showRawResult(QString text);
    void take();
    void resume();
    void setBusy(bool busy);
    void placeOverlays();
    void retranslate();

    ScreenContext m_context;
    std::unique_ptr<QrScanSource> m_source;
    bool m_taken = false;
    bool m_busy = false;
    PageFrame *m_frame;
    QrScanView *m_view;
    QPushButton *m_rescan;
    QWidget *m_cover;
    QLabel *m_coverText;
};

} // namespace veyra
