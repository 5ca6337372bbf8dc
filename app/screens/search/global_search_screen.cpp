/*
 * The global search page. Once the trimmed query reaches kMinQueryLength and typing pauses, _run
 * starts a message search and a user search together and waits for both. It keeps their hits as
 * JSON lists, showHits turns them into header, message and user rows for the model, and _buildBody
 * picks the stacked page to show: the hint, the spinner or the list. A StillShown guard on
 * m_searches discards answers that arrive after the page has gone or the query was cleared. A
 * clicked row's hit index points back into the kept lists to open a chat or a profile.
 */
#include "screens/search/global_search_screen.h"

#include "l10n.h"
#include "models/content_preview.h"
#include "screens/root/media_image_access.h"
#include "screens/root/program_services.h"
#include "screens/root/server_access.h"
#include "screens/routes.h"
#include "screens/search/search_hit_list.h"
#include "services/api_service.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/olvane_time.h"
#include "widgets/app_bar.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/look_follower.h"
#include "widgets/navigator.h"
#include "widgets/plain_label.h"
#include "widgets/search_field.h"
#include "widgets/spinner.h"

#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace veyra {

namespace {

// One search call's answer, or the text of the failure that kept it from answering.
struct Outcome
{
    std::optional<ApiResponse> response;
    QString failure;
};

// Turns a call that throws into a value, so a failed message search still lets _run await the user
// search and show its hits; the failure text comes from exceptionText.
QCoro::Task<Outcome> outcomeOf(QCoro::Task<ApiResponse> call)
{
    Outcome outcome;
    try {
        outcome.response = co_await std::move(call);
    } catch (const std::exception &error) {
        outcome.failure = exceptionText(error);
    }
    co_return outcome;
}

// The elements of a 2xx answer's list as maps; nothing for any other answer.
QList<Json> hitsOf(const Outcome &outcome)
{
    // A non-object element becomes an empty object rather than being dropped, so the list keeps
    // the server's count and order.
    QList<Json> hits;
    if (!outcome.response || !outcome.response->isSuccess() || !outcome.response->data
        || !outcome.response->data->is_array())
        return hits;
    for (const Json &element : *outcome.response->data)
        hits.append(element.is_object() ? element : Json::object());
    return hits;
}

QString textOf(const Json &hit, const char *key)
{
    return json::lenientString(hit, key).value_or(QString());
}

// A missing or empty chat_title gets a fixed fallback title, so no subtitle starts empty.
QString chatTitleOf(const Json &hit)
{
    const QString title = textOf(hit, "chat_title");
    return title.isEmpty() ? QStringLiteral("会话") : title;
}

// The first of nickname and login_id that lenientString yields wins; with neither, the translated
// "unknown" is used.
QString userNameOf(const Json &hit)
{
    if (const std::optional<QString> nickname = json::lenientString(hit, "nickname"))
        return *nickname;
    if (const std::optional<QString> loginId = json::lenientString(hit, "login_id"))
        return *loginId;
    return L10n::tr(QStringLiteral("unknown"));
}

} // namespace

