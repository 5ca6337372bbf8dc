/*
 * Editor for a new moment: text with a character counter, up to kMaxPictures pictures or one
 * video, and a visibility with an optional list of chosen friends. The pickers keep pictures and
 * videos apart, and every change to the chosen media goes through redraw, which rebuilds the tile
 * grid. _publish prepares and uploads each file in turn, then sends the post built by momentDraft.
 * m_publishing, m_compressing and m_progress decide what the publish button shows. On success the
 * navigator pops with true, which tells the feed page to reload.
 */
#include "screens/moments/publish_moment_screen.h"

#include "l10n.h"
#include "screens/moments/moment_media_picker.h"
#include "screens/moments/moment_rules.h"
#include "screens/page/page_frame.h"
#include "screens/root/media_image_access.h"
#include "screens/root/program_services.h"
#include "screens/root/server_access.h"
#include "screens/root/system_services.h"
#include "services/api_service.h"
#include "services/media_prepare.h"
#include "theme/line_height.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "widgets/app_bar.h"
#include "widgets/bottom_sheet.h"
#include "widgets/character_limit.h"
#include "widgets/check_list_dialog.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/look_follower.h"
#include "widgets/multi_line_field.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"
#include "widgets/settings_row.h"
#include "widgets/spinner.h"
#include "widgets/still_shown.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace veyra {

