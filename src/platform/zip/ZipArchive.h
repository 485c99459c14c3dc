#pragma once

// Zip archives over libzip: packing the files of a folder, and unpacking an archive into a folder
// so that nothing lands outside it and no file is replaced by a torn or damaged copy.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

struct stat;

namespace kivra::zip {

// A descriptor closed with its owner (errno kept across the close).
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    void reset() {
        if (m_fd < 0) return;
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        errno = error;
    }

private:
    int m_fd = -1;
};

// The percent done (0 to 100) of the archive being written or read; called only on a change.
using Progress = std::function<void(int percent)>;

// A folder's identity.
struct FolderId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FolderId&) const = default;
};

class FolderWalk;

// A file to pack: its path on disk and its name in the archive ("/" between folders). Listed by
// collectFiles it also holds the walk it was found by and the folder it was found in, and is
// opened from that walk's top again, only while its folder is still the one listed.
struct FileEntry {
    QString path;
    QString name;
    std::shared_ptr<const FolderWalk> walk;
    FolderId folder;
};

// A folder a walk did not enter, and why.
struct LeftOutFolder {
    QString path;
    QString why;
};

// Opens a file of a list for reading: from its walk when it has one (see FolderWalk), else as
// openListedFile opens it from its own folder. A descriptor, or -1 with errno.
int openEntry(const FileEntry& file, struct stat* st = nullptr);

// The files of folder whose names accept takes (every file when accept is empty), with recurse
// also those of every folder below it, the name test applied in each folder. Entries are named
// relative to folder. The walk is a FolderWalk: the user's own links to folders of his are
// followed (a link into a folder already being walked is not), links to files count as their
// files when they are the user's. Nothing skip names is taken: a file there is not listed (the
// archive being written), a folder there is not walked (the archive's folder below the one
// packed), whatever the spelling. Folders not walked for any other reason go to leftOut with
// why. False when folder cannot be listed; error then says why.
bool collectFiles(const QString& folder, bool recurse, const std::function<bool(const QString&)>& accept,
                  const QStringList& skip, QList<FileEntry>& files, QString* error = nullptr,
                  QList<LeftOutFolder>* leftOut = nullptr);

// Opens for reading the regular file that relative ("/" between folders) names below folder,
// walking each folder on the way as a FolderWalk does (no link followed but the user's own to a
// folder of his), so that a name swapped for another account's link after a listing leads
// nowhere else; the last name may be a link only when it is the user's own, which is then
// followed from the link itself. A descriptor (with st its facts), or -1 with errno: ELOOP for
// a link of another account on the way, EINVAL for no regular file.
int openListedFile(const QString& folder, const QString& relative, struct stat* st = nullptr);

struct PackResult {
    qint64 files = 0; // 0 when nothing was written
    QString error;    // why not, when files is 0 and there was something to pack
};

// Writes a new archive of the files, deflated at level (0 to 9). An existing file of that name is
// never replaced, except with overPlaceholder an empty file of the user's (not a link) the caller
// made to hold the name, and only while it is still that file. The archive is written into a
// file made for it with the user's usual rights and appears only when complete; on any failure
// nothing of it is left (a placeholder stays, for its maker to remove). Each file is opened once
// as openListedFile opens it (FileEntry::path must end in "/" + name to be walked from the
// folder listed, else it is opened in its own folder) when libzip reads it, and records its
// rights in its entry. A file that cannot be read fails the whole archive, naming the file in
// error. Once stop is set (from any thread) the writing ends as a failure: nothing of the archive
// is left. Needs no event loop: it may run outside the GUI thread, and progress then comes from
// the thread that packs.
PackResult pack(const QString& archive, const QList<FileEntry>& files, int level, const Progress& progress,
                bool overPlaceholder = false, const std::atomic<bool>* stop = nullptr);

// Why an entry was not unpacked.
enum class Refusal {
    Outside,   // "..", an absolute path or a drive letter: it would land outside the target
    Link,      // a symbolic link
    NotFolder, // a folder of its path is a file or a link on disk
    Damaged,   // not read whole, or its checksum does not match
    WriteFailed,
    SameName // the target keeps it as one file with an entry unpacked before (detail: that entry)
};

// An entry read whole and checked but left under its temporary name, as asked.
struct HeldEntry {
    QString name;      // as holdBack names it
    QString target;    // where it belongs
    QString temporary; // where it lies now, beside target
};

