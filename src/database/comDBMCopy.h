#pragma once

#include "platform/dao/Recordset.h"

#include <QList>
#include <QPair>
#include <QString>

namespace kivra {

// Copies every row of a source recordset into a target recordset of another database, fields
// matched by name ("NAME__" stands in for "NAME"). Rows whose unique column value is already in
// the target are skipped. Answers the number of rows the target refused, whole or a value of
// them (a date text that reads as no date stays out, its field empty, never 30.12.1899); each
// refusal is logged with the value's words.

using comDBMFieldMap = QList<QPair<QString, QString>>; // (source name, target name)

comDBMFieldMap comDBMBuildFieldMap(const dao::RecordsetPtr& source);
int comDBMCopyRecords(const dao::RecordsetPtr& source, const dao::RecordsetPtr& target,
                      const QString& uniqueColumn);
int comDBMCopyRecordLoop(const dao::RecordsetPtr& source, const comDBMFieldMap& map,
                         const dao::RecordsetPtr& target, const QString& uniqueColumn);

// AddedWithoutRefused: the row went in without a value the target refused (its field empty).
enum class comDBMCopyResult { Added, Skipped, Refused, AddedWithoutRefused };
comDBMCopyResult comDBMCopyRecord(const dao::RecordsetPtr& source, const dao::RecordsetPtr& target,
                                  const comDBMFieldMap& map, const QString& uniqueColumn);

} // namespace kivra
