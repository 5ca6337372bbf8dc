#include "widgets/character_limit.h"

#include "utils/text_cut.h"

#include <QLineEdit>
#include <QTextEdit>

#include <algorithm>

namespace veyra {

void limitCharacters(QLineEdit *field, int limit)
{
    QObject::connect(field, &QLineEdit::textChanged, field, [field, limit](const QString &text) {
        if (characterCount(text) <= limit)
            return;
        const int cursor = field->cursorPosition();
        const QString kept = leftCharacters(text, limit);
        field->setText(kept);
        field->setCursorPosition(std::min<int>(cursor, int(kept.size())));
    });
}

void limitCharacters(QTextEdit *field, int limit)
{
    QObject::connect(field, &QTextEdit::textChanged, field, [field, limit] {
        const QString text = field->toPlainText();
        if (characterCount(text) <= limit)
            return;
        const int cursor = field->textCursor().position();
        const QString kept = leftCharacters(text, limit);
        field->setPlainText(kept);
        QTextCursor moved = field->textCursor();
        moved.setPosition(std::min<int>(cursor, int(kept.size())));
        field->setTextCursor(moved);
    });
}

} // namespace veyra
