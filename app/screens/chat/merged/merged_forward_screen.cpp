/*
 * Builds the read-only page of a merged-forward card, either from route arguments or from ready
 * items, and caps the items at kMaxItems. A count row heads a PaintedListView, and message rows
 * are appended kPageItems messages at a time each time the list asks for more. The delegate calls
 * pictureOf while painting; each URL gets one slot in m_pictures holding its state and loader
 * ticket, and a load's answer repaints the viewport. A press on a failed picture drops its slot so
 * the next paint loads it again. Videos open through openVideo, which checks scheme and host,
 * downloads into the media cache and hands the local file to the system.
 */
#include "screens/chat/merged/merged_forward_screen.h"

#include "desktop/received_file.h"
#include "screens/chat/bubbles/bubble_rules.h"
#include "screens/page/page_frame.h"
#include "screens/root/media_image_access.h"
#include "screens/root/program_services.h"
#include "screens/root/system_services.h"
#include "services/media_token_service.h"
#include "theme/text_label.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "utils/olvane_time.h"
#include "widgets/app_bar.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/media_image_services.h"
#include "widgets/notice_host.h"
#include "widgets/plain_label.h"

#include <QLabel>
#include <QPointer>
#include <QUrl>

namespace veyra {

namespace {

// Only the configured server's own addresses are fetched; the file, not the address, leaves.
bool onConfiguredHost(const QString &absolute, const MediaTokenService &addresses)
{
    // An invalid URL or any scheme but http and https gives false before the host is even looked
    // at.
    const QUrl url(absolute);
    if (!url.isValid()
        || (url.scheme() != QStringLiteral("https") && url.scheme() != QStringLiteral("http")))
        return false;
    // User info would name the host only by appearance.
    return url.userInfo().isEmpty() && addresses.isServerHost(url);
}

// Anything but a list gives no items. A longer list is read only up to kMaxItems, so an oversized
// card costs no more to read than a full one. Each element goes through MergedForwardItem::from,
// which reads a non-map as an empty item.
QList<MergedForwardItem> itemsFrom(const QVariant &value)
{
    QList<MergedForwardItem> items;
    if (value.typeId() != QMetaType::QVariantList)
        return items;
    const QVariantList list = value.toList();
    const qsizetype taken = std::min(list.size(), MergedForwardScreen::kMaxItems);
    items.reserve(taken);
    for (qsizetype i = 0; i < taken; ++i)
        items.append(MergedForwardItem::from(list.at(i)));
    return items;
}

// A null title stays none; any other value, even a number, is passed on in its string form.
std::optional<QString> titleFrom(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

// A missing count, or one that does not convert to a whole number, gives 0.
qsizetype countFrom(const QVariantMap &arguments)
{
    const QVariant count = arguments.value(QStringLiteral("count"));
    bool whole = false;
    const qsizetype given = count.toLongLong(&whole);
    return whole ? given : 0;
}

} // namespace

MergedForwardScreen::MergedForwardScreen(const ScreenContext &context, const QVariantMap &arguments)
    : MergedForwardScreen(context, titleFrom(arguments.value(QStringLiteral("title"))),
        itemsFrom(arguments.value(QStringLiteral("items"))), countFrom(arguments))
{ }

MergedForwardScreen::MergedForwardScreen(const ScreenContext &context, std::optional<QString> title,
    QList<MergedForwardItem> items, qsizetype count)
    : m_context(context)
    , m_items(std::move(items))
{
    // The direct constructor's caller may pass more than kMaxItems, so the cap is applied here as
    // well.
    if (m_items.size() > kMaxItems)
        m_items.resize(kMaxItems);
    setObjectName(QStringLiteral("mergedForwardScreen"));
    auto *frame = new PageFrame(this, mergedForwardTitle(title));
    frame->bar()->setObjectName(QStringLiteral("mergedForwardAppBar"));

    // With no items the page is only the note: m_model, m_delegate and m_list stay null, and
    // nothing below that uses them is connected.
    if (m_items.isEmpty()) {
        QLabel *empty = centredNote(QStringLiteral("mergedForwardEmpty"));
        empty->setText(QStringLiteral("聊天记录为空"));
        frame->addContent(empty);
        return;
    }

    m_model = new MergedForwardModel(this);
    // The delegate asks pictureOf for every picture as it paints; both the delegate and the model
    // are parented to this screen.
    m_delegate = new MergedForwardDelegate(
        [this](const QString &url, QSize box) { return pictureOf(url, box); }, this);
    m_list = new PaintedListView;
    m_list->setObjectName(QStringLiteral("mergedForwardList"));
    m_list->setModel(m_model);
    m_list->setDelegate(m_delegate);
    frame->addContent(m_list);
    connect(m_list, &PaintedListView::moreRequested, this, &MergedForwardScreen::showMoreRows);
    connect(m_list, &PaintedListView::partClicked, this, &MergedForwardScreen::onPartClicked);
    // A row whose text was laid out after its height was told is measured again.
    connect(m_delegate, &MergedForwardDelegate::textLaidOut, m_model,
        &MergedForwardModel::remeasure, Qt::QueuedConnection);

    MergedForwardRow countRow;
    countRow.key = QStringLiteral("count");
    countRow.isCount = true;
    // The larger of the card's count and the items received is shown: count 500 with 200 items
    // gives "共 500 条", and count 0 with 3 items gives "共 3 条".
    countRow.countText = QStringLiteral("共 %1 条").arg(std::max(count, m_items.size()));
    m_model->setRows({ countRow });
    // The first page is added at once; later pages come through moreRequested.
    showMoreRows();
}

void MergedForwardScreen::showMoreRows()
{
    // The page end is capped at the item count. With 120 items and kPageItems 50, successive calls
    // cover 0–50, 50–100 and 100–120, and the last sets hasMore to false. Each message is keyed by
    // its index in m_items, so keys stay unique across pages.
    const qsizetype next = std::min(m_items.size(), m_itemsShown + kPageItems);
    QList<MergedForwardRow> rows;
    for (qsizetype i = m_itemsShown; i < next; ++i) {
        const MergedForwardItem &item = m_items.at(i);
        rows.append(mergedForwardRows(
            QString::number(i), item, olvaneTimeLabel(item.createdAt, *m_context.program->clock)));
    }
    m_itemsShown = next;
    m_model->append(rows);
    m_list->setHasMore(next < m_items.size());
    m_list->finishLoading();
}

void MergedForwardScreen::onPartClicked(const QModelIndex &index, const RowPart &part)
{
    // The row record is read back from the model through RowRole.
    const auto row = index.data(KeyedListModel::RowRole).value<MergedForwardRow>();
    if (part.id == MergedForwardDelegate::openVideoPart()) {
        startDetached(
            openVideo(row.item.mediaUrl), QStringLiteral("MergedForwardScreen.openVideo"));
        return;
    }
    // A press on a picture that failed tries it again; a picture opens no larger view.
    const auto found = m_pictures.find(row.item.mediaUrl);
    // Only a Failed slot is erased, so pressing a loading or shown picture never restarts its
    // load. Erasing also drops the ticket, and the repaint makes pictureOf start a fresh load.
    if (part.id == MergedForwardDelegate::picturePart() && found != m_pictures.end()
        && found->second.view.state == MergedForwardPicture::State::Failed) {
        m_pictures.erase(found);
        m_list->viewport()->update();
    }
}

MergedForwardPicture MergedForwardScreen::pictureOf(const QString &url, QSize box)
{
    // Each URL is loaded at most once per slot: an existing slot is returned in whatever state it
    // is. Otherwise a Loading slot is made and its ticket kept.
    const auto found = m_pictures.find(url);
    if (found != m_pictures.end())
        return found->second.view;
    PictureSlot &slot = m_pictures[url];
    // The loader answers from the event loop, never while the ticket is being made.
    slot.ticket = m_context.media->pictures->load(
        url, box, true, [this, url](std::optional<MediaPicture> picture, MediaLoadError) {
            // An answer for a URL that no longer has a slot is ignored.
            const auto loaded = m_pictures.find(url);
            if (loaded == m_pictures.end())
                return;
            // A missing picture becomes Failed whatever the error was.
            loaded->second.view = picture
                ? MergedForwardPicture { MergedForwardPicture::State::Shown, picture->image }
                : MergedForwardPicture { MergedForwardPicture::State::Failed };
            m_list->viewport()->update();
        });
    // A first call always returns Loading; the image shows on a later paint, after the answer's
    // update.
    return slot.view;
}

QCoro::Task<> MergedForwardScreen::openVideo(QString mediaUrl)
{
    QPointer self(this);
    // A relative address has no scheme and passes; any other scheme, such as file, is refused
    // before an absolute address is built.
    const QString scheme = QUrl(mediaUrl).scheme();
    if (!scheme.isEmpty() && scheme != QStringLiteral("https") && scheme != QStringLiteral("http"))
        co_return;
    QString absolute;
    try {
        absolute = m_context.media->addresses->mediaUrl(mediaUrl);
    } catch (const std::logic_error &) {
        co_return;
    }
    if (!onConfiguredHost(absolute, *m_context.media->addresses))
        co_return;
    // Without the program's cache nothing is downloaded.
    const std::optional<QString> file
        = co_await fetchedMediaFile(m_context.media->images, absolute);
    // The screen may have closed during the download, so self is checked after the await.
    if (!self || !file)
        co_return;
    // Whether the file could be marked both goes to openFile and picks which notice is shown.
    const bool marked = markDownloaded(*file, QUrl(absolute));
    if (m_context.system->openFile(*file, marked) != ReceivedFileOutcome::ShownInFolder)
        co_return;
    if (NoticeHost *host = NoticeHost::of(this))
        host->showNotice(marked ? shownInFolderNotice() : unmarkedShownInFolderNotice());
}

} // namespace veyra
