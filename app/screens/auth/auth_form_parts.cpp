#include "screens/auth/auth_form_parts.h"

#include "theme/theme.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

#include <optional>

namespace veyra {

namespace {

constexpr int kIconCanvas = 48; // drawn at this size, scaled by QIcon
constexpr double kStroke = 3.5;
constexpr int kColumnMinWidth = 360;
constexpr int kColumnWidth = 400;

void drawEye(QPainter &p)
{
    QPainterPath outline;
    outline.moveTo(6, 24);
    outline.quadTo(24, 6, 42, 24);
    outline.quadTo(24, 42, 6, 24);
    p.drawPath(outline);
    p.drawEllipse(QPointF(24, 24), 6, 6);
}

} // namespace

QIcon fieldIcon(FieldIcon icon, const QColor &color)
{
    QPixmap canvas(kIconCanvas, kIconCanvas);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case FieldIcon::Person: {
        p.drawEllipse(QPointF(24, 16), 8, 8);
        QPainterPath body;
        body.moveTo(9, 42);
        body.cubicTo(9, 28, 39, 28, 39, 42);
        p.drawPath(body);
        break;
    }
    case FieldIcon::Lock: {
        p.drawRoundedRect(QRectF(10, 21, 28, 21), 4, 4);
        QPainterPath shackle;
        shackle.moveTo(16, 21);
        shackle.lineTo(16, 15);
        shackle.cubicTo(16, 5, 32, 5, 32, 15);
        shackle.lineTo(32, 21);
        p.drawPath(shackle);
        break;
    }
    case FieldIcon::Eye:
        drawEye(p);
        break;
    case FieldIcon::EyeOff:
        drawEye(p);
        p.drawLine(QPointF(9, 9), QPointF(39, 39));
        break;
    }
    return QIcon(canvas);
}

QWidget *labelledField(const QString &label, QLineEdit *field)
{
    auto *box = new QWidget;
    auto *caption = new QLabel(label);
    caption->setTextFormat(Qt::PlainText);
    VeyTheme::setRole(caption, VeyRole::FieldLabel);
    caption->setBuddy(field);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(caption);
    layout->addWidget(field);
    return box;
}

QWidget *centredScrollingColumn(QWidget *column)
{
    column->setMinimumWidth(kColumnMinWidth);
    column->setMaximumWidth(kColumnWidth);
    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->addStretch(1);
    rows->addWidget(column, 0, Qt::AlignHCenter);
    rows->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("formScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // The page's background shows through.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

QLabel *formErrorLabel()
{
    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("errorText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->hide();
    return label;
}

void showFormError(QLabel *label, const std::optional<QString> &text)
{
    label->setText(text.value_or(QString()));
    label->setVisible(text.has_value());
}

PasswordVisibility::PasswordVisibility(QLineEdit *field)
    : QObject(field)
    , m_field(field)
    , m_action(field->addAction(QIcon(), QLineEdit::TrailingPosition))
{
    m_action->setObjectName(QStringLiteral("togglePasswordVisibility"));
    connect(m_action, &QAction::triggered, this, &PasswordVisibility::toggle);
    apply();
}

void PasswordVisibility::toggle()
{
    m_obscured = !m_obscured;
    apply();
}

void PasswordVisibility::setIconColor(const QColor &color)
{
    m_color = color;
    apply();
}

void PasswordVisibility::apply()
{
    m_field->setEchoMode(m_obscured ? QLineEdit::Password : QLineEdit::Normal);
    m_action->setIcon(fieldIcon(m_obscured ? FieldIcon::EyeOff : FieldIcon::Eye, m_color));
}

} // namespace veyra
