#pragma once

// Temporary files that are written beside their target and renamed over it once complete.
// While a program writes one it holds an exclusive lock on it; the lock goes with the program,
// so a temporary file whose lock is free belongs to a program that no longer runs (killed, or
// ended by a power cut) and may be removed. The lock works across machines on a shared folder
// too, where a process number would say nothing.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

namespace kivra {

struct NewFileRights;

// The temporary file for target: ".NAME.kivtmp-" and six characters that make it unique, then
// suffix (for libraries that insist on a file's ending: "." and up to ten letters or digits),
// beside target, created and locked for this program. Made 0600 and locked, it then gets rights when given,
// else mode as any new file does (less what the user's umask takes away, in the folder's group where the
// folder is setgid), through its descriptor before anything is written. The descriptor, or -1 with errno;
// name is the file's name.
int createLockedTemporary(const QByteArray& target, QByteArray* name, int mode = 0666,
                          const QByteArray& suffix = QByteArray(), const NewFileRights* rights = nullptr);
// A file in target's folder that has no name yet, locked for this program: a page written into
// it appears only once it is named, complete. It gets mode as a new file does: nobody can open it
// before it has a name. The descriptor, or -1 with errno when the file system makes no such files
// (the caller then takes createLockedTemporary).
int createUnnamedTemporary(const QByteArray& target, int mode = 0666);
// Names the unnamed file target; false with errno (EEXIST when target is there already).
bool nameUnnamedTemporary(int fd, const QByteArray& target);
// Names the unnamed file as createLockedTemporary would name a temporary file for target.
bool nameUnnamedAsTemporary(int fd, const QByteArray& target, QByteArray* name);
// Whether a file name is one of those temporary names.
bool isLockedTemporaryName(const char* name);
// Whether it is the one a backup's archive being written is marked by (".Backup….zip.kivtmp-…"):
// an abandoned one names the leftovers of a killed run (its archive among them), which only the
// backup's own sweep clears, mark last. Every other sweep passes it over.
bool isArchiveMarkName(const char* name);

// Removes the temporary files of folder that no running program holds and that this account
// owns. Returns how many; removed, when given, gets their names; seen, when given, every other
// name of the folder's listing (a name only: what it is may change at any time). beforeRemoval,
// when given, runs for each abandoned temporary while it is still there and locked by this call,
// before it goes: what the caller clears there is cleared again by a later call if this one is
// killed on the way, since the temporary that names it is still there.
// seen may end the listing early by throwing: the listing is closed, what it has not reached yet
// is left for a later call.
int removeAbandonedTemporaries(const QString& folder, QList<QByteArray>* removed = nullptr,
                               const std::function<void(const char* name)>& seen = {},
                               const std::function<void(int folderFd, const char* name)>& beforeRemoval = {});
// The same for the folder open as folderFd (borrowed), whatever its name leads to by now; a
// temporary passOver takes is left to the sweep that knows what it names.
int removeAbandonedTemporariesAt(
    int folderFd, QList<QByteArray>* removed = nullptr,
    const std::function<void(const char* name)>& seen = {},
    const std::function<void(int folderFd, const char* name)>& beforeRemoval = {},
    const std::function<bool(const char* name)>& passOver = {});
// Whether path (not followed if a link) is a regular file of this account: what another account
// put under a name the program makes is never the program's. The owner counts where the file
// system keeps owners (showsOwnedByUser). absent, when given, tells whether nothing stands there
// at all.
bool isOwnFileAt(const QByteArray& path, bool* absent = nullptr);
// Whether st is a file of the user's alone: a regular file of this account with one name (a
// second name is a link another account may have made to it, or made it through).
bool isOwnSingleFile(const struct stat& st);
// The same for st of fd, its owner counting only where the file system keeps owners: a stick or a
// disk mounted without uid= shows every file as root's, the user's own among them.
bool isOwnSingleFile(int fd, const struct stat& st);
// The same for path (by fd), not followed if a link; absent as above.
bool isOwnSingleFileAt(const QByteArray& path, bool* absent = nullptr);

// Removes the file path names when it is a regular file of this account (one of one name only
// with singleName) that no running program holds, through its folder's descriptor and only
// while the name still holds the file looked at: in a shared folder another account may put its
// own file, or a link, under the name between a look and a removal. False when nothing was removed.
bool removeOwnFileAt(const QString& path, bool singleName = false);

// A listing of the folder folderFd holds, of its own (the caller's descriptor keeps where it
// stands): closed with closedir. Null when the folder cannot be listed.
DIR* openFolderListing(int folderFd);

// Opens name in dir (AT_FDCWD: a path) where another account may have put something under the
// name: never waiting on what stands there (a pipe answers an open only once someone opens its
// other end, which its maker may never do). flags are open(2)'s (O_CLOEXEC is added; O_NOFOLLOW
// as the caller asks). Only a regular file, or a folder, is kept, without O_NONBLOCK unless flags
// ask for it; anything else is closed, with errno ESPIPE. The descriptor, or -1 with errno.
int openWithoutWaiting(int dir, const char* name, int flags, mode_t mode = 0);
// The same for path into file (which closes the descriptor); false with errno, and file's error.
bool openWithoutWaiting(QFile& file, const QString& path, int flags = O_RDONLY);

// Whose a file is, for the words naming what stands in the way: "dem Konto '<name>'", or "dem
// Konto Nr. <number>" for a number the system names no account for.
QString accountWords(uid_t uid);
// What stands in the way and whose it is, for those words: "'<name>' gehört dem Konto '<name>'".
// The owner is read without following a link; just "'<name>'" when nothing stands there now.
QString heldByText(const QString& name);
QString heldByText(const QString& name, uid_t owner);

// The one way a sweep removes what a run of the program left: in the folder folderFd holds (the
// caller has opened it once and checked that it is the folder it means), the names isOwnName
// takes for those the sweep's own operation makes (only the program makes them), each only when
// it is a regular file of this account that no running program holds, through a descriptor of
// the file looked at and only while the name still holds that file; fits, when given, must take
// what that descriptor's file is as well. Returns how many.
int removeOwnNamesAt(int folderFd, const std::function<bool(const char* name)>& isOwnName,
                     const std::function<bool(const char* name, const struct stat& st)>& fits = {});

// removeAbandonedTemporaries once per folder and run, for writers that come to one folder by the
// thousand.
void removeAbandonedTemporariesOnce(const QString& folder);

} // namespace kivra
