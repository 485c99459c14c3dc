#pragma once

// The journal of a restore: one line for each move (the staged file, its target, where the file
// it replaces waits, and the identity of both), written whole and synced before the first move,
// ended by its end mark. A start plays only a journal that is the program's own, whole, and whose
// every entry stays inside the folders of the restore's list.

#include "backup/comRestoreFiles.h"

#include <cstdlib>

namespace kivra::restore {

// The identity of the file a move puts in place (the staged file, which the move renames): a
// file at the target that is not this one any more (another program wrote or replaced it since)
// is that program's work, which neither an undo nor a finish may replace or remove.
struct Identity {
    bool known = false; // journals of older programs lack it
    quint64 ino = 0;
    qint64 size = 0;
    qint64 seconds = 0;
    qint64 nanoseconds = 0;

    static Identity of(const struct stat& st) {
        return {true, quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
                qint64(st.st_mtim.tv_nsec)};
    }
    // Where the file system in (an open folder of it) numbers its files anew at each mount and
    // may keep times coarser than it showed them (FAT: two seconds), the inode number says nothing
    // and the time counts to the second it was kept to.
    bool matches(int in, const struct stat& st) const {
        if (!known) return true;
        if (keepsInodeNumbers(in))
            return quint64(st.st_ino) == ino && qint64(st.st_size) == size &&
                   qint64(st.st_mtim.tv_sec) == seconds && qint64(st.st_mtim.tv_nsec) == nanoseconds;
        return qint64(st.st_size) == size && std::abs(qint64(st.st_mtim.tv_sec) - seconds) <= 2;
    }
};

// One move of the journal: old keeps the file that target had, until the end.
struct JournalEntry {
    QByteArray staged;
    QByteArray target;
    QByteArray old;
    bool existed = false;
    Identity placed;
    Identity replaced; // the file that stood at the target when the journal was written
    Place stagedAt;
    Place targetAt;
    Place oldAt;
};

QByteArray journalLine(const JournalEntry& e, const RecordedPaths& paths);

// Reads the identity of a journal line's last four fields; false when they are no numbers.
bool readIdentity(const QList<QByteArray>& fields, Identity& out);

// The folder whose staging folder holds path (one of folders), and the place of path in it:
// below a "neu-XXXXXX" folder (staged) or as a number in "alt" (old).
bool placeBookkeeping(const QByteArray& path, const QList<QByteArray>& folders, bool staged, Place& place);

// Places an entry: its staged file and its old one in the same staging folder, its target
// inside the folder that staging folder belongs to. Why names the fault when it cannot be.
bool placeEntry(JournalEntry& e, const QList<QByteArray>& folders, QString& why);

// Whether each folder on the way of an entry is a real folder (the bookkeeping's own), before
// anything is moved.
bool entryWayClear(const JournalEntry& e, QString& why);

enum class JournalState { None, Whole, Refused };

// The journal of the staging folder area (an open folder), read only when it is the program's:
// its header first, its size capped, every entry inside its folders. A torn or foreign journal,
// or one entry outside, refuses it whole.
JournalState readJournal(int area, const char* name, const QByteArray& path, const RecordedPaths& paths,
                         const QList<QByteArray>& folders, QList<JournalEntry>& entries);

} // namespace kivra::restore
