/*
 * Builds the merged-forward page as one widget per message inside a scroll area. The route
 * arguments' items go from QVariant through Qt JSON into Json, and each is read leniently into an
 * Item. An Item is laid out as a sender label, a content widget and a time label, and every item
 * gets its row in the constructor. Media fetching and file opening can be passed in as services;
 * empty ones are filled with the media cache and the system file opener. Videos open through
 * openVideo, which checks the address, downloads the file, marks it and hands it to openFile.
 */
#include "screens/chat/merged_forward_screen.h"

#include "config.h"
#include "desktop/received_file.h"
#include "services/media_cache_service.h"
#include "theme/text_label.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "utils/olvane_time.h"
#include "widgets/app_bar.h"
#include "widgets/kit_icons.h"
#include "widgets/media_image.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace veyra {

namespace {

// The background behind the broken-picture icon.
const QColor kBrokenGround(0xF0, 0xED, 0xE6);

QLabel *iconLabel(KitIcon icon, QWidget *place)
{
    auto *label = new QLabel;
    // Icons are drawn 16×16 in the secondary icon role of the given widget.
    label->setPixmap(kitIcon(icon, IconRole::Secondary, place).pixmap(16, 16));
    return label;
}

QLabel *textLabel(const QString &text, VeyRole role)
{
    auto *label = new QLabel(text);
    // Plain text, so sender names and contents from the card are never read as rich-text markup.
    label->setTextFormat(Qt::PlainText);
    VeyTheme::setRole(label, role);
    return label;
}

// Only the configured server's own addresses are fetched; the file, not the address, leaves.
bool onConfiguredHost(const QString &absolute)
{
    const QUrl url(absolute);
    if (!url.isValid()
        || (url.scheme() != QStringLiteral("https") && url.scheme() != QStringLiteral("http")))
        return false;
    try {
        // The authority includes any user info and port, so "user@host" or a different port does
        // not match the configured host. A serverHost that throws logic_error counts as no match.
        return url.authority().compare(AppConfig::serverHost(), Qt::CaseInsensitive) == 0;
    } catch (const std::logic_error &) {
        return false;
    }
}

Json itemsFrom(const QVariant &value)
{
    // Anything but a list gives an empty array.
    if (value.typeId() != QMetaType::QVariantList)
        return Json::array();
    const QByteArray bytes
        = QJsonDocument(QJsonArray::fromVariantList(value.toList())).toJson(QJsonDocument::Compact);
    // The parse is told not to throw, so bytes that fail to parse give a value that is not an
    // array and fall back to an empty array.
    Json items = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    return items.is_array() ? items : Json::array();
}

} // namespace

// A non-object gives the default item, whose type is "text". Each key is read leniently with its
// own fallback; createdAt stays none when absent.
MergedForwardScreen::Item MergedForwardScreen::Item::from(const Json &value)
{
    Item item;
    if (!value.is_object())
        return item;
    item.senderName = json::lenientString(value, "sender_name").value_or(QString());
    item.contentType = json::lenientString(value, "content_type").value_or(QStringLiteral("text"));
    item.content = json::lenientString(value, "content").value_or(QString());
    item.mediaUrl = json::lenientString(value, "media_url").value_or(QString());
    item.createdAt = json::lenientString(value, "created_at");
    item.duration = json::lenientInt(value, "duration").value_or(0);
    return item;
}

MergedForwardScreen::MergedForwardScreen(const ScreenContext &context, const QVariantMap &arguments)
    : MergedForwardScreen(context,
        arguments.value(QStringLiteral("title")).isNull()
            ? std::nullopt
            : std::optional<QString>(arguments.value(QStringLiteral("title")).toString()),
        itemsFrom(arguments.value(QStringLiteral("items"))), {})
{ }

