#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace kivra {

// Changes one field of the records of table whose keyField holds one of the keys, as the user
// chooses in "Massenänderung Einzelfeld". All or nothing: the records are changed in one
// transaction, which any error or a field function that is not found undoes. With showDone the
// user hears when the change was stored. refresh shows the stored change in the windows: it runs
// as the last part of the command, so a key typed meanwhile reaches no window and an Escape is
// told to have come too late.
void comUpdateField(const QString& table, const QString& keyField, const QList<qint32>& keys, bool showDone,
                    const std::function<void()>& refresh = {});

} // namespace kivra
