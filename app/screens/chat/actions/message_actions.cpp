/*
 * Runs the actions a user can take on one message of the open chat. showActions looks the message
 * up, copies it, and lists the entries visibleMessageActions allows in a bottom sheet. It then
 * hands the chosen entry to run, which dispatches to one handler per action; forwarding goes to
 * the ForwardActions object. Server calls pass through serverStep with the guard from stillActing.
 * After each await, the handlers recheck a QPointer to this object and an OpenChatGuard on the
 * chat, so no result is applied once either is gone.
 */
#include "screens/chat/actions/message_actions.h"

#include "l10n.h"
#include "providers/account_state.h"
#include "providers/conversation_store.h"
#include "screens/chat/actions/forward_actions.h"
#include "screens/chat/actions/read_list_sheet.h"
#include "screens/chat/actions/report_dialog.h"
#include "screens/chat/export/export_chat.h"
#include "screens/chat/export/export_file_dialog.h"
#include "screens/chat/open/chat_history_model.h"
#include "screens/chat/open/open_chat.h"
#include "screens/page/server_step.h"
#include "screens/root/media_image_access.h"
#include "screens/root/program_services.h"
#include "screens/root/server_access.h"
#include "screens/root/store_access.h"
#include "screens/root/system_services.h"
#include "services/api_service.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "utils/olvane_time.h"
#include "widgets/bottom_sheet.h"
#include "widgets/confirm_dialog.h"
#include "widgets/kit_icons.h"
#include "widgets/media_image_services.h"
#include "widgets/notice_host.h"

