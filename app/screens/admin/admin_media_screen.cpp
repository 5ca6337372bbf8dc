/*
 * Shows a paged list of the server's images or videos, chosen once by the isVideo argument, with a
 * search field and single-choice category chips above it. AdminPagedLoader fetches pages through
 * the closure, which reads the current search text and m_category. AdminPagedList draws each item
 * with adminMediaRow and reports row actions to onAction. Archiving asks for confirmation first,
 * then tracks the address in m_archiving so its row is redrawn and repeat requests for it are
 * ignored. On success the list reloads from the first page.
 */
#include "screens/admin/admin_media_screen.h"

#include "screens/admin/admin_dialogs.h"
#include "screens/admin/admin_outcome_view.h"
#include "screens/admin/admin_paged_list.h"
#include "screens/admin/admin_paged_loader.h"
#include "screens/admin/admin_rules.h"
#include "screens/admin/admin_values.h"
#include "screens/page/page_frame.h"
#include "screens/page/server_step.h"
#include "screens/root/server_access.h"
#include "screens/routes.h"
#include "services/api_service.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "widgets/app_bar.h"
#include "widgets/confirm_dialog.h"
#include "widgets/controls/chip_scroller.h"
#include "widgets/notice_host.h"
#include "widgets/search_field.h"
#include "widgets/still_shown.h"

#include <QToolButton>

