#pragma once

#include "screens/screen_context.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

class QPushButton;

namespace veyra {

class AdminOutcomeView;
class AdminTextArea;

// Archives a batch of media in one request: the addresses pasted one per line or separated by
// commas, then the server's counts of what it did. Nothing is asked first.
class AdminMediaDeleteScreen : public QWidget
{
    Q_OBJECT

public:
    explicit AdminMediaDeleteScreen(const ScreenContext &context, QWidget *parent = nullptr);

    bool isSubmitting() const;

    // The addresses of the input in the order of their first appearance: split at every run of
    // line breaks and commas, trimmed, blanks dropped.
    static QStringList parseMediaUrls(const QString &input);

    void _submit();

private:
    QCoro::Task<> send(QStringList urls);
    void showBusy(bool busy);

    ScreenContext m_context;
    AdminTextArea *m_input;
    QPushButton *m_submit;
    AdminOutcomeView *m_outcome;
};

} // namespace veyra
