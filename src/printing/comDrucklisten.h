#pragma once

#include <QString>

namespace kivra {

// Runs one print list. With lstkey 0 the user first chooses the list in the print-list
// dialog of the category (an empty category offers every list); category and lstkey then
// hold the chosen list's. A dialog left without a choice ends the run. A non-blank extra
// condition narrows the main statement.
void runDruckliste(QString& category, qint32& lstkey, const QString& extraWhere);

// Lets the user choose a print list of the category (an empty category offers every list).
// Returns the chosen list's key, 0 when cancelled; category then holds the list's category.
qint32 selectDruckliste(QString& category);

} // namespace kivra