// Members are built in declaration order, so m_model exists before searchHitView receives it; the
// debouncer runs on the context's clock.
GlobalSearchScreen::GlobalSearchScreen(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_field(new SearchField)
    , m_body(new QStackedWidget)
    , m_hint(centredNote(QStringLiteral("searchHint")))
    , m_spinner(new Spinner)
    , m_model(new SearchHitModel(this))
    , m_list(searchHitView(m_model, *context.media->pictures, QStringLiteral("searchResults")))
    , m_debounce(*context.program->clock, kDebounce)
{
    setObjectName(QStringLiteral("globalSearchScreen"));
    VeyTheme::setRole(this, VeyRole::Page);
    auto *bar = new AppBar(QString(), AppBar::Leading::None);
    bar->setObjectName(QStringLiteral("searchBar"));
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->editor()->setObjectName(QStringLiteral("searchEditor"));
    // The page takes the focus when it is shown; the field is what wants it.
    setFocusProxy(m_field->editor());
    bar->setTitleWidget(m_field);
    QToolButton *cancel = bar->addTextAction(QString(), QStringLiteral("cancelButton"));
    cancel->setText(L10n::tr(QStringLiteral("cancel")));

    m_spinner->setObjectName(QStringLiteral("searchSpinner"));
    auto *spinnerPage = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    // The order of addWidget fixes the indices: 0 the hint, 1 the spinner page, 2 the list.
    // _buildBody selects the spinner by index 1, so this order must hold.
    m_body->addWidget(m_hint);
    m_body->addWidget(spinnerPage);
    m_body->addWidget(m_list);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_body, 1);

    // A context whose program group has no navigator leaves cancel doing nothing.
    connect(cancel, &QToolButton::clicked, this, [this] {
        if (m_context.program->navigator)
            m_context.program->navigator->pop();
    });
    connect(m_field, &SearchField::textChanged, this, &GlobalSearchScreen::_onChanged);
    // Submitting runs a search at once instead of waiting for the pause.
    connect(m_field, &SearchField::submitted, this,
        [this] { startDetached(_run(), QStringLiteral("GlobalSearchScreen._run")); });
    // row.hit indexes its own section's list. Header rows match neither branch and ignore clicks.
    connect(m_list, &PaintedListView::rowClicked, this, [this](const QModelIndex &index) {
        const SearchHitRow &row = m_model->rowAt(index.row());
        if (row.kind == SearchHitRow::Kind::Message) {
            const Json &hit = m_messageHits.at(row.hit);
            _openChat(messageOfHit(hit).chatId, chatTitleOf(hit));
        } else if (row.kind == SearchHitRow::Kind::User) {
            _openProfile(m_userHits.at(row.hit));
        }
    });
    LookFollower::follow(this, {}, [this, cancel] {
        cancel->setText(L10n::tr(QStringLiteral("cancel")));
        retranslate();
    });
}

void GlobalSearchScreen::retranslate()
{
    // The hint and the body text are rebuilt in the new language. The rows are rebuilt only once a
    // search has answered, because only then do they hold hits.
    m_field->setHint(L10n::tr(QStringLiteral("n032")));
    // The rows hold translated texts ("未知" for a nameless user), made in the old language.
    if (m_searched)
        showHits();
    _buildBody();
}

QString GlobalSearchScreen::query() const
{
    return m_field->text().trimmed();
}

void GlobalSearchScreen::_onChanged()
{
    // Each edit cancels the pending call, so a search starts only after kDebounce (300 ms) without
    // typing. For example, typing "ab" and then "c" within that time runs one search, for "abc".
    m_debounce.cancel();
    if (query().size() >= kMinQueryLength) {
        m_debounce.call(
            [this] { startDetached(_run(), QStringLiteral("GlobalSearchScreen._run")); });
        _buildBody();
        return;
    }
    // Below the minimum length, earlier results, the error and the loading state are dropped, and
    // the hint shows.
    m_messageHits.clear();
    m_userHits.clear();
    m_searched = false;
    m_errorText.reset();
    m_loading = false;
    // An answer still under way is for a query that is no longer typed.
    m_searches.next();
    _buildBody();
}

QCoro::Task<> GlobalSearchScreen::_run()
{
    // The query is checked again because a submit can arrive with a short text.
    const QString text = query();
    if (text.size() < kMinQueryLength)
        co_return;
    ApiService *api = m_context.server->api;
    // The guard is taken before the awaits. It turns false once the page goes or m_searches.next()
    // runs, so a stale answer changes nothing.
    const StillShown shown(this, m_searches);
    m_loading = true;
    m_errorText.reset();
    _buildBody();

    MessageSearchFilters filters;
    filters.limit = kMessageLimit;
    // Both tasks exist before either is awaited, so the two requests run at the same time.
    // Awaiting in order only fixes which result is read first.
    QCoro::Task<Outcome> messageSearch = outcomeOf(api->searchMessages(text, filters));
    QCoro::Task<Outcome> userSearch = outcomeOf(api->searchUsers(text));
    const Outcome messages = co_await std::move(messageSearch);
    const Outcome users = co_await std::move(userSearch);
    if (!shown)
        co_return;

    m_loading = false;
    m_searched = true;
    m_messageHits = hitsOf(messages);
    // Only a message search failure gives an error text: "no answer" becomes the network prefix
    // plus the failure, and a non-2xx answer gives the server's error. A failed user search just
    // gives no user hits.
    if (!messages.response)
        m_errorText = QStringLiteral("网络错误：") + messages.failure;
    else if (!messages.response->isSuccess())
        m_errorText = messages.response->error;
    m_userHits = hitsOf(users);
    showHits();
    _buildBody();
}

