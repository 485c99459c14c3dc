#pragma once

#include "common/comText.h"

#include <QList>
#include <QString>

namespace kivra {

namespace dao {
class Recordset;
}

// The template-variable table: rows of name and value, indexed from 0, kept in the order they
// were added. Names may repeat; every lookup takes the first matching row. A lookup or a set
// compares names ignoring case (both in capitals); a test for a name or its index compares
// them exactly. Row 0 takes part in every scan, so a blank row 0 matches the empty name.
//
// The document dialog and the office fillers hold the table in its generic form; here both
// families work on the same rows of one QList, and differ only in how a missing name is
// treated.

// The value of the first row of that name; a missing name is appended with an empty value, so
// that every name a template asked for is in the table afterwards.
QString getVariable(QList<TemplateVariable>& variables, const QString& name);
// A row with exactly this name (case counts) exists.
bool existsVariable(const QList<TemplateVariable>& variables, const QString& name);
// getVariantVariable and findVariableIndex live beside the row type in common/comText.h, since the
// office fillers below this library read the table too.
// Grows the table by one row at its end.
void appendVariable(QList<TemplateVariable>& variables, const QString& name, const QString& value);
void appendVariantVariable(QList<TemplateVariable>& variables, const QString& name, const QString& value);
// Replaces the value of the first row of that name, or appends the row when there is none.
void setVariable(QList<TemplateVariable>& variables, const QString& name, const QString& value);
void setVariantVariable(QList<TemplateVariable>& variables, const QString& name, const QString& value);

// Appends the 19 standard rows (date and time parts, "datum", "DATUM", the default currency
// three times, "BEARBEITER") from one reading of the program's clock. Called twice, it appends
// them twice.
void addStandardVariables(QList<TemplateVariable>& variables);

// Appends every field of the current record as prefix + field name + suffix. True and nothing
// added at the end of the recordset; false and nothing added when the record's first field is
// already there, so a record offered twice is added once. Double fields read "#,##0.00".
bool addRecordFieldsToTemplate(QList<TemplateVariable>& variables, dao::Recordset& rs, const QString& prefix,
                               const QString& suffix);

} // namespace kivra
