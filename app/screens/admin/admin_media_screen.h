#pragma once

#include "screens/admin/console_row.h"
#include "screens/screen_context.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QVariantMap>
#include <QWidget>

namespace veyra {

class AdminPagedList;
class AdminPagedLoader;
class ChipScroller;
class SearchField;

// The pictures or the videos the server holds for chats and posts, 20 to a page, filtered by a
// search and a category. An item is archived after a confirmation; a picture leads to where it
// is used.
class AdminMediaScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPageSize = 20;

    // Arguments: "isVideo".
    AdminMediaScreen(
        const ScreenContext &context, const QVariantMap &arguments, QWidget *parent = nullptr);

    bool isVideo() const { return m_isVideo; }
    QString category() const { return m_category; }
    bool isArchiving(const QString &url) const { return m_archiving.contains(url); }

    // Selects a category and loads its first page; the selected one again does nothing.
    void _setType(const QString &value);

private:
    void _load(bool reset);
    void onAction(int index, const QString &actionId);
    QCoro::Task<> _archive(QString url);
    void _showResult(const Json &result);
    void _showError(const QString &text);

    ScreenContext m_context;
    bool m_isVideo;
    QString m_category;
    QSet<QString> m_archiving;
    SearchField *m_search;
    ChipScroller *m_chips;
    AdminPagedLoader *m_loader;
    AdminPagedList *m_body;
};

} // namespace veyra
