#pragma once

#include "screens/update/update_downloader.h"
#include "screens/update/update_offer.h"
#include "widgets/dialog_overlay.h"

#include <QUrl>

#include <functional>
#include <memory>

class QProgressBar;
class QPushButton;

namespace veyra {

class StatusMark;

// Follows one installer from download through verification to its start. It starts the work
// when it opens; while the work runs, only its cancel button closes it (a click beside it or
// Escape does not), abandoning the work, since a large package can take minutes. Once the
// package is verified or the work has failed it offers "手动下载", retry and close as the state
// allows.
class DownloadProgressDialog : public DialogOverlay
{
    Q_OBJECT

public:
    DownloadProgressDialog(const UpdateOffer &info, std::unique_ptr<UpdateDownloader> downloader,
        std::function<void(const QUrl &)> openInBrowser, QWidget *parent = nullptr);
    ~DownloadProgressDialog() override;

protected:
    void opened() override;
    QWidget *initialFocus() const override { return nullptr; }
    void applyTheme() override;

private:
    void render();

    UpdateOffer m_info;
    std::unique_ptr<UpdateDownloader> m_downloader;
    std::function<void(const QUrl &)> m_openInBrowser;
    QProgressBar *m_bar;
    StatusMark *m_doneMark;
    StatusMark *m_failedMark;
    QLabel *m_status;
    QPushButton *m_manual;
    QPushButton *m_retry;
    QPushButton *m_cancel;
    QPushButton *m_close;
};

} // namespace veyra
