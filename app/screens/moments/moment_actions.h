#pragma once

#include <QCoro/QCoroTask>
#include <QPoint>
#include <QString>

class QWidget;

namespace veyra {

class ApiService;

// Sends one like toggle. Answers whether the card must be flipped back: the request failed, or
// the server refused it and so changed nothing. A failure is reported under `where`.
QCoro::Task<bool> sendMomentLike(ApiService *api, QString postId, QString where);

// Asks before deleting a post, deletes it and tells the outcome in a notice of the page's window.
// Answers true once the server has deleted it. Nothing is shown once the page is gone.
QCoro::Task<bool> askAndDeleteMoment(QWidget *page, ApiService *api, QString postId);

// The "more" menu of an own post at a point of the page; answers whether its one entry, delete,
// was chosen.
QCoro::Task<bool> chooseMomentDelete(QWidget *page, QPoint at);

} // namespace veyra