namespace {

// Tiles are 100 px squares with a 20 px close button, and the editor grows to at most six lines.
constexpr int kTile = 100;
constexpr int kTileClose = 20;
constexpr int kEditorLines = 6;
// The order here is the order of the rows in the visibility sheet.
const QStringList kVisibilities { QStringLiteral("public"), QStringLiteral("private"),
    QStringLiteral("partial"), QStringLiteral("exclude") };

// A chosen file's tile: the picture cropped to fill (or a video mark), read at the tile's size.
class MediaTile : public QWidget
{
public:
    // The picture is decoded straight to a size that covers the tile: a 400×200 image is read as
    // 200×100 and the sides are trimmed when painted. An unreadable file leaves a null image,
    // which paints as a broken-picture mark.
    MediaTile(const QString &path, bool video)
        : m_video(video)
    {
        setFixedSize(kTile, kTile);
        if (!video) {
            QImageReader reader(path);
            // Orientation metadata is applied, so camera pictures tile the right way up.
            reader.setAutoTransform(true);
            const QSize full = reader.size();
            if (full.isValid())
                reader.setScaledSize(
                    full.scaled(QSize(kTile, kTile), Qt::KeepAspectRatioByExpanding));
            m_picture = reader.read();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KitLook look = KitLook::at(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 6, 6);
        painter.setClipPath(clip);
        painter.fillRect(rect(), look.palette().inputFill);
        if (!m_picture.isNull()) {
            // The image is centred so that an overhang is cut equally from both sides: a 200×100
            // image is drawn from x −50.
            const QSize shown = m_picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(
                QRect(
                    QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown),
                m_picture);
            return;
        }
        // With no picture, a video or broken-picture mark at half the empty-state icon size sits
        // centred on the fill.
        const double side = look.metrics.emptyIcon / 2;
        paintKitIcon(painter, m_video ? KitIcon::Movie : KitIcon::BrokenPicture,
            QRectF(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side),
            look.palette().secondaryText);
    }

private:
    bool m_video;
    QImage m_picture;
};

} // namespace

// Every part is created in the member list, because the build steps below only fill and wire them
// and buildColumn then places them.
PublishMomentScreen::PublishMomentScreen(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_publishSpinner(new Spinner)
    , m_text(new VeyTextEdit)
    , m_counter(new QLabel)
    , m_picturesLine(new QLabel)
    , m_grid(new QWidget)
    , m_gridLayout(new QGridLayout(m_grid))
    , m_visibilityRow(new SettingsRow(QString(), SettingsRow::Trailing::Chevron))
    , m_visibilityValue(new QLabel)
    , m_pairButtons(new QWidget)
    , m_columnButtons(new QWidget)
{
    setObjectName(QStringLiteral("publishMomentScreen"));
    buildEditor();
    buildVisibilityRow();
    buildMediaButtons();

    auto *frame = new PageFrame(this, L10n::tr(QStringLiteral("publish_moment")));
    buildBar(frame->bar());
    frame->addContent(buildColumn());

    followLook(this, &PublishMomentScreen::redraw);
    // The first redraw sets the visibility label and the media controls before anything is shown.
    redraw();
    // Once the page is first drawn.
    QTimer::singleShot(0, this, [this] {
        startDetached(_loadFriends(), QStringLiteral("_PublishMomentScreenState._loadFriends"));
    });
}

void PublishMomentScreen::buildBar(AppBar *bar)
{
    bar->setObjectName(QStringLiteral("publishBar"));
    // The button is kept because showPublishButton changes its text, icon and enabled state during
    // a publication.
    m_publishButton
        = bar->addTextAction(L10n::tr(QStringLiteral("n030")), QStringLiteral("publishButton"));
    m_publishButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(m_publishButton, &QToolButton::clicked, this, [this] {
        startDetached(_publish(), QStringLiteral("_PublishMomentScreenState._publish"));
    });
    // The spinner stands where the button's icon goes while a publication runs.
    m_publishSpinner->setParent(m_publishButton);
    m_publishSpinner->setObjectName(QStringLiteral("publishSpinner"));
    m_publishSpinner->hide();
}

// The text with its counter, and the chosen media under it.
void PublishMomentScreen::buildEditor()
{
    m_text->setObjectName(QStringLiteral("momentText"));
    m_text->setPlaceholderText(QStringLiteral("记录这一刻的想法..."));
    VeyLineHeight::follow(m_text);
    // The same kMaxText bound serves both the editor and the counter.
    m_text->setBound(kMaxText);
    connect(m_text, &QTextEdit::textChanged, this,
        [this] { m_counter->setText(counterText(m_text->text(), TextBound { kMaxText })); });
    m_counter->setObjectName(QStringLiteral("textCounter"));
    m_counter->setText(counterText({}, TextBound { kMaxText }));
    VeyTheme::setRole(m_counter, VeyRole::Secondary);

    m_picturesLine->setObjectName(QStringLiteral("mediaLine"));
    VeyTheme::setRole(m_picturesLine, VeyRole::Secondary);
    m_grid->setObjectName(QStringLiteral("mediaGrid"));
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setSpacing(int(VeyKitMetrics::standard().chipSpacing));
}

void PublishMomentScreen::buildVisibilityRow()
{
    m_visibilityRow->setObjectName(QStringLiteral("visibilityRow"));
    m_visibilityRow->setIcon(KitIcon::Lock);
    m_visibilityValue->setObjectName(QStringLiteral("visibilityValue"));
    VeyTheme::setRole(m_visibilityValue, VeyRole::Secondary);
    m_visibilityRow->setTrailingWidget(m_visibilityValue);
    connect(m_visibilityRow, &SettingsRow::clicked, this, [this] {
        startDetached(
            _pickVisibility(), QStringLiteral("_PublishMomentScreenState._pickVisibility"));
    });
}

// Two sets of the same pickers: a pair beside each other once media are chosen, a column before.
void PublishMomentScreen::buildMediaButtons()
{
    // Each button runs a member coroutine through a member pointer. All of them run under one
    // shared name.
    auto button = [this](const QString &key, const QString &name, KitIcon icon, auto run) {
        auto *push = new QPushButton(L10n::tr(key));
        push->setObjectName(name);
        push->setIcon(kitIcon(icon, IconRole::Accent, this));
        VeyTheme::setRole(push, VeyRole::OutlinedButton);
        connect(push, &QPushButton::clicked, this, [this, run] {
            startDetached((this->*run)(), QStringLiteral("_PublishMomentScreenState"));
        });
        return push;
    };
    // The pair offers camera and video. Further pictures are added from the add tile in the grid.
    auto *pair = new QHBoxLayout(m_pairButtons);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->addWidget(button(QStringLiteral("camera"), QStringLiteral("cameraButton"),
        KitIcon::Camera, &PublishMomentScreen::_capturePhotoOrVideo));
    pair->addWidget(button(QStringLiteral("n026"), QStringLiteral("videoButton"), KitIcon::Movie,
        &PublishMomentScreen::_pickVideos));
    auto *column = new QVBoxLayout(m_columnButtons);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(button(QStringLiteral("n025"), QStringLiteral("picturesButton"),
        KitIcon::AddPicture, &PublishMomentScreen::_pickImages));
    column->addWidget(button(QStringLiteral("n026"), QStringLiteral("videoButtonAlone"),
        KitIcon::Movie, &PublishMomentScreen::_pickVideos));
    column->addWidget(button(QStringLiteral("camera"), QStringLiteral("cameraButtonAlone"),
        KitIcon::Camera, &PublishMomentScreen::_capturePhotoOrVideo));
}

// The built parts in one scrolling column.
QScrollArea *PublishMomentScreen::buildColumn()
{
    const VeyKitMetrics &m = VeyKitMetrics::standard();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("publishColumn"));
    auto *layout = new QVBoxLayout(content);
    // All four margins use the list padding.
    layout->setContentsMargins(
        int(m.listPadding), int(m.listPadding), int(m.listPadding), int(m.listPadding));
    layout->setSpacing(int(m.compactGap));
    layout->addWidget(m_text);
    layout->addWidget(m_counter, 0, Qt::AlignRight);
    layout->addWidget(m_picturesLine);
    layout->addWidget(m_grid, 0, Qt::AlignLeft);
    layout->addWidget(m_visibilityRow);
    layout->addWidget(m_pairButtons);
    layout->addWidget(m_columnButtons);
    // The stretch keeps the parts at the top when they are shorter than the scroll area.
    layout->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("publishScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    return scroll;
}

void PublishMomentScreen::redraw()
{
    const KitLook look = KitLook::at(this);
    // The editor's maximum height follows the text scale: six body lines plus one compact gap
    // above and one below.
    const double lines
        = kEditorLines * look.theme->textTheme.bodyMedium.lineSpacing(look.textScale);
    m_text->setMaximumHeight(int(lines + 2 * look.metrics.compactGap));
    m_visibilityRow->setTitle(L10n::tr(QStringLiteral("who_can_see")));
    m_visibilityValue->setText(momentVisibilityLabel(m_visibility));
    showMedia();
    showPublishButton();
}

void PublishMomentScreen::showMedia()
{
    // The grid is emptied and rebuilt from m_pictures and m_videos each time, so tile indexes
    // always match the lists.
    while (QLayoutItem *item = m_gridLayout->takeAt(0)) {
        // A tile's close button, or the add tile, may be what asked for this redraw from inside
        // its own click: it goes once that click is over.
        if (QWidget *old = item->widget()) {
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete item;
    }
    const bool anyPictures = !m_pictures.isEmpty();
    const bool anyVideo = !m_videos.isEmpty();
    // Without any media the line is hidden, and its old text is not changed.
    if (anyPictures)
        m_picturesLine->setText(QStringLiteral("已选 %1/9 张图片").arg(m_pictures.size()));
    else if (anyVideo)
        m_picturesLine->setText(QStringLiteral("已选 %1 个视频").arg(m_videos.size()));
    m_picturesLine->setVisible(anyPictures || anyVideo);
    int at = 0;
    // Pictures fill rows of three: with 5 pictures the last sits at row 1, column 1, and the add
    // tile goes at row 1, column 2.
    for (qsizetype i = 0; i < m_pictures.size(); ++i, ++at)
        m_gridLayout->addWidget(tile(m_pictures[i], false, int(i)), at / 3, at % 3);
    // The add tile shows only once at least one picture is chosen and there is still room; before
    // that the column of buttons takes its place.
    if (anyPictures && m_pictures.size() < kMaxPictures) {
        auto *add = new QToolButton;
        add->setObjectName(QStringLiteral("addPictureTile"));
        add->setFixedSize(kTile, kTile);
        VeyTheme::setRole(add, VeyRole::OutlinedButton);
        add->setIcon(kitIcon(KitIcon::AddPicture, IconRole::Secondary, this));
        add->setIconSize(QSize(kTile / 3, kTile / 3));
        connect(add, &QToolButton::clicked, this, [this] {
            startDetached(_pickImages(), QStringLiteral("_PublishMomentScreenState._pickImages"));
        });
        m_gridLayout->addWidget(add, at / 3, at % 3);
    }
    // Videos go on the first row. They never share the grid with pictures, because every picker
    // refuses to mix them.
    for (qsizetype i = 0; i < m_videos.size(); ++i)
        m_gridLayout->addWidget(tile(m_videos[i], true, int(i)), 0, int(i));
    m_grid->setVisible(anyPictures || anyVideo);
    // The pair of buttons shows once any media are chosen, and the column of buttons shows before
    // that.
    m_pairButtons->setVisible(anyPictures || anyVideo);
    m_columnButtons->setVisible(!anyPictures && !anyVideo);
}

QWidget *PublishMomentScreen::tile(const QString &path, bool video, int index)
{
    auto *tile = new MediaTile(path, video);
    // Picture tiles carry their index in their object name, while every video tile has the same
    // name.
    tile->setObjectName(
        video ? QStringLiteral("videoTile") : QStringLiteral("pictureTile%1").arg(index));
    auto *close = new QToolButton(tile);
    close->setObjectName(QStringLiteral("removeTile"));
    // On a disc in the notice colours, which reads over any picture in either theme.
    const KitLook look = KitLook::at(this);
    close->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; "
                                        "border-radius: %2px; }")
                             .arg(look.palette().noticeBackground.name())
                             .arg(kTileClose / 2));
    close->setIcon(kitIcon(KitIcon::Cancel, look.palette().noticeText));
    close->setIconSize(QSize(kTileClose, kTileClose));
    // The close button sits 4 px in from the top right corner: x = 100 − 20 − 4 = 76.
    close->setGeometry(kTile - kTileClose - 4, 4, kTileClose, kTileClose);
    // The index caught here stays valid because any removal rebuilds every tile.
    connect(close, &QToolButton::clicked, this, [this, video, index] {
        if (video)
            _removeVideo(index);
        else
            _removeImage(index);
    });
    return tile;
}

void PublishMomentScreen::showPublishButton()
{
    // The button is disabled for as long as a publication runs.
    m_publishButton->setEnabled(!m_publishing);
    if (!m_publishing) {
        m_publishSpinner->hide();
        m_publishButton->setIcon(QIcon());
        m_publishButton->setText(L10n::tr(QStringLiteral("n030")));
        return;
    }
    const int side = int(KitLook::at(this).metrics.spinnerSmall);
    // An empty transparent icon keeps room for the spinner, which is drawn on top of the button
    // rather than as its icon.
    QPixmap room(side, side);
    room.fill(Qt::transparent);
    m_publishButton->setIcon(QIcon(room));
    m_publishButton->setIconSize(QSize(side, side));
    // While a file is being compressed its text is shown, then the upload percentage once progress
    // is known, else no text at all.
    if (m_compressing)
        m_publishButton->setText(QStringLiteral("正在压缩…"));
    else if (m_progress)
        m_publishButton->setText(uploadPercentLabel(*m_progress));
    else
        m_publishButton->setText(QString());
    // The spinner is placed 4 px from the left and centred on the button's current height, so the
    // placement is renewed on each call.
    m_publishSpinner->setGeometry(4, (m_publishButton->height() - side) / 2, side, side);
    m_publishSpinner->show();
}

void PublishMomentScreen::setProgress(std::optional<double> progress)
{
    m_progress = progress;
    showPublishButton();
}

void PublishMomentScreen::showNotice(const QString &text)
{
    // Notices are skipped once the page is no longer placed, for example when an upload ends after
    // it has closed.
    if (!StillShown::isStillPlaced(this))
        return;
    if (NoticeHost *host = NoticeHost::of(this))
        host->showNotice(text);
}

QCoro::Task<> PublishMomentScreen::_loadFriends()
{
    const StillShown shown(this);
    try {
        const ApiResponse response = co_await m_context.server->api->listFriends();
        // Any failed answer leaves m_friends empty without a notice, and the friend dialog then
        // shows its no-friends text.
        if (!shown || !response.isSuccess() || !response.data || !response.data->is_array())
            co_return;
        QList<FriendModel> friends;
        for (const Json &item : *response.data)
            friends.append(FriendModel::fromJson(item));
        m_friends = friends;
    } catch (...) {
        reportError(
            QStringLiteral("_PublishMomentScreenState._loadFriends"), std::current_exception());
    }
}

QCoro::Task<> PublishMomentScreen::_pickImages()
{
    if (!m_videos.isEmpty()) {
        showNotice(L10n::tr(QStringLiteral("image_video_exclusive")));
        co_return;
    }
    // remaining is the room before the picker opens: with 7 chosen and kMaxPictures of 9 it is 2.
    const int remaining = kMaxPictures - int(m_pictures.size());
    if (remaining <= 0)
        co_return;
    const StillShown shown(this);
    const QStringList picked = co_await m_context.system->momentMedia->pickImages(this, remaining);
    if (!shown || picked.isEmpty())
        co_return;
    // The picker may answer more than it was asked for, and the list may have grown meanwhile.
    const int room = kMaxPictures - int(m_pictures.size());
    if (room <= 0 || !m_videos.isEmpty())
        co_return;
    // The room is counted again after the wait. If the camera added a picture meanwhile, room is 1
    // and only one of the picked files is kept, even if the picker returned three.
    m_pictures.append(picked.mid(0, std::min(remaining, room)));
    redraw();
}

QCoro::Task<> PublishMomentScreen::_pickVideos()
{
    if (!m_pictures.isEmpty()) {
        showNotice(L10n::tr(QStringLiteral("image_video_exclusive")));
        co_return;
    }
    // Only one video is allowed, so a second pick does nothing.
    if (!m_videos.isEmpty())
        co_return;
    const StillShown shown(this);
    const std::optional<QString> picked = co_await m_context.system->momentMedia->pickVideo(this);
    // Pictures chosen during the picker's wait win, and the picked video is dropped.
    if (!shown || !picked || !m_pictures.isEmpty())
        co_return;
    m_videos = QStringList { *picked };
    redraw();
}

QCoro::Task<> PublishMomentScreen::_capturePhotoOrVideo()
{
    const StillShown shown(this);
    SheetOptions options;
    options.rows = {
        SheetRow { .value = QStringLiteral("photo"),
            .title = L10n::tr(QStringLiteral("camera")),
            .icon = kitIcon(KitIcon::Camera, IconRole::Normal, this),
            .objectName = QStringLiteral("photoRow") },
        SheetRow { .value = QStringLiteral("video"),
            .title = L10n::tr(QStringLiteral("video_max")),
            .icon = kitIcon(KitIcon::VideoCamera, IconRole::Normal, this),
            .objectName = QStringLiteral("videoRow") },
    };
    const std::optional<QVariant> answer = co_await BottomSheet::choose(this, options);
    if (!shown || !answer)
        co_return;
    // Any answer other than "video" is taken as the photo row.
    if (answer->toString() == QLatin1String("video")) {
        if (!m_pictures.isEmpty()) {
            showNotice(L10n::tr(QStringLiteral("image_video_exclusive")));
            co_return;
        }
        const std::optional<QString> taken
            = co_await m_context.system->momentMedia->takeVideo(this);
        if (!shown || !taken || !m_pictures.isEmpty())
            co_return;
        m_videos = QStringList { *taken };
        redraw();
        co_return;
    }
    if (!m_videos.isEmpty()) {
        showNotice(L10n::tr(QStringLiteral("image_video_exclusive")));
        co_return;
    }
    if (m_pictures.size() >= kMaxPictures)
        co_return;
    const std::optional<QString> taken = co_await m_context.system->momentMedia->takePhoto(this);
    // The limit and the video rule are checked again after the camera returns, since the page may
    // have changed during the wait.
    if (!shown || !taken || m_pictures.size() >= kMaxPictures || !m_videos.isEmpty())
        co_return;
    m_pictures.append(*taken);
    redraw();
}

void PublishMomentScreen::_removeImage(int index)
{
    // Removal is ignored while a publication runs, because _publish has already copied the lists
    // it uploads.
    if (index >= 0 && index < m_pictures.size() && !m_publishing) {
        m_pictures.removeAt(index);
        redraw();
    }
}

void PublishMomentScreen::_removeVideo(int index)
{
    if (index >= 0 && index < m_videos.size() && !m_publishing) {
        m_videos.removeAt(index);
        redraw();
    }
}

QCoro::Task<> PublishMomentScreen::_pickVisibility()
{
    const StillShown shown(this);
    SheetOptions options;
    options.title = L10n::tr(QStringLiteral("who_can_see"));
    options.current = m_visibility;
    for (const QString &value : kVisibilities)
        options.rows.append(SheetRow { .value = value,
            .title = momentVisibilityLabel(value),
            .objectName = QStringLiteral("visibility_") + value });
    const std::optional<QVariant> answer = co_await BottomSheet::choose(this, options);
    if (!shown || !answer)
        co_return;
    const QString value = answer->toString();
    // "public" and "private" apply at once and clear any chosen friends.
    if (!visibilityNamesFriends(value)) {
        m_visibility = value;
        m_chosenFriends.clear();
        redraw();
        co_return;
    }
    // "partial" and "exclude" apply only once the friend list is confirmed. Cancelling keeps the
    // earlier visibility and friends.
    const std::optional<QStringList> chosen
        = co_await chooseFriends(momentVisibilityLabel(value), m_chosenFriends);
    if (!shown || !chosen)
        co_return;
    m_visibility = value;
    m_chosenFriends = *chosen;
    redraw();
}

QCoro::Task<std::optional<QStringList>> PublishMomentScreen::chooseFriends(
    QString title, QStringList ticked)
{
    CheckListOptions options;
    options.title = title;
    options.ticked = ticked;
    options.emptyText = L10n::tr(QStringLiteral("no_friends"));
    options.confirmText = [](int) { return L10n::tr(QStringLiteral("save")); };
    for (const FriendModel &person : std::as_const(m_friends)) {
        // The shown name is the remark, else the nickname, else the login id; an empty remark or
        // nickname is skipped.
        const QString name = person.remark && !person.remark->isEmpty() ? *person.remark
            : person.nickname && !person.nickname->isEmpty()            ? *person.nickname
                                                                        : person.loginId;
        // The server's filter compares user ids, so the user id is what a post names.
        options.items.append({ person.id, name, person.avatarUrl.value_or(QString()) });
    }
    // The dialog lists only friends loaded so far; before _loadFriends returns the list is empty.
    return CheckListDialog::ask(this, *m_context.media->pictures, std::move(options));
}

QCoro::Task<> PublishMomentScreen::_publish()
{
    const QString text = m_text->text().trimmed();
    // Text is trimmed first, so a post of white space alone with no media is refused.
    if (text.isEmpty() && m_pictures.isEmpty() && m_videos.isEmpty()) {
        showNotice(L10n::tr(QStringLiteral("n027")));
        co_return;
    }
    // A friend-based visibility with no friends chosen is refused before anything is uploaded.
    if (visibilityNamesFriends(m_visibility) && m_chosenFriends.isEmpty()) {
        showNotice(L10n::tr(QStringLiteral("pick_friend_required")));
        co_return;
    }
    const StillShown shown(this);
    // The requests go on after a wait in which the page may have closed; the client outlives it.
    ApiService *api = m_context.server->api;
    m_publishing = true;
    m_compressing = false;
    setProgress(std::nullopt);
    // The chosen media, visibility and friends are copied, so removals or changes made during the
    // uploads do not alter what is sent.
    const QStringList pictures = m_pictures;
    const QStringList videos = m_videos;
    const QString visibility = m_visibility;
    const QStringList friends = m_chosenFriends;
    const QPointer<PublishMomentScreen> self(this);
    // The compression flag and the progress below reach the page only while it is still shown; the
    // uploads go on regardless.
    auto compressing = [self, &shown](bool on) {
        if (shown) {
            self->m_compressing = on;
            self->showPublishButton();
        }
    };
    std::optional<QString> notice;
    bool published = false;
    try {
        QStringList urls;
        // Pictures are prepared and uploaded one at a time in order. The first one without a URL
        // stops the loop with a notice, and the post is not created.
        for (const QString &picture : pictures) {
            compressing(true);
            const PreparedMedia prepared = co_await MediaPrepare::prepareImage(picture);
            compressing(false);
            ApiResponse upload;
            std::exception_ptr failure;
            try {
                upload = co_await api->uploadImage(prepared.path);
            } catch (...) {
                failure = std::current_exception();
            }
            // The temporary file is deleted whether or not the upload threw, and only then is the
            // exception passed on.
            co_await prepared.deleteIfTemporary();
            if (failure)
                std::rethrow_exception(failure);
            const std::optional<QString> url
                = upload.isSuccess() && upload.data ? uploadedMediaUrl(*upload.data) : std::nullopt;
            if (!url) {
                notice = upload.errorOr(QStringLiteral("图片上传失败"));
                break;
            }
            urls.append(*url);
        }
        std::optional<QString> videoUrl;
        if (!notice && !videos.isEmpty()) {
            compressing(true);
            const PreparedMedia prepared = co_await MediaPrepare::prepareVideo(videos.first());
            compressing(false);
            const ApiResponse upload = co_await api->uploadVideo(
                prepared.path, [self, &shown](qint64 sent, qint64 total) {
                    if (shown && total > 0)
                        self->setProgress(double(sent) / double(total));
                });
            videoUrl
                = upload.isSuccess() && upload.data ? uploadedMediaUrl(*upload.data) : std::nullopt;
            if (!videoUrl)
                notice = upload.errorOr(QStringLiteral("视频上传失败"));
        }
        if (!notice) {
            const MomentDraft draft = momentDraft(text, urls, videoUrl, visibility, friends);
            // The draft leaves out empty content and images, and sends friend ids only for
            // "partial" and "exclude".
            const ApiResponse created = co_await api->createMoment(draft.content, draft.images,
                draft.videoUrl, draft.visibility, draft.visibleUserIds);
            if (created.isSuccess())
                published = true;
            else
                notice = L10n::tr(QStringLiteral("publish_failed")) + QStringLiteral(": ")
                    + created.error.value_or(QString());
        }
    } catch (const MediaPrepareException &error) {
        // A preparation failure shows its own message; any other exception becomes the network
        // error text.
        notice = error.message();
    } catch (...) {
        notice = QStringLiteral("网络错误：") + exceptionText(std::current_exception());
    }
    if (!shown)
        co_return;
    // On success the page closes with true for its caller and keeps its busy state, since it is
    // leaving.
    if (published && m_context.program->navigator) {
        m_context.program->navigator->pop(true);
        co_return;
    }
    // After a failure the button goes back to its idle state, the chosen media stay, and the user
    // can try again.
    m_publishing = false;
    m_compressing = false;
    m_progress.reset();
    showPublishButton();
    if (notice)
        showNotice(*notice);
}

} // namespace veyra
