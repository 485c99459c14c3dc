#pragma once

#include "platform/dao/Recordset.h"

#include <QList>
#include <QPair>
#include <QString>

namespace kivra {

// Copies every row of a source recordset into a target recordset of another database, fields
// matched by name ("NAME__" stands in for "NAME"). Rows whose unique column value is already in
// the target are skipped. Answers the number of rows the target refused; each refusal is logged.

using comDBMFieldMap = QList<QPair<QString, QString>>; // (source name, target name)

comDBMFieldMap comDBMBuildFieldMap(const dao::RecordsetPtr& source);
int comDBMCopyRecords(const dao::RecordsetPtr& source, const dao::RecordsetPtr& target,
                      const QString& uniqueColumn);
int comDBMCopyRecordLoop(const dao::RecordsetPtr& source, const comDBMFieldMap& map,
                         const dao::RecordsetPtr& target, const QString& uniqueColumn);

enum class comDBMCopyResult { Added, Skipped, Refused };
comDBMCopyResult comDBMCopyRecord(const dao::RecordsetPtr& source, const dao::RecordsetPtr& target,
                                  const comDBMFieldMap& map, const QString& uniqueColumn);

} // namespace kivra
