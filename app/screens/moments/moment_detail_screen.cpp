/*
 * Builds the post's detail page: a PageFrame holding a scroll column (the card, the likers' chips,
 * the comment tiles or a no-comments note) above a foot with the comment field and send button.
 * The constructor shows the loading state and starts _loadDetail, which fetches the post, likers
 * and comments and then clears m_loading. redraw is the one entry that rebuilds every part from
 * the held state, and it also runs on each look change. Liking, commenting and deleting run as
 * detached coroutines that check StillShown after each await, since the screen may close
 * meanwhile.
 */
#include "screens/moments/moment_detail_screen.h"

#include "l10n.h"
#include "providers/account_state.h"
#include "screens/moments/moment_actions.h"
#include "screens/moments/moment_card_view.h"
#include "screens/moments/moment_image_viewer.h"
#include "screens/moments/moment_rules.h"
#include "screens/page/page_frame.h"
#include "screens/page/server_step.h"
#include "screens/root/media_image_access.h"
#include "screens/root/program_services.h"
#include "screens/root/server_access.h"
#include "screens/root/store_access.h"
#include "screens/routes.h"
#include "services/api_service.h"
#include "services/media_token_service.h"
#include "services/server_bounds.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "utils/text_cut.h"
#include "widgets/app_bar.h"
#include "widgets/avatar.h"
#include "widgets/flow_layout.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/line_field.h"
#include "widgets/look_follower.h"
#include "widgets/navigator.h"
#include "widgets/notice_host.h"
#include "widgets/still_shown.h"
#include "widgets/whole_text_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace veyra {

