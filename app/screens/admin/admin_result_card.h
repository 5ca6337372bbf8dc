#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

class QLabel;
class QVBoxLayout;

namespace veyra {

// What the server answered to a console action: under a check mark and a bold title, one row
// "label：value" per figure, then the server's error entries and a selectable footnote when
// there are any. Without a title it is the bare column, for a dialog that carries the title.
class AdminResultCard : public QFrame
{
    Q_OBJECT

public:
    explicit AdminResultCard(const QString &title, QWidget *parent = nullptr);

    void setRows(const QList<std::pair<QString, QString>> &rows);
    void setErrors(const QStringList &errors);
    // Empty: none.
    void setFootnote(const QString &footnote);

private:
    void applyLook();
    QLabel *rowLabel(const QString &text, const QString &objectName);

    QLabel *m_check = nullptr;
    QVBoxLayout *m_rows;
    QWidget *m_errorBox;
    QVBoxLayout *m_errors;
    QLabel *m_footnote;
};

} // namespace veyra
