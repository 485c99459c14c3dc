#pragma once

#include "common/comText.h"

#include <QList>
#include <QString>

namespace kivra {

namespace dao {
class Recordset;
}

// Grows the table by one row at its end.
void appendVariable(QList<TemplateVariable>& variables, const QString& name, const QString& value);
// A row with exactly this name (case counts) exists.
bool existsVariable(const QList<TemplateVariable>& variables, const QString& name);

// Appends every field of the current record as prefix + field name + suffix. True and nothing
// added at the end of the recordset; false and nothing added when the record's first field is
// already there, so a record offered twice is added once. Double fields read "#,##0.00".
bool addRecordFieldsToTemplate(QList<TemplateVariable>& variables, dao::Recordset& rs, const QString& prefix,
                               const QString& suffix);

} // namespace kivra
