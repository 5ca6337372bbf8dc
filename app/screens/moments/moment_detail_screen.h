/*
 * Declares the post detail screen: its held state (the post, its likers as raw JSON, its comments
 * and the loading flag), its widgets, and read access to that state and to the comment field. The
 * four tasks are public; each checks that the screen is still shown after it waits.
 */
#pragma once

#include "models/moment_model.h"
#include "screens/screen_context.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace veyra {

class MomentCardView;
class PageFrame;

// One post with the users who liked it and its comments, and a bar to comment. Closes with true
// after the post was deleted here.
class MomentDetailScreen : public QWidget
{
    Q_OBJECT

public:
    MomentDetailScreen(
        const ScreenContext &context, const MomentModel &post, QWidget *parent = nullptr);

    const MomentModel &moment() const { return _moment; }
    const QList<Json> &likes() const { return m_likes; }
    const QList<MomentCommentModel> &comments() const { return m_comments; }
    bool isLoading() const { return m_loading; }
    QLineEdit *input() const { return m_input; }

    QCoro::Task<> _loadDetail();
    QCoro::Task<> _sendComment();
    QCoro::Task<> _toggleLike();
    QCoro::Task<> _deleteMoment();

private:
    void redraw();
    void showCard();
    void showLikes();
    void showComments();
    void onCardPart(const QString &part, const QRect &where);

    ScreenContext m_context;
    MomentModel _moment;
    // True from construction until _loadDetail ends, success or not; redraw shows only the spinner
    // meanwhile.
    bool m_loading = true;
    // Raw JSON per like, read loosely by the chips: a like without a user still gives a chip.
    QList<Json> m_likes;
    QList<MomentCommentModel> m_comments;

    PageFrame *m_frame;
    MomentCardView *m_card;
    QWidget *m_likesBox;
    QWidget *m_likesRule;
    QVBoxLayout *m_commentsLayout;
    QLabel *m_noComments;
    QLineEdit *m_input;
    QToolButton *m_send;
};

} // namespace veyra
