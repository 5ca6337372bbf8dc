#pragma once

#include "models/message_model.h"
#include "screens/screen_context.h"
#include "utils/json.h"
#include "widgets/debouncer.h"
#include "widgets/still_shown.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedWidget;

namespace veyra {

class PaintedListView;
class SearchField;
class SearchHitModel;
class Spinner;

// Searches the account's messages and the server's users with one query: typing waits for a
// pause, then both searches run at once and their hits show in two sections. A message hit opens
// its chat, a user hit the user's profile.
class GlobalSearchScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMinQueryLength = 2;
    static constexpr std::chrono::milliseconds kDebounce { 300 };
    static constexpr int kMessageLimit = 30;

    explicit GlobalSearchScreen(const ScreenContext &context, QWidget *parent = nullptr);

private:
    void _onChanged();
    QCoro::Task<> _run();
    void _buildBody();
    void showHits();
    void _openChat(const QString &chatId, const QString &chatTitle);
    void _openProfile(const Json &hit);
    QString query() const;
    void retranslate();

    ScreenContext m_context;
    SearchField *m_field;
    QStackedWidget *m_body;
    QLabel *m_hint;
    Spinner *m_spinner;
    SearchHitModel *m_model;
    PaintedListView *m_list;
    Debouncer m_debounce;
    RequestGeneration m_searches;
    bool m_loading = false;
    bool m_searched = false;
    std::optional<QString> m_errorText;
    QList<Json> m_messageHits;
    QList<Json> m_userHits;
};

} // namespace veyra
