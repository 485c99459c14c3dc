#pragma once

#include "platform/dao/DaoTypes.h"

#include <QString>

namespace kivra {

// Checking and compacting the main database, both started from the file menu.

// Compacts the closed database file dbPath on a worker thread (the windows keep their turns):
// into a temporary in a folder of its own beside it (compactTempPath and an unforeseeable
// ending, an OwnWorkFolder, its name in the user's settings while it is there), which is checked (the
// engine's integrity check, the rows of every table) and then renamed over dbPath, so dbPath is never missing
// or partial, however the program ends. The database as it was stays beside it as a copy ("backupCompact_"
// and the file name) until the next compaction; an earlier copy gives way only when the
// database is proven to hold its data (the copy recorded by the compaction that made it, or
// the same rows in every table), else it stays and no new copy is made. The database is held
// exclusively from before the copy until after the rename, so no other program's change is lost;
// a file in use elsewhere is left as it is and the program holding it named. Another account's
// file under one of the compaction's names is left as it is and never taken for the program's.
// Every failure leaves dbPath untouched. A disk without room for the compacted copy is told as
// such: the copy needs about the database's size, and the database is unchanged. Every error is
// shown; what
// names the database in the log ("Hauptdatenbank"). Returns whether the compacted database is
// in place.
bool comDBMCompactDatabase(const QString& what, const QString& dbPath);

// Reads every table of db to its end and checks its indexes; with checkKeys also the counter
// of the table's own key and that no key value occurs twice. Every finding goes to the general
// log; one message box ends the check, and when something is wrong the log is opened for the
// user. Tables named in exemptList ("USTSATZ|", each name followed by "|") are read only.
// A sound table whose counter has no key left (a key at or beyond the largest 32-bit number is
// stored) is named with that key, neither called defective nor the database in order.
// Returns true when no table is defective and every counter has a next key.
bool comDBMCheckDatabase(const dao::DatabasePtr& db, bool checkKeys, const QString& exemptList);

// The key column a table takes its numbers from (the name of its counter in NUMMERN), or ""
// for a table without a counter of its own.
QString tableCounterKey(const QString& table);

// The path of the copy a compaction keeps beside the database.
QString compactCopyPath(const QString& dbPath);
// The start of the name of the folder a compaction writes its temporary in beside the database
// (the rest of the name nobody can foresee).
QString compactTempPath(const QString& dbPath);

// The start's look at what a compaction left beside dbPath (beside the file it leads to, when it
// is a link). The temporaries of one cut short go with their folder, also an empty one a kill left
// (only the user's own files, and not while a compaction holds the database). The message
// for a copy of the user's own that may hold data the database lacks (one not recorded by a finished
// compaction, with rows the database does not have): it says where the data is. Empty when
// there is nothing to say.
QString comDBMCompactLeftover(const QString& dbPath);

} // namespace kivra
