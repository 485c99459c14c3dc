#pragma once

#include <QList>
#include <QString>

namespace kivra {

// Changes one field of the records of table whose keyField holds one of the keys, as the user
// chooses in "Massenänderung Einzelfeld". All or nothing: the records are changed in one
// transaction, which any error or a field function that is not found undoes. With showDone the
// user hears when the change was stored.
void comUpdateField(const QString& table, const QString& keyField, const QList<qint32>& keys, bool showDone);

} // namespace kivra
