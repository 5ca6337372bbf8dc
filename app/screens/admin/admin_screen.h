#pragma once

#include "models/message_model.h"
#include "models/user_model.h"
#include "screens/routes.h"
#include "screens/screen_context.h"
#include "services/api_response.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace veyra {

class ConsoleRowModel;
class EmptyState;
class PageFrame;
class PaintedListView;
class TabBar;
struct RowPart;

// The operator console: statistics, users, messages, reports, configuration and the content
// tools, over the server's administration interface. Only a superadmin sees it; anyone else gets
// the refusal and the page asks the server for nothing.
class AdminScreen : public QWidget
{
    Q_OBJECT

public:
    enum Tab
    {
        Stats,
        Users,
        Messages,
        Reports,
        Config,
        ContentTools,
    };

    explicit AdminScreen(const ScreenContext &context, QWidget *parent = nullptr);

    // Reloads all five data sets together; a set whose answer failed keeps its content.
    QCoro::Task<> _loadAll();
    bool isLoading() const { return m_loading; }

private:
    QWidget *buildStats();
    QWidget *buildUsers();
    QWidget *buildMessages();
    QWidget *buildReports();
    QWidget *buildConfig();
    QWidget *buildContentTools();
    PaintedListView *newList(ConsoleRowModel *model, const QString &objectName);

    bool isSuperAdmin() const;
    void showView();
    void showData();
    void _buildStats();
    void _buildUsers();
    void _buildMessages();
    void _buildReports();
    void _buildConfig();
    void reload();

    QCoro::Task<> userMenu(int row, QPoint at);
    QCoro::Task<> _createUser();
    QCoro::Task<> _viewUserDetail(UserModel user);
    QCoro::Task<> _toggleDisable(UserModel user);
    QCoro::Task<> _deleteUser(UserModel user);
    QCoro::Task<> _deleteMessage(MessageModel message);
    QCoro::Task<> _showResolveDialog(Json report);
    QCoro::Task<> _resolveReport(Json report, QString action);
    void _openAdminPage(Route page, const QVariantMap &arguments = {});
    // Asks the server for a change, tells how it went and, after a success, loads the console
    // again.
    QCoro::Task<> _changeThenReload(
        QCoro::Task<ApiResponse> change, QString failure, QString success);

    ScreenContext m_context;
    QToolButton *m_refresh;
    TabBar *m_tabBar;
    PageFrame *m_frame = nullptr;
    QStackedWidget *m_tabs;

    QHash<QString, QLabel *> m_statValues;
    ConsoleRowModel *m_userRows;
    ConsoleRowModel *m_messageRows;
    ConsoleRowModel *m_reportRows;
    PaintedListView *m_usersView = nullptr;
    QStackedWidget *m_reportsStack = nullptr;
    QStackedWidget *m_configStack = nullptr;
    QVBoxLayout *m_configCards = nullptr;

    QList<UserModel> m_users;
    QList<MessageModel> m_messages;
    QList<Json> m_reports;
    std::optional<Json> m_stats;
    std::optional<Json> m_config;
    bool m_loading = true;
    bool m_loadStarted = false;
};

} // namespace veyra
