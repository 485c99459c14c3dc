#pragma once

#include "platform/dao/DaoTypes.h"

#include <QString>

namespace kivra {

// Converting an older database of ours: the old file moves to "backupUpdate_" + stamp + "_" +
// its name, a new database is built at its path from the definition file, and the steps of
// the definition's UpdateDefinition for the old version carry the data over. A failure puts
// the old file back; success keeps the backup beside the new database.

bool comDBMInternalConvertDatabaseV2x(const QString& defPath, const QString& dbPath);
// Builds the new database at dbPath and runs the steps; closes the new database and the
// definition, not the old database.
bool comDBMInternalConvertDatabase(const dao::DatabasePtr& oldDb, const QString& oldVersion,
                                   const QString& dbPath, const QString& defPath);
// Runs the steps of oldVersion, or those of "2.x" when it has none.
bool comDBMUpdateNewDBWithDef(const dao::DatabasePtr& oldDb, const dao::DatabasePtr& newDb,
                              const dao::DatabasePtr& defDb, const QString& oldVersion);
// yyyymmddhhnnss of now.
QString comDBMBackupStamp();

} // namespace kivra