namespace veyra {

namespace {

// The report's answer, a refusal carrying the notice it is told by.
QCoro::Task<ApiResponse> toldAsReport(QCoro::Task<ApiResponse> reporting)
{
    ApiResponse answer = co_await std::move(reporting);
    // Only a refusal is rewritten. Its error becomes the report notice built from the server's own
    // reason, so serverStep shows that notice as the failure.
    if (!answer.isSuccess())
        answer.error = reportRefusedNotice(answer.error);
    co_return answer;
}

} // namespace

// The page is the QObject parent, so this object goes with the page. The chat and page are held by
// QPointer so that code resumed after an await can see that they were deleted.
MessageActions::MessageActions(const ScreenContext &context, OpenChat &chat, QWidget *page)
    : QObject(page)
    , m_context(context)
    , m_chat(&chat)
    , m_page(page)
    , m_savePort(std::make_shared<ExportFileDialog>())
    , m_forwarding(new ForwardActions(context, chat, page))
{
    setObjectName(QStringLiteral("messageActions"));
}

MessageActions::~MessageActions() = default;

void MessageActions::setSavePort(std::shared_ptr<ExportSavePort> port)
{
    // Only exports that have not yet reached the save step use the new port, because _exportChat
    // takes its own copy of the pointer before asking for a path.
    m_savePort = std::move(port);
}

std::optional<QString> MessageActions::ownUserId() const
{
    // With no signed-in user this answers none, and canRecall then refuses every message.
    if (const auto &user = m_context.store->account->currentUser())
        return user->id;
    return std::nullopt;
}

void MessageActions::notify(const QString &text)
{
    // The notice goes to the NoticeHost found from the page. With no page or no host, the text is
    // dropped.
    if (NoticeHost *notices = m_page ? NoticeHost::of(m_page) : nullptr)
        notices->showNotice(text);
}

StepGuard MessageActions::stillActing() const
{
    // The guard is a callable that holds weak references, so it can still be checked after this
    // object or the chat has gone. It holds only while both remain.
    return [self = QPointer<const MessageActions>(this), shown = OpenChatGuard(m_chat)] {
        return self && shown;
    };
}

bool MessageActions::_canRecall(const MessageModel &message) const
{
    // The answer uses the program clock's current time, so it can change between calls as the
    // recall window runs out.
    return canRecall(message, ownUserId(), m_context.program->clock->now());
}

QCoro::Task<> MessageActions::showActions(QString messageId)
{
    if (!m_chat || !m_page)
        co_return;
    // A message that is not in the loaded history, or that has no sender, gets no sheet.
    const MessageModel *found = m_chat->history().find(messageId);
    // System lines belong to no one and offer nothing.
    if (!found || !found->senderId)
        co_return;
    // The message is copied before the sheet opens. The history may change or drop the entry while
    // the user chooses, and the action must use the message as it was shown.
    const MessageModel message = *found;
    QPointer<MessageActions> self(this);
    const OpenChatGuard shown(m_chat);

    SheetOptions options;
    // The sheet's title is the message's time, drawn in caption style.
    options.title = messageTimeLabel(message.createdAt, *m_context.program->clock);
    options.captionTitle = true;
    for (const MessageAction action :
        visibleMessageActions(message, ownUserId(), m_context.program->clock->now())) {
        const MessageActionLook look = messageActionLook(action);
        const QString key = messageActionKey(action);
        SheetRow row;
        // The row keeps the enum as an int, and it is cast back to MessageAction once chosen.
        row.value = int(action);
        row.title = L10n::tr(key);
        row.icon = kitIcon(look.icon, look.tint, m_page);
        row.danger = look.danger;
        row.objectName = QStringLiteral("action_") + key;
        options.rows.append(row);
    }
    auto *sheet = new BottomSheet(options);
    sheet->setObjectName(QStringLiteral("messageActionsSheet"));
    const std::optional<QVariant> chosen = co_await sheet->open(m_page);
    // A dismissed sheet, or this object or the chat vanishing while the sheet was open, ends here
    // without running anything.
    if (!self || !shown || !chosen)
        co_return;
    co_await run(MessageAction(chosen->toInt()), message);
}

QCoro::Task<> MessageActions::run(MessageAction action, MessageModel message)
{
    // Copy, Reply and MultiSelect finish at once. The other cases await a server answer or a
    // dialog before run completes.
    switch (action) {
    case MessageAction::Recall:
        co_await _recall(message);
        break;
    case MessageAction::Copy:
        _copy(message);
        break;
    case MessageAction::Reply:
        _reply(message);
        break;
    case MessageAction::MultiSelect:
        _multiSelect(message);
        break;
    case MessageAction::Forward:
        co_await m_forwarding->_forward(message);
        break;
    case MessageAction::Favorite:
        co_await _favorite(message);
        break;
    case MessageAction::Delete:
        co_await _deleteMessage(message);
        break;
    case MessageAction::ReadBy:
        co_await _showReadList(message);
        break;
    case MessageAction::ExportChat:
        co_await _exportChat();
        break;
    case MessageAction::Report:
        co_await _report(message);
        break;
    case MessageAction::ClearHistory:
        co_await _clearHistory();
        break;
    }
}

QCoro::Task<> MessageActions::_recall(MessageModel message)
{
    QCoro::Task<std::optional<ApiResponse>> recalling
        = serverStep(m_page, stillActing(), m_context.server->api->recallMessage(message.id),
            { .place = QStringLiteral("MessageActions._recall"),
                .failure = L10n::tr(QStringLiteral("recall_failed")) });
    // A recall that failed, or whose chat has gone, stops before the cache is touched.
    if (!co_await std::move(recalling))
        co_return;
    // The row changes when the push channel tells of the recall; the cached media go now.
    if (message.mediaUrl)
        evictCachedMedia(m_context.media->images, *message.mediaUrl);
    if (message.mediaThumbnailUrl)
        evictCachedMedia(m_context.media->images, *message.mediaThumbnailUrl);
}

void MessageActions::_copy(const MessageModel &message)
{
    // A message without content copies an empty string, and the copied notice is still shown.
    m_context.system->copyText(message.content.value_or(QString()));
    notify(L10n::tr(QStringLiteral("copied")));
}

void MessageActions::_reply(const MessageModel &message)
{
    if (m_chat)
        m_chat->startReply(message);
}

void MessageActions::_multiSelect(const MessageModel &message)
{
    if (m_chat)
        m_chat->startSelecting(message.id);
}

QCoro::Task<> MessageActions::_favorite(MessageModel message)
{
    QCoro::Task<std::optional<ApiResponse>> adding
        = serverStep(m_page, stillActing(), m_context.server->api->addFavorite(message.id),
            { .place = QStringLiteral("MessageActions._favorite"),
                .failure = L10n::tr(QStringLiteral("favorite_failed")),
                .success = L10n::tr(QStringLiteral("favorited")) });
    // The outcome is reported only through serverStep's notices; nothing local changes.
    co_await std::move(adding);
}

QCoro::Task<> MessageActions::_deleteMessage(MessageModel message)
{
    QCoro::Task<std::optional<ApiResponse>> deleting
        = serverStep(m_page, stillActing(), m_context.server->api->deleteMessage(message.id),
            { .place = QStringLiteral("MessageActions._deleteMessage"),
                .failure = L10n::tr(QStringLiteral("failed")),
                .success = L10n::tr(QStringLiteral("msg_deleted")) });
    // The row is removed locally only once the server confirmed and the guard still held.
    if (co_await std::move(deleting))
        m_chat->removeMessage(message.id);
}

QCoro::Task<> MessageActions::_showReadList(MessageModel message)
{
    const QString loadFailed = L10n::tr(QStringLiteral("load_failed"));
    QCoro::Task<std::optional<ApiResponse>> asking
        = serverStep(m_page, stillActing(), m_context.server->api->getReadList(message.id),
            { .place = QStringLiteral("MessageActions._showReadList"),
                .failure = loadFailed,
                .errorLook = true });
    const std::optional<ApiResponse> response = co_await std::move(asking);
    if (!response)
        co_return;
    // A success that carries no data is shown as the same load failure, in the error look.
    if (!response->data) {
        showPageNotice(m_page, loadFailed, true);
        co_return;
    }
    const std::optional<QList<ReadReceipt>> receipts = ReadReceipt::listFromJson(*response->data);
    // A body that is not a list of objects ends the action without a notice.
    if (!receipts)
        co_return;
    co_await showReadListSheet(m_page, *receipts);
}

QCoro::Task<> MessageActions::_exportChat()
{
    if (!m_chat || !m_page)
        co_return;
    QPointer<MessageActions> self(this);
    const OpenChatGuard shown(m_chat);
    // The id is read before the first await, so the export uses the chat it was started in.
    const QString chatId = m_chat->chatId();
    const std::optional<QString> format = co_await chooseExportFormat(m_page);
    if (!self || !shown || !format)
        co_return;
    QCoro::Task<std::optional<ApiResponse>> exporting
        = serverStep(m_page, stillActing(), m_context.server->api->exportChat(chatId, *format),
            { .place = QStringLiteral("MessageActions._exportChat"),
                .failure = L10n::tr(QStringLiteral("export_failed")) });
    const std::optional<ApiResponse> response = co_await std::move(exporting);
    if (!response)
        co_return;
    // The answer is only worth something once it is in a file of the user's choosing.
    const std::shared_ptr<ExportSavePort> port = m_savePort;
    // The suggested file name, and later the bytes, are both derived from the answer data, the
    // chat id and the chosen format.
    const std::optional<QString> path = co_await port->chooseSavePath(
        m_page, exportFileName(response->data, chatId, *format), *format);
    if (!self || !shown || !path)
        co_return;
    const QString error = co_await writeExportFile(*path, exportFileBytes(response->data, *format));
    // Checked again because the file write is also awaited.
    if (!self || !shown)
        co_return;
    if (error.isEmpty())
        notify(L10n::tr(QStringLiteral("export_success")));
    else
        notify(QStringLiteral("导出文件写入失败") + QStringLiteral(": ") + error);
}

QCoro::Task<> MessageActions::_report(MessageModel message)
{
    QPointer<MessageActions> self(this);
    const OpenChatGuard shown(m_chat);
    QString written;
    // A report that fails asks again with what the user wrote, the failure told above the
    // dialog, until it goes or the user cancels.
    for (;;) {
        // The first round opens with an empty field. Each later round refills it with the reason
        // that failed.
        const std::optional<QString> reason = co_await askReportReason(m_page, written);
        if (!self || !shown || !reason)
            co_return;
        std::optional<QString> sent;
        // A blank reason is sent as none, not as an empty string.
        if (!reason->isEmpty())
            sent = *reason;
        QCoro::Task<std::optional<ApiResponse>> reporting = serverStep(m_page, stillActing(),
            toldAsReport(m_context.server->api->reportMessage(message.id, sent)),
            { .place = QStringLiteral("MessageActions._report"),
                .failure = L10n::tr(QStringLiteral("report_failed")),
                .success = L10n::tr(QStringLiteral("report_submitted")) });
        // serverStep gives a value only for a success that passed the guard. With none, the loop
        // asks again unless this object or the chat has gone.
        const bool reported = (co_await std::move(reporting)).has_value();
        if (!self || !shown || reported)
            co_return;
        // Kept so the next dialog reopens with what the user wrote.
        written = *reason;
    }
}

QCoro::Task<> MessageActions::_clearHistory()
{
    if (!m_chat || !m_page)
        co_return;
    QPointer<MessageActions> self(this);
    const OpenChatGuard shown(m_chat);
    const QString chatId = m_chat->chatId();
    ConfirmOptions question;
    question.title = L10n::tr(QStringLiteral("clear_history"));
    question.text = L10n::tr(QStringLiteral("clear_confirm"));
    question.destructive = true;
    const std::optional<bool> confirmed = co_await ConfirmDialog::ask(m_page, question);
    // A dismissed dialog counts as a no.
    if (!self || !shown || !confirmed.value_or(false))
        co_return;
    QCoro::Task<std::optional<ApiResponse>> clearing
        = serverStep(m_page, stillActing(), m_context.server->api->clearChatHistory(chatId),
            { .place = QStringLiteral("MessageActions._clearHistory"),
                .failure = L10n::tr(QStringLiteral("failed")),
                .success = L10n::tr(QStringLiteral("history_cleared")) });
    if (!co_await std::move(clearing))
        co_return;
    // The local history is emptied only after the server agreed. The conversation list is then
    // refreshed in the background and not awaited.
    m_chat->clearMessages();
    startDetached(m_context.store->conversations->refreshConversations(),
        QStringLiteral("MessageActions.refreshConversations"));
}

} // namespace veyra
