#pragma once

#include "screens/screen_context.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace veyra {

class AppBar;

// How the page reaches the world outside: the video of a row is downloaded into the private media
// cache and the local file handed to the system, so no address carrying the media token ever
// leaves the program.
struct MergedForwardServices
{
    // The cached file of an absolute media address, downloaded when needed; none on failure.
    std::function<QCoro::Task<std::optional<QString>>(QString url)> fetchMedia;
    std::function<void(const QString &file)> openFile;
};

// The messages inside a merged-forward card, read-only: the title, their number, and one row per
// message with its sender, its content in short and its time. A nested merged card cannot be
// opened. A forward holds the few messages the user chose, so the rows are plain widgets.
class MergedForwardScreen : public QWidget
{
    Q_OBJECT

public:
    // Opened by name: the arguments title (a text or none) and items (a list of maps).
    MergedForwardScreen(const ScreenContext &context, const QVariantMap &arguments);
    MergedForwardScreen(const ScreenContext &context, std::optional<QString> title, Json items,
        MergedForwardServices services);

    static QString _appBarTitle(const std::optional<QString> &title);
    // A row's item with the defaults of absent keys; anything but a map is an empty one.
    struct Item
    {
        QString senderName;
        QString contentType = QStringLiteral("text");
        QString content;
        QString mediaUrl;
        std::optional<QString> createdAt;
        qint64 duration = 0;

        static Item from(const Json &value);
    };
    // A video row's "打开": only an address on the configured host, downloaded first.
    QCoro::Task<> openVideo(QString mediaUrl);

private:
    QWidget *_itemRow(const Item &item);
    QWidget *content(const Item &item);
    QWidget *_bubble(QWidget *inside, bool plain = false);

    ScreenContext m_context;
    MergedForwardServices m_services;
    AppBar *m_appBar;
};

} // namespace veyra