struct UnpackOptions {
    // Asked for each entry whose target exists; false keeps the existing file. Empty: replace.
    std::function<bool(const QString& target, const QString& name)> replace;
    // Which entries to unpack at all, by their name with "/" between folders and no "." or empty
    // parts (as holdBack compares them); the others are passed over unreported. Empty: every one.
    std::function<bool(const QString& name)> accept;
    // Names of entries ("/" between folders, no "." or empty parts, else exact) to leave under
    // their temporary names for the caller.
    QStringList holdBack;
    // Makes the temporary file for a target (descriptor, or -1 with errno; the file's path in
    // name). Empty, and always for held entries: a hidden ".NAME.kivzip-XXXXXX" beside it.
    std::function<int(const QByteArray& target, QByteArray* name)> createTemporary;
    // Each entry refused or failed, with a detail (the system's reason) where there is one.
    std::function<void(Refusal why, const QString& name, const QString& detail)> refused;
    Progress progress;
    // Called between the pieces of an entry and between entries, on the thread that unpacks:
    // where the caller on the window's thread gives the window its turn once one is due, which
    // the percent alone does not tell (a percent of a large archive is many megabytes, or
    // thousands of small files).
    std::function<void()> turn;
    // Asked after each turn: true ends the unpacking there (the user stopped the command). The
    // entry under way and those waiting for the common sync are dropped, never put in place;
    // entries already in place and held ones stay as they are. Empty: never.
    std::function<bool()> stopped;
    // Runs a step that blocks in one call for long (the reading of a directory of thousands of
    // entries; a piece of a large entry read and unpacked; the one sync of the file system,
    // seconds after hundreds of megabytes were written)
    // and returns once it has ended: a caller on the window's thread runs it beside the window.
    // Empty: in place.
    std::function<void(const std::function<void()>& step)> runBlocking;
    // Throws away what a stopped unpack wrote (its temporaries: thousands of files, or gigabytes
    // whose removal waits on a disk that discards freed blocks): a caller on the window's thread
    // runs it beside the window. Empty: in place.
    std::function<void(const std::function<void()>& step)> discard;
    // Instead of one fsync a file, every file waits under its temporary name until one sync of
    // the file system has made them all durable, and is renamed into place then: far faster for
    // many files, and still no file replaced by one not yet on the disk. The old files stay
    // until the end, so the folder needs room for both.
    bool syncOnce = false;
    // The target folder, already open (borrowed): entries are written below it, whatever its
    // name leads to by then; targetFolder only names it in messages. -1: targetFolder, made when
    // missing.
    int targetFolderFd = -1;
    // Only a regular file of the user's own is read, opened without following a link: an
    // archive another account put or swapped into a shared folder is refused.
    bool ownArchiveOnly = false;
};

struct UnpackResult {
    bool opened = false; // false: the archive could not be read at all (error says why)
    QString error;
    qint64 files = 0;     // files put in place, and held back ones
    bool stopped = false; // ended early by options.stopped
    QList<HeldEntry> held;
    // The mode each entry unpacked holds in the archive (its name as holdBack names it): where
    // the files go on from the target folder (a restore's staging folder) they are given it.
    QHash<QString, unsigned> modes;
};

// The mask of the rights the user's new files get (the umask), read without changing it.
unsigned userFileMask();

// Whether two entries of the archive share bytes of the file (one compressed stream read as
// many entries, which unpacks to far more than the archive holds); detail then names them. An
// archive whose directory cannot be read is left to the reader to refuse.
bool entriesOverlap(const QString& archive, QString* detail = nullptr);
// The bytes free for this user in the file system of folder; -1 when it cannot be told.
qint64 freeSpace(const QString& folder);
// The same for the folder open as folderFd.
qint64 freeSpaceAt(int folderFd);

// A file entry as the unpacking names it below its target ("\" a separator, no "." parts), with
// the bytes it declares unpacked.
struct DeclaredEntry {
    QString name;
    qint64 size = 0;
};
// The file entries of an archive that an unpacking would write (no folders, no name leaving the
// target); false when its directory cannot be read.
bool declaredEntries(const QString& archive, QList<DeclaredEntry>& entries);

// Unpacks every file entry below targetFolder (made when missing): each is written to a
// temporary file beside its target and renamed over it only once it was read whole and its
// checksum matched. The archive is opened once, for the checks and the reading alike. An archive
// whose entries overlap, or whose directory holds another number of entries than its end record
// gives, is not unpacked at all. The folders of an entry are walked from the target folder
// without following a link. The first entry that cannot be written ends the unpacking (error
// says so once; a full disk fails every later one alike). "\" counts as a
// folder separator in entry names. Refused entries are reported and not counted. An archive whose
// declared size exceeds the target's free room is not unpacked at all (error says both figures),
// and an entry that grows beyond its declared size is refused as damaged. A file gets the rights
// its entry records, never more than the user's new files get (the usual mode when the entry
// records none).
UnpackResult unpack(const QString& archive, const QString& targetFolder, const UnpackOptions& options);

} // namespace kivra::zip
