#pragma once

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <exception>

namespace veyra {

// The one sink for caught failures the user is not shown: one numbered line on the debug output,
// "[ERROR][n] place: text", then the stack, one frame per line. Never throws, writes no file.
// `where` is the class and the operation joined by a point, as in "WebSocket._doConnect"; the
// report is logged under the category of that class's area (reportCategory).
void reportError(const QString &where, const QString &error, const QStringList &stack = {});
void reportError(const QString &where, const std::exception &error, const QStringList &stack = {});
// For a failure caught as `catch (...)`; tells the exception's text when it has one.
void reportError(const QString &where, std::exception_ptr error, const QStringList &stack = {});

// The logging category of the area the reporting class belongs to; veyra.app for a class of no
// listed area.
const QLoggingCategory &reportCategory(const QString &where);

// Starts a task that nobody awaits. Its failure is caught and reported under `where`, so it can
// never escape into the event loop.
void startDetached(QCoro::Task<> task, const QString &where);

} // namespace veyra
