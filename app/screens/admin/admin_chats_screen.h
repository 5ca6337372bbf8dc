#pragma once

#include "screens/admin/console_row.h"
#include "screens/screen_context.h"
#include "utils/json.h"

#include <QWidget>

namespace veyra {

class AdminPagedList;
class AdminPagedLoader;
class SearchField;

// Every chat on the server, 30 to a page, with a search by name or id; a chat opens its
// messages. Changes nothing on the server.
class AdminChatsScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPageSize = 30;

    explicit AdminChatsScreen(const ScreenContext &context, QWidget *parent = nullptr);

private:
    void reload();
    void openChat(int index);

    ScreenContext m_context;
    SearchField *m_search;
    AdminPagedLoader *m_loader;
    AdminPagedList *m_body;
};

} // namespace veyra
