#pragma once

#include "models/bot_model.h"
#include "screens/screen_context.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace veyra {

class PageFrame;

// The bots the user owns, from the store's list: create, read the integration guide, copy or
// reset a token, switch a bot on or off, edit its allowlist, delete it, or chat with it. Every
// change goes to the server and is followed by a reload of the store's list; the page redraws
// when the store tells it.
class BotScreen : public QWidget
{
    Q_OBJECT

public:
    explicit BotScreen(const ScreenContext &context);

private:
    void redraw();
    void retranslate();
    void showNotice(const QString &text, bool error = false);
    void startLoad();

    QCoro::Task<> _createBot();
    QCoro::Task<> _showBotGuide(QString name, QString token);
    void _copyToken(const QString &token);
    QCoro::Task<> _deleteBot(BotModel bot);
    QCoro::Task<> _toggleBot(BotModel bot);
    QCoro::Task<> _resetToken(BotModel bot);
    QCoro::Task<> _editAllowlist(BotModel bot);
    void _startBotChat(const BotModel &bot);

    ScreenContext m_context;
    std::optional<QString> _shownError;
    PageFrame *m_frame;
    QWidget *m_cards;
    QVBoxLayout *m_cardColumn;
};

} // namespace veyra
