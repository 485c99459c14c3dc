#pragma once

// The files of a restore's bookkeeping and the one way to each: the names the program gives
// them, what makes a file or folder the program's own, whole reads and writes that a disk may
// interrupt, syncs, and the walk from a folder to a place below it that never follows a link.
// Every rename of the moves goes through renameIn, so that a test can stop the program before it.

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
inline constexpr char kStagePrefix[] = "neu-";
inline constexpr int kStageRandom = 6;
// Three paths a file: far beyond any restore, and a start never reads more than this.
inline constexpr qint64 kMaxJournal = qint64(64) << 20;
inline constexpr qint64 kMaxAreas = qint64(1) << 20;

using zip::Fd;

// Told of each rename of a restore's moves, their undo and their keeps (see setRestoreMoveWatch).
std::function<void(const QByteArray& from, const QByteArray& to)>& moveWatch();

// Every rename of the moves and their undo goes through here, so that a test can stop the
// program before any one of them.
bool renameIn(int fromDir, const QByteArray& from, int toDir, const QByteArray& to, unsigned flags = 0);

QByteArray encoded(const QString& path);

QByteArray joined(const QByteArray& folder, const QByteArray& name);

// The absolute, cleaned form of a folder, as the list of staging folders records it.
QByteArray cleanFolder(const QString& folder);

// The program's own bookkeeping: of the kind asked for (never a link) and owned by this user; a
// folder (made 0700) writable by nobody else, a file of one name (another account's hard link to
// it would be a second) that not everybody may write. A file's group bits are the umask's, which
// a file made 0600 never has; inside a folder only the user may enter they open it to nobody.
// Anything else in its place was put there by someone else.
bool isOwn(const struct stat& st, bool folder);

bool ownFd(int fd, bool folder);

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
