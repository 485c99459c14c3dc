#pragma once

// The files of a restore's bookkeeping and the one way to each: the names the program gives
// them, what makes a file or folder the program's own, whole reads and writes that a disk may
// interrupt, syncs, and the walk from a folder to a place below it that never follows a link.
// Every rename of the moves goes through renameIn, so that a test can stop the program before it.

#include "platform/variant/comFileSystemKinds.h"
#include "platform/zip/ZipArchive.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <sys/stat.h>

namespace kivra::restore {

inline constexpr char kStaging[] = ".kivra-wiederherstellung";
inline constexpr char kHeader[] = "KIVRA-WIEDERHERSTELLUNG 1";
inline constexpr char kEnd[] = "ENDE";
inline constexpr char kJournal[] = "journal";
inline constexpr char kJournalNew[] = "journal.neu";
// The journal once its moves were all done, or all undone: only the cleanup is left.
inline constexpr char kFinished[] = "abgeschlossen";
inline constexpr char kUndone[] = "rueckgaengig";
inline constexpr char kAreas[] = "bereiche";
inline constexpr char kOld[] = "alt";
// The folders the moves made on the way to their targets, one line before each is made and one
// with its device and inode once made: an undo removes only those it can prove, and only empty.
inline constexpr char kMadeFolders[] = "ordner";
// The course of the moves, written as they go: "B <n>" before the n-th entry's first move (a move
// the next start finds without it never began), "K <target> <kept>" before a file of another
// program is set aside under a name of its own (durable before the rename, so that the next start
// names it whatever stops the program), "N <kept>" when that name was taken meanwhile.
inline constexpr char kCourse[] = "verlauf";
// Where the restore ran: the computer, the settings folder, and whether its record could be
// written there; read only to tell a start that does not know the restore which case it is.
inline constexpr char kOrigin[] = "herkunft";
inline constexpr char kStagePrefix[] = "neu-";
inline constexpr int kStageRandom = 6;
// Three paths a file: far beyond any restore, and a start never reads more than this.
inline constexpr qint64 kMaxJournal = qint64(64) << 20;
inline constexpr qint64 kMaxAreas = qint64(1) << 20;

using zip::Fd;

// Told of each rename of a restore's moves, their undo and their keeps (see setRestoreMoveWatch).
std::function<void(const QByteArray& from, const QByteArray& to)>& moveWatch();

// Every rename of the moves and their undo goes through here, so that a test can stop the
// program before any one of them; flags as renameWithFlags takes them (refused flags fall back to
// a checked plain rename).
bool renameIn(int fromDir, const QByteArray& from, int toDir, const QByteArray& to, unsigned flags = 0);

QByteArray encoded(const QString& path);

QByteArray joined(const QByteArray& folder, const QByteArray& name);

// The absolute, cleaned form of a folder.
QByteArray cleanFolder(const QString& folder);

// How the journal, the list of staging folders and the course of the moves name a path: below the
// data folder relative to it, so that a restore cut short is found again under whatever path the
// folder comes back (a stick mounted at a new mount point, a share opened from another computer,
// a renamed folder); outside it absolute. An absolute path below the folder the data folder was
// when an older program wrote its bookkeeping (was, learned from the list) is read as lying below
// the data folder now.
struct RecordedPaths {
    QByteArray own; // the data folder, as cleanFolder gives it
    QByteArray was; // where it was, for absolute paths of older bookkeeping; "" when the same

    QByteArray write(const QByteArray& path) const;
    QByteArray read(const QByteArray& recorded) const;
};

// The program's own bookkeeping: of the kind asked for (never a link) and owned by this user; a
// folder (made 0700) writable by nobody else, a file of one name (another account's hard link to
// it would be a second) that not everybody may write. A file's group bits are the umask's, which
// a file made 0600 never has; inside a folder only the user may enter they open it to nobody.
// Anything else in its place was put there by someone else. The rights count only where the file
// system onFs (an open file or folder on it) keeps the modes it is given: a stick shows the
// modes of its mount, whoever made the file.
bool isOwn(int onFs, const struct stat& st, bool folder);

bool ownFd(int fd, bool folder);

// Whether a file opened by its name lost its last name between the open and st (its holder
// removed it as it let go): no stranger's file, nor one to hold; the name is opened again.
inline bool removedSinceOpen(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_nlink == 0;
}

// Whether the device and inode numbers recorded of a file prove that st, seen through fd on the
// same file system, is another one: only where the file system keeps inode numbers and the device
// is the same. Elsewhere they neither prove nor disprove anything.
bool numbersTellOther(int fd, const struct stat& st, quint64 dev, quint64 ino);

void logLeftAlone(const QByteArray& path);

bool writeAll(int fd, const QByteArray& bytes);

// At most limit bytes from the start of fd; false when it holds more or cannot be read.
bool readUpTo(int fd, qint64 limit, QByteArray& bytes);

bool syncFolder(int fd);

// Every file system a restore touched, made durable at once.
void syncAll(const QList<QByteArray>& folders);

bool plainPart(const QByteArray& part);

bool isStageName(const QByteArray& name);

// A file as a folder it hangs below and the names on the way from there. The first ownFolders
// folders on the way must be the program's own: those of its bookkeeping.
struct Place {
    QByteArray root;
    QList<QByteArray> parts;
    int ownFolders = 0;

    QByteArray name() const { return parts.last(); }
};

// The folder that holds place's file, walked from root (an open folder, or -1 for place's root
// by its name) one name at a time without following a link, so that a folder swapped for a link
// on the way stops the walk. create makes missing folders (with the user's usual rights).
// record (an open file, or -1) notes each folder made, on the disk before the folder is made.
Fd openParent(const Place& place, bool create, int root = -1, int record = -1);

bool presentAt(int dir, const QByteArray& name, struct stat* out = nullptr);

// The parts of path below folder; false when it does not lie below it or a part is empty, "."
// or ".." or the name of a staging folder in any case (a file system may not tell them apart).
bool partsBelow(const QByteArray& path, const QByteArray& folder, QList<QByteArray>& parts);

// The names in the folder fd is open on.
QList<QByteArray> namesIn(int fd);

// Empties a folder of a restore's staging, which only this program writes into (it is made
// 0700 in the staging folder): nothing in it is followed, a link goes as a link.
void removeTree(int dir);

QString withoutSlash(QString path);

} // namespace kivra::restore
