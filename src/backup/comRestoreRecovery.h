#pragma once

// What a start does with a restore cut short in a data folder (see comRestoreTransaction.h): it
// finishes or undoes one whose staging folder the settings confirm, and tells one it cannot
// confirm (another settings folder, the folder on another device) in what state it left the
// data, to be taken over on request.

#include <QString>
#include <QStringList>
#include <functional>

namespace kivra {

// What the start found of a restore cut short in a data folder.
enum class RestoreRecovery {
    Nothing,   // no leftover (or a restore of a running program)
    Discarded, // killed while staging: the staging folders were removed, nothing had changed
    Finished,  // killed while moving: the moves were finished
    Undone,    // killed while moving, and a move could not be finished: all were undone
    Stuck,     // killed while moving, and a move could be neither finished nor undone: the
               // journal and the files set aside stay for the next start
    Stopped    // the program is being ended: the moves left stay in the journal for the next start
};
// Finishes or undoes a restore cut short in dataFolder and removes its staging folders; files
// gets the number of files of the journal. A file another program changed since the restore put
// it in place is never replaced or removed: it stays under a name of its own, which kept gets.
// Logs what it did; tells nobody. progress, when given, hears (0, 0) once a leftover is found,
// before any of its work, then how many of its moves are done before each.
// Who besides the user may write into dataFolder, when it holds a staging folder, lies on a file
// system that keeps no owners (a stick, a disk mounted without uid=) and the user did not trust
// them (asked once): its restore is neither finished nor undone then. Empty otherwise.
QString comBackupRestoreUntrustedWriters(const QString& dataFolder);
RestoreRecovery comBackupRecoverRestore(const QString& dataFolder, int* files = nullptr,
                                        QStringList* kept = nullptr,
                                        const std::function<void(int done, int total)>& progress = {});

// The data folder kept for the one program of the user's that settles a restore cut short there
// at its start: a second one started meanwhile is told who holds it and does not open the folder
// before it is done. A lock on a file of the program's own in the data folder (".kivra-startsperre",
// made private, naming its holder: program number, computer, account and time), so it holds on a
// stick and a share too; the file goes when its holder lets go. Taken without waiting: taken()
// false names the holder in holder(). A lock its holder removed between this start's open and its
// look is opened again. A file of another account's under the name is not waited on (its owner
// could hold it for good), nor is a file of the user's with further names (another account that
// may write it can link it there) or with anything but a holder's line in it (a letter of the
// user's renamed onto the name) written or removed: it is named in the log, and the lock then
// counts as taken, as it does where the folder cannot be opened (its opening says why).
// Told each time a start has opened the lock's name, before it looks at the file (a test lets its
// holder go there); an empty function stops it.
void setStartLockWatch(std::function<void()> watch);

class RestoreStartLock {
public:
    explicit RestoreStartLock(const QString& dataFolder);
    ~RestoreStartLock();
    RestoreStartLock(const RestoreStartLock&) = delete;
    RestoreStartLock& operator=(const RestoreStartLock&) = delete;
    bool taken() const { return m_taken; }
    const QString& holder() const { return m_holder; }

private:
    int m_folder = -1;
    int m_fd = -1;
    bool m_taken = true;
    QString m_holder;
};

// A restore cut short in dataFolder whose staging folder is of the program's kind and the
// user's, with the program's list of staging folders beside it, but that these settings do not
// record (it ran with another settings folder, on another computer, or its record could not be
// written or was lost): the start cannot tell it as its own and leaves it alone, so it says which
// case it is and what state the data are in.
struct UnrecordedRestore {
    enum State {
        None,      // nothing of the kind (or a restore still running elsewhere)
        Staged,    // killed before its journal: the data are unchanged
        Journaled, // killed after its journal, before the first file was replaced: unchanged
        Moving,    // killed while moving: the data are part the backup's, part as before
        Finished,  // every move was done, only the cleanup is left
        Undone,    // every move was undone, only the cleanup is left
        Settled    // the cleanup was under way: every move was done or every one undone
    };
    // Why these settings do not know it, as the restore noted where it ran.
    enum Origin {
        Unknown,          // an older program's restore: it noted nothing
        OtherComputer,    // originName: the computer
        OtherSettings,    // originName: the settings folder (another account's, or another one)
        RecordNotWritten, // these settings, which could not be written while it ran
        RecordLost        // these settings, whose record of it is gone
    };
    State state = None;
    Origin origin = Unknown;
    QString originName;
    // Recorded in the settings it ran with: opened with those, the folder finishes it unasked.
    bool recordedThere = false;
    QString area;             // the staging folder
    bool canTakeOver = false; // nobody else could have put or renamed any of its staging folders
    QString othersWrite;      // where not: the folder others may write, and who they are
    // where not, on a file system that keeps no owners (a stick, a disk mounted without uid=),
    // whose folder the user did not trust: no sticky bit can be set there
    bool ownersNotKept = false;
};
UnrecordedRestore comBackupUnrecordedRestore(const QString& dataFolder);
// Records the staging folders of such a restore in this settings folder, so that the next
// comBackupRecoverRestore finishes or undoes it; only where canTakeOver. True when recorded.
bool comBackupTakeOverRestore(const QString& dataFolder);

} // namespace kivra
