#pragma once

#include <QString>

namespace kivra {

// Lets the user choose a stored filter of the table. True with the chosen condition and name
// (both empty for "no filter"); false leaves both as they were.
bool comFilterSelect(const QString& tablename, QString& whereClause, QString& filterName);

} // namespace kivra
