#pragma once

#include "platform/dao/DaoTypes.h"

#include <QString>

namespace kivra {

// Checking and compacting the main database, both started from the file menu.

// Compacts the closed database file dbPath through a copy beside it ("backupCompact_" and the
// file name), which stays there until the next compaction. A file still in use elsewhere is
// left where it is; after any failure past that point the copy is put back in place. Every
// error is shown; what names the database in the log ("Hauptdatenbank"). Returns whether the
// compacted database is in place.
bool comDBMCompactDatabase(const QString& what, const QString& dbPath);

// Reads every table of db to its end and checks its indexes; with checkKeys also the counter
// of the table's own key and that no key value occurs twice. Every finding goes to the general
// log; one message box ends the check, and when something is wrong the log is opened for the
// user. Tables named in exemptList ("USTSATZ|", each name followed by "|") are read only.
// Returns true when no table is defective.
bool comDBMCheckDatabase(const dao::DatabasePtr& db, bool checkKeys, const QString& exemptList);

// The key column a table takes its numbers from (the name of its counter in NUMMERN), or ""
// for a table without a counter of its own.
QString tableCounterKey(const QString& table);

// The path of the copy a compaction keeps beside the database.
QString compactCopyPath(const QString& dbPath);

} // namespace kivra
