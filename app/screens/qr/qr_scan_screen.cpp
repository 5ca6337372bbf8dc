/*
 * Runs the scanner page. A scan source feeds pictures to the view and decoded texts to _onDetect,
 * which classifies the first text and starts one detached task for each kind that needs work. Two
 * flags gate input: m_taken keeps the camera stopped from the moment a code is taken until resume,
 * and m_busy shows the dark cover while a server request is out. take and setBusy both decide from
 * these flags whether the rescan button shows. Each task holds a StillShown and checks it after
 * awaiting, because the page may close in the meantime.
 */
#include "screens/qr/qr_scan_screen.h"

#include "l10n.h"
#include "providers/account_state.h"
#include "providers/conversation_store.h"
#include "screens/page/page_frame.h"
#include "screens/page/server_step.h"
#include "screens/qr/qr_camera_source.h"
#include "screens/qr/qr_payload.h"
#include "screens/qr/qr_scan_view.h"
#include "screens/root/server_access.h"
#include "screens/root/store_access.h"
#include "services/api_service.h"
#include "theme/text_label.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "utils/json_fields.h"
#include "widgets/app_bar.h"
#include "widgets/content_dialog.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/look_follower.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"
#include "widgets/spinner.h"
#include "widgets/still_shown.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace veyra {

namespace {

const QString kQrScanScreenPlace = QStringLiteral("QrScanScreen");
const QString kRescanAnswer = QStringLiteral("rescan");

} // namespace

QrScanScreen::QrScanScreen(const ScreenContext &context)
    : QrScanScreen(context, makeCameraScanSource())
{ }

// The source comes from outside; the one-argument constructor passes the camera source, which may
// be null. A null or unavailable source marks the camera missing and connects no signals.
QrScanScreen::QrScanScreen(const ScreenContext &context, std::unique_ptr<QrScanSource> source)
    : m_context(context)
    , m_source(std::move(source))
    , m_frame(new PageFrame(this))
    , m_view(new QrScanView)
    , m_rescan(new QPushButton(m_view))
    , m_cover(new QWidget(this))
    , m_coverText(new QLabel)
{
    setObjectName(QStringLiteral("qrScanScreen"));

    m_rescan->setObjectName(QStringLiteral("rescanButton"));
    VeyTheme::setRole(m_rescan, VeyRole::OutlinedButton);
    m_rescan->hide();
    connect(m_rescan, &QPushButton::clicked, this, [this] { resume(); });

    // The cover is dark in either theme, over the camera and the bar alike.
    m_cover->setObjectName(QStringLiteral("qrScanCover"));
    m_cover->setAttribute(Qt::WA_StyledBackground);
    m_cover->setStyleSheet(QStringLiteral("#qrScanCover { background: rgba(0, 0, 0, 160); }"
                                          "#qrScanCover QLabel { color: white; }"));
    auto *spinner = new Spinner;
    spinner->setColor(QColor(Qt::white));
    m_coverText->setObjectName(QStringLiteral("qrScanCoverText"));
    m_coverText->setAlignment(Qt::AlignCenter);
    auto *coverColumn = new QVBoxLayout(m_cover);
    coverColumn->addStretch(1);
    coverColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    coverColumn->addWidget(m_coverText);
    coverColumn->addStretch(1);
    m_cover->hide();

    m_frame->addContent(m_view);

    if (m_source && m_source->isAvailable()) {
        connect(m_source.get(), &QrScanSource::frameArrived, m_view, &QrScanView::setFrame);
        connect(m_source.get(), &QrScanSource::detected, this, &QrScanScreen::_onDetect);
        m_source->start();
    } else {
        m_view->setCameraMissing(true);
    }
    LookFollower::follow(
        this,
        [this] {
            const KitLook look = KitLook::at(this);
            m_rescan->setIcon(kitIcon(KitIcon::Scanner, look.palette().primary));
        },
        [this] { retranslate(); });
}

QrScanScreen::~QrScanScreen()
{
    // Stops the camera before the source is released with the page.
    if (m_source)
        m_source->stop();
}

void QrScanScreen::retranslate()
{
    m_frame->bar()->setTitle(L10n::tr(QStringLiteral("scan_title")));
    m_view->setHint(L10n::tr(QStringLiteral("scan_hint")));
    m_rescan->setText(L10n::tr(QStringLiteral("rescan")));
    m_coverText->setText(L10n::tr(QStringLiteral("sending_request")));
    // New texts change the button's size hint and the label's text, so the overlays are placed
    // again.
    placeOverlays();
}

void QrScanScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void QrScanScreen::placeOverlays()
{
    // The cover is raised each time so it stays above its siblings.
    m_cover->setGeometry(rect());
    m_cover->raise();
    const QSize size = m_rescan->sizeHint();
    // The button is centred horizontally, kRescanBottom above the view's bottom edge; a 400 px
    // view and a 120 px button give x = 140.
    m_rescan->setGeometry((m_view->width() - size.width()) / 2,
        m_view->height() - QrScanView::kRescanBottom - size.height(), size.width(), size.height());
}

