/*
 * Builds the batch archive page: a note, a multi-line field for media addresses and a button whose
 * request goes through the outcome view. _submit splits the input with parseMediaUrls and refuses
 * an empty list, a list over the server's batch limit or any address longer than
 * kWrittenTextLimit. Otherwise it starts send detached, which fills the result card with the
 * archive rows and any errors. The view's busy state disables the button through showBusy, and its
 * retry runs _submit again on the current input.
 */
#include "screens/admin/admin_media_delete_screen.h"

#include "screens/admin/admin_outcome_view.h"
#include "screens/admin/admin_result_card.h"
#include "screens/admin/admin_text_area.h"
#include "screens/admin/admin_values.h"
#include "screens/page/page_frame.h"
#include "screens/root/server_access.h"
#include "services/api_service.h"
#include "services/server_bounds.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "utils/text_cut.h"
#include "widgets/kit_icons.h"
#include "widgets/look_follower.h"
#include "widgets/still_shown.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>

namespace veyra {

AdminMediaDeleteScreen::AdminMediaDeleteScreen(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_input(new AdminTextArea(QStringLiteral("每行一个 media_url，也可用逗号分隔"), 4))
    , m_submit(new QPushButton)
    , m_outcome(new AdminOutcomeView(
          QStringLiteral("归档失败"), [this] { _submit(); }, QStringLiteral("归档完成"),
          QStringLiteral("暂无归档结果"), KitIcon::Archive))
{
    setObjectName(QStringLiteral("adminMediaDeleteScreen"));
    auto *frame = new PageFrame(this, QStringLiteral("媒体归档"));

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("archiveForm"));
    VeyTheme::setRole(card, VeyRole::Card);
    auto *note = new QLabel(QStringLiteral(
        "将媒体文件移入证据目录，并把相关消息对客户端隐藏；不会物理删除，Floatly保留。"));
    note->setWordWrap(true);
    VeyTheme::setRole(note, VeyRole::Secondary);
    m_input->setObjectName(QStringLiteral("archiveInput"));
    // As many addresses as the server archives at once, each as long as it takes one, a break
    // after each; a cut keeps whole addresses.
    m_input->setBound(ServerBounds::kMediaSelection * (kWrittenTextLimit + 2));
    // The entry separators are carriage return, line feed and comma, the same characters
    // parseMediaUrls splits at.
    m_input->fieldBound()->setEntryList(EntryList { QStringLiteral("\r\n,") });
    m_submit->setObjectName(QStringLiteral("archiveButton"));
    LookFollower::follow(m_submit,
        [this] { m_submit->setIcon(kitIcon(KitIcon::Archive, IconRole::OnAccent, m_submit)); });
    auto *form = new QVBoxLayout(card);
    form->addWidget(note);
    form->addWidget(m_input);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(m_submit);
    form->addLayout(actions);
    adminLayOutFormPage(frame, { card }, m_outcome);

    connect(m_submit, &QPushButton::clicked, this, &AdminMediaDeleteScreen::_submit);
    connect(m_outcome, &AdminOutcomeView::busyChanged, this, &AdminMediaDeleteScreen::showBusy);
    showBusy(false);
}

bool AdminMediaDeleteScreen::isSubmitting() const
{
    return m_outcome->isBusy();
}

QStringList AdminMediaDeleteScreen::parseMediaUrls(const QString &input)
{
    // Static so the pattern is built once; a run such as "\r\n,," counts as one separator, and the
    // blank pieces left at either end are dropped below.
    static const QRegularExpression separators(QStringLiteral("[\\r\\n,]+"));
    QStringList urls;
    // The set catches repeats while the list keeps first-seen order; for example "a, b\na" yields
    // a and b.
    QSet<QString> seen;
    for (const QString &piece : input.split(separators)) {
        const QString url = piece.trimmed();
        if (url.isEmpty() || seen.contains(url))
            continue;
        seen.insert(url);
        urls.append(url);
    }
    return urls;
}

void AdminMediaDeleteScreen::_submit()
{
    if (m_outcome->isBusy())
        return;
    const QStringList urls = parseMediaUrls(m_input->text());
    // A blank or separator-only input ends here.
    if (urls.isEmpty()) {
        m_outcome->showFailed(QStringLiteral("请输入至少一个媒体 URL"));
        return;
    }
    // Counted after duplicates are removed, so a repeated address counts once toward the limit.
    if (urls.size() > ServerBounds::kMediaSelection) {
        m_outcome->showFailed(QStringLiteral("一次最多归档 %1 个媒体 URL，当前 %2 个")
                                  .arg(ServerBounds::kMediaSelection)
                                  .arg(urls.size()));
        return;
    }
    for (const QString &url : urls) {
        // Length is in UTF-16 code units; the first address that is too long is reported, cut by
        // leftWithin to 32, and the rest are not checked.
        if (url.size() > kWrittenTextLimit) {
            m_outcome->showFailed(QStringLiteral("媒体 URL 最长 %1 字：%2…")
                                      .arg(kWrittenTextLimit)
                                      .arg(leftWithin(url, 32)));
            return;
        }
    }
    startDetached(send(urls), QStringLiteral("AdminMediaDeleteScreen._submit"));
}

QCoro::Task<> AdminMediaDeleteScreen::send(QStringList urls)
{
    const StillShown shown(this);
    // All addresses go in a single request.
    QCoro::Task<ApiResponse> request = m_context.server->api->adminDeleteMedia(urls);
    const std::optional<Json> data
        = co_await m_outcome->run(std::move(request), QStringLiteral("归档失败（HTTP %1）"));
    // Nothing is shown if the screen is gone or the run gave no data.
    if (!shown || !data)
        co_return;
    const Json result = adminMap(*data);
    m_outcome->resultCard()->setRows(adminArchiveRows(result, true));
    // Errors are read with a null default, so a result without them still calls setErrors.
    m_outcome->resultCard()->setErrors(adminTextList(result.value("errors", Json())));
    m_outcome->showContent();
}

void AdminMediaDeleteScreen::showBusy(bool busy)
{
    // Also connected to busyChanged, so the button stays disabled while the request runs.
    m_submit->setText(busy ? QStringLiteral("处理中") : QStringLiteral("归档"));
    m_submit->setEnabled(!busy);
}

} // namespace veyra
