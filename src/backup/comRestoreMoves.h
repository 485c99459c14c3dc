#pragma once

// The moves of a journal and their undo: each file set aside and the staged one put in its
// place, checked where it lands; the course of the moves written as they go, so that the next
// start knows which began; another program's work at a target kept under a name of its own; the
// folders the moves made, removed by an undo only when proven and empty; the removal of what the
// journal set aside and of the staging folders at the end.

#include "backup/comRestoreAreas.h"
#include "backup/comRestoreJournal.h"
#include "platform/dao/OwnFilesVfs.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace kivra::restore {

// The files an engine keeps beside a database for its unfinished or unsaved work: they belong
// to the one database whose name they extend, and go wherever it goes.
inline constexpr const auto& kCompanions = dao::kCompanionEndings;

// The folders a run's moves hang below, each held open from before the first move for the life
// of the object: a folder renamed meanwhile, or a stick unmounted lazily, is still the one its
// moves are undone in, and the name that leads elsewhere now is told apart from it. Nests; one
// thread's.
class HeldRoots {
public:
    explicit HeldRoots(const QList<JournalEntry>& entries);
    ~HeldRoots();
    HeldRoots(const HeldRoots&) = delete;
    HeldRoots& operator=(const HeldRoots&) = delete;
    // The folder held for root; -1 where none is.
    static int held(const QByteArray& root);

private:
    QHash<QByteArray, int> m_fds;
    HeldRoots* m_outer;
};

// The folder an entry's three places hang below, opened once (the one held, where it is): a name
// of the way to it swapped for a link between the opens would otherwise lead its target elsewhere
// than its bookkeeping.
Fd openRoot(const JournalEntry& e);

// Whether root's name still leads to the folder held for it (or, where none is held, can be
// opened). Where not, errno says why: ENOENT for a name that leads elsewhere now or nowhere,
// ENOTCONN for a stick pulled.
bool rootAtItsName(const QByteArray& root);

// Whether the undo of an entry is seen in the files: nothing of the user's still waits among the
// old files, and a file put where none was is no longer there; false where a folder of it cannot
// be reached.
bool undoneSeen(const JournalEntry& e);

// The record of the folders made in the staging folder below root (an open folder): opened for
// appending (made when create), or for reading; only when it is the program's own.
Fd openMadeFolders(int root, bool create);

// Removes the folders the moves below root made, deepest first: each only while it is still
// the one made (its device and inode numbers, where they tell), the user's, and empty (a folder with anything
// in it fails the removal, so nothing is deleted by a listing).
void removeMadeFolders(const QByteArray& rootPath);

// The course of a restore's moves as the data folder's staging folder records it (kCourse), and
// the files this run kept for other programs.
struct Course {
    Fd file;               // the record, appended to; not ok where it could not be opened
    int record = -1;       // file's descriptor
    bool known = false;    // the record was written from the first move on
    QSet<qsizetype> begun; // the entries whose first move began
    QStringList kept;      // the files kept under names of their own in this run
    RecordedPaths paths;   // how its lines name the files

    bool note(const QByteArray& line, bool durable) {
        return record >= 0 && writeAll(record, line + '\n') && (!durable || ::fsync(record) == 0);
    }
    // Before an entry's first move. A kill cannot lose a written line; the rename it precedes is
    // what a start reads it against.
    void begin(qsizetype index) {
        if (!begun.contains(index) && note("B " + QByteArray::number(index), false)) begun.insert(index);
    }
    // Whether a move of the entry may have happened (always, for a course not recorded).
    bool mayHaveBegun(qsizetype index) const { return !known || begun.contains(index); }
};

// A companion the engine of this user could have written: the user's own regular file. Anything
// else at such a name (another account's file, a link, a FIFO) is never played back by the
// program's engine, and is not the settling's to move either.
bool ownCompanion(int dir, const QByteArray& name, struct stat* out = nullptr);

// Whether the engine left work of the database at dir/name beside it: a journal or a log with
// anything in it, which the next opening would play into whatever database then bears the name.
bool workBeside(int dir, const QByteArray& name);