namespace {

// Avatar diameters, in pixels: the small one for chips in the likers' flow, the larger one for
// comment tiles.
constexpr int kChipAvatar = 20;
constexpr int kCommentAvatar = 32;

QFrame *divider()
{
    auto *rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    VeyTheme::setRole(rule, VeyRole::Divider);
    return rule;
}

// Gives an empty string when the value is not an object, the key is absent or the member is not a
// string; for example {"nickname": 5} gives an empty string.
QString jsonText(const Json &object, const char *key)
{
    const auto found = object.is_object() ? object.find(key) : object.end();
    if (found == object.end() || !found->is_string())
        return {};
    return QString::fromStdString(found->get<std::string>());
}

// One liker: a small avatar and the name.
QWidget *likeChip(MediaPictureLoader &pictures, const Json &like)
{
    // A like without a user object is read as an empty person, so its chip still shows, with "?"
    // on the avatar and an empty name.
    const auto user = like.is_object() ? like.find("user") : like.end();
    const Json person = user != like.end() && user->is_object() ? *user : Json::object();
    // The nickname is preferred; the login id is used only when the nickname is missing, empty or
    // not a string.
    QString name = jsonText(person, "nickname");
    if (name.isEmpty())
        name = jsonText(person, "login_id");
    name = oneLine(name);
    auto *chip = new QWidget;
    chip->setObjectName(QStringLiteral("likeChip"));
    auto *avatar = new Avatar(pictures);
    avatar->setDiameter(kChipAvatar);
    avatar->setName(name.isEmpty() ? QStringLiteral("?") : name);
    avatar->setImageUrl(jsonText(person, "avatar_url"));
    // Plain text, so a name is never read as rich-text markup.
    auto *label = new QLabel(name);
    label->setObjectName(QStringLiteral("likeName"));
    label->setTextFormat(Qt::PlainText);
    VeyTheme::setRole(label, VeyRole::Secondary);
    auto *layout = new QHBoxLayout(chip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(avatar);
    layout->addWidget(label);
    return chip;
}

// One comment: the author's avatar, the name in bold with the time at the line's end, the text.
QWidget *commentTile(MediaPictureLoader &pictures, const MomentCommentModel &comment)
{
    const QString name = oneLine(momentAuthorName(comment.user));
    auto *tile = new QWidget;
    tile->setObjectName(QStringLiteral("commentTile"));
    auto *avatar = new Avatar(pictures);
    avatar->setDiameter(kCommentAvatar);
    avatar->setName(name.isEmpty() ? QStringLiteral("?") : name);
    avatar->setImageUrl(comment.user.avatarUrl.value_or(QString()));
    auto *nameLabel = new QLabel(name);
    nameLabel->setObjectName(QStringLiteral("commentName"));
    nameLabel->setTextFormat(Qt::PlainText);
    VeyTheme::setRole(nameLabel, VeyRole::Body);
    auto *time = new QLabel(commentTimeLabel(comment.createdAt));
    time->setObjectName(QStringLiteral("commentTime"));
    VeyTheme::setRole(time, VeyRole::Secondary);
    // Read here whole, however long.
    auto *content = new WholeTextLabel(comment.content);
    content->setObjectName(QStringLiteral("commentContent"));
    VeyTheme::setRole(content, VeyRole::Body);
    auto *head = new QHBoxLayout;
    head->addWidget(nameLabel, 1);
    head->addWidget(time);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addLayout(head);
    column->addWidget(content);
    auto *layout = new QHBoxLayout(tile);
    const VeyKitMetrics &m = VeyKitMetrics::standard();
    // Each tile gets half the vertical padding above and below, so two adjacent tiles together
    // keep one full padding between their contents.
    layout->setContentsMargins(int(m.listPadding), int(m.listVerticalPadding / 2),
        int(m.listPadding), int(m.listVerticalPadding / 2));
    layout->setSpacing(int(m.listGap));
    // The avatar stays at the top when a long comment makes the tile tall.
    layout->addWidget(avatar, 0, Qt::AlignTop);
    layout->addLayout(column, 1);
    return tile;
}

} // namespace

MomentDetailScreen::MomentDetailScreen(
    const ScreenContext &context, const MomentModel &post, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , _moment(post)
    , m_frame(new PageFrame(this, L10n::tr(QStringLiteral("n031"))))
    , m_card(new MomentCardView(*context.media->pictures))
    , m_likesBox(new QWidget)
    , m_likesRule(divider())
    , m_noComments(new QLabel)
    , m_input(new LineField(ServerBounds::kComment))
    , m_send(new QToolButton)
{
    setObjectName(QStringLiteral("momentDetailScreen"));
    m_frame->bar()->setObjectName(QStringLiteral("momentDetailBar"));
    // The frame starts with its loading spinner; redraw keeps showing it while m_loading is true.
    m_frame->addLoading(QStringLiteral("loadingSpinner"));

    connect(m_card, &MomentCardView::partClicked, this, &MomentDetailScreen::onCardPart);
    m_likesBox->setObjectName(QStringLiteral("likeChips"));
    // Liker chips wrap across lines in a flow layout; showLikes reads it back with a static_cast,
    // so the box's layout must stay this FlowLayout.
    auto *flow = new FlowLayout(m_likesBox);
    const VeyKitMetrics &m = VeyKitMetrics::standard();
    flow->setContentsMargins(
        int(m.listPadding), int(m.chipSpacing), int(m.listPadding), int(m.chipSpacing));
    flow->setSpacing(int(m.chipSpacing));
    m_noComments->setObjectName(QStringLiteral("noComments"));
    m_noComments->setAlignment(Qt::AlignCenter);
    VeyTheme::setRole(m_noComments, VeyRole::Secondary);

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("detailColumn"));
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, int(m.pageGap));
    columnLayout->setSpacing(0);
    columnLayout->addWidget(m_card);
    columnLayout->addWidget(divider());
    columnLayout->addWidget(m_likesBox);
    columnLayout->addWidget(m_likesRule);
    // Comment tiles get their own inner layout so showComments can empty and refill it without
    // touching the card, the likes or the note.
    m_commentsLayout = new QVBoxLayout;
    m_commentsLayout->setSpacing(0);
    columnLayout->addLayout(m_commentsLayout);
    columnLayout->addWidget(m_noComments);
    // The stretch keeps a short page's content at the top of the scroll area.
    columnLayout->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("detailScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Resizable with no horizontal bar: the column takes the viewport's width, so the card and
    // comment labels wrap to it instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(column);

    m_frame->addContent(scroll);

    m_input->setObjectName(QStringLiteral("commentInput"));
    // Return and the send button start the same coroutine; _sendComment clears the field before it
    // awaits, so a second start while one is on its way finds it empty and does nothing.
    connect(m_input, &QLineEdit::returnPressed, this, [this] {
        startDetached(_sendComment(), QStringLiteral("_MomentDetailScreen._sendComment"));
    });
    m_send->setObjectName(QStringLiteral("sendComment"));
    m_send->setAutoRaise(true);
    connect(m_send, &QToolButton::clicked, this, [this] {
        startDetached(_sendComment(), QStringLiteral("_MomentDetailScreen._sendComment"));
    });
    auto *inputBar = new QWidget;
    inputBar->setObjectName(QStringLiteral("commentBar"));
    auto *inputLayout = new QHBoxLayout(inputBar);
    inputLayout->setContentsMargins(
        int(m.listPadding), int(m.chipSpacing), int(m.listPadding / 2), int(m.chipSpacing));
    inputLayout->addWidget(m_input, 1);
    inputLayout->addWidget(m_send);

    m_frame->addFoot(divider());
    m_frame->addFoot(inputBar);

    // followLook reruns redraw on look changes; the first call here sets the texts and icon and
    // shows the spinner.
    followLook(this, &MomentDetailScreen::redraw);
    redraw();
    // Started last, after every widget exists, since it ends by calling redraw.
    startDetached(_loadDetail(), QStringLiteral("_MomentDetailScreen._loadDetail"));
}

void MomentDetailScreen::redraw()
{
    // The texts and the icon are set here rather than once, so a look change redraws the send icon
    // in the new accent.
    m_input->setPlaceholderText(QStringLiteral("写评论..."));
    m_send->setIcon(kitIcon(KitIcon::Send, IconRole::Accent, this));
    m_send->setToolTip(QStringLiteral("发送"));
    m_noComments->setText(L10n::tr(QStringLiteral("n028")));
    // While loading only the spinner shows; the card, likes and comments are built once
    // _loadDetail ends, from whatever it got.
    if (m_loading) {
        m_frame->showLoading();
        return;
    }
    m_frame->showContent();
    showCard();
    showLikes();
    showComments();
}

void MomentDetailScreen::showCard()
{
    // No account state, or no signed-in user, leaves me empty, so the card is not marked own.
    const std::optional<UserModel> &me
        = m_context.store->account ? m_context.store->account->currentUser() : std::nullopt;
    MomentRow row = momentRowOf(_moment);
    // The key is the plain post id: a single card has no repeats to make unique.
    row.key = _moment.id;
    // A clock from the program services is used when one is set, otherwise the system clock.
    row.timeLabel = momentTimeLabel(_moment.createdAt,
        (m_context.program->clock ? *m_context.program->clock : Clock::system()).now());
    row.own = me && me->id == _moment.user.id;
    m_card->setRow(row);
}

void MomentDetailScreen::showLikes()
{
    // Every chip is deleted and built again from m_likes; with no likes the box and its divider
    // are hidden.
    auto *flow = static_cast<FlowLayout *>(m_likesBox->layout());
    // takeAt(0) until it gives null empties the layout; the widget is deleted as well as the item,
    // since takeAt only detaches them.
    while (QLayoutItem *item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Json &like : std::as_const(m_likes))
        flow->addWidget(likeChip(*m_context.media->pictures, like));
    m_likesBox->setVisible(!m_likes.isEmpty());
    m_likesRule->setVisible(!m_likes.isEmpty());
}

void MomentDetailScreen::showComments()
{
    while (QLayoutItem *item = m_commentsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const MomentCommentModel &comment : std::as_const(m_comments))
        m_commentsLayout->addWidget(commentTile(*m_context.media->pictures, comment));
    // The note shows only when there is no comment tile.
    m_noComments->setVisible(m_comments.isEmpty());
}

QCoro::Task<> MomentDetailScreen::_loadDetail()
{
    // StillShown is taken before the first await; each step after an await checks it, so nothing
    // touches a closed screen.
    const StillShown shown(this);
    m_loading = true;
    try {
        const ApiResponse response = co_await m_context.server->api->getMomentDetail(_moment.id);
        // Closed while waiting: return at once, before any member is written.
        if (!shown)
            co_return;
        // A failed or malformed answer keeps the post given to the constructor and empty lists;
        // the page still leaves the loading state below.
        if (response.isSuccess() && response.data && response.data->is_object()) {
            MomentDetailModel detail = MomentDetailModel::fromJson(*response.data);
            _moment = detail.moment;
            m_likes = detail.likes;
            m_comments = detail.comments;
        }
    } catch (...) {
        // A throw from the request or from parsing is reported, and the page then shows what it
        // had, as after a failed answer.
        reportError(QStringLiteral("_MomentDetailScreen._loadDetail"), std::current_exception());
    }
    if (!shown)
        co_return;
    // Cleared whatever the outcome, so the page never stays on the spinner.
    m_loading = false;
    redraw();
}

QCoro::Task<> MomentDetailScreen::_sendComment()
{
    // Trimmed, so blank text does nothing; the trimmed text is what is sent and what may be
    // restored.
    const QString text = m_input->text().trimmed();
    if (text.isEmpty())
        co_return;
    const StillShown shown(this);
    // Cleared before the request, so the field is free for new typing and a second start finds it
    // empty.
    m_input->clear();
    const QString refused = QStringLiteral("评论失败，请稍后重试");
    // An answer without an object body gets the refused notice below; when no answer comes back at
    // all, this method shows no notice of its own.
    QCoro::Task<std::optional<ApiResponse>> commenting
        = serverStep(this, shown, m_context.server->api->commentMoment(_moment.id, text),
            { .place = QStringLiteral("_MomentDetailScreen._sendComment"),
                .failure = refused,
                .unreached = QStringLiteral("评论失败，请检查网络后重试") });
    const std::optional<ApiResponse> response = co_await std::move(commenting);
    if (!shown)
        co_return;
    if (response && response->data && response->data->is_object()) {
        try {
            // The new comment is parsed from the answer and added at the end; the count follows
            // the list size, so the card shows the new total at once.
            m_comments.append(MomentCommentModel::fromJson(*response->data));
            _moment.commentCount = m_comments.size();
            redraw();
            co_return;
        } catch (...) {
            // Stored, perhaps, but unreadable here: the user is told and keeps the text to retry.
            reportError(
                QStringLiteral("_MomentDetailScreen._sendComment"), std::current_exception());
            showPageNotice(this, QStringLiteral("评论失败，请检查网络后重试"));
        }
    } else if (response) {
        showPageNotice(this, refused);
    }
    // What was typed is not lost: it comes back unless something new was typed meanwhile.
    if (m_input->text().isEmpty())
        m_input->setText(text);
}

QCoro::Task<> MomentDetailScreen::_toggleLike()
{
    const StillShown shown(this);
    // The like flips on the card before the request; sendMomentLike answers whether to undo it,
    // and the second toggle flips it back unless the screen closed.
    _moment = withLikeToggled(_moment);
    showCard();
    const bool undo = co_await sendMomentLike(
        m_context.server->api, _moment.id, QStringLiteral("_MomentDetailScreen._toggleLike"));
    if (!shown || !undo)
        co_return;
    _moment = withLikeToggled(_moment);
    showCard();
}

QCoro::Task<> MomentDetailScreen::_deleteMoment()
{
    const StillShown shown(this);
    // Asks and deletes in one call; only a deletion pops the page, with true, so the screen that
    // opened it learns the post is gone.
    const bool deleted = co_await askAndDeleteMoment(this, m_context.server->api, _moment.id);
    if (shown && deleted && m_context.program->navigator)
        m_context.program->navigator->pop(true);
}

void MomentDetailScreen::onCardPart(const QString &part, const QRect &where)
{
    if (part == QLatin1String("like")) {
        startDetached(_toggleLike(), QStringLiteral("_MomentDetailScreen._toggleLike"));
    } else if (part == QLatin1String("more")) {
        // Takes a QPointer rather than this, since the screen may close while the menu is open;
        // self is checked before deleting.
        auto menu = [](QPointer<MomentDetailScreen> self, QPoint at) -> QCoro::Task<> {
            const bool chosen = co_await chooseMomentDelete(self, at);
            if (self && chosen)
                co_await self->_deleteMoment();
        };
        // The menu opens at the bottom-left corner of the part's box, mapped from card to screen
        // coordinates.
        startDetached(menu(this, m_card->mapTo(this, where.bottomLeft())),
            QStringLiteral("_MomentDetailScreen._deleteMoment"));
    } else if (part == QLatin1String("video")) {
        // The video page gets the post's video path turned into a full media address.
        pushPage(m_context, Route::MomentVideo,
            { { QStringLiteral("url"), m_context.media->addresses->mediaUrl(_moment.videoUrl) } });
    } else if (part.startsWith(QLatin1String("image:")) && m_context.program->navigator) {
        // The push task is held but never awaited: the viewer's result is not used.
        const QCoro::Task<QVariant> unawaited = m_context.program->navigator->push(
            new MomentImageViewer(m_context, _moment.images, part.mid(6).toInt()));
    }
}

} // namespace veyra
