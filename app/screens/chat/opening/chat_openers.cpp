/*
 * Opens what a chat message points to: a merged forward, a user or notification card, an external
 * link, a file, a picture or a video. Cards and media become pages pushed through the screen
 * context. A link goes to the system. A file on the program's own HTTPS server is downloaded into
 * a folder under the temporary folder and handed to the system, and other web files go to the
 * browser. Notices appear only while the owning screen is still placed. A download outlives the
 * opener, so the coroutine keeps nothing of it.
 */
#include "screens/chat/opening/chat_openers.h"

#include "screens/chat/merged/merged_forward_screen.h"
#include "screens/chat/opening/picture_viewer.h"
#include "screens/root/media_image_access.h"
#include "screens/root/program_services.h"
#include "screens/root/server_access.h"
#include "screens/root/system_services.h"
#include "screens/routes.h"
#include "screens/web/embed_paths.h"
#include "services/auth_service.h"
#include "services/media_cache_service.h"
#include "services/media_token_service.h"
#include "utils/card_items.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/json.h"
#include "utils/received_file_rules.h"
#include "utils/redact.h"
#include "utils/text_cut.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"
#include "widgets/still_shown.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QUrlQuery>
#include <QVariantList>

#include <exception>
#include <stdexcept>

namespace veyra {

namespace {

bool isWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Gives nothing when the system has no temporary folder, and downloadFile then throws with its own
// message.
std::optional<QString> downloadsFolder(const SystemServices &system)
{
    const std::optional<QString> temporary = system.temporaryFolder();
    if (!temporary)
        return std::nullopt;
    return *temporary + QStringLiteral("/veyra_files");
}

// `marked` is markDownloaded's answer for the partial file, and it chooses the notice when the
// system only shows the file in its folder.
struct DownloadedFile
{
    QString path;
    bool marked = false;
};

// The partial files being written, each by the one download of its file: a second open of the
// file while it arrives (it may take minutes) would write into the same one.
QSet<QString> &partsBeingWritten()
{
    // A function-local static, so one set serves every opener: two screens opening the same file
    // still meet the same entry.
    static QSet<QString> parts;
    return parts;
}

// Downloads the file into a folder of its own under `root` and answers its path, or nothing while
// the same file is already on its way. Takes nothing of the opener, which may go while the download
// runs.
QCoro::Task<std::optional<DownloadedFile>> downloadFile(QUrl source, QString name,
    std::optional<QString> root, Clock *clock, const MediaTokenService *addresses,
    AuthService *auth)
{
    if (!root)
        throw std::runtime_error("没有可写入的私有文件夹");
    // The address is hashed without its query and fragment, so the same file asked for with
    // another token lands in the same folder. The first 16 hex characters of the SHA-1 name that
    // folder.
    const QByteArray key = QCryptographicHash::hash(
        source.toString(QUrl::RemoveQuery | QUrl::RemoveFragment).toUtf8(),
        QCryptographicHash::Sha1);
    const QString folder = *root + QLatin1Char('/') + QString::fromLatin1(key.toHex().left(16));
    if (!QDir().mkpath(folder))
        throw std::runtime_error("无法创建下载文件夹");
    const QString target
        = folder + QLatin1Char('/') + safeReceivedFileName(name, source.fileName(), folder);
    const QString part = target + QStringLiteral(".part");
    // A second open does not wait for the first. It answers nothing, and the caller tells the user
    // the file is still downloading.
    if (partsBeingWritten().contains(part))
        co_return std::nullopt;
    partsBeingWritten().insert(part);
    // The guard clears the entry on every way out, normal return or exception, so a failed
    // download can be tried again.
    const auto written = qScopeGuard([part] { partsBeingWritten().remove(part); });
    // The media token service's token comes first. The stored auth token is asked for only when
    // that one is empty and an auth service exists, and with neither the download goes out with an
    // empty bearer.
    QString bearer = addresses->token().value_or(QString());
    if (bearer.isEmpty() && auth) {
        const std::optional<QString> stored = co_await auth->token();
        bearer = stored.value_or(QString());
    }
    try {
        co_await MediaCacheService::_downloadHttp(source, part, *clock, kFileDownloadTimeLimits,
            MediaCacheService::kFileCap, MediaCacheService::mediaTexts(), bearer);
    } catch (...) {
        // The half-written file is removed so a later attempt starts from nothing, and the error
        // goes on to the caller's notice.
        QFile::remove(part);
        throw;
    }
    // Marked before it takes its name, so the file is never there without the mark.
    const bool marked = markDownloaded(part, source);
    // QFile::rename does not replace an existing file, so an earlier download under the same name
    // is removed first.
    QFile::remove(target);
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        throw std::runtime_error("无法保存下载的文件");
    }
    co_return DownloadedFile { target, marked };
}

} // namespace

