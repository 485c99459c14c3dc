#pragma once

#include <QString>

namespace kivra {

// Runs one print list. With lstkey 0 the user first chooses the list in the print-list
// dialog of the category (an empty category offers every list); category and lstkey then
// hold the chosen list's. A dialog left without a choice ends the run. A non-blank extra
// condition narrows the main statement.
void runDruckliste(QString& category, qint32& lstkey, const QString& extraWhere);

} // namespace kivra
