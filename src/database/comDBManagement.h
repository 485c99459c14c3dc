#pragma once

#include "platform/dao/DaoTypes.h"

#include <QString>

namespace kivra {

// Opening the main database with its version check, and the start's wrappers around the
// new-database dialog, the creation and the conversion.

// The schema version this program writes and expects in META_INF.
inline const QString dbSchemaVersion = QStringLiteral("2.2.0");

// Opens the database file at path in jetWorkspace, shared, for reading and writing. Answers
// "opened" (db open, same version), "missing", "exclusiv", "error" or "wrong version"; db is
// empty on every answer but "opened". With interactive the user is asked before an older
// database is handed on for conversion and told when it is newer than the program. When the file is
// there but cannot be used, why receives what is wrong with it (else it is cleared). A file without
// the person table is "error" whatever its version; without the version table too it is another
// program's file, never offered for conversion.
QString comDBMOpenDatabase(dao::DatabasePtr& db, const QString& path, bool interactive,
                           QString* why = nullptr);
// What the user is told when the definition file defPath cannot be opened (error number and
// description of the layer): missing is said apart from damaged.
QString comDBMDefinitionFileFailure(const QString& defPath, int number, const QString& description);
// What the user is told about an open database that cannot be written (naming the file and why);
// empty when it can be written.
QString comDBMReadOnlyNotice(const dao::DatabasePtr& db);
// What the user is told about a database on a network file system, whose locks cannot be relied
// on; empty on a local one.
QString comDBMNetworkNotice(const QString& path);
// "opened" (same version), "wrong version" (older) or "error" (newer).
QString comDBMIsCorrectDBVersion(const dao::DatabasePtr& db);
// The stored version, at most 10 characters; "" when there is none, "???" when not a text.
QString comDBMReadDBVersion(const dao::DatabasePtr& db);
// Compares the numeric parts of two versions ("2.10.0" > "2.2.0", a missing part counts 0):
// -1, 0 or 1.
int compareVersionNumbers(const QString& a, const QString& b);

// "NEW", "CHANGE" or "" from the dialog "Willkommen"; with why the dialog says that the database
// at path is there but cannot be used, and why; running: the program runs already (no first start);
// newFolder: the folder was just made by the user for a new card-index entry, so "Datenbasis neu
// anlegen" is offered first.
QString comDBMShowNewDBDialog(const QString& path = QString(), const QString& why = QString(),
                              bool running = false, bool newFolder = false);
// Create or convert the database at dbPath from the definition file defFile, reporting in
// the progress log window "Datenbank-Operationen", which stays open for the caller.
bool comDBMCreateWithProgress(const QString& what, const QString& dbPath, const QString& defFile);
bool comDBMConvertWithProgress(const QString& what, const QString& dbPath, const QString& defFile);

// The backup name beside the database: its folder, prefix, time stamp, "_" and its file name.
QString comDBMBackupPath(const QString& dbPath, const QString& prefix, const QString& stamp);
// The path of the copy a database is set aside as before it is converted or made anew: prefix,
// the stamp of the first second from now on whose name is free beside the database (nothing
// there under it or under its journals' names: a file another account put there cannot stop the
// command), a minute ahead at most. Empty when every one is taken; held then names the first.
QString comDBMFreeBackupPath(const QString& dbPath, const QString& prefix, QString* held = nullptr);
// Sets the database at dbPath aside under comDBMFreeBackupPath's name with everything of the
// engine's beside it, saying so in the progress log; its path, or empty after the progress log
// said failure (with "$0" the reason) as an error.
QString comDBMSetDatabaseAside(const QString& dbPath, const QString& prefix, const QString& failure);
// "Alle Namen für die Sicherungskopie sind belegt ('<held>' gehört dem Konto '<name>')."
QString heldBackupNamesText(const QString& held);
// Renames a database file together with its journal, write-ahead log and that log's index, so a
// half-written or unsaved change goes with the file it belongs to. False with the reason when the file could
// not be moved.
bool renameDatabaseFile(const QString& from, const QString& to, QString* error = nullptr);
// Deletes a database file and its journal; false when the file is still there afterwards.
bool deleteDatabaseFile(const QString& path);
// After a failed creation or conversion: deletes the new file at dbPath and gives the old
// file its name back. When that fails the user is told where the old file lies.
bool restoreDatabaseFile(const QString& dbPath, const QString& backup);

// Str() of the old runtime: a non-negative number with a leading blank.
QString strNumber(qint64 n);

// The log line of an unexpected error in the creation and conversion:
// routine + "() - Unerwarteter " + middle + " " + number with its leading blank + " '" + text + "'".
void logUnexpected(const QString& routine, const QString& middle, qint64 number, const QString& description);
// Closes a database the creation or conversion opened; a failure is only logged.
void closeLogged(const dao::DatabasePtr& db, const QString& routine);

} // namespace kivra
