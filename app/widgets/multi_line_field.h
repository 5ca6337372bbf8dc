#pragma once

#include "widgets/character_limit.h"

#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace veyra {

// Every multi-line field of the program is one of these, never a bare QTextEdit or
// QPlainTextEdit, so a field added later takes both of what follows without asking:
// - Qt 6.4.2's text control reads the first format of the mime data it is handed without looking
//   whether there is one, so a paste from a clipboard that holds nothing (no owner after a
//   sign-in, or cleared by a password manager) would end the program. Such mime data is taken as
//   nothing here, where every paste and drop arrives.
// - The field keeps within the server's bound on a written text (kWrittenTextLimit), unless
//   limitText gives it a bound of its own, and within the emoji a field can lay out in a frame
//   (kFieldEmojiLimit).
// Edit is QTextEdit (a field whose lines follow the theme's line height) or QPlainTextEdit (a
// field that lays out only the lines in sight).
template<typename Edit> class MultiLineField : public Edit
{
public:
    explicit MultiLineField(QWidget *parent = nullptr)
        : Edit(parent)
    {
        limitText(this->document(), kWrittenTextLimit);
    }

protected:
    void insertFromMimeData(const QMimeData *source) override
    {
        if (!source->formats().isEmpty())
            Edit::insertFromMimeData(source);
    }
};

using VeyTextEdit = MultiLineField<QTextEdit>;
using VeyPlainTextEdit = MultiLineField<QPlainTextEdit>;

} // namespace veyra
