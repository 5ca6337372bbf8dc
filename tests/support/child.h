#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTest>

namespace veyra::test {

// The descendant of `parent` of type T with this object name, or null.
template<typename T> T *child(const QObject *parent, const QString &name)
{
    return parent ? parent->findChild<T *>(name) : nullptr;
}

// Why a lookup by child() found nothing, naming the child and where it was looked for.
inline QByteArray missingChild(const QObject *parent, const QString &name, const char *type)
{
    const QString where = !parent        ? QStringLiteral("a missing parent")
        : parent->objectName().isEmpty() ? QString::fromLatin1(parent->metaObject()->className())
                                         : parent->objectName();
    return QStringLiteral("no %1 named \"%2\" in %3")
        .arg(QString::fromLatin1(type), name, where)
        .toUtf8();
}

} // namespace veyra::test

// Declares `T *var` as the descendant of `parent` named `name`. When there is none the test fails
// right here, as QVERIFY does, instead of crashing later on a null pointer. For test functions
// (it returns from the function, like QFAIL).
#define VEYRA_CHILD(var, T, parent, name)                                                          \
    T *const var = ::veyra::test::child<T>((parent), (name));                                      \
    if (!var)                                                                                      \
    QFAIL(::veyra::test::missingChild((parent), (name), #T).constData())