void GlobalSearchScreen::_buildBody()
{
    // The cases are checked in order, and the first match wins. An error shows only when both
    // lists are empty, so a failed message search that still has user hits shows the list.
    if (query().size() < kMinQueryLength) {
        m_hint->setText(QStringLiteral("输入至少 2 个字开始搜索\n可以搜聊天记录、联系人"));
        m_body->setCurrentWidget(m_hint);
    } else if (m_loading) {
        m_body->setCurrentIndex(1);
    } else if (!m_searched) {
        m_hint->setText(QStringLiteral("输入至少 2 个字开始搜索"));
        m_body->setCurrentWidget(m_hint);
    } else if (m_messageHits.isEmpty() && m_userHits.isEmpty()) {
        m_hint->setText(m_errorText.value_or(QStringLiteral("没有找到相关内容")));
        m_body->setCurrentWidget(m_hint);
    } else {
        m_body->setCurrentWidget(m_list);
    }
}

void GlobalSearchScreen::showHits()
{
    QList<SearchHitRow> rows;
    // Each header carries its section's count in full-width parentheses; for example, three
    // message hits give the section title followed by "（3）".
    const auto header = [&rows](const QString &key, const QString &title, qsizetype count) {
        rows.append(SearchHitRow { key, SearchHitRow::Kind::Header,
            title + QStringLiteral("（") + QString::number(count) + QStringLiteral("）") });
    };
    if (!m_messageHits.isEmpty()) {
        header(QStringLiteral("header:messages"), QStringLiteral("聊天记录"), m_messageHits.size());
        for (int i = 0; i < m_messageHits.size(); ++i) {
            const Json &hit = m_messageHits.at(i);
            const MessageModel message = messageOfHit(hit);
            const QString chat = chatTitleOf(hit);
            const QString sender = textOf(hit, "sender_name");
            SearchHitRow row;
            // Keys come from the index within the section, and the "message:" and "user:" prefixes
            // keep the two sections' keys apart.
            row.key = QStringLiteral("message:%1").arg(i);
            row.kind = SearchHitRow::Kind::Message;
            row.title = contentPreview(message.contentType, message.content, PreviewPlace::Search);
            // The subtitle is the chat title alone when the hit has no sender name; otherwise the
            // sender follows after " · ".
            row.subtitle = sender.isEmpty() ? chat : chat + QStringLiteral(" · ") + sender;
            row.time = olvaneTimeLabel(message.createdAt, *m_context.program->clock);
            row.hit = i;
            rows.append(row);
        }
    }
    if (!m_userHits.isEmpty()) {
        header(QStringLiteral("header:users"), QStringLiteral("联系人"), m_userHits.size());
        for (int i = 0; i < m_userHits.size(); ++i) {
            const Json &hit = m_userHits.at(i);
            SearchHitRow row;
            row.key = QStringLiteral("user:%1").arg(i);
            row.kind = SearchHitRow::Kind::User;
            row.title = userNameOf(hit);
            row.subtitle = QStringLiteral("Veyra号：") + textOf(hit, "login_id");
            row.avatarUrl = textOf(hit, "avatar_url");
            row.hit = i;
            rows.append(row);
        }
    }
    m_model->setRows(rows);
}

void GlobalSearchScreen::_openChat(const QString &chatId, const QString &chatTitle)
{
    pushPage(m_context, Route::Chat,
        { { QStringLiteral("chatId"), chatId }, { QStringLiteral("title"), chatTitle } });
}

void GlobalSearchScreen::_openProfile(const Json &hit)
{
    // A hit without an id opens nothing. The nickname argument falls back to login_id, and any
    // optional argument whose field is missing is left out.
    const QString userId = textOf(hit, "id");
    if (userId.isEmpty())
        return;
    QVariantMap arguments { { QStringLiteral("userId"), userId } };
    const std::optional<QString> nickname = json::lenientString(hit, "nickname");
    const std::optional<QString> loginId = json::lenientString(hit, "login_id");
    if (nickname || loginId)
        arguments.insert(QStringLiteral("nickname"), nickname ? *nickname : *loginId);
    if (const std::optional<QString> avatarUrl = json::lenientString(hit, "avatar_url"))
        arguments.insert(QStringLiteral("avatarUrl"), *avatarUrl);
    pushPage(m_context, Route::UserProfile, arguments);
}

} // namespace veyra
