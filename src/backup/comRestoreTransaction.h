#pragma once

// A restore changes a data folder all at once or not at all. Every file is first unpacked and
// checked in a staging folder ".kivra-wiederherstellung" inside the folder it belongs to; only
// then a journal is written that lists each move, and the files are moved into place. A program
// killed while staging leaves only staging folders, which the next start removes; one killed
// while moving leaves the journal, from which the next start finishes the moves, or undoes them
// when one cannot be done. The journal and the list of staging folders lie in the data folder's
// staging folder, where the next start looks: it lists the data folder for the program's names,
// whatever settings folder it runs with and whatever device the folder is seen on (a record in
// the settings confirms one, a folder it does not know is told and taken over on request). A
// lock on that list marks a restore that runs, and a lock on each of its "neu-" folders keeps
// another program's start away from them.
// The start acts only on bookkeeping it can tell as its own: real folders and files (never a
// link) of this user that nobody else can write, and journal entries that stay inside their
// folders; anything else is logged and left alone.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kivra {

// The start of the staging folder's name inside each folder a restore writes into (the rest of
// it nobody can foresee).
QString restoreStagingName();
// Whether name is a staging folder's name, in any case.
bool isRestoreStagingName(const QString& name);
// The staging folder of folder, as the user's records name it.
QString restoreStagingFolder(const QString& folder);

// Told of each rename of a restore's moves, their undo and their keeps, before it is done (tests
// stop the program there); an empty function stops it.
void setRestoreMoveWatch(std::function<void(const QByteArray& from, const QByteArray& to)> watch);

class RestoreTransaction {
public:
    // Opens the bookkeeping in the data folder; a leftover of a killed restore is dealt with
    // first. error tells why it could not be opened (another restore runs there, or the folder
    // cannot be written).
    explicit RestoreTransaction(const QString& dataFolder);
    // Without a commit every staging folder goes and nothing in place was touched.
    ~RestoreTransaction();
    RestoreTransaction(const RestoreTransaction&) = delete;
    RestoreTransaction& operator=(const RestoreTransaction&) = delete;

    bool isOpen() const { return m_lock >= 0; }
    // Why it could not be opened, or why the commit put nothing in place.
    QString error() const { return m_error; }

    // A fresh, empty folder of the staging folder of root (made and recorded first); "" when it
    // cannot be made.
    QString stageFolder(const QString& root);
    // The staging folder stageFolder made, as it holds it open (borrowed; -1 for another path):
    // writing below it never follows the name elsewhere.
    int stageFolderFd(const QString& stage) const;
    // Moves staged over target at the commit; a later staged file for the same target wins.
    // entryMode: the mode the file holds in the backup (-1: the staged file's own). The file gets
    // it, no more than the user's file it replaces had; without such a file, what a new file gets.
    void add(const QString& staged, const QString& target, int entryMode = -1);
    // Forgets the move to target (its staged file stays for the cleanup).
    void drop(const QString& target);
    bool has(const QString& target) const;
    int size() const { return static_cast<int>(m_moves.size()); }

    // Writes the journal and moves every staged file into place; on a failed move every earlier
    // one is undone. True when all were moved; false leaves the folders as they were, but for
    // files another program changed meanwhile, which stay under names of their own (kept()).
    bool commit();
    // The files kept under names of their own by the commit.
    QStringList kept() const { return m_kept; }
    // The commit failed, and some files could be neither put in place nor put back: the data
    // are part the backup's, part as before, until the next start finishes the restore.
    bool stuck() const { return m_stuck; }
    // The files put in place with fewer rights than the backup holds, each with both and why:
    // "'<file>': rw-r----- statt rw-rw---- (<why>)".
    QStringList narrowed() const { return m_narrowed; }

    struct Move {
        QString staged;
        QString target;
        int entryMode = -1;
    };

private:
    QByteArray m_folder;   // the data folder, whose staging folder keeps the journal and the list
    QByteArray m_areaName; // the name of its staging folder, learned while it could be reached
    QString m_error;
    int m_lock = -1;
    bool m_stuck = false;         // the journal stays for the next start
    QList<QByteArray> m_folders;  // every folder with a staging folder of this restore
    QList<int> m_stageLocks;      // held staging folders
    QStringList m_stagePaths;     // their paths, in the same order
    QList<QByteArray> m_setAside; // where the journal keeps the replaced files
    QList<Move> m_moves;
    // Where each target stands in m_moves: thousands of files asked one by one.
    QHash<QString, qsizetype> m_moveOf;
    QStringList m_kept;
    QStringList m_narrowed;
};

} // namespace kivra
