#pragma once

#include "models/friend_model.h"
#include "screens/screen_context.h"
#include "widgets/multi_line_field.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace veyra {

class AppBar;
class SettingsRow;
class Spinner;

// The editor of a new post: a text, up to nine pictures or one video, and who may see it.
// Publishing uploads the media one file after the other, then creates the post, and closes with
// true; any failure keeps everything chosen for another try.
class PublishMomentScreen : public QWidget
{
    Q_OBJECT

public:
    // In UTF-16 units: the server keeps no longer post.
    static constexpr int kMaxText = 2000;
    static constexpr int kMaxPictures = 9;

    explicit PublishMomentScreen(const ScreenContext &context, QWidget *parent = nullptr);

    const QStringList &pictures() const { return m_pictures; }
    const QStringList &videos() const { return m_videos; }
    const QString &visibility() const { return m_visibility; }
    // User ids of the chosen friends, in the order ticked.
    const QStringList &chosenFriends() const { return m_chosenFriends; }
    const QList<FriendModel> &friends() const { return m_friends; }
    bool isPublishing() const { return m_publishing; }
    VeyTextEdit *editor() const { return m_text; }
    QToolButton *publishButton() const { return m_publishButton; }

    QCoro::Task<> _loadFriends();
    QCoro::Task<> _pickImages();
    QCoro::Task<> _pickVideos();
    QCoro::Task<> _capturePhotoOrVideo();
    QCoro::Task<> _pickVisibility();
    QCoro::Task<> _publish();
    void _removeImage(int index);
    void _removeVideo(int index);

private:
    void buildBar(AppBar *bar);
    void buildEditor();
    void buildVisibilityRow();
    void buildMediaButtons();
    QScrollArea *buildColumn();
    void redraw();
    void showMedia();
    void showPublishButton();
    void setProgress(std::optional<double> progress);
    void showNotice(const QString &text);
    QWidget *tile(const QString &path, bool video, int index);
    // The friend check list for "partial" and "exclude": the ticked friends on save, none on
    // cancel.
    QCoro::Task<std::optional<QStringList>> chooseFriends(QString title, QStringList ticked);

    ScreenContext m_context;
    QStringList m_pictures;
    QStringList m_videos;
    QString m_visibility = QStringLiteral("public");
    QStringList m_chosenFriends;
    QList<FriendModel> m_friends;
    bool m_publishing = false;
    bool m_compressing = false;
    std::optional<double> m_progress;

    QToolButton *m_publishButton;
    Spinner *m_publishSpinner;
    VeyTextEdit *m_text;
    QLabel *m_counter;
    QLabel *m_picturesLine;
    QWidget *m_grid;
    QGridLayout *m_gridLayout;
    SettingsRow *m_visibilityRow;
    QLabel *m_visibilityValue;
    QWidget *m_pairButtons;
    QWidget *m_columnButtons;
};

} // namespace veyra
