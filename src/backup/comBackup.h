#pragma once

#include <QString>

namespace kivra {

// The settings group of the automatic backup of the open database: "AutoBackup\" followed by
// the database's identity, hex-encoded, so that no identity can name another group (a "/"
// or "\" in it would). Every reader and writer of that group takes the name from here.
QString comBackupAutoSection();

// The automatic backup when the main window closes.
void comBackupAuto();
// Mode below 0 reads whether the automatic backup of the open database is on; 1 switches it
// on, any other mode off. Returns the state.
bool comBackupAutoActive(int mode);
// The job of the automatic backup of the open database, 0 when none; an older global job is
// taken over once.
qint32 comBackupAutoJob();
// The list of backup jobs: with 0 to run backups, above 0 to pick a job (positioned on it).
// Returns the dialog's job, 0 or less when nothing was picked.
qint32 comBackupSelectJob(qint32 initjob);
// The list of restore sets.
void comBackupShowRestoreList();
// Edits or adds a backup set of a job, then tells every window with updateSatz.
void comBackupEditSet(qint32 jobKey, qint32 setKey);

} // namespace kivra