void QrScanScreen::_onDetect(const QStringList &codes)
{
    // A code arriving after one was taken or during a request is dropped, and only the first text
    // of a batch is classified.
    if (m_taken || m_busy || codes.isEmpty())
        return;
    const QrScanOutcome outcome = classifyQrText(codes.constFirst());
    switch (outcome.kind) {
    case QrScanOutcome::Kind::Ignore:
        return;
    case QrScanOutcome::Kind::Friend:
        take();
        startDetached(
            _processFriend(outcome.value), kQrScanScreenPlace + QStringLiteral("._processFriend"));
        return;
    case QrScanOutcome::Kind::JoinGroup:
        take();
        startDetached(_processJoinGroup(outcome.value),
            kQrScanScreenPlace + QStringLiteral("._processJoinGroup"));
        return;
    // Held stops scanning and shows the rescan button without any request.
    case QrScanOutcome::Kind::Held:
        take();
        return;
    case QrScanOutcome::Kind::Raw:
        take();
        startDetached(
            _showRawResult(outcome.value), kQrScanScreenPlace + QStringLiteral("._showRawResult"));
        return;
    }
}

// The rescan button shows only when no request is out; if a request is out, setBusy(false) shows
// it later while the code is still taken.
void QrScanScreen::take()
{
    m_taken = true;
    if (m_source)
        m_source->stop();
    m_rescan->setVisible(!m_busy);
    placeOverlays();
}

void QrScanScreen::resume()
{
    m_taken = false;
    m_rescan->hide();
    if (m_source && m_source->isAvailable())
        m_source->start();
}

// The cover and the button never show together: the button needs a taken code and no request.
void QrScanScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_cover->setVisible(busy);
    m_rescan->setVisible(m_taken && !busy);
    placeOverlays();
}

QCoro::Task<> QrScanScreen::_processFriend(QString userId)
{
    // The context is copied so the task does not read the page's member after suspending.
    const ScreenContext context = m_context;
    const StillShown shown(this);
    setBusy(true);
    const std::optional<UserModel> &me = context.store->account->currentUser();
    // Scanning one's own code closes the page with a notice and sends no request.
    if (me && me->id == userId) {
        showPageNotice(this, L10n::tr(QStringLiteral("cannot_add_self")));
        closePage(this);
        co_return;
    }
    QCoro::Task<std::optional<ServerOutcome>> asking
        = serverStepOutcome(this, shown, context.server->api->requestFriend(userId),
            { .place = kQrScanScreenPlace + QStringLiteral("._processFriend"),
                .failure = QStringLiteral("发送失败"),
                .errorLook = true });
    const std::optional<ServerOutcome> outcome = co_await std::move(asking);
    if (!outcome)
        co_return;
    // When the server is not reached, only the cover goes away; m_taken stays, so the rescan
    // button appears.
    if (outcome->unreached) {
        // Let the user try again.
        setBusy(false);
        co_return;
    }
    // A reached answer without message text uses the fixed notice; with no answer, the page still
    // closes, without a notice.
    if (const std::optional<ApiResponse> &answer = outcome->answer) {
        const std::optional<QString> message
            = answer->data ? nonEmptyText(*answer->data, "message") : std::nullopt;
        showPageNotice(this, message.value_or(QStringLiteral("好友请求已发送")));
    }
    closePage(this, true);
}

QCoro::Task<> QrScanScreen::_processJoinGroup(QString groupNo)
{
    const ScreenContext context = m_context;
    const StillShown shown(this);
    setBusy(true);
    QCoro::Task<std::optional<ServerOutcome>> asking
        = serverStepOutcome(this, shown, context.server->api->joinGroup(groupNo),
            { .place = kQrScanScreenPlace + QStringLiteral("._processJoinGroup"),
                .failure = L10n::tr(QStringLiteral("group_no_invalid")),
                .errorLook = true });
    const std::optional<ServerOutcome> outcome = co_await std::move(asking);
    if (!outcome)
        co_return;
    // Busy ends before any branch, so an unreached server leaves the rescan button showing, while
    // a join with no answer resumes scanning at once.
    setBusy(false);
    if (outcome->unreached)
        co_return;
    if (!outcome->answer) {
        resume();
        co_return;
    }
    const std::optional<ApiResponse> &response = outcome->answer;
    // The conversation list is refreshed before the page closes, and the page is checked again
    // because it may have closed during the refresh.
    co_await context.store->conversations->refreshConversations();
    if (!shown)
        co_return;
    // A response without data shows the notice with an empty name after the colon.
    const QString name = response->data ? jsonText(*response->data, "name") : QString();
    showPageNotice(this, L10n::tr(QStringLiteral("joined_group")) + QStringLiteral(": ") + name);
    closePage(this, true);
}

QCoro::Task<> QrScanScreen::_showRawResult(QString text)
{
    const StillShown shown(this);
    auto *content = new VeyTextLabel(text);
    content->setObjectName(QStringLiteral("scanResultText"));
    auto *dialog = new ContentDialog(L10n::tr(QStringLiteral("scan_result")), content);
    dialog->setObjectName(QStringLiteral("scanResultDialog"));
    dialog->addAnswerButton(L10n::tr(QStringLiteral("close")), DialogOverlay::ButtonKind::Text,
        QStringLiteral("closeButton"), QVariant());
    dialog->addAnswerButton(L10n::tr(QStringLiteral("rescan")), DialogOverlay::ButtonKind::Primary,
        QStringLiteral("rescanAnswerButton"), kRescanAnswer);
    // The close answer carries a null QVariant, so only the rescan answer resumes; closing the
    // dialog leaves the code taken and the rescan button showing.
    const std::optional<QVariant> answer = co_await dialog->open(this);
    if (!shown)
        co_return;
    if (answer && answer->toString() == kRescanAnswer)
        resume();
}

} // namespace veyra
