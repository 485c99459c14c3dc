#pragma once

// A working folder of the program's own beside its work (a compaction's), in a folder that may
// lie on any file system a user keeps data on and that other accounts may write.
//
// What makes a folder one of ours is what every file system can show, never its mode alone nor
// its inode (a FAT or exFAT stick, an NTFS disk or a FUSE mount shows fixed modes and numbers
// inodes anew at each mount):
// - a folder, not a link, of this account, on the device of the folder it lies in, under the
//   caller's prefix and six characters nobody can foresee;
// - holding the bookkeeping file ".kivra-arbeitsordner": a regular file of this account with one
//   name, holding a random token; a caller may keep the token in a record and ask for it back;
// - where the file system keeps modes, the folder and the bookkeeping closed to every other
//   account (made 0700 and 0600, whatever the umask).
// A folder of that shape with nothing in it at all is one too: what a run killed right after the
// folder's making, or right after its bookkeeping's removal, leaves (another account that can
// write the folder around it can remove an empty folder of the user's itself).
// A running program holds the bookkeeping locked from the folder's making until its removal: no
// sweep of another program takes the folder meanwhile, and the lock goes with the program, so a
// folder whose lock is free belongs to a run that is over.
//
// What another account made or renamed there, a link, a pipe or anything else under the name,
// and a folder of the user's own without our bookkeeping are never taken, never waited on and
// never removed. Nothing here is left behind by a step that fails: the folder made is removed
// again while its name is still the folder made.

#include <QByteArray>
#include <functional>
#include <sys/types.h>

namespace kivra {

class OwnWorkFolder {
public:
    OwnWorkFolder() = default;
    // Lets go of the folder (its lock with it), leaving it as it is.
    ~OwnWorkFolder();
    OwnWorkFolder(const OwnWorkFolder&) = delete;
    OwnWorkFolder& operator=(const OwnWorkFolder&) = delete;

    // Makes a new working folder in the folder parentFd holds (borrowed: it must stay open while
    // this object holds the folder) under prefix and six unforeseeable characters, with its
    // bookkeeping in it, written and locked. False with errno (nothing of it left); EPERM with
    // refusedName() when the folder made did not show as the user's own (see above).
    bool make(int parentFd, const char* prefix);
    // The name of the folder a failed make() saw not shown as the user's own (it is gone again
    // unless another account's folder stood there), and the owner it showed; empty when none.
    const QByteArray& refusedName() const { return m_refusedName; }
    uid_t foreignOwner() const { return m_foreignOwner; }
    // Takes the folder name in parentFd when it is a working folder of ours that no running
    // program holds (see above), its bookkeeping then locked by this object. recordedToken, when
    // given, is the token a record names for this folder: a bookkeeping holding another token
    // keeps the folder out. False when it is none of ours or in use.
    bool open(int parentFd, const char* name, const QByteArray& recordedToken = QByteArray());

    // Removes what the work put in the folder, the names isOwnName takes (each only a regular
    // file of this account that no running program holds), then the bookkeeping and the folder,
    // while the name is still the folder held and nothing else is in it. Anything else in it
    // keeps the folder and its bookkeeping there. True when the folder is gone; the object
    // holds nothing afterwards either way.
    bool remove(const std::function<bool(const char* name)>& isOwnName);

    // The folder's descriptor (-1 when none is held), its name and its token (empty for an empty
    // folder left without bookkeeping).
    int fd() const { return m_fd; }
    const QByteArray& name() const { return m_name; }
    const QByteArray& token() const { return m_token; }

private:
    void release();
    // Takes the folder fd (and its bookkeeping mark, -1 for none) as the one this object holds.
    bool hold(int parentFd, int fd, int mark, const QByteArray& name, const QByteArray& token);

    int m_parentFd = -1;
    int m_fd = -1;
    int m_markFd = -1;
    QByteArray m_name;
    QByteArray m_token;
    QByteArray m_refusedName;
    uid_t m_foreignOwner = static_cast<uid_t>(-1);
};

// Every working folder of ours under prefix in parentFd that no running program holds goes with
// what isOwnName takes in it (OwnWorkFolder::open and remove). recordedName and recordedToken
// name the one a record names (either may be empty). Returns whether the recorded folder is gone
// (true when it was none of ours to begin with, or not there).
bool removeOwnWorkFolders(int parentFd, const char* prefix,
                          const std::function<bool(int folderFd, const char* name)>& isOwnName,
                          const QByteArray& recordedName = QByteArray(),
                          const QByteArray& recordedToken = QByteArray());

} // namespace kivra
