#pragma once

#include "screens/admin/console_row.h"
#include "screens/screen_context.h"
#include "utils/json.h"
#include "widgets/reloadable_page.h"
#include "widgets/still_shown.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QPushButton;
class QToolButton;

namespace veyra {

class EmptyState;
class WrappedLineField;
class PageFrame;
class PaintedListView;

// Where one media address is used: each chat message or post that holds it, with the lines
// around it. Opened empty from the console, or with a picture's address, which it queries at
// once.
class AdminMediaTracesScreen : public QWidget, public ReloadablePage
{
    Q_OBJECT

public:
    // Arguments: "initialMediaUrl".
    AdminMediaTracesScreen(
        const ScreenContext &context, const QVariantMap &arguments, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    // The address field, empty: a line of as much as the server takes of a written text. It
    // wraps; a line break pasted in comes in as a space, as a single-line field showed it, and
    // the query trims it off the ends.
    static WrappedLineField *newAddressField();

    // Queries the address in the field.
    void _query();
    // A query that failed is asked again.
    void reloadFailed() override;

private:
    QCoro::Task<> run(QString url);
    void showState();

    ScreenContext m_context;
    RequestGeneration m_queries;
    bool m_loading = false;
    bool m_queried = false;
    std::optional<QString> m_error;
    Json m_result = Json::object();
    WrappedLineField *_urlCtrl;
    QPushButton *m_queryButton;
    QToolButton *m_refresh;
    PageFrame *m_frame;
    EmptyState *m_empty;
    ConsoleRowModel *m_model;
    PaintedListView *m_list;
};

} // namespace veyra
