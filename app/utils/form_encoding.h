#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace veyra {

// One query component, form-encoded from UTF-8: letters, digits and - _ . ! ~ * ' ( ) stay, a
// blank becomes "+", every other byte "%XX" with upper-case hex digits.
QString formEncode(const QString &text);
// The reverse: "+" is a blank, "%XX" a byte, the bytes read as UTF-8. A "%" without two hex
// digits stays as it is; bytes that are not UTF-8 become replacement characters.
QString formDecode(const QString &text);
// "a=1&b=2" from pairs, in their order, each side form-encoded.
QString formEncodeQuery(const QList<QPair<QString, QString>> &pairs);

} // namespace veyra
