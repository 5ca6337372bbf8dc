#pragma once

#include "devserver/exchange.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace veyra::devserver {

// One part of a "multipart/form-data" body.
struct FormPart
{
    QString name;
    std::optional<QString> fileName; // set for file parts
    QByteArray contentType;
    QByteArray body;
};

// The parts of the request's multipart body; nullopt when it has no multipart content type with a
// boundary or does not follow the format.
std::optional<QList<FormPart>> parseMultipart(const DevRequest &request);

// The first part of this name.
const FormPart *findPart(const QList<FormPart> &parts, const QString &name);

} // namespace veyra::devserver