ChatOpeners::ChatOpeners(const ScreenContext &context, QWidget *screen)
    : QObject(screen)
    , m_context(context)
    , m_screen(screen)
{ }

void ChatOpeners::notice(const QString &text)
{
    // Notices for a screen that is gone, no longer placed, or has no notice host are dropped.
    if (!m_screen || !StillShown::isStillPlaced(m_screen))
        return;
    if (NoticeHost *host = NoticeHost::of(m_screen))
        host->showNotice(text);
}

std::optional<QUrl> ChatOpeners::externalUrl(const QString &url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (url.trimmed().isEmpty() || !parsed.isValid() || !isWebScheme(parsed)
        || parsed.host().isEmpty())
        return std::nullopt;
    return parsed;
}

// Only HTTPS to the program's own server host is downloaded with the token. Plain http to that
// host, or any other web host, goes to the browser.
ChatOpeners::FileRoute ChatOpeners::fileRouteOf(const QUrl &url, const MediaTokenService &addresses)
{
    if (!url.isValid() || !isWebScheme(url) || url.host().isEmpty())
        return FileRoute::Refused;
    if (url.scheme().toLower() == QLatin1String("https") && addresses.isServerHost(url))
        return FileRoute::Download;
    return FileRoute::Browser;
}

void ChatOpeners::_openCard(const MessageModel &message)
{
    if (!message.cardPayload)
        return;
    const Json &payload = *message.cardPayload;
    // A merged forward opens its page with the title cut to kLineLimit (null when absent), at most
    // kMaxItems converted items, and the stated count.
    if (message.contentType == QLatin1String("merged")) {
        // Only the first items are converted, each cut to a bound: a card may hold any number.
        // The count the card states may be more than its list holds (a server kept fewer).
        QVariantList items;
        qsizetype count = 0;
        const auto list = payload.find("items");
        if (list != payload.end() && list->is_array()) {
            // The count stays 0 when "items" is missing or not an array, even if the card states
            // one.
            count = qsizetype(json::cardItemCount(payload));
            const qsizetype taken
                = std::min(qsizetype(list->size()), MergedForwardScreen::kMaxItems);
            items.reserve(taken);
            for (qsizetype i = 0; i < taken; ++i)
                items.append(MergedForwardItem::from((*list)[std::size_t(i)]).toVariant());
        }
        QVariant title;
        if (const std::optional<QString> text = json::lenientString(payload, "title"))
            title = leftWithin(*text, MergedForwardItem::kLineLimit);
        pushPage(m_context, Route::MergedForward,
            { { QStringLiteral("title"), title }, { QStringLiteral("items"), items },
                { QStringLiteral("count"), count } });
        return;
    }
    if (message.contentType != QLatin1String("card"))
        return;
    // Any kind other than "notify", a missing one included, is read as a user card: its profile
    // opens when it names a user id, and otherwise nothing happens.
    const QString kind = json::lenientString(payload, "kind").value_or(QString());
    if (kind != QLatin1String("notify")) {
        const QString userId = json::lenientString(payload, "user_id").value_or(QString());
        if (!userId.isEmpty())
            pushPage(m_context, Route::UserProfile, { { QStringLiteral("userId"), userId } });
        return;
    }
    const QString url = json::lenientString(payload, "url").value_or(QString());
    // A notification whose address maps to an embedded page opens inside the program, and any
    // other address goes to the system as an external link.
    if (const std::optional<EmbedTarget> target = targetPathOf(url)) {
        pushPage(m_context, Route::HalvoContainer,
            { { QStringLiteral("product"), target->product },
                { QStringLiteral("initialPath"), target->path } });
        return;
    }
    _openExternalUrl(url);
}

