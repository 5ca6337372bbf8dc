#pragma once

#include "screens/screen_context.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <utility>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace veyra {

class AdminOutcomeView;
class AdminTextArea;
class RandomSource;

// Sends one insight event to the server's intake and shows its receipt: the intake has no
// query, so the page exists to check that events arrive and how they are counted.
class AdminInsightsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit AdminInsightsScreen(const ScreenContext &context, QWidget *parent = nullptr);

    // The signals in the order of the list: label and value sent.
    static const QList<std::pair<QString, QString>> &signalChoices();

    // The count of a form that may be sent, or the reason it may not.
    struct Check
    {
        std::optional<int> count;
        QString refusal;
    };
    static Check check(const QString &signal, const QString &text, const QString &countText);
    // "evt_" and 24 characters: the time's hexadecimal digits and six random ones, padded.
    static QString eventId(qint64 microsSinceEpoch, quint32 random);
    // UTC as 2025-03-01T08:00:00.000Z, with three more digits for microseconds when not zero.
    static QString utcTimeText(qint64 microsSinceEpoch);
    // The first 16 lowercase hexadecimal characters of the SHA-256 of the text's UTF-8 bytes.
    static QString textHash(const QString &text);
    // The event; the text is left out when empty.
    static Json buildEvent(const QString &eventId, const QString &signal, qint64 atMicros,
        int count, const QString &text);

    // The randomness of event ids; the process's own unless a test sets one.
    void setRandomSource(RandomSource *random) { m_random = random; }

    QString _newEventId();
    void _submit();

private:
    QCoro::Task<> send(Json event, QString id);
    qint64 nowMicros() const;
    void showBusy(bool busy);

    ScreenContext m_context;
    RandomSource *m_random;
    QComboBox *m_signal;
    AdminTextArea *m_text;
    QLineEdit *m_count;
    QPushButton *m_submit;
    AdminOutcomeView *m_outcome;
};

} // namespace veyra