MergedForwardScreen::MergedForwardScreen(const ScreenContext &context, std::optional<QString> title,
    Json items, MergedForwardServices services)
    : m_context(context)
    , m_services(std::move(services))
    , m_appBar(new AppBar(_appBarTitle(title), AppBar::Leading::Back))
{
    // Services that were passed in are kept; only empty ones get defaults.
    if (!m_services.fetchMedia) {
        m_services.fetchMedia = [](QString url) -> QCoro::Task<std::optional<QString>> {
            return MediaCacheService::instance().fetch(std::move(url));
        };
    }
    if (!m_services.openFile) {
        // The default opener shows a notice only when the file was shown in its folder.
        m_services.openFile = [this](const QString &file) {
            if (openReceivedFile(file) != ReceivedFileOutcome::ShownInFolder)
                return;
            if (NoticeHost *host = NoticeHost::of(this))
                host->showNotice(shownInFolderNotice());
        };
    }
    setObjectName(QStringLiteral("mergedForwardScreen"));
    VeyTheme::setRole(this, VeyRole::Page);
    m_appBar->setObjectName(QStringLiteral("mergedForwardAppBar"));
    connect(m_appBar, &AppBar::backRequested, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_appBar);

    // A non-array or an empty array shows only the note under the bar.
    if (!items.is_array() || items.empty()) {
        auto *empty = textLabel(QStringLiteral("聊天记录为空"), VeyRole::Secondary);
        empty->setObjectName(QStringLiteral("mergedForwardEmpty"));
        layout->addWidget(empty, 1, Qt::AlignCenter);
        return;
    }

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("mergedForwardRows"));
    auto *rows = new QVBoxLayout(column);
    rows->setContentsMargins(16, 12, 16, 16);
    rows->setSpacing(12);
    // The count is the number of items received.
    auto *count = textLabel(QStringLiteral("共 %1 条").arg(items.size()), VeyRole::Secondary);
    count->setObjectName(QStringLiteral("mergedForwardCount"));
    rows->addWidget(count);
    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    VeyTheme::setRole(divider, VeyRole::Divider);
    rows->addWidget(divider);
    int index = 0;
    for (const Json &value : items) {
        QWidget *row = _itemRow(Item::from(value));
        // Rows are named mergedForwardRow0, mergedForwardRow1, and so on, in card order.
        row->setObjectName(QStringLiteral("mergedForwardRow%1").arg(index++));
        rows->addWidget(row);
    }
    // The stretch keeps a short list at the top of the column.
    rows->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("mergedForwardList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(column);
    layout->addWidget(scroll, 1);
}

// None or a blank title gives "聊天记录", and a title already ending in "聊天记录" is kept. Otherwise
// "的聊天记录" is appended, so "Team" becomes "Team的聊天记录".
QString MergedForwardScreen::_appBarTitle(const std::optional<QString> &title)
{
    const QString trimmed = title.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("聊天记录");
    if (trimmed.endsWith(QStringLiteral("聊天记录")))
        return trimmed;
    return trimmed + QStringLiteral("的聊天记录");
}

QWidget *MergedForwardScreen::_itemRow(const Item &item)
{
    auto *row = new QWidget;
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *sender = textLabel(
        item.senderName.isEmpty() ? QStringLiteral("未知") : item.senderName, VeyRole::Secondary);
    sender->setObjectName(QStringLiteral("sender"));
    column->addWidget(sender);
    column->addWidget(content(item), 0, Qt::AlignLeft);
    auto *time = textLabel(olvaneTimeLabel(item.createdAt, *m_context.clock), VeyRole::Secondary);
    time->setObjectName(QStringLiteral("time"));
    QFont small = time->font();
    // The time is set at 0.9 times the label's font size.
    small.setPointSizeF(small.pointSizeF() * 0.9);
    time->setFont(small);
    column->addWidget(time);
    return row;
}

