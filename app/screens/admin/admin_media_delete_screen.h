#pragma once

#include "screens/screen_context.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include <optional>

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

    bool isSubmitting() const { return m_submitting; }

    // The addresses of the input in the order of their first appearance: split at every run of
    // line breaks and commas, trimmed, blanks dropped.
    static QStringList parseMediaUrls(const QString &input);

    void _submit();

private:
    QCoro::Task<> send(QStringList urls);
    void showState();

    ScreenContext m_context;
    bool m_submitting = false;
    std::optional<QString> m_error;
    std::optional<Json> m_result;
    AdminTextArea *m_input;
    QPushButton *m_submit;
    AdminOutcomeView *m_outcome;
};

} // namespace veyra
