#pragma once

// What a start does with a restore cut short in a data folder (see comRestoreTransaction.h): it
// finishes or undoes one whose staging folder the settings confirm, and tells one it cannot
// confirm (another settings folder, the folder on another device) in what state it left the
// data, to be taken over on request.

#include <QString>
#include <QStringList>

namespace kivra {

// What the start found of a restore cut short in a data folder.
enum class RestoreRecovery {
    Nothing,   // no leftover (or a restore of a running program)
    Discarded, // killed while staging: the staging folders were removed, nothing had changed
    Finished,  // killed while moving: the moves were finished
    Undone,    // killed while moving, and a move could not be finished: all were undone
    Stuck      // killed while moving, and a move could be neither finished nor undone: the
               // journal and the files set aside stay for the next start
};
// Finishes or undoes a restore cut short in dataFolder and removes its staging folders; files
// gets the number of files of the journal. A file another program changed since the restore put
// it in place is never replaced or removed: it stays under a name of its own, which kept gets.
// Logs what it did; tells nobody.
RestoreRecovery comBackupRecoverRestore(const QString& dataFolder, int* files = nullptr,
                                        QStringList* kept = nullptr);

// A restore cut short in dataFolder whose staging folder is of the program's kind and the
// user's, with the program's list of staging folders beside it, but recorded in another settings
// folder (another account, or the same share opened from another computer): the start cannot
// tell it as its own and leaves it alone, so it says what state it is in.
struct UnrecordedRestore {
    enum State {
        None,     // nothing of the kind (or a restore still running elsewhere)
        Staged,   // killed before anything moved: the data are unchanged
        Moving,   // killed while moving: the data are part the backup's, part as before
        Finished, // every move was done, only the cleanup is left
        Undone,   // every move was undone, only the cleanup is left
        Settled   // the cleanup was under way: every move was done or every one undone
    };
    State state = None;
    QString area;             // the staging folder
    bool canTakeOver = false; // every folder it names is the user's alone
};
UnrecordedRestore comBackupUnrecordedRestore(const QString& dataFolder);
// Records the staging folders of such a restore in this settings folder, so that the next
// comBackupRecoverRestore finishes or undoes it; only where canTakeOver. True when recorded.
bool comBackupTakeOverRestore(const QString& dataFolder);

} // namespace kivra
