#pragma once

#include <QString>

namespace kivra {

// The stored filters of table FILTER (key below 999 delivered with the program, above 999 the
// user's own): choosing one for a table, creating, changing and deleting them, and refreshing an
// open filter list.

// Lets the user choose a stored filter of the table. True with the chosen condition (its
// criteria already asked and translated) and name, both empty for "no filter"; false leaves both
// as they were.
bool comFilterSelect(const QString& tablename, QString& whereClause, QString& filterName);
// The property dialog for a new filter of the table.
void comFilterNew(const QString& tablename);
// The property dialog of the stored filter.
void comFilterEdit(qint32 fikey);
// Deletes the filter in a transaction, after the question when ask is set; a failure is shown
// and undone.
void comFilterDelete(qint32 fikey, bool ask);
// Shows the property dialog (key 0: a new filter) and refreshes an open list after a change.
void comFilterShowProperties(qint32 fikey, const QString& tablename);
// Reloads an open filter list and makes the filter of fikey its current row when listed.
void comFilterUpdateList(qint32 fikey);

} // namespace kivra
