#pragma once

#include <QObject>
#include <QString>

namespace veyra {

// What the download dialog drives: the download, verification and start of one installer. The
// update engine implements it; the dialog draws itself from the four values and follows
// changed(). The engine reports failures as state, never by raising.
class UpdateDownloader : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Runs the whole flow: download, verification, installer start.
    virtual void start() = 0;
    // After an end: clears both flags, sets the progress to 0 and the status to its first text,
    // and runs the flow again.
    virtual void retry() = 0;

    // Share of the package received, 0 to 1; 0 while unknown.
    virtual double progress() const = 0;
    virtual QString status() const = 0;
    // The package was verified and handed to installation.
    virtual bool done() const = 0;
    // The work ended in a failure or a rejection.
    virtual bool failed() const = 0;

Q_SIGNALS:
    // Any of the four values changed.
    void changed();
};

} // namespace veyra