namespace veyra {

AdminMediaScreen::AdminMediaScreen(
    const ScreenContext &context, const QVariantMap &arguments, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_isVideo(arguments.value(QStringLiteral("isVideo")).toBool())
    , m_category(QStringLiteral("all"))
    , m_search(new SearchField(m_isVideo ? QStringLiteral("搜索视频文件名或内容")
                                         : QStringLiteral("搜索图片文件名或内容")))
    , m_chips(new ChipScroller(ChipScroller::Mode::SingleChoice))
{
    setObjectName(QStringLiteral("adminMediaScreen"));
    auto *frame
        = new PageFrame(this, m_isVideo ? QStringLiteral("视频管理") : QStringLiteral("图片管理"));
    QToolButton *refresh = frame->bar()->addAction(
        KitIcon::Refresh, QStringLiteral("刷新"), QStringLiteral("refreshButton"));
    m_search->setObjectName(QStringLiteral("mediaSearch"));
    m_search->setTrailingButton(QStringLiteral("清除"));
    m_search->trailingButton()->setObjectName(QStringLiteral("mediaSearchClear"));
    m_chips->setObjectName(QStringLiteral("mediaCategories"));
    m_chips->setChips(adminMediaCategoryLabels());
    // The first chip starts checked, alongside m_category starting as "all".
    m_chips->setChecked(0, true);

    // The ApiService is captured once here, and each page request of the loader goes through it.
    ApiService *api = m_context.server->api;
    const bool video = m_isVideo;
    m_loader = new AdminPagedLoader(
        this, kPageSize, AdminPagedLoader::Placement::Append,
        [this, api, video](bool reset) {
            // Append placement: a reset starts at offset 0, and a later load continues after the
            // items already held, for example offset 40 after two pages of 20.
            const int offset = reset ? 0 : int(m_loader->items().size());
            const QString search = m_search->text().trimmed();
            if (video)
                return api->adminGetVideos(offset, search, m_category);
            return api->adminGetImages(offset, search, m_category);
        },
        [](const Json &data) { return adminMapList(data); });
    m_loader->setNoAnswerShown(true);
    m_body = new AdminPagedList(
        m_loader,
        [this](const Json &item, int index) {
            // A row is drawn as being archived while its address is in m_archiving;
            // m_body->refresh redraws after that set changes.
            return adminMediaRow(
                item, index, m_isVideo, m_archiving.contains(adminText(item, "media_url")));
        },
        m_isVideo ? QStringLiteral("暂无视频数据") : QStringLiteral("暂无图片数据"),
        m_isVideo ? KitIcon::VideoCamera : KitIcon::Picture);

    frame->addHead(adminFilterStrip({ m_search, m_chips }));
    frame->addContent(m_body);

    connect(refresh, &QToolButton::clicked, this, [this] { _load(true); });
    connect(m_search, &SearchField::submitted, this, [this] { _load(true); });
    // Clearing the search also reloads from the first page.
    connect(m_search, &SearchField::trailingClicked, this, [this] {
        m_search->setText(QString());
        _load(true);
    });
    connect(m_chips, &ChipScroller::chipPressed, this,
        [this](int index) { _setType(adminMediaCategoryValues().value(index)); });
    connect(m_body, &AdminPagedList::actionClicked, this, &AdminMediaScreen::onAction);
    connect(m_loader, &AdminPagedLoader::noticeRequested, this, [this](const QString &text) {
        if (NoticeHost *notices = NoticeHost::of(this))
            notices->showNotice(text);
    });
    _load(true);
}

void AdminMediaScreen::_setType(const QString &value)
{
    // Empty or unchanged values return early, so pressing the checked chip does not reload.
    if (value.isEmpty() || value == m_category)
        return;
    m_category = value;
    // Checks the value's chip, so a call made from code moves the selection too.
    m_chips->setChecked(int(adminMediaCategoryValues().indexOf(value)), true);
    _load(true);
}

void AdminMediaScreen::_load(bool reset)
{
    startDetached(m_loader->load(reset), QStringLiteral("AdminMediaScreen._load"));
}

void AdminMediaScreen::onAction(int index, const QString &actionId)
{
    // value gives an empty Json for an index out of range, and an item without media_url is
    // ignored.
    const QString url = adminText(m_loader->items().value(index), "media_url");
    if (url.isEmpty())
        return;
    // Traces are opened only for pictures; the trace action on a video does nothing.
    if (actionId == kAdminTraceAction && !m_isVideo) {
        pushPage(
            m_context, Route::AdminMediaTraces, { { QStringLiteral("initialMediaUrl"), url } });
    } else if (actionId == kAdminArchiveAction && !m_archiving.contains(url)) {
        // An address already being archived is not asked about again.
        startDetached(_archive(url), QStringLiteral("AdminMediaScreen._archive"));
    }
}

QCoro::Task<> AdminMediaScreen::_archive(QString url)
{
    const StillShown shown(this);
    ConfirmOptions question;
    question.title = QStringLiteral("归档并隐藏");
    question.text
        = QStringLiteral("文件将移入证据目录，相关消息对客户端隐藏；不会物理删除，Floatly保留。")
        + QStringLiteral("\n\n") + url;
    question.cancelText = QStringLiteral("取消");
    question.confirmText = QStringLiteral("确认归档");
    // An empty answer counts as no, just like a cancel.
    const std::optional<bool> answer = co_await ConfirmDialog::ask(this, question);
    if (!shown || !answer.value_or(false))
        co_return;
    // A second press while the question was open asked too; the one that answered first runs.
    if (m_archiving.contains(url))
        co_return;

    // Marked before the request, so the row shows progress and onAction refuses this address.
    m_archiving.insert(url);
    m_body->refresh();
    QCoro::Task<ApiResponse> request = m_context.server->api->adminDeleteMedia({ url });
    const ServerOutcome outcome = co_await serverOutcome(std::move(request),
        { .place = QStringLiteral("AdminMediaScreen._archive"),
            .failure = QStringLiteral("归档失败（HTTP %1）") });
    if (!shown)
        co_return;
    // Removed whether the request succeeded or failed, so the item can be archived again after a
    // failure.
    m_archiving.remove(url);
    m_body->refresh();
    if (!outcome.answer) {
        _showError(outcome.failure);
        co_return;
    }
    // Missing data is passed on as a null Json.
    _showResult(adminMap(outcome.answer->data.value_or(Json())));
    // Reloads from the first page so the list reflects the server after the archive.
    _load(true);
}

void AdminMediaScreen::_showResult(const Json &result)
{
    // The dialog runs detached, so _archive goes on to reload without waiting for it to close.
    startDetached(AdminDialogs::showArchiveResult(this, result),
        QStringLiteral("AdminMediaScreen._showResult"));
}

void AdminMediaScreen::_showError(const QString &text)
{
    startDetached(
        AdminDialogs::showFailure(this, text), QStringLiteral("AdminMediaScreen._showError"));
}

} // namespace veyra