void ChatOpeners::_openExternalUrl(const QString &url)
{
    const std::optional<QUrl> address = externalUrl(url);
    if (!address) {
        notice(QStringLiteral("链接无效，无法打开"));
        return;
    }
    if (!m_context.system->openUrl(*address))
        notice(QStringLiteral("没有可以打开该链接的应用"));
}

QCoro::Task<> ChatOpeners::_openFile(MessageModel message)
{
    // An empty resolved address means the message has no usable media address.
    const QString address = m_context.media->addresses->mediaUrl(message.mediaUrl);
    if (address.isEmpty()) {
        notice(QStringLiteral("文件地址缺失，无法打开"));
        co_return;
    }
    QUrl url(address, QUrl::StrictMode);
    const FileRoute route = fileRouteOf(url, *m_context.media->addresses);
    if (route == FileRoute::Refused) {
        notice(QStringLiteral("文件地址无效，无法打开"));
        co_return;
    }
    if (route == FileRoute::Browser) {
        if (!m_context.system->openUrl(url))
            notice(QStringLiteral("没有可以打开该文件的应用"));
        co_return;
    }
    // The token goes in the header, never in an address.
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("token"));
    query.removeAllQueryItems(QStringLiteral("access_token"));
    url.setQuery(query);

    // The opener may be destroyed during the download, and this pointer turns null then, so
    // nothing after the wait touches a dead object.
    QPointer<QObject> self(this);
    std::optional<DownloadedFile> file;
    try {
        // The message content serves as the file's name, and safeReceivedFileName also gets the
        // address's own file name and the folder.
        const QString name = message.content.value_or(QString());
        const std::optional<QString> root = downloadsFolder(*m_context.system);
        file = co_await downloadFile(url, name, root, m_context.program->clock,
            m_context.media->addresses, m_context.server->auth);
    } catch (const std::exception &error) {
        // Query parts of any address in the error text are redacted before the user sees it.
        if (self)
            notice(QStringLiteral("打开文件失败：") + redactUrlQueries(exceptionText(error)));
        co_return;
    }
    if (!self)
        co_return;
    if (!file) {
        notice(QStringLiteral("文件正在下载，请稍候"));
        co_return;
    }
    // The system is told whether the file carries its mark, and each outcome gets its own notice
    // or none.
    switch (m_context.system->openFile(file->path, file->marked)) {
    case ReceivedFileOutcome::Opened:
        break;
    case ReceivedFileOutcome::ShownInFolder:
        notice(file->marked ? shownInFolderNotice() : unmarkedShownInFolderNotice());
        break;
    case ReceivedFileOutcome::NotTaken:
        notice(QStringLiteral("没有可以打开该文件的应用"));
        break;
    }
}

void ChatOpeners::openMedia(const MessageModel &message)
{
    if (message.contentType == QLatin1String("video"))
        _showMedia(message.mediaUrl, true);
    else if (message.contentType == QLatin1String("image"))
        _showMedia(message.mediaUrl);
}

void ChatOpeners::_showMedia(const std::optional<QString> &url, bool isVideo)
{
    if (!url || !m_context.program->navigator)
        return;
    if (isVideo) {
        // A video address already starting with "http" is used as is, and any other is resolved
        // first. A picture's address goes to the viewer unresolved.
        const QString resolved = url->startsWith(QLatin1String("http"))
            ? *url
            : m_context.media->addresses->mediaUrl(*url);
        pushPage(m_context, Route::ChatVideo, { { QStringLiteral("url"), resolved } });
        return;
    }
    // The viewer is pushed without awaiting the task that push returns.
    const QCoro::Task<QVariant> unawaited
        = m_context.program->navigator->push(new PictureViewer(*m_context.media->pictures, *url));
}

} // namespace veyra
