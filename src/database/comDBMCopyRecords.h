#pragma once

#include "platform/dao/DaoTypes.h"

#include <QList>
#include <QString>

namespace kivra {

// The record copier: every row of a source recordset into a target recordset of another
// database, fields matched by name. A source field named with "__" stands in for the target
// field of its name without them.

struct CopyFieldPair {
    QString source;
    QString target;
};
using CopyFieldMap = QList<CopyFieldPair>;

// The field map of a source recordset.
CopyFieldMap copyFieldMap(const QStringList& sourceFields);
// Copies all rows; with a unique column, rows whose value the target's current index already
// holds are skipped. Returns the number of rows the target refused; each refusal is logged.
int comDBMCopyRecords(const dao::RecordsetPtr& source, const dao::RecordsetPtr& target,
                      const QString& unique);
int comDBMCopyRecordLoop(const dao::RecordsetPtr& source, const CopyFieldMap& map,
                         const dao::RecordsetPtr& target, const QString& unique);
// Copies the current source row. True when a row was stored; false when it was skipped for
// the unique column or refused (refused tells which).
bool comDBMCopyRecord(const dao::RecordsetPtr& source, const dao::RecordsetPtr& target,
                      const CopyFieldMap& map, const QString& unique, bool* refused = nullptr);

} // namespace kivra
