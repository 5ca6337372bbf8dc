#include "widgets/wrapped_line_field.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QIcon>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace veyra {

namespace {

// Where a single-line field's text starts below its padding: its vertical margin, a constant of
// Qt.
constexpr int kWrappedLineTop = 1;

// The characters the document starts a new line at.
bool breaksLine(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case QChar::LineSeparator:
    case QChar::ParagraphSeparator:
    // The marks of a frame's start and end, which the document takes for paragraph breaks too.
    case 0xFDD0:
    case 0xFDD1:
        return true;
    default:
        return false;
    }
}

QString joinedLine(const QString &text, QChar breakAs)
{
    if (std::none_of(text.cbegin(), text.cend(), breaksLine))
        return text;
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A CR LF is one break: its line feed stands for both.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue;
        line += breaksLine(text[i]) ? breakAs : text[i];
    }
    return line;
}

} // namespace

// The icon painted as a single-line field paints a leading action's: at the icon size of the
// style, in a box a little larger. It takes no clicks: a press on it is the field's.
class WrappedLineField::LeadingIcon : public QWidget
{
public:
    LeadingIcon(const QIcon &icon, QWidget *parent)
        : QWidget(parent)
        , m_icon(icon)
    {
        setObjectName(QStringLiteral("leadingIcon"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setIcon(const QIcon &icon)
    {
        m_icon = icon;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const int size = style()->pixelMetric(QStyle::PM_LineEditIconSize, nullptr, this);
        QRect box(0, 0, size, size);
        box.moveCenter(rect().center());
        QPainter painter(this);
        painter.drawPixmap(box,
            m_icon.pixmap(QSize(size, size), devicePixelRatioF(),
                isEnabled() ? QIcon::Normal : QIcon::Disabled));
    }

private:
    QIcon m_icon;
};

WrappedLineField::WrappedLineField(qsizetype units, QChar breakAs, int lines, QWidget *parent)
    : VeyPlainTextEdit(parent)
    , m_breakAs(breakAs)
    , m_lines(lines)
{
    setBound(units);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // No line break to type: an input method offers none.
    setInputMethodHints(inputMethodHints() & ~Qt::ImhMultiLine);
    placeText();
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
        &WrappedLineField::followLines);
}

void WrappedLineField::setLeadingIcon(const QIcon &icon)
{
    if (m_icon) {
        m_icon->setIcon(icon);
        return;
    }
    m_icon = new LeadingIcon(icon, this);
    m_icon->show();
    placeText();
    placeIcon();
}

QSize WrappedLineField::sizeHint() const
{
    ensurePolished();
    const QMargins frame = contentsMargins();
    const QMargins text = viewportMargins();
    // A line stands a pixel clear of what follows before Qt counts it as shown.
    const int height
        = m_shown * lineHeight() + 1 + text.top() + text.bottom() + frame.top() + frame.bottom();
    return { VeyPlainTextEdit::sizeHint().width(), height };
}

QSize WrappedLineField::minimumSizeHint() const
{
    return { VeyPlainTextEdit::minimumSizeHint().width(), sizeHint().height() };
}

void WrappedLineField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT returnPressed();
        event->ignore();
        return;
    }
    VeyPlainTextEdit::keyPressEvent(event);
}

void WrappedLineField::inputMethodEvent(QInputMethodEvent *event)
{
    const QString commit = event->commitString();
    const QString line = joinedLine(commit, m_breakAs);
    if (line == commit) {
        VeyPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent joined(event->preeditString(), event->attributes());
    joined.setCommitString(line, event->replacementStart(), event->replacementLength());
    VeyPlainTextEdit::inputMethodEvent(&joined);
}

void WrappedLineField::insertFromMimeData(const QMimeData *source)
{
    // What holds no text is the multi-line field's to pass over.
    if (source->formats().isEmpty() || !source->hasText()) {
        VeyPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QMimeData line;
    line.setText(joinedLine(source->text(), m_breakAs));
    VeyPlainTextEdit::insertFromMimeData(&line);
}

void WrappedLineField::resizeEvent(QResizeEvent *event)
{
    VeyPlainTextEdit::resizeEvent(event);
    followLines();
    placeIcon();
}

void WrappedLineField::followLines()
{
    const int lines = plainFieldLines(this, m_lines + 1);
    const Qt::ScrollBarPolicy policy
        = lines > m_lines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != policy)
        setVerticalScrollBarPolicy(policy);
    const int shown = std::max(1, std::min(lines, m_lines));
    if (shown == m_shown)
        return;
    m_shown = shown;
    updateGeometry();
}

int WrappedLineField::lineHeight() const
{
    return int(std::ceil(QFontMetricsF(font()).lineSpacing()));
}

void WrappedLineField::placeText()
{
    int left = kLineFieldMargin;
    if (m_icon) {
        const int size = style()->pixelMetric(QStyle::PM_LineEditIconSize, nullptr, this);
        left += style()->pixelMetric(QStyle::PM_LineEditIconMargin, nullptr, this) + size + 6;
    }
    // Below the last line, the pixel Qt wants clear before it counts the line as shown does.
    setViewportMargins(left, kWrappedLineTop, kLineFieldMargin, 0);
}

void WrappedLineField::placeIcon()
{
    if (!m_icon)
        return;
    // Where a single-line field sets a leading action's: its margin in from the field's edge, in
    // the middle of the first line.
    const int size = style()->pixelMetric(QStyle::PM_LineEditIconSize, nullptr, this);
    const int margin = style()->pixelMetric(QStyle::PM_LineEditIconMargin, nullptr, this);
    const QSize box(size + 6, size + 2);
    const int band = viewportMargins().top() + lineHeight() + 1;
    m_icon->setGeometry(
        QRect(QPoint(margin, contentsMargins().top() + (band - box.height()) / 2), box));
}

} // namespace veyra