// Whether name or a companion of it stands in dir.
bool nameTaken(int dir, const QByteArray& name);

// Moves the companions of from in dir to those of to (the database went first): a journal stays
// with its database.
bool moveCompanions(int dir, const QByteArray& from, const QByteArray& to);

// Keeps a file at an entry's target that is another program's work (written or put there since
// the restore's move, or with its journal beside it) under a name of its own beside it, with its
// journal: "<name> (geändert)<ending>", then "(geändert 2)" and on; where only a journal of such
// work is left, that alone. Each name is in the course before the rename, so the next start names
// it whatever stops this one. The name taken goes to the course's kept files and the log. False
// (errno) when it could not be renamed: then it must not be replaced either.
bool keepChanged(int dir, const JournalEntry& e, Course& course);

// Puts the file at from in dirFrom at an entry's target: a journal or log of another database
// left there goes aside first (kept), so that no database comes beside work that is not its own.
bool placeAt(int dirFrom, const QByteArray& from, int to, const JournalEntry& e, Course& course);

// The move of one entry, where it stopped: the old file aside first, then the new one in. A
// staged file that is gone counts as moved only when the move's result is there. The place of
// the old file is opened first, which proves the root is the one of the program's bookkeeping
// before a folder is made on the target's way.
bool forward(const JournalEntry& e, qsizetype index, Course& course);

bool undo(const JournalEntry& e, qsizetype index, Course& course);

// The course of the moves in the staging folder area, opened for appending when it is the
// program's own: known when it was there (a restore of this program wrote it before its first
// move), made empty otherwise so that this run's keeps are recorded, with its lines read in.
Course openCourse(int area, const RecordedPaths& paths, bool fresh, bool create = true);

// The files the course kept for other programs that are still there, each once, in the order
// they were kept; keeps paired with the target they came from (torn: its journal still there).
struct Keep {
    QByteArray target;
    QByteArray kept;
};

QList<Keep> keepsOf(const Course& course);

// Finishes a keep a kill cut between the database and its journal: the journal still at the
// target, where no file stands any more, goes to the kept database.
void finishKeeps(const Course& course, const QList<JournalEntry>& entries);

QStringList keptNames(const Course& course);

// Stopped: the program is being ended; the moves left stay in the journal for the next start.
enum class Applied { Finished, Undone, Stuck, Stopped };

// Marks the journal's moves as all done (or all undone) before anything is removed: a program
// killed in the cleanup leaves a journal that is not played again.
void markApplied(int area, Applied applied);

// Finishes the journal's moves, or undoes them all when one fails. Stuck: an old file could not
// be put back either; then the journal and the staging folders stay for the next start. nowAt
// names where a folder the moves lost their way to stands now, where this run can tell; step,
// when given, hears how many of the moves are done before each. mayStop: the program's end,
// once asked for, stops the moves before the next one (Stopped).
Applied applyJournal(const QList<JournalEntry>& entries, Course& course,
                     const std::function<QString(const QByteArray& root)>& nowAt = {},
                     const std::function<void(qsizetype done, qsizetype total)>& step = {},
                     bool mayStop = false);

// Undoes every move of the journal, each counted undone only when its file is seen where the
// journal says (Undone), else Stuck; logs each that is not, and each folder no longer reachable
// under its name.
Applied undoAll(const QList<JournalEntry>& entries, Course& course,
                const std::function<QString(const QByteArray& root)>& nowAt = {});

// Removes what the journal set aside: the replaced files once the moves are done, the new ones
// once they were undone.
void removeSetAside(const QList<JournalEntry>& entries);

// The end of a restore whose journal is marked applied (or that has none): what the journal set
// aside, every staging folder the list names, the data folder's own last, its bookkeeping at the
// very end.
void removeAreas(const QByteArray& own, const QList<QByteArray>& folders, const QList<JournalEntry>& entries,
                 Cleanup& cleanup);

} // namespace kivra::restore
