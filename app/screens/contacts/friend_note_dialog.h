#pragma once

#include "models/friend_model.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <optional>

class QWidget;

namespace veyra {

class WrappedLineField;

// What the remark-and-tags dialog saves: the trimmed remark (empty clears it) and the tags as
// split from the typed text.
struct FriendNote
{
    QString remark;
    QStringList tags;
};

// The remark-and-tags dialog of a friend: a remark of at most 16 characters, with the nickname
// as its hint, and the tags joined by "、".
class FriendNoteDialog
{
public:
    static constexpr int kRemarkLimit = 16;

    // None when cancelled or dismissed.
    static QCoro::Task<std::optional<FriendNote>> ask(QWidget *context, FriendModel friendModel);
    // The tags field, empty: a line of as many tags as the server keeps, each as long as it takes
    // one, with a separator after each. A list, so a cut keeps whole tags; it wraps, and a line
    // break pasted in parts two tags.
    static WrappedLineField *newTagsField();
};

} // namespace veyra
