#pragma once

#include "screens/admin/console_row.h"
#include "screens/screen_context.h"
#include "utils/json.h"

#include <QVariantMap>
#include <QWidget>

class QPushButton;
class QStackedWidget;

namespace veyra {

class AdminPagedList;
class AdminPagedLoader;

// One chat's messages, oldest at the top, 50 to a page; earlier pages come above by the
// creation time of the oldest message shown. Changes nothing on the server.
class AdminChatMessagesScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPageSize = 50;

    // Arguments: "chatId" and "chatName".
    AdminChatMessagesScreen(
        const ScreenContext &context, const QVariantMap &arguments, QWidget *parent = nullptr);

    QString chatId() const { return m_chatId; }
    QString chatName() const { return m_chatName; }

private:
    void reload();
    void showOlderControl();

    ScreenContext m_context;
    QString m_chatId;
    QString m_chatName;
    AdminPagedLoader *m_loader;
    AdminPagedList *m_body;
    QStackedWidget *m_older;
};

} // namespace veyra
