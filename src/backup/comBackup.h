#pragma once

#include "backup/comZIP32.h"
#include "common/comFileHandling.h"

#include <QList>
#include <QString>
#include <functional>
#include <utility>

class QProgressBar;
class QWidget;

namespace kivra {

// The progress of a backup run for the window showing it: the number of the current set (from
// 1) and the percent of its archive. The window's bar (0 to sets × 100) stands at
// (set − 1) × 100 + percent.
using BackupProgress = std::function<void(int setNumber, int percent)>;

// Runs the sets of a job in the database's order with both database handles closed: zip sets
// into an archive "Backup<date>_<time>.zip" of their target, copy sets with all or only the
// changed files. Writes the restore-set file "Backup<date>_<time>.bak" into the first set's
// target and the steps into the general log, then opens the databases again and stamps the
// job's DATUM. The optional bar, status box (the percent of a changed-files copy) and set-number
// box belong to the window that started the run. True when the restore-set folder was there and
// every set was backed up; a failed set ends with the question offering the log.
bool comBackupRunJob(qint32 jobKey, const QString& jobName, QProgressBar* progressBar = nullptr,
                     const BackupProgress& progress = {}, QWidget* statusBox = nullptr,
                     QWidget* setNumberBox = nullptr);
// Backs up one set (folders expanded); every step and failure goes to the general log. A zip
// set's archiveName gets "_1", "_2" … before ".zip" until no file of that name is in the target,
// and is handed back as written. True when the set was backed up; incomplete then tells whether
// folders were left out of its archive (logged with why). A copy set stops between two files
// when the running command is stopped (false); copies then tells how many files it copied, which
// stay in the target.
bool comBackupRunSet(const QString& source, const QString& mask, const QString& target, bool zip,
                     bool allFiles, bool withSubfolders, QString& archiveName,
                     const ZipProgress& progress = {}, QWidget* statusBox = nullptr,
                     bool* incomplete = nullptr, FilesCopyTally* copies = nullptr);
// Adds lines to the restore-set file at path (Windows-1252, CR LF; a character the code page
// lacks becomes "?"): the file is read, appended to and put in place whole under the lock of its
// folder, so that runs of the same second each stay named in it. False (reported) when it could
// not be written.
// A count of files in the backup's words: "1 Datei", "3 Dateien"; and the verb that goes with it
// ("wurde", "wurden").
QString comBackupFilesCount(qint64 count);
QString comBackupWereFor(qint64 count);

bool comBackupAddToRestoreSet(const QString& path, const QStringList& lines);

// The folder the restore list opens in: where the last backup of the open database wrote its
// restore set or the folder the user chose in its list last, whichever came later, as long as it
// is there; else "[Kartei]\Backup". A set written elsewhere would otherwise never be found
// without a search. Each database remembers its own, beside its automatic backup's settings:
// another data folder's list never opens on the sets of this one.
QString comBackupRestoreFolder();
void comBackupRememberRestoreFolder(const QString& folder);

// Ask, then delete a set, or a job with its sets, in one transaction. True when deleted.
bool comBackupDeleteSet(qint32 setKey);
bool comBackupDeleteJob(qint32 jobKey);

// The settings group of the backup of the open database (the automatic backup's values and the
// restore list's folder): "AutoBackup\" followed by the database's identity, hex-encoded, so
// that no identity can name another group (a "/" or "\" in it would). Every reader and writer
// of that group takes the name from here.
QString comBackupAutoSection();

// The automatic backup when the main window closes: runs the job of the open database once a
// day (at every exit with "EachStop"); the day is kept only when the run succeeded, so a failed
// run is tried again at the next exit.
void comBackupAuto();
// Mode below 0 reads whether the automatic backup of the open database is on; 1 switches it
// on, any other mode off. Returns the state.
bool comBackupAutoActive(int mode);
// The job of the automatic backup of the open database, 0 when none; an older global job is
// taken over once.
qint32 comBackupAutoJob();
// One run of a backup or a restore at a time: a second one (started from the message loop that
// the first gives turns to) finds the mark taken and does nothing.
class BackupBusy {
public:
    BackupBusy();
    ~BackupBusy();
    BackupBusy(const BackupBusy&) = delete;
    BackupBusy& operator=(const BackupBusy&) = delete;
    bool taken() const { return m_taken; }

private:
    bool m_taken;
};
// True while a backup or a restore runs.
bool comBackupIsRunning();

// A step of a restore-set file: its name, backup folder and source folder as read, the archive
// (zip) or mask (copy), and its number among the "[Step]" lines.
struct RestoreStep {
    QString name;
    QString folder;
    QString file;
    QString source;
    bool zip = false;
    int number = 0;
};
struct RestoreSet {
    QString date;
    QString job;
    int stepLines = 0;
    QList<RestoreStep> steps;
    QList<std::pair<int, QString>> files; // step number and file name of copy steps
    bool readable = false;                // a regular file of the user's own, read whole within the bound
};
// The most a restore-set file is read: far beyond the lines of any backup.
constexpr qint64 kRestoreSetMostBytes = qint64(16) << 20;
// Reads a restore-set file (Windows-1252, whole lines, keys exact at the line start). An archive
// not in its folder but beside the file makes that folder the backup folder until the next
// "[Target]"; other lines are copy-step files when the file is in the backup folder (withFiles).
// Only a regular file of the user's own is read (opened without following a link, at most
// kRestoreSetMostBytes): another account's file in a shared backup folder names no restore.
RestoreSet readRestoreSet(const QString& path, bool withFiles);
// Restores the steps of a restore-set file into their source folders with both database handles
// closed. Nothing is written outside a step's source folder and no journal is restored; the
// open data folder's database is replaced last, in one rename, only by a database that opens,
// after the user confirmed one from another data folder.
void comBackupRestore(const QString& bakPath, QProgressBar* progressBar = nullptr,
                      const BackupProgress& progress = {}, QWidget* setNumberBox = nullptr);
// Before a data folder's database opens: finishes or undoes a restore of it that a killed
// program left, removes its staging folders and tells the user what was done; the work shows in
// the progress window. Meanwhile the folder is kept for this program (RestoreStartLock): where a
// second program of the user's is doing it, the user is told who, and asked whether to try again;
// false when he did not: the folder must not be opened now.
bool comBackupFinishRestore(const QString& dataFolder);

// The list of backup jobs: with 0 to run backups, above 0 to pick a job (positioned on it).
// Returns the dialog's job, 0 or less when nothing was picked.
qint32 comBackupSelectJob(qint32 initjob);
// The list of restore sets.
void comBackupShowRestoreList();
// The job dialog for a job (0: a new one).
void comBackupEditJob(qint32 jobKey);
// Edits or adds a backup set of a job, then tells every window with updateSatz.
void comBackupEditSet(qint32 jobKey, qint32 setKey);

} // namespace kivra