QWidget *MergedForwardScreen::content(const Item &item)
{
    const QString &type = item.contentType;
    // An image without a URL shows a plain "[图片]" with no card. With a URL it is a 120×120 cover
    // picture with a blank placeholder and a broken-picture icon on error, and it is not wrapped
    // in a bubble.
    if (type == QStringLiteral("image")) {
        if (item.mediaUrl.isEmpty())
            return _bubble(textLabel(QStringLiteral("[图片]"), VeyRole::Secondary), true);
        auto *picture = new MediaImage(item.mediaUrl, 120, 120);
        picture->setObjectName(QStringLiteral("picture"));
        picture->setFit(MediaImage::Fit::Cover);
        picture->setBorderRadius(6);
        picture->setPlaceholder(new QWidget);
        auto *broken = new QLabel;
        broken->setAlignment(Qt::AlignCenter);
        broken->setAutoFillBackground(true);
        QPalette palette = broken->palette();
        palette.setColor(QPalette::Window, kBrokenGround);
        broken->setPalette(palette);
        broken->setPixmap(kitIcon(KitIcon::BrokenPicture, Qt::gray).pixmap(32, 32));
        picture->setErrorWidget(broken);
        return picture;
    }

    auto *inside = new QWidget;
    auto *line = new QHBoxLayout(inside);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    QLabel *text = nullptr;
    if (type == QStringLiteral("audio")) {
        line->addWidget(iconLabel(KitIcon::SoundWave, this));
        // The duration is shown in seconds with a mark, so 12 shows as 12".
        text = textLabel(QStringLiteral("%1\"").arg(item.duration), VeyRole::Body);
    } else if (type == QStringLiteral("file")) {
        line->addWidget(iconLabel(KitIcon::File, this), 0, Qt::AlignTop);
        // The file name is held to 200 px wide and two lines plus 4 px tall; an empty name shows
        // "[文件]".
        auto *name
            = new VeyTextLabel(item.content.isEmpty() ? QStringLiteral("[文件]") : item.content);
        name->setObjectName(QStringLiteral("content"));
        VeyTheme::setRole(name, VeyRole::Body);
        name->setMaximumWidth(200);
        name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 4);
        line->addWidget(name);
        return _bubble(inside);
    } else if (type == QStringLiteral("video")) {
        text = textLabel(QStringLiteral("[视频]"), VeyRole::Body);
        // A video without a URL falls through to the shared tail and shows only "[视频]". With a URL
        // an "打开" button is added that captures the URL by value.
        if (!item.mediaUrl.isEmpty()) {
            line->addWidget(text);
            text->setObjectName(QStringLiteral("content"));
            auto *open = new QPushButton(QStringLiteral("打开"));
            open->setObjectName(QStringLiteral("openVideo"));
            VeyTheme::setRole(open, VeyRole::TextButton);
            open->setCursor(Qt::PointingHandCursor);
            connect(open, &QPushButton::clicked, this, [this, url = item.mediaUrl] {
                startDetached(openVideo(url), QStringLiteral("MergedForwardScreen.openVideo"));
            });
            line->addWidget(open);
            return _bubble(inside);
        }
    } else if (type == QStringLiteral("merged")) {
        // A nested merged card shows only its label and cannot be opened.
        text = textLabel(QStringLiteral("[聊天记录]"), VeyRole::Body);
    } else {
        // Any other type, text and unknown kinds included, shows its content wrapped, or "[消息]"
        // when the content is empty.
        text = textLabel(
            item.content.isEmpty() ? QStringLiteral("[消息]") : item.content, VeyRole::Body);
        text->setWordWrap(true);
    }
    // Every branch that reaches this point has set text.
    text->setObjectName(QStringLiteral("content"));
    line->addWidget(text);
    return _bubble(inside);
}

// A plain bubble has no card role and zero margins; otherwise it is a PaperCard with 10 px margins
// at the sides and 8 px above and below.
QWidget *MergedForwardScreen::_bubble(QWidget *inside, bool plain)
{
    auto *frame = new QWidget;
    frame->setObjectName(QStringLiteral("bubble"));
    if (!plain)
        VeyTheme::setRole(frame, VeyRole::PaperCard);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(plain ? 0 : 10, plain ? 0 : 8, plain ? 0 : 10, plain ? 0 : 8);
    layout->addWidget(inside);
    return frame;
}

QCoro::Task<> MergedForwardScreen::openVideo(QString mediaUrl)
{
    QPointer self(this);
    const QString scheme = QUrl(mediaUrl).scheme();
    if (!scheme.isEmpty() && scheme != QStringLiteral("https") && scheme != QStringLiteral("http"))
        co_return;
    QString absolute;
    try {
        absolute = AppConfig::mediaUrl(mediaUrl);
    } catch (const std::logic_error &) {
        co_return;
    }
    if (!onConfiguredHost(absolute))
        co_return;
    const std::optional<QString> file = co_await m_services.fetchMedia(absolute);
    // The screen may have closed during the fetch, so self is checked first.
    if (!self || !file)
        co_return;
    // Here the mark's result is not used; the opener alone decides whether a notice is shown.
    markDownloaded(*file, QUrl(absolute));
    m_services.openFile(*file);
}

} // namespace veyra
