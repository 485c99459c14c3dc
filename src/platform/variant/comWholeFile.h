#pragma once

// Writing a file whole or not at all, the files that must never be a target, and the reason of
// a failed write in the user's words. Below every library that writes a file a user names.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <sys/stat.h>

namespace kivra {

// The reason of a failed system call as the program's messages say it: "Der Datenträger ist
// voll", "Keine Berechtigung" ...; never the system's English text.
QString fileErrorReason(int error);

// The mask the user's new files get. Read from the kernel's record once a process (asking
// umask() for it sets it, for a moment, for every thread), on whichever thread asks first.
unsigned userFileMask();
// Sets the process's umask and what userFileMask answers from now on; the mask before. The one
// way to change the mask while the program runs.
unsigned setUserFileMask(unsigned mask);
// "Die Datei '<path>' kann nicht geschrieben werden: <reason>."
QString cannotWriteText(const QString& path, int error);

// The files the program holds open (its databases, logs, settings file). Replaced by a write,
// the program would go on with the file taken away and lose what it holds at its end.
void holdFile(const QString& path);
// Undoes one holdFile of the same path.
void releaseFile(const QString& path);
// A list of held files asked at each check, for files whose name changes while they are held.
void addHeldFiles(std::function<QStringList()> source);
// The message refusing target when it is a held file under any name (a link, a hard link, a bind
// mount: the same device and inode), or names one that does not exist yet; empty when it is none.
QString heldFileRefusal(const QString& target);

// What a file just made gets from the user and the folder: the rights a plain create with
// 0666 (or the mode given) would give there, so the folder's default access list where it has
// one (the umask then takes nothing away), else the rights the umask leaves; the folder's group
// where the folder is setgid, else the user's. A writer of many files in one folder takes them
// once.
struct NewFileRights {
    unsigned mode = 0;
    unsigned group = 0;
    // The access list the file ends with, as the system keeps it; empty: none beyond the mode.
    QByteArray acl;
};
NewFileRights newFileRights(const QByteArray& folder, unsigned mode = 0666);
// What a folder gives the files made in it, looked at once for a writer of many files there:
// its group for them and its default access list (empty: none).
struct FolderRights {
    unsigned group = 0;
    QByteArray defaults;
    // newFileRights for mode in the folder.
    NewFileRights forMode(unsigned mode = 0666) const;
};
FolderRights folderRights(const QByteArray& folder);
// The same for the folder dir is open on.
NewFileRights newFileRightsAt(int dir, unsigned mode = 0666);
// The access list of the file fd holds (also one opened O_PATH); empty without one.
QByteArray accessListOf(int fd);
// The rights of the file fd holds, its access list with them, for a file that takes its place.
NewFileRights rightsOf(int fd);
// The rights a file made in folder with mode ends with: those of replaced when that is a regular
// file of the user's own with one name (its access list too, read through a descriptor of the file at
// replacedPath while that is still the file replaced describes), else those of any new file.
// anyAccount: the file replaced is one the user works on whoever made it (the database he has
// open, in a folder he trusts): another account's file of one name passes its mode and group on
// where the user may give that group, never its access list.
NewFileRights finalRights(const QByteArray& folder, unsigned mode, const struct stat* replaced,
                          const QByteArray& replacedPath = QByteArray(), bool anyAccount = false);
// The rights of a file of the program's own bookkeeping (WriteTarget::Own) made in folder: 0600
// and the folder's group whatever the umask and the folder's default list; one that replaces a
// regular file of the user's own keeps that file's rights, as finalRights gives them.
NewFileRights ownFileRights(const QByteArray& folder, const struct stat* replaced,
                            const QByteArray& replacedPath = QByteArray());
// Gives fd, a file just made 0600, its group, then its rights and access list (one it took from
// its folder goes when rights name none) through the descriptor: before a byte is written, so
// that no other account can open it while it may read more than it may read once in place.
void giveRights(int fd, const NewFileRights& rights);
// Makes name in dir (AT_FDCWD: a path) as a new file, never through a link (open(2) flags with
// O_CREAT, O_EXCL and O_NOFOLLOW added), made 0600 and given rights before the caller writes
// to it. The descriptor, or -1 with errno.
int createPrivateFileAt(int dir, const char* name, int flags, const NewFileRights& rights);
// A file made to replace another keeps that file's rights, group and access list when it is a
// regular file of the user's own with one name (replaced: the file's rights as rightsOf read them); another
// account's file passes on nothing (the new file keeps what it was made with). made: the rights
// fd was made with, so that nothing is called when they are the same; without it fd is asked.
void keepRightsOf(int fd, const struct stat& replaced, const NewFileRights& replacedRights,
                  const NewFileRights* made = nullptr);

// Puts the bytes of the complete file fd over the regular file finalPath names (no link
// followed) where it stands, for a file the user may write but whose folder refuses the
// rename (a sticky folder, another account's file). False with errno when it cannot.
bool writeOverInPlace(int fd, const QByteArray& finalPath);
// "Die Datei '<path>' darf in ihrem Ordner nicht ersetzt werden und wurde deshalb an ihrer
// Stelle überschrieben."
QString writtenInPlaceText(const QString& path);

// Whether name still names the file fd holds (no link followed).
bool nameHolds(const QByteArray& name, int fd);
// Removes name, a file this run made, only while it still names the file fd holds, through its
// folder's descriptor: in a shared folder the name may hold another account's file by now, and
// the way to it a folder swapped for a link. False when nothing was removed, with errno when a
// step failed (left as it was when the name holds another file).
bool removeWhileHolds(const QByteArray& name, int fd);

// Opens the existing file target names for writing in place (flags added to O_WRONLY: O_APPEND
// keeps its bytes, O_TRUNC empties it once it is found to be one the user may write) by the rules
// of this layer: a link of the user's own (or root's) is followed, another account's is refused,
// and so is a file of another account. The descriptor, or -1 with errno and, when given, the
// reason naming the file in error.
int openOwnFileForWriting(const QString& target, int flags, QString* error = nullptr);

enum class WriteTarget {
    UserChosen, // a file the user named: a held file, a folder or a write-protected file is refused
    Own         // a file of the program itself (its settings, its records): a new one is made 0600
};

// The message refusing a file the user named as the target of a write before anything is
// written (the same words ReplacementFile says): a folder, no plain file, a held file or a
// write-protected one, and a new file whose folder is missing or whose name is too long; empty
// when the target may be written. For writers that change their target in place (a database the
// export fills).
QString userTargetRefusal(const QString& target);

// A file written beside the file a target names (a symbolic link of the user's own stays one:
// the file it names is replaced; another account's link is refused) and moved over it in one
// step once whole. The temporary is locked while this object holds it, so that a later run
// removes it only when its program died; it is removed when the object goes without a commit.
// It is written only through the descriptor that made it, and put in place only while its name
// still holds that file. A replaced file of the user's keeps its rights and group; a new one,
// or one in place of another account's file, gets those of a new file. A file the user may
// write in a folder that refuses the rename is written over in place, and notice() says so.
// Every failure says its reason in error().
class ReplacementFile {
public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    // Reserves the temporary, its name ending in suffix (for libraries that insist on one); a
    // replaced file's rights are kept, a new one gets the user's usual rights.
    bool create(const QString& target, const QString& suffix = QString(),
                WriteTarget kind = WriteTarget::UserChosen);
    // The temporary's descriptor, for writers that write themselves (they do not close it).
    int descriptor() const { return m_fd; }
    // The temporary as a name for libraries that insist on opening one: the process's own view of
    // the descriptor, which no rename of the folder's names can point elsewhere.
    QByteArray descriptorPath() const;
    // The temporary's name, for messages.
    QString tempPath() const;
    // The file that commit replaces (the target with its links followed).
    const QString& finalPath() const { return m_final; }
    // Appends all of bytes to the temporary through its descriptor.
    bool write(const QByteArray& bytes);
    // Syncs the temporary to the disk and renames it over the final file. On failure the
    // temporary is removed and the target stays as it was.
    bool commit();
    // Removes the temporary.
    void discard();
    const QString& error() const { return m_error; }
    // After a commit: how the file was saved when not in the usual way, for the user; else empty.
    const QString& notice() const { return m_notice; }

private:
    bool fail(int error);

    QString m_target; // as the user named it, for messages
    QString m_final;
    QByteArray m_temp;
    int m_fd = -1;
    QString m_error;
    QString m_notice;
};

// Replaces the file path names by bytes, whole, or leaves it as it was and returns false with the
// reason (naming the file) in error. notice, when given, gets ReplacementFile::notice().
bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                    WriteTarget kind = WriteTarget::UserChosen, QString* notice = nullptr);

} // namespace kivra
