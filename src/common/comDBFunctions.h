#pragma once

#include "platform/dao/Database.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "platform/variant/Variant.h"

#include <QString>

class QComboBox;

namespace kivra {

// Reading single values and counts, copying field values, narrowing stored statements: the
// common way of touching the database outside a bound dialog. The readers never fail; they
// trace the error and answer a neutral value so callers can use them inside expressions.

qint32 DCount(const QString& statement, const dao::DatabasePtr& db, const dao::Params& params = {});
Variant DLookUp(const QString& fieldName, const QString& statement, const dao::DatabasePtr& db,
                const Variant& defaultValue, const dao::Params& params = {});
Variant getDBValue(const dao::RecordsetPtr& rs, const QString& fieldName);
// A value into a field by its type: blank leaves the field as it is, a text is cut to the field's
// size, a date text is read by the date reader; one it cannot read raises 3421 with the words that
// name the text and the field, never a day nobody typed.
void setFieldValue(const dao::Field& field, const Variant& value);
void copyFieldsByName(const dao::RecordsetPtr& source, const dao::RecordsetPtr& target,
                      const QString& skippedField, bool convert);
// Adds a whole "WHERE ..." clause to a statement, keeping its own condition and its order.
// orderBy is appended only when the statement has no ORDER BY of its own.
QString addWhereCondition(const QString& statement, const QString& whereClause,
                          const QString& orderBy = QString());
bool TableExists(const dao::DatabasePtr& db, const QString& table);
bool FieldExists(const dao::DatabasePtr& db, const QString& table, const QString& field);
bool RecordsetHasField(const dao::RecordsetPtr& rs, const QString& field);
qint32 bookmarkToPosition(dao::Bookmark bookmark, const dao::RecordsetPtr& rs);
dao::Bookmark positionToBookmark(const dao::RecordsetPtr& rs, qint32 position);
Variant comboRecordValue(const dao::RecordsetPtr& rs, const QComboBox* combo, const QString& field);
// Copies a stored definition under a new key; the name field gets "- Kopie von "..."".
// fileField is accepted for callers that pass it and is not used.
qint32 copyRecord(const dao::DatabasePtr& db, const QString& table, const QString& keyColumn, qint32 key,
                  const QString& nameField, const QString& fileField = QString());

// A table or column name for SQL, in brackets. Only names the program knows (or that
// TableExists/FieldExists found) reach SQL this way.
QString sqlName(const QString& name);

} // namespace kivra
