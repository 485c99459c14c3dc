#pragma once

#include "platform/dao/DaoTypes.h"

#include <QString>

namespace kivra {

// Creating the main database from the definition file kivinit.def: every table of its
// `Tables` with the fields and indexes of `Columns`, the version row of META_INF, and the
// delivered rows of its fill tables "_def" + table name. Reports to the open progress log.

// Creates (or opens, when it exists) the database at dbPath and builds it from the
// definition at defPath. Both are closed again on return.
bool comDBMInternalCreateDatabase(const QString& defPath, const QString& dbPath);
// Builds the tables of the definition into newDb and writes the version row.
bool comDBMCreateDBTablesForDefinition(const dao::DatabasePtr& defDb, const dao::DatabasePtr& newDb);
// Copies every fill table of the definition into its target table.
bool comDBMFillTablesFromDefinition(const dao::DatabasePtr& defDb, const dao::DatabasePtr& newDb);

// Makes in db the definition's indexes over several columns that it lacks, where the table
// holds their columns: a database made before them gets them when it is repaired. Without the
// definition file nothing is added; an error of the engine comes out as its DaoError.
bool comDBMAddDefinitionIndexes(const QString& defPath, const dao::DatabasePtr& db);

// Whether a table of the definition file is the fill table of a table ("_def" + name,
// exactly in this case).
bool isFillTableName(const QString& name);

// Opens the file at dbPath, or creates it, in four attempts 100 ms apart; the creation and
// the conversion share it and name themselves in its log lines. Empty when all failed, after
// the progress log and an error box told the user.
dao::DatabasePtr openOrCreateDatabase(const QString& dbPath, const QString& routine);

} // namespace kivra
